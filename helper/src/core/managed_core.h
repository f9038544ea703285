// The managed core: the one core the helper started, tagged with the session id of the request that started it and
// the account that sent that request.
#pragma once

#include "core/core_process.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace korvel::helper {

struct ManagedCore {
    std::unique_ptr<CoreProcess> process;
    std::string sessionId;
    std::string owner;
};

// How long a terminated core may take to exit, and how its end is polled. Tests inject the clock and the sleep.
struct TerminationPolicy {
    std::chrono::milliseconds timeout{1500};
    std::chrono::milliseconds pollInterval{20};
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
    std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds duration) {
        std::this_thread::sleep_for(duration);
    };
};

// Ends the core in `slot`, if any, and empties the slot. Throws HelperError with the system's text or "Core did
// not exit after termination"; the slot is then unchanged, so that a later call tries again.
void terminateManagedCore(std::optional<ManagedCore>& slot, const TerminationPolicy& policy);

} // namespace korvel::helper
