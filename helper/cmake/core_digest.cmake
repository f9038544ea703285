cmake_minimum_required(VERSION 3.25)
# Script mode: writes the expected core digest, the SHA-256 of CORE_FILE or the value DIGEST when given, as a C++
# source (SOURCE) or as the client's manifest.json (MANIFEST). Files are rewritten only when their content changes.
if(DIGEST)
    set(digest "${DIGEST}")
else()
    file(SHA256 "${CORE_FILE}" digest)
endif()
if(NOT digest MATCHES "^[0-9a-f]+$")
    message(FATAL_ERROR "core digest must be 64 lower-case hexadecimal digits: ${digest}")
endif()
string(LENGTH "${digest}" length)
if(NOT length EQUAL 64)
    message(FATAL_ERROR "core digest must be 64 lower-case hexadecimal digits: ${digest}")
endif()
if(SOURCE)
    file(CONFIGURE OUTPUT "${SOURCE}" CONTENT "// Generated at build time from the core executable; do not edit.
#include \"core_digest.h\"

namespace korvel::helper {
const char* const kExpectedCoreSha256 = \"@digest@\";
}
" @ONLY)
endif()
if(MANIFEST)
    file(CONFIGURE OUTPUT "${MANIFEST}" CONTENT "{\"coreSha256\": \"@digest@\"}\n" @ONLY)
endif()
