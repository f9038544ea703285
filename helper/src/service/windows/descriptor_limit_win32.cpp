#include "service/descriptor_limit.h"

namespace korvel::helper {

// Sockets are handles on Windows, without a per-process limit of their own.
std::optional<DescriptorLimit> raiseDescriptorLimit() { return std::nullopt; }

} // namespace korvel::helper
