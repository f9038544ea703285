#pragma once

// The helper service's port on loopback, the client side's one copy: the client reaches the helper there and the real
// profile's rules keep the core away from it.

namespace korvel::profile {

inline constexpr int kHelperServicePort = 47890;

} // namespace korvel::profile
