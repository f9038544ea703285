#pragma once

// Render (one per application, owned by its root) stops the drawing of the client's windows while the window is hidden or in the background, and starts it
// again, so a client that waits in the tray draws nothing. A pause is asked for 5 s ahead (throttled by the tag
// renderPause: further requests while one is pending are dropped); resume and forceResume cancel it.

#include "async/clock.h"
#include "util/throttler.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace korvel::richtext {

// What frames come from. The application's one takes the drawing away from every top-level window.
class FrameDispatcher {
public:
    virtual ~FrameDispatcher() = default;
    virtual void stopFrames() = 0;
    virtual void startFrames() = 0;
    virtual void scheduleFrame() = 0;
};

// Disables and re-enables the updates of one window; a scheduled frame repaints it. Only the main window: a menu
// or dialog opened over a paused client (the tray menu) must still draw.
class WidgetFrameDispatcher : public FrameDispatcher {
public:
    explicit WidgetFrameDispatcher(QWidget& window) : _window(&window) {}

    void stopFrames() override;
    void startFrames() override;
    void scheduleFrame() override;

private:
    QPointer<QWidget> _window;
};

class Render : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kPauseDelayMs = 5000;

    Render(FrameDispatcher& dispatcher, Throttler& throttler, QObject* parent = nullptr);

    bool isPaused() const { return _paused; }

    void pause();
    void resume();
    // Frames at once, and a pause again 5 s later (an already pending pause still fires at its own time).
    void active();
    void forceResume();

signals:
    void pausedChanged(bool paused);

private:
    void doPause();
    void doResume();

    FrameDispatcher& _dispatcher;
    Throttler& _throttler;
    bool _paused = false;
};

} // namespace korvel::richtext
