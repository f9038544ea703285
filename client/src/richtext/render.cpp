/*
 * Switches the drawing off and on. pause reaches doPause through the throttler, while the resuming
 * calls use doResume directly; both act only when _paused really changes, so stops and starts
 * alternate.
 */
#include "richtext/render.h"

#include "util/common_print.h"

namespace korvel::richtext {

void WidgetFrameDispatcher::stopFrames()
{
    if (_window) {
        _window->setUpdatesEnabled(false);
    }
}

void WidgetFrameDispatcher::startFrames()
{
    if (_window) {
        _window->setUpdatesEnabled(true);
    }
}

void WidgetFrameDispatcher::scheduleFrame()
{
    if (_window && _window->isVisible()) {
        _window->update();
    }
}

Render::Render(FrameDispatcher& dispatcher, Throttler& throttler, QObject* parent)
    : QObject(parent), _dispatcher(dispatcher), _throttler(throttler)
{
}

void Render::pause()
{
    // The callback holds this, so the Render has to outlive a pending pause.
    _throttler.call(
        FunctionTag::renderPause, [this] { doPause(); }, kPauseDelayMs);
}

void Render::resume()
{
    _throttler.cancel(FunctionTag::renderPause);
    doResume();
}

void Render::active()
{
    doResume();
    pause();
}

void Render::forceResume()
{
    _throttler.cancel(FunctionTag::renderPause);
    if (_paused) {
        doResume();
    } else {
        // doResume would return without a frame here, so the repaint is asked for directly.
        _dispatcher.scheduleFrame();
    }
}

void Render::doPause()
{
    if (_paused) {
        return;
    }
    _paused = true;
    _dispatcher.stopFrames();
    CommonPrint::log(QStringLiteral("pause"));
    emit pausedChanged(true);
}

void Render::doResume()
{
    if (!_paused) {
        return;
    }
    _paused = false;
    // Updates come back on first, because QWidget::update does nothing while they are disabled.
    _dispatcher.startFrames();
    _dispatcher.scheduleFrame();
    CommonPrint::log(QStringLiteral("resume"));
    emit pausedChanged(false);
}

} // namespace korvel::richtext
