/*
 * Joins the core's lifecycle, the call client and the event hub: calls go to the client, events
 * pushed by the core go to the hub, and a failure of the running core becomes a crash event there.
 * The lifecycle is built before the client, which needs its binding.
 */
#include "core/core_service.h"

namespace korvel::core {

CoreService::CoreService(std::unique_ptr<DesktopCoreLifecycle> lifecycle, CoreEventManager& events, Clock& clock,
                         QObject* parent)
    : QObject(parent),
      _lifecycle(std::move(lifecycle)),
      _events(events),
      _rpc(
          _lifecycle->binding(), [&events](const CoreEvent& event) { events.sendEvent(event); }, clock)
{
    _failures.add(
        connect(_lifecycle.get(), &DesktopCoreLifecycle::failure, this, [this](const DesktopCoreFailure& failure) {
            // The text is empty when the failure carries no cause, as after a plain disconnect.
            const QString cause = failure.causeText();
            _events.sendEvent(
                CoreEvent{CoreEventType::crash, jsonFrom(cause.isEmpty() ? QStringLiteral("core done") : cause)});
        }));
}

CoreService::~CoreService() = default;

Future<> CoreService::close()
{
    if (!_close) {
        _close = startFuture(runClose());
    }
    return *_close;
}

QCoro::Task<> CoreService::runClose()
{
    std::exception_ptr failure;
    try {
        const Future<> closed = _lifecycle->close();
        co_await closed;
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs even when closing the lifecycle failed; that failure is kept and rethrown after the
    // clean-up.
    _rpc.close();
    _failures.reset();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<Json> CoreService::invokeMethod(CoreMethod method, Json arguments, std::optional<qint64> timeoutMs,
                                            CoreResultKind expected)
{
    return _rpc.invoke(method, std::move(arguments), timeoutMs, expected);
}

} // namespace korvel::core
