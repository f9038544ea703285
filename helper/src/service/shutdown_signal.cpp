#include "service/shutdown_signal.h"

namespace korvel::helper {

void ShutdownSignal::set()
{
    const std::lock_guard lock(_mutex);
    if (_set)
        return;
    _set = true;
    // Called under the lock so that stopWaiting() returns only when no call is under way.
    if (_waiter)
        _waiter();
}

bool ShutdownSignal::isSet() const
{
    const std::lock_guard lock(_mutex);
    return _set;
}

void ShutdownSignal::whenSet(std::function<void()> onSet)
{
    const std::lock_guard lock(_mutex);
    if (_set)
        onSet();
    else
        _waiter = std::move(onSet);
}

void ShutdownSignal::stopWaiting()
{
    const std::lock_guard lock(_mutex);
    _waiter = nullptr;
}

} // namespace korvel::helper
