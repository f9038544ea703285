// The masking of every log line, exported log and connection target the core or the client writes.

#include "fuzz_support.h"

#include "util/masking.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString line = korvel::fuzz::text(data, size);
    (void)korvel::utils::filterSensitiveDomains(korvel::utils::filterUrls(line));
    (void)korvel::utils::filterSensitiveDomains(line);
    (void)korvel::utils::maskRemoteTarget(line);
    return 0;
}
