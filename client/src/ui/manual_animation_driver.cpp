#include "ui/manual_animation_driver.h"

#include <QCoreApplication>
#include <algorithm>

namespace korvel::ui {
namespace {

// Qt registers a started animation with its timer through a queued call, which queues the start of the driver
// in turn; deliver both before time moves.
void deliverQueuedStarts()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

} // namespace

ManualAnimationDriver::ManualAnimationDriver() { install(); }

ManualAnimationDriver::~ManualAnimationDriver() { uninstall(); }

void ManualAnimationDriver::advance(qint64 ms, qint64 frameMs)
{
    frameMs = std::max<qint64>(1, frameMs);
    deliverQueuedStarts();
    while (ms > 0) {
        const qint64 step = std::min(ms, frameMs);
        ms -= step;
        _elapsed += step;
        if (isRunning()) {
            advanceAnimation();
        }
        deliverQueuedStarts();
    }
}

// Qt measures animation time from the driver's start, so each start counts from zero again.
void ManualAnimationDriver::start()
{
    _elapsed = 0;
    QAnimationDriver::start();
}

void ManualAnimationDriver::stop() { QAnimationDriver::stop(); }

} // namespace korvel::ui
