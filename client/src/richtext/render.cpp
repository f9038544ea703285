#include "richtext/render.h"

#include "util/common_print.h"

#include <QApplication>
#include <QWidget>

namespace korvel::richtext {

void WidgetFrameDispatcher::stopFrames()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        w->setUpdatesEnabled(false);
    }
}

void WidgetFrameDispatcher::startFrames()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        w->setUpdatesEnabled(true);
    }
}

void WidgetFrameDispatcher::scheduleFrame()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) {
            w->update();
        }
    }
}

Render::Render(FrameDispatcher& dispatcher, Throttler& throttler, QObject* parent)
    : QObject(parent), _dispatcher(dispatcher), _throttler(throttler)
{
}

void Render::pause()
{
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
    _dispatcher.startFrames();
    _dispatcher.scheduleFrame();
    CommonPrint::log(QStringLiteral("resume"));
    emit pausedChanged(false);
}

} // namespace korvel::richtext
