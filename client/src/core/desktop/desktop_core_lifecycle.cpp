/*
 * Brings one core process to the state that the newest command asks for. Start, restart, stop and
 * close become numbered commands, and a single worker loop runs one pass at a time for the newest
 * of them, then settles the commands its result covers. A start readies the transport, launches
 * the process and matches the connection to it by process id; a stop ends the process through its
 * lease. Passes share the intent, the session, the disconnect tracker and a lease whose exit was
 * not confirmed. Waits for the transport and the connection also wake when the intent changes.
 */
#include "core/desktop/desktop_core_lifecycle.h"

#include "core/core_errors.h"
#include "core/desktop/core_session.h"
#include "util/common_print.h"

#include <QTimer>

namespace korvel::core {

namespace {

// Thrown into a pass that resumes after its lifecycle went: it unwinds without touching the lifecycle.
struct LifecycleGone {};

// Called after a wait and before members are used again, since the object may have been destroyed
// meanwhile.
void requireAlive(const LifetimeWatch& alive)
{
    if (!alive) {
        throw LifecycleGone{};
    }
}

QString orNull(const std::optional<QString>& value) { return value.value_or(QStringLiteral("null")); }

template <class N>
QString numberOrNull(const std::optional<N>& value)
{
    return value ? QString::number(*value) : QStringLiteral("null");
}

QString failureText(const DesktopCoreFailure::Fields& f)
{
    const QString cause = f.cause ? errorText(f.cause) : QStringLiteral("null");
    return QStringLiteral("DesktopCoreFailure(%1, %2, revision: %3, session: %4, owner: %5, pid: %6, generation: %7, "
                          "cause: %8)")
        .arg(f.code, enumToString(f.phase), QString::number(f.revision), orNull(f.sessionId),
             f.owner ? enumToString(*f.owner) : QStringLiteral("null"), numberOrNull(f.pid), numberOrNull(f.generation),
             cause);
}

// Resumes on the next turn of the event loop.
Future<> nextTurn()
{
    Completer<> turn;
    QTimer::singleShot(0, [turn] { turn.complete(); });
    return turn.future();
}

} // namespace

DesktopCoreFailure::DesktopCoreFailure(Fields fields) : Error(failureText(fields)), _fields(std::move(fields)) {}

// A session takes precedence over the lease argument and supplies the lease, the session id and,
// unless one is given, the generation. With neither, those fields stay empty and the text shows
// "null" for them.
DesktopCoreFailure DesktopCoreFailure::of(QString code, DesktopCorePhase phase, qint64 revision,
                                          const DesktopCoreSession* session, const CoreProcessLease* lease,
                                          std::optional<int> generation, std::exception_ptr cause)
{
    Fields fields;
    fields.code = std::move(code);
    fields.phase = phase;
    fields.revision = revision;
    if (session) {
        lease = session->lease.get();
        generation = generation.value_or(session->generation);
        fields.sessionId = session->sessionId;
    } else if (lease) {
        fields.sessionId = lease->sessionId();
    }
    if (lease) {
        fields.owner = lease->owner();
        fields.pid = lease->pid();
    }
    fields.generation = generation;
    fields.cause = std::move(cause);
    return DesktopCoreFailure(std::move(fields));
}

QString DesktopCoreFailure::causeText() const { return _fields.cause ? errorText(_fields.cause) : QString(); }

// Waits for the core's connection; armed before the launch so that an early connection is not missed. The
// first of a connection, a transport failure, the end of the binding's streams and the time limit settles it.
class DesktopCoreLifecycle::ConnectionWaiter {
public:
    ConnectionWaiter(DesktopCoreTransportBinding& binding, Clock& clock, qint64 limitMs)
    {
        // The callbacks hold a copy of the completer, which shares its state with the member, and
        // so do not refer to the waiter itself.
        const Completer<TransportConnected> result = _result;
        _subscriptions.add(QObject::connect(&binding, &DesktopCoreTransportBinding::transportEvent, &binding,
                                            [result](const DesktopTransportEvent& event) {
                                                if (const auto* c = std::get_if<TransportConnected>(&event)) {
                                                    result.complete(*c);
                                                } else if (const auto* f = std::get_if<TransportFailed>(&event)) {
                                                    result.completeError(f->error);
                                                }
                                            }));
        _subscriptions.add(QObject::connect(&binding, &DesktopCoreTransportBinding::streamsClosed, &binding, [result] {
            result.completeError(std::make_exception_ptr(StateError("Core transport closed before connection")));
        }));
        _timer = clock.schedule(limitMs, [result] {
            result.completeError(std::make_exception_ptr(TimeoutError("Core transport connection timed out")));
        });
    }

    Future<TransportConnected> result() const { return _result.future(); }

    // Ends the timer and the subscriptions without settling the result, so it is called once
    // nobody waits for the result any more.
    void cancel()
    {
        _timer.reset();
        _subscriptions.reset();
    }

private:
    Completer<TransportConnected> _result;
    ScopedConnections _subscriptions;
    std::unique_ptr<TimerHandle> _timer;
};

DesktopCoreLifecycle::DesktopCoreLifecycle(TransportFactory transports, LauncherResolver launchers, Clock& clock,
                                           QObject* parent)
    : QObject(parent),
      _transports(std::move(transports)),
      _launchers(std::move(launchers)),
      _clock(clock),
      _binding(std::make_unique<DesktopCoreTransportBinding>(_transports()))
{
    _bindingEvents.add(connect(_binding.get(), &DesktopCoreTransportBinding::transportEvent, this,
                               &DesktopCoreLifecycle::handleTransportEvent));
}

DesktopCoreLifecycle::~DesktopCoreLifecycle() = default;

Future<> DesktopCoreLifecycle::start() { return submit(Target::running); }
Future<> DesktopCoreLifecycle::restart() { return submit(Target::restarted); }
Future<> DesktopCoreLifecycle::stop() { return submit(Target::stopped); }

Future<> DesktopCoreLifecycle::close()
{
    // Kept, because a second submit would be refused with lifecycle_closed instead of sharing the
    // first outcome.
    if (!_close) {
        _close = submit(Target::closed);
    }
    return *_close;
}

// Queues a command and makes it the newest intent. A running worker picks it up by itself;
// otherwise one is started. The future settles when a pass covers this revision.
Future<> DesktopCoreLifecycle::submit(Target target)
{
    // After a close has been submitted, further commands get a failed future rather than an
    // exception.
    if (_closing) {
        Completer<> refused;
        refused.completeError(std::make_exception_ptr(DesktopCoreFailure::of(
            QStringLiteral("lifecycle_closed"), DesktopCorePhase::closed, _revisionCounter, nullptr)));
        return refused.future();
    }
    if (target == Target::closed) {
        _closing = true;
    }
    const Intent intent{++_revisionCounter, target};
    const Command command{intent, Completer<>()};
    _pending.append(command);
    _intent = intent;
    // A pass waiting inside a start resumes here and looks at the new target.
    std::exchange(_intentChanged, Completer<>()).complete();
    if (!_workerRunning) {
        runWorker();
    }
    return command.done.future();
}

// Runs passes until no command is pending. Commands that arrive during a pass are collapsed: a
// restart submitted while a start is under way is met by that same fresh start, and both are
// settled together.
QCoro::Task<> DesktopCoreLifecycle::runWorker()
{
    const LifetimeWatch alive = _lifetime.watch();
    _workerRunning = true;
    while (!_pending.isEmpty()) {
        if (_cleanUp) {
            // Copied, because cleanUpAfterDisconnect resets _cleanUp before it completes this
            // future.
            const Future<> cleanUp = *_cleanUp;
            co_await cleanUp;
            if (!alive) {
                co_return;
            }
        }
        // Read after the wait for the clean-up, so the pass works for the newest command and not
        // for one overtaken meanwhile.
        const Intent intent = _intent;
        std::exception_ptr error;
        bool gone = false;
        try {
            const Achievement achievement = co_await reconcile(intent);
            gone = !alive;
            // Compared with the target of now, not with that of the pass. If a stop replaced the
            // start during the pass, idle settles both; if the result does not fit, the loop runs
            // again.
            if (!gone && satisfies(achievement, _intent.target)) {
                settleUpTo(_intent.revision, nullptr);
            }
        } catch (const DesktopCoreFailure&) {
            // Already carries its code and phase, so it is passed on unchanged.
            error = std::current_exception();
        } catch (...) {
            gone = !alive;
            if (!gone) {
                error = std::make_exception_ptr(DesktopCoreFailure::of(QStringLiteral("lifecycle_error"), _state.phase,
                                                                       intent.revision, nullptr, nullptr, std::nullopt,
                                                                       std::current_exception()));
            }
        }
        if (gone || !alive) {
            co_return;
        }
        if (!error) {
            continue;
        }
        // With no newer command, the failure is the final state. Otherwise only the commands up to
        // this pass fail, and the next pass serves the newer ones without a failed state in
        // between.
        if (intent.revision == _intent.revision) {
            publish(DesktopCorePhase::failed);
            settleUpTo(intent.revision, error);
        } else if (_intent.target != Target::closed) {
            settleUpTo(intent.revision, error);
        }
        // A close submitted meanwhile completes the commands of the failed pass.
    }
    // Nothing suspends between the last look at _pending and this line, so no command can slip in
    // unseen.
    _workerRunning = false;
}

// Newer commands stay pending: with revisions 2, 3 and 4 waiting, a call with 3 settles the first
// two and leaves 4.
void DesktopCoreLifecycle::settleUpTo(qint64 revision, std::exception_ptr error)
{
    // Taken out first: a settled command may submit the next one at once.
    QList<Command> settled;
    for (auto it = _pending.begin(); it != _pending.end();) {
        if (it->intent.revision <= revision) {
            settled.append(*it);
            it = _pending.erase(it);
        } else {
            ++it;
        }
    }
    for (const Command& command : settled) {
        if (error) {
            command.done.completeError(error);
        } else {
            command.done.complete();
        }
    }
}

// A restart needs a fresh core, while a start is also content with one that was already running.
bool DesktopCoreLifecycle::satisfies(Achievement achievement, Target target)
{
    switch (target) {
    case Target::running:
        return achievement == Achievement::runningExisting || achievement == Achievement::runningFresh;
    case Target::restarted:
        return achievement == Achievement::runningFresh;
    case Target::stopped:
        return achievement == Achievement::idle;
    case Target::closed:
        return achievement == Achievement::closed;
    }
    return false;
}

// Asks about the newest command, which may differ from the one the current pass was begun for.
bool DesktopCoreLifecycle::wantsRunning() const
{
    return _intent.target == Target::running || _intent.target == Target::restarted;
}

// Carries out one intent and reports what was reached. The result may fall short of the intent
// when a newer command stepped in; runWorker then decides whether another pass is needed.
QCoro::Task<DesktopCoreLifecycle::Achievement> DesktopCoreLifecycle::reconcile(Intent intent)
{
    if (const std::shared_ptr<CoreProcessLease> lease = _unconfirmedLease) {
        // While an earlier process may still be running, no new one is started. A stop must first
        // confirm its end; a close goes on without that.
        if (intent.target == Target::running || intent.target == Target::restarted) {
            throw DesktopCoreFailure::of(QStringLiteral("process_exit_unconfirmed"), DesktopCorePhase::failed,
                                         intent.revision, nullptr, lease.get());
        }
        co_await stopUnconfirmedLease(lease, intent.target == Target::closed);
    }
    switch (intent.target) {
    case Target::running:
        // A session can outlive a failed stop while the state is no longer running. A start then
        // goes on as a restart does and stops the old process first.
        if (_session && _state.isRunning()) {
            co_return Achievement::runningExisting;
        }
        [[fallthrough]];
    case Target::restarted:
        if (_session) {
            // Copied, because dropSession resets _session while the stop still works with the
            // session.
            const DesktopCoreSession session = *_session;
            co_await stopSession(session, intent.revision, _closing);
            // A stop or close may have arrived while the old process was being stopped, so nothing
            // is launched then.
            if (!wantsRunning()) {
                co_return abandonStart();
            }
        }
        co_return co_await startFor(intent);
    case Target::stopped:
        if (_session) {
            const DesktopCoreSession session = *_session;
            co_await stopSession(session, intent.revision, false);
        }
        // Nothing is served while the core is stopped: the pipe and its folder go until the next start.
        if (_binding->state() != DesktopTransportState::idle) {
            co_await replaceTransport();
        }
        // If a start arrived during the stop, idle is not published, and the next pass goes
        // straight on.
        if (_intent.target == Target::stopped) {
            publish(DesktopCorePhase::idle);
        }
        co_return Achievement::idle;
    case Target::closed:
        if (_session) {
            const DesktopCoreSession session = *_session;
            co_await stopSession(session, intent.revision, true);
        }
        // Dropped first, so that events from the closing binding no longer reach
        // handleTransportEvent.
        _bindingEvents.reset();
        co_await _binding->close();
        publish(DesktopCorePhase::closed);
        // Cleared after publish, which would otherwise not announce the closed phase.
        _streamsOpen = false;
        emit streamsClosed();
        co_return Achievement::closed;
    }
    co_return Achievement::idle;
}

QCoro::Task<DesktopCoreLifecycle::Achievement> DesktopCoreLifecycle::startFor(const Intent& intent)
{
    const bool started = co_await startSession(intent.revision);
    co_return started ? Achievement::runningFresh : abandonStart();
}

// Publishes idle only when the newest target is stopped. For a close, the closing pass publishes
// the final phase.
DesktopCoreLifecycle::Achievement DesktopCoreLifecycle::abandonStart()
{
    if (_intent.target == Target::stopped) {
        publish(DesktopCorePhase::idle);
    }
    return Achievement::idle;
}

// Readies the transport, launches the core and waits for its connection. Returns true with the
// session set, or false when a running core is no longer wanted and what was launched has been
// released. Other outcomes are thrown.
QCoro::Task<bool> DesktopCoreLifecycle::startSession(qint64 revision)
{
    const QString sessionId = createCoreSessionId();
    publish(DesktopCorePhase::starting);
    std::shared_ptr<CoreProcessLease> lease;
    // Set before the release is awaited, so that a failed release is not repeated by the clean-up
    // further down.
    bool released = false;
    std::unique_ptr<ConnectionWaiter> waiter;
    const LifetimeWatch alive = _lifetime.watch();
    // The exception is kept for after the handler, because C++ does not allow co_await inside a
    // catch block.
    std::exception_ptr error;
    try {
        const bool transportReady = co_await ensureTransportReady();
        if (!transportReady) {
            co_return false;
        }
        const std::shared_ptr<CoreProcessLauncher> launcher = co_await _launchers();
        if (!wantsRunning()) {
            co_return false;
        }
        // The time limit starts here, so the launch itself uses up part of it.
        waiter = std::make_unique<ConnectionWaiter>(*_binding, _clock, kCoreConnectionTimeoutMs);
        lease = co_await launcher->start(_binding->transport().pipeName(), sessionId);
        // A lease for another session is stopped at once, and the start fails.
        if (lease->sessionId() != sessionId) {
            released = true;
            co_await releaseLease(lease, revision);
            throw DesktopCoreFailure::of(QStringLiteral("session_mismatch"), DesktopCorePhase::starting, revision,
                                         nullptr, lease.get());
        }
        std::optional<TransportConnected> connected;
        // A stop that arrived during the launch skips the wait and leads to the release below.
        if (wantsRunning()) {
            connected = co_await waitForConnectionWhileWanted(*waiter);
        }
        waiter->cancel();
        if (connected && wantsRunning()) {
            std::exception_ptr mismatch;
            try {
                requireCorePeer(*connected, lease->pid());
            } catch (const PeerPidMismatch&) {
                mismatch = std::current_exception();
            }
            if (!mismatch) {
                const DesktopCoreSession session{sessionId, lease, connected->generation};
                // Session and tracker are in place before running is published, so whoever reacts
                // to the new state finds them, and a disconnect can be matched by its generation.
                _session = session;
                _tracker = DisconnectTracker{sessionId, session.generation, Completer<>()};
                publish(DesktopCorePhase::running, session);
                co_return true;
            }
            released = true;
            co_await releaseLease(lease, revision);
            throw DesktopCoreFailure::of(QLatin1String(PeerPidMismatch::code), DesktopCorePhase::starting, revision,
                                         nullptr, lease.get(), connected->generation, mismatch);
        }
        // Reached when the core was launched but is no longer wanted.
        released = true;
        co_await releaseLease(lease, revision);
        co_return false;
    } catch (...) {
        error = std::current_exception();
    }
    // The members are gone with the lifecycle, so the exception passes through untouched.
    if (!alive) {
        std::rethrow_exception(error);
    }
    if (waiter) {
        waiter->cancel();
    }
    if (lease && !released) {
        try {
            co_await releaseLease(lease, revision);
        } catch (const DesktopCoreFailure&) {
            // Replaces the original error, because a process that may still run is what blocks the
            // next start.
            throw;
        } catch (...) {
            CommonPrint::logCaught(QStringLiteral("Releasing the core process"));
        }
    }
    // Rethrown to sort it by type: a DesktopCoreFailure keeps its code, anything else becomes the
    // cause of start_failed.
    try {
        std::rethrow_exception(error);
    } catch (const DesktopCoreFailure&) {
        throw;
    } catch (...) {
        throw DesktopCoreFailure::of(QStringLiteral("start_failed"), DesktopCorePhase::starting, revision, nullptr,
                                     nullptr, std::nullopt, std::current_exception());
    }
}

QCoro::Task<bool> DesktopCoreLifecycle::ensureTransportReady()
{
    const LifetimeWatch alive = _lifetime.watch();
    const DesktopTransportState state = _binding->state();
    // A connection without a session is left from an earlier core and must not serve the new one.
    if (state == DesktopTransportState::failed || state == DesktopTransportState::closed
        || (state == DesktopTransportState::connected && !_session)) {
        co_await replaceTransport();
        requireAlive(alive);
    }
    if (_binding->state() == DesktopTransportState::ready || _binding->state() == DesktopTransportState::connected) {
        co_return true;
    }
    // The transport's own open gives up after 10 s.
    const Future<> opened = startFuture(_binding->open());
    while (!opened.isReady()) {
        if (!wantsRunning()) {
            co_return false;
        }
        // Taken anew in each round, since submit replaces the completer on every change. Nothing
        // suspends between the check above and this line, so no change is missed.
        const Future<> changed = _intentChanged.future();
        co_await firstSettled(nullptr, 0, opened, changed);
        requireAlive(alive);
    }
    // Rethrows a failure of the open.
    opened.result();
    co_return true;
}

// Returns no value when a running core stops being wanted during the wait, and throws when the
// waiter fails or times out. A connection that has already arrived is returned without looking at
// the intent, so the caller checks it again.
QCoro::Task<std::optional<TransportConnected>> DesktopCoreLifecycle::waitForConnectionWhileWanted(
    ConnectionWaiter& waiter)
{
    const LifetimeWatch alive = _lifetime.watch();
    const Future<TransportConnected> connected = waiter.result();
    while (!connected.isReady()) {
        if (!wantsRunning()) {
            co_return std::nullopt;
        }
        const Future<> changed = _intentChanged.future();
        co_await firstSettled(nullptr, 0, connected, changed);
        requireAlive(alive);
    }
    co_return connected.result();
}

// Stops a process that never became a session. If its end cannot be confirmed, the lease is kept
// in _unconfirmedLease, which makes reconcile refuse starts until a stop has dealt with it.
QCoro::Task<> DesktopCoreLifecycle::releaseLease(std::shared_ptr<CoreProcessLease> lease, qint64 revision)
{
    CoreProcessStopResult result;
    try {
        result = co_await lease->stop();
    } catch (...) {
        _unconfirmedLease = lease;
        throw DesktopCoreFailure::of(QStringLiteral("process_cleanup_failed"), DesktopCorePhase::stopping, revision,
                                     nullptr, lease.get(), std::nullopt, std::current_exception());
    }
    if (!result.exitConfirmed) {
        _unconfirmedLease = lease;
        throw DesktopCoreFailure::of(QStringLiteral("process_exit_unconfirmed"), DesktopCorePhase::stopping, revision,
                                     nullptr, lease.get());
    }
    // Cleared only for this very lease; another one that is still unconfirmed stays.
    if (_unconfirmedLease == lease) {
        _unconfirmedLease.reset();
    }
}

// Stops the session's process and then drops the session. Without forced, a failure leaves the
// session in place, so that a later command can try again; with forced, it is dropped in any case,
// so that closing can go on.
QCoro::Task<> DesktopCoreLifecycle::stopSession(DesktopCoreSession session, qint64 revision, bool forced)
{
    publish(DesktopCorePhase::stopping);
    if (!_tracker || _tracker->sessionId != session.sessionId) {
        _tracker = DisconnectTracker{session.sessionId, session.generation, Completer<>()};
    }
    // This copy shares its state with the tracker and is still needed after dropSession has reset
    // the tracker.
    const Completer<> disconnected = _tracker->disconnected;
    CoreProcessStopResult result;
    try {
        result = co_await session.lease->stop();
    } catch (const DesktopCoreFailure&) {
        throw;
    } catch (...) {
        if (!forced) {
            throw DesktopCoreFailure::of(QStringLiteral("stop_failed"), DesktopCorePhase::stopping, revision, &session,
                                         nullptr, std::nullopt, std::current_exception());
        }
        CommonPrint::logCaught(QStringLiteral("Stopping the core process while closing"));
        dropSession(session);
        co_return;
    }
    if (!result.exitConfirmed) {
        if (!forced) {
            throw DesktopCoreFailure::of(QStringLiteral("process_exit_unconfirmed"), DesktopCorePhase::stopping,
                                         revision, &session);
        }
        dropSession(session);
        co_return;
    }
    // The process is gone, but its disconnect event may still be on the way. It gets one turn of
    // the event loop to arrive.
    if (!disconnected.isCompleted()) {
        const Future<> arrived = disconnected.future();
        const Future<> turn = nextTurn();
        co_await firstSettled(nullptr, 0, arrived, turn);
    }
    dropSession(session);
    // A connection the stopped core may still hold must not be taken for the next core's.
    if (!disconnected.isCompleted() && !_closing) {
        co_await replaceTransport();
    }
}

// Tries once more to stop a process left over from an earlier pass. Without forced, a failure
// keeps the lease, and starts stay refused.
QCoro::Task<> DesktopCoreLifecycle::stopUnconfirmedLease(std::shared_ptr<CoreProcessLease> lease, bool forced)
{
    CoreProcessStopResult result;
    try {
        result = co_await lease->stop();
    } catch (...) {
        if (!forced) {
            throw;
        }
        CommonPrint::logCaught(QStringLiteral("Stopping an unconfirmed core process while closing"));
    }
    // After an exception in the forced case, result still has its default of not confirmed, which
    // is accepted here.
    if (!result.exitConfirmed && !forced) {
        throw DesktopCoreFailure::of(QStringLiteral("process_exit_unconfirmed"), DesktopCorePhase::stopping,
                                     _intent.revision, nullptr, lease.get());
    }
    _unconfirmedLease.reset();
}

QCoro::Task<> DesktopCoreLifecycle::replaceTransport()
{
    // Built before the binding is touched, so if the factory throws, the current transport stays
    // in place.
    std::unique_ptr<IPCCoreTransport> next = _transports();
    co_await _binding->replace(std::move(next));
}

void DesktopCoreLifecycle::handleTransportEvent(const DesktopTransportEvent& event)
{
    const auto* disconnected = std::get_if<TransportDisconnected>(&event);
    // Done before the check for a running state, because stopSession waits for this event while
    // the phase is stopping. The generation keeps out late events: a disconnect of generation 2
    // does not count for a tracker of generation 3.
    if (disconnected && _tracker && disconnected->generation == _tracker->generation) {
        _tracker->disconnected.complete();
    }
    // During a start, a transport failure is the ConnectionWaiter's to report.
    if (!_state.isRunning() || !_session) {
        return;
    }
    if (disconnected && disconnected->generation == _session->generation) {
        handleUnexpectedDisconnect(*_session, "unexpected_disconnect", nullptr);
    } else if (const auto* failed = std::get_if<TransportFailed>(&event)) {
        handleUnexpectedDisconnect(*_session, "transport_failed", failed->error);
    }
}

void DesktopCoreLifecycle::handleUnexpectedDisconnect(const DesktopCoreSession& session, const char* code,
                                                      std::exception_ptr cause)
{
    // One loss can show up as several events, such as a disconnect and then a transport failure;
    // only the first is handled.
    if (_cleanUp || !_session || _session->sessionId != session.sessionId) {
        return;
    }
    // Copied, because the argument refers to the content of _session, which the next line resets.
    const DesktopCoreSession ended = session;
    dropSession(ended);
    const DesktopCoreFailure failure = DesktopCoreFailure::of(QLatin1String(code), DesktopCorePhase::running,
                                                              _revisionCounter, &ended, nullptr, std::nullopt, cause);
    publish(DesktopCorePhase::failed);
    if (_streamsOpen) {
        emit this->failure(failure);
    }
    const Completer<> done;
    // Set before the clean-up begins. If that ended without suspending, setting it afterwards
    // would leave a finished clean-up in place, and later disconnects would be ignored.
    _cleanUp = done.future();
    cleanUpAfterDisconnect(ended.lease, done);
}

// Stops the process behind a lost connection. Failures are logged and not thrown, so done is
// completed either way and the waiting worker goes on; an unconfirmed lease then blocks the next
// start.
QCoro::Task<> DesktopCoreLifecycle::cleanUpAfterDisconnect(std::shared_ptr<CoreProcessLease> lease, Completer<> done)
{
    try {
        const CoreProcessStopResult result = co_await lease->stop();
        if (!result.exitConfirmed) {
            _unconfirmedLease = lease;
        }
    } catch (...) {
        CommonPrint::logCaught(QStringLiteral("Stopping the core process after a disconnect"));
        _unconfirmedLease = lease;
    }
    // Reset first, so that a worker resumed by done finds no clean-up under way.
    _cleanUp.reset();
    done.complete();
}

// Compares ids, so that dropping an old session does not touch a newer one or its tracker.
void DesktopCoreLifecycle::dropSession(const DesktopCoreSession& session)
{
    if (_session && _session->sessionId == session.sessionId) {
        _session.reset();
    }
    if (_tracker && _tracker->sessionId == session.sessionId) {
        _tracker.reset();
    }
}

void DesktopCoreLifecycle::publish(DesktopCorePhase phase, std::optional<DesktopCoreSession> session)
{
    // Updated even after the streams have closed; only the signal is held back then. Phases other
    // than running are published without a session, although _session may still hold one.
    _state = DesktopCoreState{phase, std::move(session)};
    if (_streamsOpen) {
        emit stateChanged(_state);
    }
}

} // namespace korvel::core
