/*
 * Runs one core session through the helper client and picks the launcher for a start.
 * WindowsHelperLauncherResolver asks for readiness and hands out either the plain direct launcher
 * or FallbackCoreLauncher, which tries the helper first. A successful helper start yields a
 * HelperCoreLease, whose callers share one stop request through _stop.
 */
#include "core/desktop/windows_helper_launcher.h"

#include "util/common_print.h"

namespace korvel::core {

namespace {

// result() rethrows the exception held by the future, which is how a failed stop is told from a
// finished one. Ask only once the future is ready, as stop() does.
bool failed(const Future<CoreProcessStopResult>& stop)
{
    try {
        stop.result();
        return false;
    } catch (...) {
        return true;
    }
}

} // namespace

HelperCoreLease::HelperCoreLease(QString sessionId, qint64 pid, WindowsHelperClient& client)
    : _sessionId(std::move(sessionId)), _pid(pid), _client(client)
{
}

QCoro::Task<CoreProcessStopResult> HelperCoreLease::stop()
{
    // Only a finished, failed stop is dropped. One still running or already successful is kept, so
    // two callers at once send one request and a later caller gets the same answer.
    if (_stop && _stop->isReady() && failed(*_stop)) {
        _stop.reset();
    }
    if (!_stop) {
        _stop = startFuture(runStop());
    }
    // A copy, since another stop() may reset or replace _stop before this caller resumes.
    const Future<CoreProcessStopResult> pending = *_stop;
    co_return co_await pending;
}

QCoro::Task<CoreProcessStopResult> HelperCoreLease::runStop()
{
    const HelperStopResponse reply = co_await _client.stop(_sessionId);
    co_return CoreProcessStopResult{reply.stopped, true};
}

QCoro::Task<std::shared_ptr<CoreProcessLease>> WindowsHelperLauncher::start(QString address, QString sessionId)
{
    // C++ forbids co_await inside a catch handler, so the exception is carried out of it and
    // rethrown after the clean-up request.
    std::exception_ptr failure;
    try {
        const HelperStartResponse reply = co_await _client.start(address, sessionId);
        co_return std::make_shared<HelperCoreLease>(reply.sessionId, reply.pid, _client);
    } catch (...) {
        failure = std::current_exception();
    }
    // The helper may have started a core before the reply went wrong. The start's failure is what the caller
    // needs; this one is only logged.
    try {
        co_await _client.stop(sessionId);
    } catch (...) {
        CommonPrint::logCaught(QStringLiteral("stopping the session of a failed helper start"));
    }
    std::rethrow_exception(failure);
}

QCoro::Task<std::shared_ptr<CoreProcessLease>> FallbackCoreLauncher::start(QString address, QString sessionId)
{
    try {
        co_return co_await _helper->start(address, sessionId);
    } catch (const WindowsHelperException& e) {
        // Only these two codes lead to a direct start; "transportError", for example, goes to the
        // caller.
        if (e.code() != QLatin1String("coreVerificationFailed") && e.code() != QLatin1String("processLaunchFailed")) {
            throw;
        }
        CommonPrint::log(QStringLiteral("Helper could not start the Core (%1); falling back to direct Core")
                             .arg(QString::fromUtf8(e.what())),
                         LogLevel::warning);
    }
    co_return co_await _direct->start(address, sessionId);
}

// direct is copied into both members; moving it into _direct would leave the fallback launcher
// with a null pointer.
WindowsHelperLauncherResolver::WindowsHelperLauncherResolver(std::shared_ptr<CoreProcessLauncher> direct,
                                                             std::shared_ptr<CoreProcessLauncher> helper,
                                                             Readiness readiness)
    : _direct(direct),
      _fallback(std::make_shared<FallbackCoreLauncher>(std::move(helper), direct)),
      _readiness(std::move(readiness))
{
}

QCoro::Task<std::shared_ptr<CoreProcessLauncher>> WindowsHelperLauncherResolver::resolve()
{
    // Asked anew on every call, so a helper that becomes ready later is used by the next start.
    const WindowsHelperReadiness readiness = co_await _readiness();
    // A local copy: GCC 12 may move a member named in co_return.
    std::shared_ptr<CoreProcessLauncher> launcher = readiness == WindowsHelperReadiness::ready ? _fallback : _direct;
    co_return launcher;
}

} // namespace korvel::core
