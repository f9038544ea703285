/*
 * Wraps allocator calls picked at compile time; with a C library that is neither Windows' nor
 * glibc, both functions do nothing.
 */
#include "platform/process_memory.h"

#include <cstdlib> // defines __GLIBC__ where it applies

#if defined(_WIN32) || defined(__GLIBC__)
#include <malloc.h>
#endif

namespace korvel::platform {

void releaseFreedMemory()
{
#if defined(_WIN32)
    _heapmin();
#elif defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void limitHeapArenas()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 2);
#endif
}

} // namespace korvel::platform
