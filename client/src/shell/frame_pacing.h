#pragma once

// When the main window draws: its frames stop 5 s after it goes to the background or is hidden, so a client that
// waits in the tray draws nothing, and start again when it comes back, is shown, is pointed at while focused (at
// most every 200 ms), when the tray icon is pressed, and briefly after a tray menu entry ran.

#include "async/clock.h"
#include "richtext/render.h"

#include <QObject>

class QWidget;

namespace korvel {
class Throttler;
}

namespace korvel::shell {

class FramePacing : public QObject {
public:
    static constexpr qint64 kHoverResumeMs = 200;

    FramePacing(QWidget& window, Clock& clock, Throttler& throttler);

    void setForeground(bool foreground);
    void trayPressed();
    void trayEntryRan();
    void applicationResumed();

    const richtext::Render& render() const { return _render; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& _window;
    Clock& _clock;
    richtext::WidgetFrameDispatcher _frames;
    richtext::Render _render;
    bool _focused = false;
    qint64 _lastHoverResumeMs = -1;
};

} // namespace korvel::shell
