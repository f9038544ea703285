/*
 * Checks the helpers that decide when a task runs: a queue that runs jobs one after another, a
 * scheduler, a retry loop and a wrapper that reports a started task. Each test hands the resulting
 * task to collect(), which stores its value or error text in an Outcome, and then moves a
 * ManualClock to let sleeping tasks go on. What is expected before an advance shows what ran at
 * once, and what is expected after it shows what had to wait.
 */
#include "util/retry.h"
#include "async/serial_queue.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace korvel {
namespace {

// The outcome of a task that is not awaited by a coroutine of the test: a value or an error text.
template <class T>
struct Outcome {
    std::optional<T> value;
    QString error;
    bool done = false;
};

// Runs at once up to the first wait, and the tests drop the task it returns, so out must live
// until the collected task has ended. An error is kept as text and does not reach the test.
template <class T>
QCoro::Task<> collect(QCoro::Task<T> task, Outcome<T>& out)
{
    try {
        out.value = co_await std::move(task);
    } catch (const std::exception& e) {
        out.error = QString::fromUtf8(e.what());
    }
    out.done = true;
}

TEST(SerialAsyncQueue, OneAfterAnotherAndFailuresStayWithTheirJob)
{
    ManualClock clock;
    SerialAsyncQueue queue;
    QStringList log;
    Outcome<int> a, b, c;
    collect(queue.add([&]() -> QCoro::Task<int> {
        log.append(QStringLiteral("a start"));
        co_await clock.sleep(100);
        log.append(QStringLiteral("a end"));
        co_return 1;
    }),
            a);
    collect(queue.add([&]() -> QCoro::Task<int> {
        log.append(QStringLiteral("b start"));
        co_await clock.sleep(50);
        throw std::runtime_error("boom");
    }),
            b);
    collect(queue.add([&]() -> QCoro::Task<int> {
        log.append(QStringLiteral("c start"));
        co_return 3;
    }),
            c);

    // Only the first job has started; the others are held until it ends.
    EXPECT_EQ(log, QStringList{QStringLiteral("a start")});
    clock.advance(100);
    EXPECT_EQ(log, (QStringList{QStringLiteral("a start"), QStringLiteral("a end"), QStringLiteral("b start")}));
    EXPECT_EQ(a.value, 1);
    EXPECT_FALSE(b.done);
    // At 150 ms the second job throws. Its error goes to its own caller, and the third job still
    // starts and ends within the same advance.
    clock.advance(50);
    EXPECT_EQ(b.error, u"boom");
    EXPECT_EQ(c.value, 3);
    EXPECT_EQ(log.last(), u"c start");
}

TEST(SerialAsyncQueue, LongBacklogOfQuickJobsKeepsOrder)
{
    ManualClock clock;
    SerialAsyncQueue queue;
    QList<int> order;
    Outcome<bool> first;
    // This job holds the queue for 1 ms, so all the quick jobs pile up behind it.
    collect(queue.add([&]() -> QCoro::Task<bool> {
        co_await clock.sleep(1);
        co_return true;
    }),
            first);
    constexpr int kJobs = 100000;
    for (int i = 0; i < kJobs; ++i) {
        // The index is captured by value, as the loop is over before the job runs.
        queue.add([&order, i]() -> QCoro::Task<> {
            order.append(i);
            co_return;
        });
    }
    EXPECT_TRUE(order.isEmpty());
    // The whole backlog runs inside this one call. A queue that started each job nested in the end
    // of the one before would go 100000 calls deep here.
    clock.advance(1);
    ASSERT_EQ(order.size(), kJobs);
    EXPECT_EQ(order.first(), 0);
    EXPECT_EQ(order.last(), kJobs - 1);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST(SerialAsyncQueue, WaitingJobsStillRunAfterTheQueueIsGone)
{
    ManualClock clock;
    std::optional<SerialAsyncQueue> queue(std::in_place);
    Outcome<int> a, b;
    collect(queue->add([&]() -> QCoro::Task<int> {
        co_await clock.sleep(10);
        co_return 1;
    }),
            a);
    collect(queue->add([]() -> QCoro::Task<int> { co_return 2; }), b);
    // The second job has not started yet; it must run when the first ends at 10 ms, although the
    // queue object is gone.
    queue.reset();
    EXPECT_FALSE(b.done);
    clock.advance(10);
    EXPECT_EQ(a.value, 1);
    EXPECT_EQ(b.value, 2);
}

TEST(SerialTaskScheduler, FirstTaskRunsAtOnce)
{
    SerialTaskScheduler scheduler;
    Outcome<QString> out;
    collect(scheduler.run([]() -> QCoro::Task<QString> { co_return QStringLiteral("ran"); }), out);
    EXPECT_EQ(out.value, u"ran");
}

TEST(Retry, AttemptsWaitsBetweenAndGivesUp)
{
    ManualClock clock;
    int calls = 0;
    // The result is the number of the call, so the conditions below can decide by attempt.
    auto task = [&]() -> QCoro::Task<int> { co_return ++calls; };

    Outcome<int> exhausted;
    collect(retry(
                task, [](int) { return true; }, 3, 200, clock),
            exhausted);
    // The condition always asks for another try: attempts run at 0, 200 and 400 ms, and the third
    // ends in the retry error.
    EXPECT_EQ(calls, 1);
    clock.advance(200);
    EXPECT_EQ(calls, 2);
    clock.advance(200);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(exhausted.error, u"retry error");
    EXPECT_EQ(clock.pendingTimers(), 0); // no wait after the last attempt

    calls = 0;
    Outcome<int> second;
    // The first result, 1, is below 2 and is tried again; the second, 2, is accepted. With a delay
    // of 0 this needs no advance.
    collect(retry(
                task, [](int n) { return n < 2; }, 3, 0, clock),
            second);
    EXPECT_EQ(second.value, 2);

    calls = 0;
    Outcome<int> none;
    // With no attempts allowed the task is not called, and the caller still gets the retry error.
    collect(retry(
                task, [](int) { return true; }, 0, 200, clock),
            none);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(none.error, u"retry error");
}

TEST(Retry, TaskErrorsAreNotRetried)
{
    ManualClock clock;
    int calls = 0;
    Outcome<int> out;
    collect(retry(
                [&]() -> QCoro::Task<int> {
                    ++calls;
                    throw std::runtime_error("down");
                    // Not reached, but it makes the lambda a coroutine, so the throw ends up in
                    // the task and not in the call that creates it.
                    co_return 0;
                },
                [](int) { return true; }, 3, 200, clock),
            out);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(out.error, u"down");
}

TEST(HandleWatch, WatchesBeforeAwaiting)
{
    ManualClock clock;
    QStringList log;
    Outcome<int> out;
    collect(utils::handleWatch(
                [&]() -> QCoro::Task<int> {
                    co_await clock.sleep(10);
                    log.append(QStringLiteral("task"));
                    co_return 7;
                },
                [&] { log.append(QStringLiteral("watch")); }),
            out);
    // The task logs only after its sleep, so this entry shows that the callback ran while the task
    // was still pending.
    EXPECT_EQ(log, QStringList{QStringLiteral("watch")});
    clock.advance(10);
    EXPECT_EQ(log, (QStringList{QStringLiteral("watch"), QStringLiteral("task")}));
    EXPECT_EQ(out.value, 7);
}

} // namespace
} // namespace korvel
