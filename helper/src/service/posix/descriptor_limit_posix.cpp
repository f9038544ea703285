/*
 * Raises the soft limit on open files to the hard one and reports the values before and after.
 */
#include "service/descriptor_limit.h"

#include <fstream>
#include <sys/resource.h>

namespace korvel::helper {

namespace {

// An unlimited hard limit still stops at the kernel's ceiling for one process.
rlim_t kernelCeiling()
{
    std::ifstream in("/proc/sys/fs/nr_open");
    unsigned long long ceiling = 0;
    if (in >> ceiling && ceiling > 0)
        return static_cast<rlim_t>(ceiling);
    // 1,048,576, used when the file cannot be read or holds no positive number.
    return 1024 * 1024;
}

} // namespace

std::optional<DescriptorLimit> raiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return std::nullopt;
    DescriptorLimit result{limit.rlim_cur, limit.rlim_cur};
    const rlim_t wanted = limit.rlim_max == RLIM_INFINITY ? kernelCeiling() : limit.rlim_max;
    // Equal limits need no call, and the soft limit is never lowered.
    if (wanted > limit.rlim_cur) {
        rlimit raised = limit;
        // The hard limit is passed back unchanged, so raising needs no privilege.
        raised.rlim_cur = wanted;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            result.now = wanted;
    }
    return result;
}

} // namespace korvel::helper
