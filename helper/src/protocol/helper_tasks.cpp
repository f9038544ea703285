/*
 * Carries out the helper's parsed requests: run() hands each one to the ping, start, stop or log
 * task and returns its reply. One mutex is held for the whole of a start or stop, so these run one
 * at a time, while the output's owner and the ping-line allowance have locks of their own. A start
 * ends the previous core, then verifies, launches and records the new one under the caller's name.
 * The core's pid is mirrored in a separate field, so that reading it need not wait for a start or
 * stop.
 */
#include "protocol/helper_tasks.h"

#include "common/failure.h"
#include "common/paths.h"
#include "core/core_file.h"
#include "core/core_log_ring.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace korvel::helper {

namespace {

constexpr std::size_t kDigestLength = 64;
constexpr std::size_t kPingLineBurst = 10;
constexpr std::chrono::seconds kPingLineInterval{6};

Reply jsonReply(int status, const nlohmann::ordered_json& body)
{
    return Reply{status, "application/json", body.dump()};
}

Reply stopReply(int status, const std::string& sessionId, bool stopped, const char* reason)
{
    nlohmann::ordered_json body{{"sessionId", sessionId}, {"stopped", stopped}};
    if (reason)
        body["reason"] = reason;
    return jsonReply(status, body);
}

std::string describe(const std::exception& error)
{
    if (const auto* helperError = dynamic_cast<const HelperError*>(&error))
        return helperError->text();
    return error.what();
}

} // namespace

HelperTasks::HelperTasks(HelperSettings settings, std::shared_ptr<CoreLogRing> ring)
    : _settings(std::move(settings)),
      _ring(std::move(ring)),
      _pingLinesLeft(kPingLineBurst),
      _pingLinesRefilled(_settings.termination.now())
{
}

// Limits ping lines by an allowance: ten at first, one more for each six seconds, and no more than
// ten saved up. Lines beyond it are dropped, so that frequent failing pings do not crowd the
// core's output out of the ring.
void HelperTasks::pushPingLine(std::string line)
{
    {
        const std::lock_guard lock(_pingLinesMutex);
        const auto now = _settings.termination.now();
        const auto earned = static_cast<std::size_t>((now - _pingLinesRefilled) / kPingLineInterval);
        if (earned > 0) {
            _pingLinesLeft = std::min(kPingLineBurst, _pingLinesLeft + earned);
            // Moves on by whole intervals rather than to the present, so that the remainder still
            // counts: after 20 seconds three lines are earned and the mark advances by 18, leaving
            // 2 seconds towards the next.
            _pingLinesRefilled += earned * kPingLineInterval;
        }
        if (_pingLinesLeft == 0)
            return;
        --_pingLinesLeft;
    }
    _ring->push(std::move(line));
}

HelperTasks::~HelperTasks() = default;

Reply HelperTasks::ping(const PingQuery& query)
{
    Reply reply;
    try {
        if (query.coreSha256.size() != kDigestLength || query.coreSha256 != _settings.expectedCoreSha256) {
            pushPingLine("Helper ping rejected a Core SHA256 mismatch");
            reply = errorReply(409, "coreSha256Mismatch", "Core SHA256 mismatch");
        } else {
            try {
                // Only proves that the file is there and may be opened; hashing waits for /start.
                ReadOnlyFile core(_settings.coreExecutable);
                reply = textReply(200, pathText(_settings.helperExecutable));
            } catch (const HelperError& error) {
                pushPingLine("Helper ping failed: " + error.text());
                reply = textReply(409, error.text());
            }
        }
    } catch (const std::exception& error) {
        reply = textReply(409, "Helper ping task failed: " + describe(error));
    }
    // Set after all the branches, so that failed pings carry it too.
    reply.protocolHeader = true;
    return reply;
}

Reply HelperTasks::startCore(const StartParams& params, const std::string& caller)
{
    // The parameters are checked before the lock is taken, so a malformed request neither waits
    // for another task nor ends the running core.
    if (!isValidPipeAddress(params.address))
        return errorReply(400, "invalidRequest", "invalid Core pipe address");
    if (!isValidSessionId(params.sessionId))
        return errorReply(400, "invalidRequest", "invalid Core session ID");
    // The pipe address is on the core's command line, which every local user can read.
    if (params.address.ends_with(params.sessionId))
        return errorReply(400, "invalidRequest", "Core session ID must differ from the Core pipe address");
    try {
        const std::lock_guard lock(_coreMutex);
        return startLocked(params, caller);
    } catch (const std::exception& error) {
        return errorReply(500, "internalError", "Core start task failed: " + describe(error));
    }
}

// Expects the caller to hold _coreMutex, as startCore() does.
Reply HelperTasks::startLocked(const StartParams& params, const std::string& caller)
{
    try {
        // The old core goes first, so a verification or launch that fails afterwards leaves no
        // core running. If the old one cannot be ended, the start is given up and the slot keeps
        // it.
        terminateManagedCore(_core, _settings.termination);
        noteManagedCore();
    } catch (const HelperError& error) {
        _ring->push("Helper could not release the managed Core: " + error.text());
        return errorReply(500, "coreStopFailed", error.text());
    }
    std::optional<VerifiedCore> core;
    try {
        core.emplace(verifyCoreExecutable(_settings.coreExecutable, _settings.expectedCoreSha256));
    } catch (const HelperError& error) {
        return errorReply(409, "coreVerificationFailed", error.text());
    }
    std::unique_ptr<CoreProcess> process;
    try {
        process = _settings.launch(*core, params.address, _ring);
    } catch (const HelperError& error) {
        _ring->push(error.text());
        return errorReply(500, "processLaunchFailed", error.text());
    }
    // Read now, because the move into the slot leaves this pointer empty.
    const std::uint32_t pid = process->pid();
    _core = ManagedCore{std::move(process), params.sessionId, caller};
    noteManagedCore();
    {
        // The output changes hands only after a successful launch. Stopping the core does not
        // clear the owner, so its starter can still read the output afterwards and other accounts
        // cannot.
        const std::lock_guard ownerLock(_outputOwnerMutex);
        _outputOwner = caller;
    }
    return jsonReply(200, {{"sessionId", params.sessionId}, {"pid", pid}});
}

Reply HelperTasks::stopCore(const StopParams& params, const std::string& caller)
{
    if (!isValidSessionId(params.sessionId))
        return errorReply(400, "invalidRequest", "invalid Core session ID");
    try {
        const std::lock_guard lock(_coreMutex);
        // Stopping when no core is held is answered with 200 and stopped false, so a repeated stop
        // is not an error.
        if (!_core)
            return stopReply(200, params.sessionId, false, "notRunning");
        // Another account's session is answered as any other session: whether the id was right stays unknown.
        if (_core->sessionId != params.sessionId || _core->owner != caller)
            return stopReply(409, params.sessionId, false, "sessionMismatch");
        try {
            terminateManagedCore(_core, _settings.termination);
            noteManagedCore();
        } catch (const HelperError& error) {
            _ring->push("Helper could not stop the managed Core: " + error.text());
            return errorReply(500, "coreStopFailed", error.text());
        }
        return stopReply(200, params.sessionId, true, nullptr);
    } catch (const std::exception& error) {
        return errorReply(500, "internalError", "Core stop task failed: " + describe(error));
    }
}

Reply HelperTasks::logs(const std::string& caller) const
{
    {
        const std::lock_guard lock(_outputOwnerMutex);
        // Until the first successful start there is no owner, and no caller is refused.
        if (_outputOwner && *_outputOwner != caller)
            return errorReply(403, "forbidden", "the Core output belongs to another account's session");
    }
    Reply reply = textReply(200, _ring->joined());
    reply.noStore = true;
    return reply;
}

Reply HelperTasks::run(const RouteCall& call, const std::string& caller)
{
    struct Visitor {
        HelperTasks& tasks;
        const std::string& caller;
        // A call that already holds a finished reply needs no task and is answered with it
        // unchanged.
        Reply operator()(const Reply& reply) const { return reply; }
        Reply operator()(const PingQuery& query) const { return tasks.ping(query); }
        Reply operator()(const StartParams& params) const { return tasks.startCore(params, caller); }
        Reply operator()(const StopParams& params) const { return tasks.stopCore(params, caller); }
        Reply operator()(const LogsCall&) const { return tasks.logs(caller); }
    };
    return std::visit(Visitor{*this, caller}, call);
}

void HelperTasks::stopManagedCoreOnShutdown()
{
    // Waits for a start in progress, so that the core it launches is ended here as well.
    const std::lock_guard lock(_coreMutex);
    try {
        terminateManagedCore(_core, _settings.termination);
        noteManagedCore();
    } catch (const HelperError& error) {
        _ring->push("Helper could not stop the managed Core on shutdown: " + error.text());
    }
}

// Must follow each change of the slot, with _coreMutex held, or managedCorePid() would report an
// outdated core. The value 0 stands for no core.
void HelperTasks::noteManagedCore() { _corePid = _core ? _core->process->pid() : 0; }

std::optional<std::uint32_t> HelperTasks::managedCorePid() const
{
    const std::uint32_t pid = _corePid;
    if (pid == 0)
        return std::nullopt;
    return pid;
}

} // namespace korvel::helper
