// The SHA-256 of the core executable this helper was built for, as 64 lower-case hexadecimal digits. Each helper
// executable links the definition generated for it at build time.
#pragma once

namespace korvel::helper {
extern const char* const kExpectedCoreSha256;
}
