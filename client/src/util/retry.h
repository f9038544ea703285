#pragma once

// retry repeats an asynchronous task while its result asks for it; handleWatch reports a call before awaiting it.

#include "base/errors.h"
#include "async/clock.h"

#include <QCoroTask>

#include <type_traits>

namespace korvel {

// Every attempt asked for another one.
class RetryError : public Error {
public:
    RetryError() : Error("retry error") {}
};

// Runs task up to maxAttempts times and gives the first result for which retryIf is false, waiting delayMs
// between attempts (not after the last). A failure of task ends it at once; exhausted attempts (or
// maxAttempts <= 0) throw RetryError.
template <class Task, class RetryIf>
std::invoke_result_t<Task> retry(Task task, RetryIf retryIf, int maxAttempts, qint64 delayMs,
                                 Clock& clock = Clock::system())
{
    for (int attempt = 0; attempt < maxAttempts;) {
        auto result = co_await task();
        if (!retryIf(result)) {
            co_return result;
        }
        ++attempt;
        if (attempt < maxAttempts && delayMs > 0) {
            co_await clock.sleep(delayMs);
        }
    }
    throw RetryError();
}

namespace utils {

// Calls watch() at once, then awaits task() and gives its value; a failure of task passes through.
template <class Task, class Watch>
std::invoke_result_t<Task> handleWatch(Task task, Watch watch)
{
    watch();
    co_return co_await task();
}

} // namespace utils
} // namespace korvel
