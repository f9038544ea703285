/*
 * Puts the network detection notifier between a manual clock and a scripted lookup, and checks the
 * state it shows. A lookup takes the next entry of `answers`, notes its cancel token in `tokens`
 * and replies after the entry's delay. A test therefore queues its answers first, then calls
 * check(), then advances the clock to let replies and display times pass. The size of `tokens` is
 * the number of lookups that really ran.
 */
#include "providers/network_detection.h"

#include "providers/runtime_providers.h"
#include "providers/services.h"

#include <gtest/gtest.h>

namespace korvel::providers {
namespace {

QCoro::Task<Result<IpInfo>> answerLater(ManualClock& clock, qint64 ms, Result<IpInfo> result)
{
    co_await clock.sleep(ms);
    co_return result;
}

Result<IpInfo> found(const char* ip)
{
    return Result<IpInfo>::success(IpInfo{QString::fromLatin1(ip), QStringLiteral("DE")});
}

class NetworkDetectionTest : public ::testing::Test {
protected:
    struct Answer {
        qint64 afterMs;
        Result<IpInfo> result;
    };

    NetworkDetectionTest()
        : debouncer(clock),
          container({clockProvider.overrideWithValue(&clock), debouncerProvider.overrideWithValue(&debouncer),
                     initProvider.overrideWithValue(true), ipCheckProvider.overrideWithValue(lookup())})
    {
    }

    IpCheck lookup()
    {
        return [this](std::shared_ptr<panel::CancelToken> token) {
            tokens.append(token);
            // takeFirst() needs a non-empty list, so a test queues one answer for each lookup it
            // expects.
            const Answer answer = answers.takeFirst();
            return answerLater(clock, answer.afterMs, answer.result);
        };
    }

    // Starts a check and lets its debounce pass.
    void check()
    {
        container.notifier(networkDetectionProvider).startCheck();
        clock.advance(NetworkDetection::kDebounceMs);
    }
    NetworkDetectionState detection() { return container.read(networkDetectionProvider); }

    ManualClock clock;
    Debouncer debouncer;
    QList<Answer> answers;
    QList<std::shared_ptr<panel::CancelToken>> tokens;
    // Declared last: its overrides point to the clock, the debouncer and the lists, so it is built
    // after them and destroyed before them.
    state::Container container;
};

TEST_F(NetworkDetectionTest, LateAnswerOfASupersededCheckIsIgnored)
{
    answers = {{500, found("1.1.1.1")}, {100, found("2.2.2.2")}};
    check();
    EXPECT_TRUE(detection().isLoading);
    check();
    EXPECT_TRUE(tokens[0]->isCancelled());
    clock.advance(100);
    EXPECT_EQ(detection(), (NetworkDetectionState{false, IpInfo{"2.2.2.2", "DE"}}));
    // Now 600 ms after the second lookup began, past the 500 ms delay of the first.
    clock.advance(500);
    EXPECT_EQ(detection().ipInfo->ip, "2.2.2.2");
}

TEST_F(NetworkDetectionTest, EmptyAnswerShowsTheTimeOutAfterTwoSeconds)
{
    answers = {{0, Result<IpInfo>::success(std::nullopt)}};
    check();
    clock.advance(0);
    clock.advance(NetworkDetection::kTimeoutDisplayMs - 1);
    EXPECT_TRUE(detection().isLoading);
    clock.advance(1);
    EXPECT_EQ(detection(), (NetworkDetectionState{false, std::nullopt}));
}

TEST_F(NetworkDetectionTest, NewerCheckWithinTheTwoSecondsWins)
{
    answers = {{0, Result<IpInfo>::success(std::nullopt)}, {10, found("3.3.3.3")}};
    check();
    clock.advance(1000);
    check();
    clock.advance(10);
    // Runs past the moment when the first check's empty answer would have ended the loading; the
    // address must survive it.
    clock.advance(NetworkDetection::kTimeoutDisplayMs);
    EXPECT_EQ(detection(), (NetworkDetectionState{false, IpInfo{"3.3.3.3", "DE"}}));
}

TEST_F(NetworkDetectionTest, KnownAddressIsNotCheckedAgainWhileTheRunStaysOff)
{
    answers = {{0, found("4.4.4.4")}, {0, found("5.5.5.5")}};
    check();
    clock.advance(0);
    // The second answer stays queued here, which is why the later lookup finds 5.5.5.5.
    check();
    EXPECT_EQ(tokens.size(), 1);

    container.notifier(runTimeProvider).setState(1000); // the run starts: check again
    check();
    clock.advance(0);
    EXPECT_EQ(tokens.size(), 2);
    EXPECT_EQ(detection().ipInfo->ip, "5.5.5.5");
}

TEST_F(NetworkDetectionTest, NothingBeforeTheCoreIsConnected)
{
    container.notifier(initProvider).setState(false);
    check();
    EXPECT_TRUE(tokens.isEmpty());
}

} // namespace
} // namespace korvel::providers
