#pragma once

// The core's call protocol over the transport binding: numbers requests, matches replies to waiting callers,
// bounds every wait with a limit that stretches while the core keeps answering, turns transport failures into
// failures of the waiting calls, and hands the events the core pushes to the event sink.
//
// Requests are {"id": "<n>", "method": name, "arguments": value}; replies {"id", "result"} or {"id", "error":
// {"code", "message", "details"}}; an object with "method" is a callback of the core, of which only "message"
// (carrying events) is handled.

#include "base/json.h"
#include "async/clock.h"
#include "async/completion.h"
#include "core/core_method.h"
#include "core/desktop/desktop_core_transport_binding.h"
#include "core/wakeups.h"
#include "models/core_params.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <functional>
#include <optional>

namespace korvel::core {

inline constexpr qint64 kDefaultCallTimeoutMs = 180'000;
inline constexpr qint64 kConnectionWaitLimitMs = 10'000;
inline constexpr qint64 kHardLimitExtraMs = 30'000;

// The JSON type a caller reads from a result; any other type (null aside) fails the call.
enum class CoreResultKind { any, text, boolean, object, list };

// The events in the arguments of a "message" callback: one object or a list; entries that are not objects are
// skipped, entries with an unknown or missing type are logged and skipped.
QList<CoreEvent> coreEventsFromData(const Json& arguments);

// A request's bytes: what the object {"id", "method", "arguments"} dumps to, without copying the arguments.
QByteArray coreRequestBytes(const QString& id, CoreMethod method, const Json& arguments);

class CoreRpcClient : public QObject {
    Q_OBJECT
public:
    using EventSink = std::function<void(const CoreEvent&)>;

    CoreRpcClient(DesktopCoreTransportBinding& binding, EventSink events, Clock& clock = Clock::system(),
                  QObject* parent = nullptr);
    ~CoreRpcClient() override;

    // The reply's result (null when the core answered null or nothing within the limits: a time-out is logged,
    // not raised). Fails with CoreMethodException: the core's error object, or a transport failure
    // (transport_disconnected, transport_error). The limit is 180 s unless given.
    QCoro::Task<Json> invoke(CoreMethod method, Json arguments = nullptr, std::optional<qint64> timeoutMs = {},
                             CoreResultKind expected = CoreResultKind::any);

    // Ends the client for good: waiting calls fail, later calls fail at once.
    void close();

private:
    // Waits for the connection, writes the request and waits for the reply (steps that may time out).
    QCoro::Task<Json> exchange(CoreMethod method, const QString& id, const Json& arguments, qint64 limit,
                               qint64 started, Future<Json> reply);
    void handleData(const QByteArray& bytes);
    void handleEvent(const DesktopTransportEvent& event);
    void failAll(const char* code, const QString& message, const Json& details = nullptr);

    DesktopCoreTransportBinding& _binding;
    EventSink _events;
    Clock& _clock;
    Wakeups _wakeups; // the reply waits of all calls share one timer
    QHash<QString, Completer<Json>> _pending;
    quint64 _callCount = 0;
    qint64 _lastReplyMs;
    bool _closed = false;
    ScopedConnections _subscriptions;
};

} // namespace korvel::core
