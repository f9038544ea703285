#pragma once

// Soft asserts for impossible states: logged and survived in release builds, fatal when asserts are fatal (the
// KORVEL_FATAL_ASSERTS build flag, or setAssertsFatal(true) as the test main does).
//
//   KORVEL_ASSERT(index < size, return {});

#include <QtGlobal>

namespace korvel {

void setAssertsFatal(bool fatal);
bool assertsFatal();
void reportAssert(const char* condition, const char* file, int line);

} // namespace korvel

#define KORVEL_ASSERT(cond, action)                                                                                    \
    if (Q_LIKELY(cond)) {                                                                                              \
    } else {                                                                                                           \
        ::korvel::reportAssert(#cond, __FILE__, __LINE__);                                                             \
        action;                                                                                                        \
    }                                                                                                                  \
    do {                                                                                                               \
    } while (0)
