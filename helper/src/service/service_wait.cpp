/*
 * Polls a condition at a fixed interval, measured on the steady clock so that changes to the
 * system time neither shorten nor lengthen the wait.
 */
#include "service/service_wait.h"

#include "common/failure.h"

#include <chrono>
#include <thread>

namespace korvel::helper {

namespace {
constexpr auto kWaitLimit = std::chrono::seconds(10);
constexpr auto kPollInterval = std::chrono::milliseconds(100);
} // namespace

void waitForService(const std::function<bool()>& check, const std::function<std::string()>& timeoutMessage)
{
    const auto started = std::chrono::steady_clock::now();
    while (!check()) {
        // Tested only after a failed check, so a condition met late still succeeds.
        if (std::chrono::steady_clock::now() - started >= kWaitLimit)
            throw HelperError(timeoutMessage());
        std::this_thread::sleep_for(kPollInterval);
    }
}

} // namespace korvel::helper
