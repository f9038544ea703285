/*
 * Formats the log line that shows the descriptor limit in force, the inherited one and the
 * connection budgets taken from the server limits.
 */
#include "service/descriptor_limit.h"

namespace korvel::helper {

std::string descriptorLine(const DescriptorLimit& limit, const ServerLimits& server)
{
    return "Helper may hold " + std::to_string(limit.now) + " descriptors (started with " + std::to_string(limit.before)
           + "): other accounts " + std::to_string(server.foreignConnectionLimit) + " connections, one account "
           + std::to_string(server.refusedConnectionLimit);
}

} // namespace korvel::helper
