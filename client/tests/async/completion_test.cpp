/*
 * Covers the building blocks for waiting on a result: Completer settles a Future, wait() and
 * within() bound the waiting, and startFuture and Flight let several callers share one run. The
 * tests start small coroutines through watch(), which write what they saw into a Seen, and then
 * settle the completer or advance the ManualClock. Resumption happens inside that call, so the
 * expectations follow directly, without an event loop.
 */
#include "async/completion.h"
#include "async/flight.h"
#include "async/lifetime.h"
#include "base/errors.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

namespace korvel {
namespace {

// What a coroutine of the test saw: the value or the error text, and when it resumed.
template <class T>
struct Seen {
    std::optional<T> value;
    QString error;
    bool done = false;
};

// Turns the end of a task into plain data, so a test can look at it without being a coroutine. It
// runs at once up to its first wait, and callers drop the returned task, so out and log must live
// until the awaited task has ended. The name is logged last, which makes the log the order of
// resumption.
template <class T>
QCoro::Task<> watch(QCoro::Task<T> task, Seen<T>& out, QStringList* log = nullptr, QString name = {})
{
    try {
        out.value = co_await task;
    } catch (const std::exception& e) {
        out.error = QString::fromUtf8(e.what());
    }
    out.done = true;
    if (log) {
        log->append(name);
    }
}

// Wraps a future in a task, the form watch() takes.
template <class T>
QCoro::Task<T> await(Future<T> future)
{
    co_return co_await future;
}

TEST(Completer, SettlesOnceAndEveryAwaiterGetsTheOutcome)
{
    struct Case {
        const char* name;
        bool errorFirst;
        std::optional<int> value;
        QString error;
    };
    const Case cases[] = {
        {"a value, then an error that is ignored", false, 7, {}},
        {"an error, then a value that is ignored", true, std::nullopt, QStringLiteral("boom")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Completer<int> completer;
        QStringList order;
        Seen<int> early1, early2, late;
        watch(await(completer.future()), early1, &order, QStringLiteral("first"));
        watch(await(completer.future()), early2, &order, QStringLiteral("second"));
        EXPECT_FALSE(early1.done);
        const auto error = std::make_exception_ptr(StateError(QStringLiteral("boom")));
        if (c.errorFirst) {
            EXPECT_TRUE(completer.completeError(error));
            EXPECT_FALSE(completer.complete(7));
        } else {
            EXPECT_TRUE(completer.complete(7));
            EXPECT_FALSE(completer.completeError(error));
        }
        EXPECT_EQ(order, (QStringList{QStringLiteral("first"), QStringLiteral("second")}))
            << "resumed inside the settling call, in the order they began to wait";
        // This one starts to wait after the settling and must get the same outcome without any
        // further call.
        watch(await(completer.future()), late);
        for (const Seen<int>* seen : {&early1, &early2, &late}) {
            EXPECT_TRUE(seen->done);
            EXPECT_EQ(seen->value, c.value);
            EXPECT_EQ(seen->error, c.error);
        }
    }
}

TEST(Future, BoundedWaitEndsAtTheSettlingOrAtTheLimit)
{
    ManualClock clock;
    Completer<> completer;
    const Future<> future = completer.future();
    Seen<bool> bounded, unbounded, timedOut;
    watch(future.wait(clock, 100), bounded);
    watch(future.wait(clock), unbounded);
    watch(future.wait(clock, 30), timedOut);

    // The 30 ms wait ends exactly at its limit with false, while the 100 ms wait goes on.
    clock.advance(30);
    EXPECT_EQ(timedOut.value, false);
    EXPECT_FALSE(bounded.done);
    clock.advance(20);
    // At 50 ms the completer fails. wait() tells only whether the future settled, so both open
    // waits give true and neither throws.
    completer.completeError(std::make_exception_ptr(StateError(QStringLiteral("failed"))));
    EXPECT_EQ(bounded.value, true) << "settled, whichever way";
    EXPECT_EQ(unbounded.value, true);
    EXPECT_EQ(clock.pendingTimers(), 0) << "a settled wait gives its timer back";

    // On a settled future the wait ends at once; the clock is not moved again.
    Seen<bool> afterwards;
    watch(future.wait(clock, 10), afterwards);
    EXPECT_EQ(afterwards.value, true);
}

TEST(Future, WaitsThatGiveUpLeaveNothingBehind)
{
    ManualClock clock;
    Completer<> completer;
    for (int i = 0; i < 3; ++i) {
        // Each pass has its own Seen, which is gone by the time the completer settles, so a wait
        // that gave up must have ended within its pass.
        Seen<bool> seen;
        watch(completer.future().wait(clock, 10), seen);
        clock.advance(10);
        EXPECT_EQ(seen.value, false);
    }
    int calls = 0;
    completer.future().whenReady([&] { ++calls; });
    completer.complete();
    EXPECT_EQ(calls, 1) << "only the callback still registered runs";
}

TEST(Within, TheFutureOrTheTimeoutErrorWhicheverComesFirst)
{
    ManualClock clock;
    // A factory, so the error is made by whoever runs into the limit.
    const std::function<std::exception_ptr()> timeout = [] {
        return std::make_exception_ptr(StateError(QStringLiteral("too late")));
    };
    Completer<int> fast, slow;
    Seen<int> won, lost;
    watch(within(clock, 100, fast.future(), timeout), won);
    watch(within(clock, 100, slow.future(), timeout), lost);
    // The fast future settles at 99 ms, one before its limit; the last millisecond then brings the
    // slow one exactly to 100.
    clock.advance(99);
    fast.complete(1);
    clock.advance(1);
    EXPECT_EQ(won.value, 1);
    EXPECT_EQ(lost.error, u"too late");
    slow.complete(2); // settles nobody: the wait is over
}

TEST(StartFuture, ATaskThatFailsGivesItsOwnErrorToEveryCaller)
{
    ManualClock clock;
    // The lambda is a temporary that is gone while its coroutine still sleeps. It therefore
    // captures nothing and takes the clock as a parameter, which the coroutine frame keeps; a
    // capture would be read from a destroyed object.
    const Future<int> future = startFuture([](Clock& c) -> QCoro::Task<int> {
        co_await c.sleep(10);
        throw FormatError(QStringLiteral("bad bytes"));
    }(clock));
    Seen<int> a, b;
    watch(await(future), a);
    clock.advance(10);
    // The second caller comes after the failure, the first before it, and both must get the error.
    watch(await(future), b);
    EXPECT_EQ(a.error, u"bad bytes");
    EXPECT_EQ(b.error, u"bad bytes");
    EXPECT_THROW(future.result(), FormatError) << "the error keeps its type";
}

TEST(Outcome, CaptureKeepsTheValueOrTheErrorWithItsType)
{
    Outcome<int> value;
    value.capture([] { return 3; });
    EXPECT_EQ(value.get(), 3);
    Outcome<int> failed;
    // The exception stays inside capture() and comes out only when the outcome is taken.
    failed.capture([]() -> int { throw FormatError(QStringLiteral("x")); });
    EXPECT_TRUE(failed.failed());
    EXPECT_THROW(failed.take(), FormatError);
    Outcome<> empty;
    EXPECT_FALSE(empty.isSet());
}

TEST(Flight, CallersShareOneRunThatForgetsItselfBeforeTheyResume)
{
    ManualClock clock;
    std::shared_ptr<Flight<int>> slot;
    int runs = 0;
    QStringList order;
    // Named, not a temporary, because the coroutine reads its captures through this object after
    // the sleep.
    const auto operation = [&]() -> QCoro::Task<int> {
        ++runs;
        co_await clock.sleep(10);
        co_return 5;
    };
    // The slot is cleared when the run ends, so it has to outlive the flight. The callback is
    // logged before either joiner, which lets a resumed caller start a new run in an empty slot.
    const auto flight = Flight<int>::startIn(slot, operation(), [&] { order.append(QStringLiteral("ended")); });
    Seen<int> a, b;
    watch(slot->join(), a, &order, QStringLiteral("a"));
    watch(slot->join(), b, &order, QStringLiteral("b"));
    EXPECT_FALSE(flight->hasEnded());
    clock.advance(10);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(order, (QStringList{QStringLiteral("ended"), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(a.value, 5);
    EXPECT_EQ(b.value, 5);
}

TEST(Flight, AFailureReachesEveryJoinerAndANewerFlightKeepsItsSlot)
{
    ManualClock clock;
    std::shared_ptr<Flight<void>> slot;
    const auto failing = [&]() -> QCoro::Task<> {
        co_await clock.sleep(10);
        throw StateError(QStringLiteral("down"));
    };
    const auto first = Flight<void>::startIn(slot, failing());
    Seen<bool> joined, ended;
    // Gives the void join a bool result, since Seen cannot hold an optional of void. The flight is
    // passed by value, so the coroutine owns a share of it.
    watch(
        [](std::shared_ptr<Flight<void>> f) -> QCoro::Task<bool> {
            co_await f->join();
            co_return true;
        }(first),
        joined);
    watch(first->waitEnd(clock, 5), ended);
    clock.advance(5);
    EXPECT_EQ(ended.value, false);
    // The first flight ends at 10 ms and this one at 15, so in between the slot must still hold
    // the second.
    const auto second = Flight<void>::startIn(slot, failing()); // replaces the first in the slot
    clock.advance(5);
    EXPECT_EQ(joined.error, u"down");
    EXPECT_EQ(slot, second) << "the first flight's end leaves the newer one recorded";
    clock.advance(5);
    EXPECT_EQ(slot, nullptr);
}

TEST(Lifetime, AWatchSeesTheOwnerGo)
{
    // A watch that was never tied to an owner reads as gone.
    LifetimeWatch early;
    EXPECT_FALSE(early);
    LifetimeWatch watch;
    {
        Lifetime owner;
        watch = owner.watch();
        EXPECT_TRUE(watch);
        LifetimeWatch ended;
        Lifetime stopping;
        ended = stopping.watch();
        // Ending the lifetime by hand has the same effect on its watch as destroying the owner,
        // which still exists here.
        stopping.end();
        EXPECT_FALSE(ended);
    }
    EXPECT_FALSE(watch);
}

} // namespace
} // namespace korvel
