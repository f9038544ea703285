// The work behind the routes: /ping proves the core file can be opened, /start and /stop drive the managed core
// under its lock, /logs copies the output ring. Every task turns its own failures into the protocol's replies.
// ping, startCore and stopCore block (files, hashing, processes): callers run them on the blocking pool. `caller` is
// the account the request came from: a core is stopped, and the output read, only for the account that started the
// core.
#pragma once

#include "core/managed_core.h"
#include "protocol/routes.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace korvel::helper {

class CoreLogRing;

struct HelperSettings {
    std::string expectedCoreSha256; // 64 lower-case hexadecimal digits, fixed when the helper is built
    std::filesystem::path helperExecutable;
    std::filesystem::path coreExecutable; // never taken from a request
    TerminationPolicy termination;
    CoreLauncher launch = launchCoreProcess; // tests wrap it
};

class HelperTasks {
public:
    HelperTasks(HelperSettings settings, std::shared_ptr<CoreLogRing> ring);
    ~HelperTasks();

    Reply ping(const PingQuery& query);
    Reply startCore(const StartParams& params, const std::string& caller);
    Reply stopCore(const StopParams& params, const std::string& caller);
    Reply logs(const std::string& caller) const;
    // Runs the task of a decoded call; a Reply is passed through.
    Reply run(const RouteCall& call, const std::string& caller);

    // At service stop: ends the managed core; a failure only goes to the output ring.
    void stopManagedCoreOnShutdown();

    // The process id of the managed core while there is one (until it is stopped, also once it has exited);
    // thread-safe and never waits for a start or a stop.
    std::optional<std::uint32_t> managedCorePid() const;

private:
    Reply startLocked(const StartParams& params, const std::string& caller);
    // Lines that any local program can cause (a rejected or failed /ping) get only a few places of the ring: ten
    // at once, then one every six seconds, so that they cannot push the core's own output out.
    void pushPingLine(std::string line);
    // Under the managed-core lock, after every change of the managed core.
    void noteManagedCore();

    const HelperSettings _settings;
    const std::shared_ptr<CoreLogRing> _ring;
    std::mutex _coreMutex; // the managed-core lock; taken before the ring's lock, never after
    std::optional<ManagedCore> _core;
    std::atomic<std::uint32_t> _corePid{0}; // 0: none
    // The account of the last core started: the ring holds its output. Apart from the managed-core lock, which a
    // start holds while it hashes, so that /logs never waits for that.
    mutable std::mutex _outputOwnerMutex;
    std::optional<std::string> _outputOwner;
    std::mutex _pingLinesMutex;
    std::size_t _pingLinesLeft;
    std::chrono::steady_clock::time_point _pingLinesRefilled;
};

} // namespace korvel::helper
