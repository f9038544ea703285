// How many descriptors the helper may hold open: every connection takes one, so the server's budgets follow it.
#pragma once

#include "server/http_server.h"

#include <cstdint>
#include <optional>
#include <string>

namespace korvel::helper {

struct DescriptorLimit {
    std::uint64_t before = 0; // the soft limit inherited from whoever started the helper
    std::uint64_t now = 0;
};

// Per platform: raises the soft limit on open descriptors as far as the hard limit lets it (on Linux; it stays
// where it was when the system refuses). None where sockets have no such limit (Windows).
std::optional<DescriptorLimit> raiseDescriptorLimit();

// What the service logs at start: the limit it got and the connections that leaves other accounts.
std::string descriptorLine(const DescriptorLimit& limit, const ServerLimits& server);

} // namespace korvel::helper
