/*
 * Turns focus changes, tray use, pointer moves and the window's own show and hide into calls on
 * one Render, which runs or pauses the window's frames. Other code reports focus and tray use
 * through the methods, while the event filter sees the rest itself. The filter returns false for
 * every event, so nothing is kept from its receiver.
 */
#include "shell/frame_pacing.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace korvel::shell {

FramePacing::FramePacing(QWidget& window, Clock& clock, Throttler& throttler)
    : _window(window), _clock(clock), _frames(window), _render(_frames, throttler)
{
    // The pointer moves over the window's children, so the moves are looked at application-wide.
    qApp->installEventFilter(this);
}

void FramePacing::setForeground(bool foreground)
{
    _focused = foreground;
    if (foreground) {
        _render.resume();
    } else {
        _render.pause();
    }
}

void FramePacing::trayPressed() { _render.resume(); }

void FramePacing::trayEntryRan() { _render.active(); }

void FramePacing::applicationResumed() { _render.resume(); }

bool FramePacing::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
        if (watched == &_window) {
            _render.forceResume();
        }
        break;
    case QEvent::Hide:
        if (watched == &_window) {
            _render.pause();
        }
        break;
    case QEvent::MouseMove:
    case QEvent::Enter:
        if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != &_window) {
            break;
        }
        // A negative time means no hover has resumed yet. After a resume at 1000 ms, moves up to
        // 1199 ms are skipped and one at 1200 ms resumes again.
        if (_focused && (_lastHoverResumeMs < 0 || _clock.nowMs() - _lastHoverResumeMs >= kHoverResumeMs)) {
            _lastHoverResumeMs = _clock.nowMs();
            _render.resume();
        }
        break;
    default:
        break;
    }
    return false;
}

} // namespace korvel::shell
