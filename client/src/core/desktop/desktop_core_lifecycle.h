#pragma once

// Brings the core process into the state the client asks for. Callers submit a target (running, restarted,
// stopped, closed); every submission gets a new revision, one worker works toward the newest target, and a
// reached target completes every command up to its revision. A start is a session: a fresh session id, a
// ready pipe server, a launcher chosen for this start, a process lease, and the core's connection with the
// process id the launcher reported. While the core runs, an unexpected disconnect is recorded and reported as
// a failure.
//
// Destroy it only after close() has completed.

#include "async/clock.h"
#include "async/completion.h"
#include "async/lifetime.h"
#include "core/desktop/core_process_lease.h"
#include "core/desktop/desktop_core_transport_binding.h"

#include <QList>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace korvel::core {

inline constexpr qint64 kCoreConnectionTimeoutMs = 10'000;

KORVEL_ENUM(DesktopCorePhase, idle, starting, running, stopping, failed, closed)

struct DesktopCoreSession {
    QString sessionId;
    std::shared_ptr<CoreProcessLease> lease;
    // The generation of the core's connection on the transport.
    int generation = 0;

    qint64 pid() const { return lease->pid(); }
    CoreProcessOwner owner() const { return lease->owner(); }
};

// The published state; only running carries the session.
struct DesktopCoreState {
    DesktopCorePhase phase = DesktopCorePhase::idle;
    std::optional<DesktopCoreSession> session;

    bool isRunning() const { return phase == DesktopCorePhase::running; }
};

// The failure of a core start, stop or close, or of the running core. Its text form is what the user sees
// when connecting fails: "DesktopCoreFailure(code, DesktopCorePhase.x, revision: n, session: id, owner:
// CoreProcessOwner.x, pid: n, generation: n, cause: text)", absent values written as null.
class DesktopCoreFailure : public Error {
public:
    struct Fields {
        QString code;
        DesktopCorePhase phase = DesktopCorePhase::idle;
        qint64 revision = 0;
        std::optional<QString> sessionId;
        std::optional<CoreProcessOwner> owner;
        std::optional<qint64> pid;
        std::optional<int> generation;
        std::exception_ptr cause;
    };

    explicit DesktopCoreFailure(Fields fields);
    // Session id, owner and process id from the session when there is one, else from the lease; the
    // generation given, else the session's.
    static DesktopCoreFailure of(QString code, DesktopCorePhase phase, qint64 revision,
                                 const DesktopCoreSession* session, const CoreProcessLease* lease = nullptr,
                                 std::optional<int> generation = std::nullopt, std::exception_ptr cause = nullptr);

    const Fields& fields() const { return _fields; }
    const QString& code() const { return _fields.code; }
    // The cause's text; empty without a cause.
    QString causeText() const;

private:
    Fields _fields;
};

class DesktopCoreLifecycle : public QObject {
    Q_OBJECT
public:
    // A new transport on the process's pipe name.
    using TransportFactory = std::function<std::unique_ptr<IPCCoreTransport>()>;
    // The launcher for one start.
    using LauncherResolver = std::function<QCoro::Task<std::shared_ptr<CoreProcessLauncher>>()>;

    DesktopCoreLifecycle(TransportFactory transports, LauncherResolver launchers, Clock& clock = Clock::system(),
                         QObject* parent = nullptr);
    ~DesktopCoreLifecycle() override;

    // Each submits its target and gives the command's completion; failures are DesktopCoreFailure.
    Future<> start();
    Future<> restart();
    Future<> stop();
    // Submits closed the first time; every later call gives the same completion.
    Future<> close();

    const DesktopCoreState& state() const { return _state; }
    // Shared with the call protocol; it keeps its subscriptions when the transport is replaced.
    DesktopCoreTransportBinding& binding() const { return *_binding; }

signals:
    void stateChanged(const korvel::core::DesktopCoreState& state);
    // Unexpected ends of the running core: unexpected_disconnect, transport_failed.
    void failure(const korvel::core::DesktopCoreFailure& failure);
    // Both streams ended: the lifecycle closed.
    void streamsClosed();

private:
    enum class Target { running, restarted, stopped, closed };
    enum class Achievement { runningExisting, runningFresh, idle, closed };
    struct Intent {
        qint64 revision = 0;
        Target target = Target::stopped;
    };
    struct Command {
        Intent intent;
        Completer<> done;
    };
    // Fires when the TransportDisconnected of the tracked session's connection arrives.
    struct DisconnectTracker {
        QString sessionId;
        int generation = 0;
        Completer<> disconnected;
    };
    class ConnectionWaiter;

    Future<> submit(Target target);
    QCoro::Task<> runWorker();
    QCoro::Task<Achievement> reconcile(Intent intent);
    QCoro::Task<Achievement> startFor(const Intent& intent);
    Achievement abandonStart();
    QCoro::Task<bool> startSession(qint64 revision);
    QCoro::Task<bool> ensureTransportReady();
    QCoro::Task<std::optional<TransportConnected>> waitForConnectionWhileWanted(ConnectionWaiter& waiter);
    QCoro::Task<> releaseLease(std::shared_ptr<CoreProcessLease> lease, qint64 revision);
    QCoro::Task<> stopSession(DesktopCoreSession session, qint64 revision, bool forced);
    QCoro::Task<> stopUnconfirmedLease(std::shared_ptr<CoreProcessLease> lease, bool forced);
    QCoro::Task<> replaceTransport();
    void handleTransportEvent(const DesktopTransportEvent& event);
    void handleUnexpectedDisconnect(const DesktopCoreSession& session, const char* code, std::exception_ptr cause);
    QCoro::Task<> cleanUpAfterDisconnect(std::shared_ptr<CoreProcessLease> lease, Completer<> done);
    void dropSession(const DesktopCoreSession& session);
    void publish(DesktopCorePhase phase, std::optional<DesktopCoreSession> session = std::nullopt);
    bool wantsRunning() const;
    static bool satisfies(Achievement achievement, Target target);
    void settleUpTo(qint64 revision, std::exception_ptr error);

    TransportFactory _transports;
    LauncherResolver _launchers;
    Clock& _clock;
    std::unique_ptr<DesktopCoreTransportBinding> _binding;
    ScopedConnections _bindingEvents;
    QList<Command> _pending;
    bool _workerRunning = false;
    DesktopCoreState _state;
    std::optional<DesktopCoreSession> _session;
    std::optional<DisconnectTracker> _tracker;
    std::optional<Future<>> _cleanUp;
    std::shared_ptr<CoreProcessLease> _unconfirmedLease;
    std::optional<Future<>> _close;
    qint64 _revisionCounter = 0;
    Intent _intent;
    Completer<> _intentChanged;
    bool _closing = false;
    bool _streamsOpen = true;
    // Last: a pass still waiting when the lifecycle goes sees it gone before any other member is.
    Lifetime _lifetime;
};

} // namespace korvel::core
