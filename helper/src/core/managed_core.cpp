/*
 * Ends the held core by asking for termination and then polling its exit code until it appears or
 * the time limit passes, emptying the slot only on success.
 */
#include "core/managed_core.h"

#include "common/failure.h"

namespace korvel::helper {

void terminateManagedCore(std::optional<ManagedCore>& slot, const TerminationPolicy& policy)
{
    if (!slot)
        return;
    CoreProcess& process = *slot->process;
    process.requestTermination();
    const auto started = policy.now();
    while (!process.exitCode()) {
        if (policy.now() - started >= policy.timeout)
            throw HelperError("Core did not exit after termination");
        policy.sleep(policy.pollInterval);
    }
    slot.reset();
}

} // namespace korvel::helper
