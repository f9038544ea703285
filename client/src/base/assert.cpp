/*
 * Prints a failed soft assert to stderr, then aborts if the process-wide atomic flag is set;
 * otherwise it returns and the macro goes on to its action.
 */
#include "base/assert.h"

#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace korvel {
namespace {
#ifdef KORVEL_FATAL_ASSERTS
std::atomic_bool g_fatal{true};
#else
std::atomic_bool g_fatal{false};
#endif
} // namespace

void setAssertsFatal(bool fatal) { g_fatal = fatal; }
bool assertsFatal() { return g_fatal; }

void reportAssert(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "SOFT ASSERT: \"%s\" in %s:%d\n", condition, file, line);
    if (g_fatal) {
        std::abort();
    }
}

} // namespace korvel
