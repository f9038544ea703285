// A started core process. Terminating it only asks the system; its end is then polled without waiting.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace korvel::helper {

class CoreLogRing;
struct VerifiedCore;

class CoreProcess {
public:
    virtual ~CoreProcess() = default;

    virtual std::uint32_t pid() const = 0;
    // Asks the system to end the process with exit code 1; a refusal is ignored (it may have ended already).
    virtual void requestTermination() noexcept = 0;
    // The exit code once the process has ended, none while it runs; throws HelperError with the system's text.
    virtual std::optional<int> exitCode() = 0;
};

// Starts the verified core in its directory with `pipeAddress` as its only argument, standard input and output
// inherited and standard error drained into `ring` by a reader thread of its own. Throws HelperError with the
// system's text when the process cannot be created.
std::unique_ptr<CoreProcess> launchCoreProcess(const VerifiedCore& core, const std::string& pipeAddress,
                                               std::shared_ptr<CoreLogRing> ring);

using CoreLauncher = std::function<std::unique_ptr<CoreProcess>(
    const VerifiedCore& core, const std::string& pipeAddress, std::shared_ptr<CoreLogRing> ring)>;

} // namespace korvel::helper
