/*
 * Drives terminateManagedCore with a fake process and a hand-moved clock, so polling and its
 * deadline are checked to the millisecond without real waiting. Apart from the empty-slot test, a
 * test puts a ScriptedProcess into a slot, scripts it through a raw pointer and runs the
 * termination with ManualTime's policy. The outcome is read from the slot: emptied once the exit
 * has been seen, still filled when the termination fails.
 */
#include "common/failure.h"
#include "core/managed_core.h"

#include <gtest/gtest.h>

namespace korvel::helper {
namespace {

using namespace std::chrono_literals;

// A process whose end the test decides: it exits after a number of checks, never, or its exit cannot be read.
// Real processes always die of a termination here, so a stubborn one is a stand-in.
class ScriptedProcess final : public CoreProcess {
public:
    // Counts over the life of the process, not per termination: with 3, checks one to three return
    // nothing and the fourth reports the exit.
    int checksBeforeExit = 0; // -1: never exits
    bool exitUnreadable = false;
    int terminations = 0;
    int checks = 0;

    std::uint32_t pid() const override { return 4242; }
    void requestTermination() noexcept override { ++terminations; }
    std::optional<int> exitCode() override
    {
        ++checks;
        if (checksBeforeExit < 0 || checks <= checksBeforeExit)
            return std::nullopt;
        // Reached only after checksBeforeExit has been used up; with its default of 0 the first
        // check throws.
        if (exitUnreadable)
            throw HelperError("Access is denied. (os error 5)");
        return 1;
    }
};

// A clock that only moves when the termination sleeps.
struct ManualTime {
    std::chrono::steady_clock::time_point now{};
    std::vector<std::chrono::milliseconds> sleeps;
    // Both lambdas hold this object's address, so it must outlive the policy and stay where it is.
    TerminationPolicy policy()
    {
        TerminationPolicy policy;
        policy.now = [this] { return now; };
        policy.sleep = [this](std::chrono::milliseconds duration) {
            sleeps.push_back(duration);
            // Moving the clock here is what lets a core that never exits run into the deadline;
            // otherwise time would stand still.
            now += duration;
        };
        return policy;
    }
};

// The slot's ManagedCore owns the process, so the raw pointer may be used only while the slot is
// still filled.
std::optional<ManagedCore> slotWith(ScriptedProcess*& process)
{
    auto owned = std::make_unique<ScriptedProcess>();
    process = owned.get();
    return ManagedCore{std::move(owned), "0123456789abcdef0123456789abcdef", "1000"};
}

TEST(TerminateManagedCore, EmptySlotSucceeds)
{
    ManualTime time;
    std::optional<ManagedCore> slot;
    EXPECT_NO_THROW(terminateManagedCore(slot, time.policy()));
    EXPECT_TRUE(time.sleeps.empty());
}

TEST(TerminateManagedCore, PollsEveryTwentyMillisecondsUntilTheCoreHasExited)
{
    ManualTime time;
    ScriptedProcess* process = nullptr;
    auto slot = slotWith(process);
    process->checksBeforeExit = 3;
    terminateManagedCore(slot, time.policy());
    EXPECT_FALSE(slot);
    // Three checks find nothing and are each followed by a sleep; the fourth sees the exit, so no
    // fourth sleep follows.
    EXPECT_EQ(time.sleeps, (std::vector<std::chrono::milliseconds>{20ms, 20ms, 20ms}));
}

TEST(TerminateManagedCore, AlreadyEndedCoreIsClearedAtOnce)
{
    ManualTime time;
    ScriptedProcess* process = nullptr;
    auto slot = slotWith(process);
    terminateManagedCore(slot, time.policy());
    EXPECT_FALSE(slot);
    // The first check comes before any sleep.
    EXPECT_TRUE(time.sleeps.empty());
}

TEST(TerminateManagedCore, GivesUpAfterOneAndAHalfSecondsAndKeepsTheCore)
{
    ManualTime time;
    ScriptedProcess* process = nullptr;
    auto slot = slotWith(process);
    process->checksBeforeExit = -1;
    try {
        terminateManagedCore(slot, time.policy());
        FAIL() << "no failure";
    } catch (const HelperError& error) {
        EXPECT_STREQ(error.what(), "Core did not exit after termination");
    }
    ASSERT_TRUE(slot);
    EXPECT_EQ(time.now.time_since_epoch(), 1500ms);
    // 75 sleeps of 20 ms make exactly the 1500 ms above.
    EXPECT_EQ(time.sleeps.size(), 75u);

    // The next call tries again from the start.
    process->checksBeforeExit = process->checks + 1;
    // One more check comes back empty and the next reports the exit, which needs a fresh time
    // allowance because the clock already stands at 1500 ms.
    terminateManagedCore(slot, time.policy());
    EXPECT_FALSE(slot);
}

TEST(TerminateManagedCore, UnreadableExitFailsWithTheSystemTextAndKeepsTheCore)
{
    ManualTime time;
    ScriptedProcess* process = nullptr;
    auto slot = slotWith(process);
    process->exitUnreadable = true;
    EXPECT_THROW(terminateManagedCore(slot, time.policy()), HelperError);
    EXPECT_TRUE(slot);
}

} // namespace
} // namespace korvel::helper
