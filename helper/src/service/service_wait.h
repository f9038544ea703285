// The bounded waits of installation and removal: a check every 100 ms, given up after 10 s.
#pragma once

#include <functional>
#include <string>

namespace korvel::helper {

// Runs `check` until it returns true. Once 10 s have passed since the start, a check that returns false fails the
// wait with HelperError(timeoutMessage()). A failure of `check` itself passes through.
void waitForService(const std::function<bool()>& check, const std::function<std::string()>& timeoutMessage);

} // namespace korvel::helper
