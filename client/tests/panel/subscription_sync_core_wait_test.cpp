/*
 * Checks on a manual clock how long the sync waits for a core that isn't up, and when it starts
 * and gives up on one itself. The host counts start calls and can hold a start open at a gate.
 * Each test leaves ensureCoreReady pending, moves the clock to just before or onto a limit, and
 * looks at the task and the count.
 */
#include "panel/api_fixture.h"

#include "panel/subscription_sync.h"

namespace korvel::panel::test {
namespace {

// A core that reports itself initialised when the test says so, and whose start runs until the test lets it end.
struct CoreHost : SubscriptionSyncHost {
    bool initialised = false;
    int initCalls = 0;
    std::optional<Completer<>> initGate;

    QList<Profile> profiles() const override { return {}; }
    void setCurrentProfileId(qint64) override {}
    QCoro::Task<> putProfile(Profile) override { co_return; }
    QCoro::Task<> repairCustomProxyGroups(qint64) override { co_return; }
    QCoro::Task<bool> applyProfile(bool) override { co_return true; }
    bool isCoreInitialised() const override { return initialised; }
    QCoro::Task<> initCore() override
    {
        // Counted before the gate, so a test can see that a start has begun while it is still
        // held; initialised turns true only after the gate opens.
        ++initCalls;
        if (initGate) {
            const Future<> open = initGate->future();
            co_await open;
        }
        initialised = true;
    }
    QCoro::Task<> updateGroups() override { co_return; }
    bool hasProxyGroups() const override { return false; }
    QCoro::Task<Profile> updateProfile(Profile profile) override { co_return profile; }
};

// The sync's wait for the core, on the manual clock: it polls for 15 s, then starts the core itself within 35 s.
class SyncCoreWaitTest : public ApiFixture {
protected:
    SyncCoreWaitTest() : sync(api, host, clock) {}

    CoreHost host;
    SubscriptionProfileSync sync;
};

TEST_F(SyncCoreWaitTest, ACoreThatComesUpWithinFifteenSecondsIsNotStartedAgain)
{
    auto waiting = start(sync.ensureCoreReady());
    clock.advance(10'000);
    settle(20);
    EXPECT_FALSE(waiting->done);
    host.initialised = true;
    // One poll interval is enough for the wait to notice the core.
    clock.advance(SubscriptionProfileSync::kCorePollMs);
    ASSERT_TRUE(waitUntil([&] { return waiting->done; }));
    EXPECT_FALSE(waiting->error);
    EXPECT_EQ(host.initCalls, 0);
}

TEST_F(SyncCoreWaitTest, AfterFifteenSecondsTheSyncStartsTheCore)
{
    auto waiting = start(sync.ensureCoreReady());
    // At 14,999 ms no start may have happened; the next millisecond completes the 15 s and
    // triggers it.
    clock.advance(SubscriptionProfileSync::kCoreInitWaitMs - 1);
    settle(20);
    EXPECT_EQ(host.initCalls, 0);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return waiting->done; }));
    EXPECT_FALSE(waiting->error);
    EXPECT_EQ(host.initCalls, 1);
}

TEST_F(SyncCoreWaitTest, ACoreStartThatHangsRunsOutAfterThirtyFiveSeconds)
{
    host.initGate = Completer<>();
    auto waiting = start(sync.ensureCoreReady());
    clock.advance(SubscriptionProfileSync::kCoreInitWaitMs);
    // The 35 s limit runs from the start of the core, so that start must be seen before the clock
    // moves on. The task is still pending at 34,999 ms and fails with SyncTimeout at 35,000.
    ASSERT_TRUE(waitUntil([&] { return host.initCalls == 1; }));
    clock.advance(SubscriptionProfileSync::kCoreInitLimitMs - 1);
    settle(20);
    EXPECT_FALSE(waiting->done);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return waiting->done; }));
    EXPECT_NO_THROW(waiting->failure<SyncTimeout>());
    // Opens the gate so that the start still suspended there can end.
    host.initGate->complete();
}

} // namespace
} // namespace korvel::panel::test
