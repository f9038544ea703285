#pragma once

// The paced frames of a window's continuous animations (the connect button's aura, the notice marquee): one timer
// per window that ticks while any animation holds a subscription and stops with the last one, so the animations
// on screen together share each wake-up and each repaint pass, and an idle window wakes for none.

#include <QObject>
#include <QSet>
#include <QTimer>

class QWidget;

namespace korvel::ui {

class FrameClock : public QObject {
    Q_OBJECT

public:
    // 20 frames a second: the slow ripples and the marquee's pixel-a-step pace look the same as at the display's
    // rate, at a third of its wake-ups.
    static constexpr int kIntervalMs = 50;

    // The clock of the widget's window, made on first use; the window owns it.
    static FrameClock* of(QWidget* widget);

    // While at least one subscriber is in, ticked() fires every kIntervalMs. A subscriber that is destroyed leaves.
    void subscribe(QObject* subscriber);
    void unsubscribe(QObject* subscriber);
    bool isSubscribed(QObject* subscriber) const { return _subscribers.contains(subscriber); }
    bool isTicking() const { return _timer.isActive(); }
    int interval() const { return _timer.interval(); }

signals:
    void ticked();

private:
    explicit FrameClock(QWidget* window);

    QTimer _timer;
    QSet<QObject*> _subscribers;
};

} // namespace korvel::ui
