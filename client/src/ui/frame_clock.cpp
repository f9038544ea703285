/*
 * Hangs a single clock off each top-level window and runs its timer by a set of subscribers: the
 * first one in starts it, the last one out stops it.
 */
#include "ui/frame_clock.h"

#include <QWidget>

namespace korvel::ui {

FrameClock::FrameClock(QWidget* window) : QObject(window)
{
    setObjectName(QStringLiteral("korvelFrameClock"));
    _timer.setInterval(kIntervalMs);
    _timer.setTimerType(Qt::PreciseTimer);
    connect(&_timer, &QTimer::timeout, this, &FrameClock::ticked);
}

FrameClock* FrameClock::of(QWidget* widget)
{
    QWidget* window = widget->window();
    auto* clock = window->findChild<FrameClock*>(QStringLiteral("korvelFrameClock"), Qt::FindDirectChildrenOnly);
    return clock ? clock : new FrameClock(window);
}

void FrameClock::subscribe(QObject* subscriber)
{
    if (_subscribers.contains(subscriber)) {
        return;
    }
    _subscribers.insert(subscriber);
    connect(subscriber, &QObject::destroyed, this, [this, subscriber] { unsubscribe(subscriber); });
    // On a running timer this begins a new interval, so the next tick comes a full 50 ms after the
    // newest subscription.
    _timer.start();
}

void FrameClock::unsubscribe(QObject* subscriber)
{
    if (!_subscribers.remove(subscriber)) {
        return;
    }
    disconnect(subscriber, &QObject::destroyed, this, nullptr);
    if (_subscribers.isEmpty()) {
        _timer.stop();
    }
}

} // namespace korvel::ui
