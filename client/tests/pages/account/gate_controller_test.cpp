/*
 * Runs the start-up sequence against scripted hooks and checks both its order and where it ends:
 * true for a session, false for login. The script logs each hook as it is called, and the tests
 * hold or settle the preferences load to stop the sequence at a known point. With a token,
 * restoring from the cache is followed by a warm-up of availability check, re-login and startup
 * signal. The last test looks at the page shown while the sequence is held.
 */
#include "pages/account/gate_controller.h"
#include "pages/account/gate_page.h"

#include "async/clock.h"
#include "async/completion.h"
#include "base/errors.h"
#include "support/event_wait.h"
#include "ui/progress.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QStringList>

#include <memory>

namespace korvel::account {
namespace {

// Hooks that log each call in order; the token, the availability answer and failures are knobs.
struct GateScript {
    QStringList log;
    // What the store holds. It becomes the current token only when loadSavedToken runs, so
    // hasToken answers false before that step.
    bool savedToken = true;
    bool available = true;
    bool availabilityThrows = false;
    // Name of the hook that throws. Only hooks made by step() look at it; the preferences, token,
    // availability and re-login hooks do not.
    QString failAt;
    Completer<> preferences; // the store's load, settled by the test
    bool token = false;

    // The hooks keep a pointer to this script, so it must stay in place and outlive the sequence,
    // even one that goes on after its gate is gone. The tests therefore declare it before the gate
    // or page.
    GateSteps steps()
    {
        GateSteps s;
        s.waitPreferencesLoaded = [this]() -> QCoro::Task<> {
            log << QStringLiteral("preferences");
            const Future<> loaded = preferences.future();
            co_await loaded;
        };
        s.migrateLegacyPlaintext = step(QStringLiteral("migrate"));
        s.initPlatformKind = step(QStringLiteral("platform"));
        // Logs the value too: the expected "tag:" with nothing after it means an empty tag was
        // passed.
        s.setExtraUserAgentTag = [this](const QString& tag) { log << QStringLiteral("tag:") + tag; };
        s.loadCachedRemoteConfig = step(QStringLiteral("remote config"));
        s.loadSavedApiBaseUrl = step(QStringLiteral("base url"));
        s.loadSavedToken = [this]() -> QCoro::Task<> {
            log << QStringLiteral("token");
            token = savedToken;
            co_return;
        };
        s.hasToken = [this] { return token; };
        s.restoreUserInfoFromCache = step(QStringLiteral("restore user"));
        s.restoreSubscribeInfoFromCache = step(QStringLiteral("restore subscribe"));
        s.checkAvailability = [this]() -> QCoro::Task<bool> {
            log << QStringLiteral("availability");
            if (availabilityThrows) {
                // Thrown inside a coroutine, so the error travels in the task and surfaces where
                // the sequence awaits it, not at the call.
                throw Error("no network");
            }
            co_return available;
        };
        s.refreshTokenOnAppStartup = [this]() -> QCoro::Task<bool> {
            log << QStringLiteral("re-login");
            co_return true;
        };
        s.notifyStartupSessionReady = [this] { log << QStringLiteral("startup signal"); };
        return s;
    }

    // Makes a hook that logs first and fails afterwards, so a failing step is still the last entry
    // in the log. The name is copied because the hook is called long after this returns.
    std::function<QCoro::Task<>()> step(QString name)
    {
        return [this, name]() -> QCoro::Task<> {
            log << name;
            if (failAt == name) {
                throw Error("failed");
            }
            co_return;
        };
    }
};

TEST(GateController, RunsTheSequenceInOrderAndWarmsUpWithAToken)
{
    ManualClock clock;
    GateScript script;
    GateController gate(script.steps(), clock);
    std::optional<bool> signalled;
    QObject::connect(&gate, &GateController::resolved, [&](bool session) { signalled = session; });
    gate.start();
    // The preferences load is still open, so start() has returned without a decision.
    EXPECT_FALSE(gate.outcome());
    script.preferences.complete();
    // Waits for the last hook, not the outcome, so that the warm-up is complete when the whole log
    // is compared.
    ASSERT_TRUE(testing::waitUntil([&] { return script.log.contains(QStringLiteral("startup signal")); }));
    EXPECT_EQ(gate.outcome(), true);
    EXPECT_EQ(signalled, true);
    EXPECT_EQ(script.log,
              (QStringList{"preferences", "migrate", "platform", "tag:", "remote config", "base url", "token",
                           "restore user", "restore subscribe", "availability", "re-login", "startup signal"}));
}

TEST(GateController, WithoutATokenOnlyChecksAvailabilityAndGoesToLogin)
{
    ManualClock clock;
    GateScript script;
    script.savedToken = false;
    script.preferences.complete();
    GateController gate(script.steps(), clock);
    gate.start();
    ASSERT_TRUE(testing::waitUntil([&] { return gate.outcome().has_value(); }));
    // Gives any stray later hook the chance to run; the checks for absent entries would prove
    // little without it.
    testing::settle();
    EXPECT_EQ(gate.outcome(), false);
    EXPECT_FALSE(script.log.contains(QStringLiteral("restore user")));
    EXPECT_FALSE(script.log.contains(QStringLiteral("re-login")));
    EXPECT_FALSE(script.log.contains(QStringLiteral("startup signal")));
    EXPECT_TRUE(script.log.contains(QStringLiteral("availability")));
}

TEST(GateController, AStoreThatNeverLoadsHoldsTheSequenceFiveSeconds)
{
    ManualClock clock;
    GateScript script;
    GateController gate(script.steps(), clock);
    gate.start();
    testing::settle();
    EXPECT_EQ(script.log, QStringList{"preferences"});
    // One millisecond short of the limit must change nothing, and the next one must release the
    // sequence. The load is never completed here, so the token is read and a session reached
    // without it.
    clock.advance(GateController::kPreferencesWaitMs - 1);
    testing::settle();
    EXPECT_EQ(script.log, QStringList{"preferences"});
    clock.advance(1);
    ASSERT_TRUE(testing::waitUntil([&] { return gate.outcome().has_value(); }));
    EXPECT_EQ(gate.outcome(), true);
}

TEST(GateController, AFailingStepEndsAtLoginWithoutTheRest)
{
    // The saved token is present in every round, so even "restore subscribe", which fails after
    // the token was read, has to end at login.
    for (const char* step : {"migrate", "remote config", "base url", "restore subscribe"}) {
        SCOPED_TRACE(step);
        ManualClock clock;
        GateScript script;
        script.failAt = QString::fromLatin1(step);
        script.preferences.complete();
        GateController gate(script.steps(), clock);
        gate.start();
        ASSERT_TRUE(testing::waitUntil([&] { return gate.outcome().has_value(); }));
        EXPECT_EQ(gate.outcome(), false);
        // The failed step being last in the log shows that no hook ran after it.
        EXPECT_EQ(script.log.last(), QString::fromLatin1(step));
        EXPECT_FALSE(gate.warmUpStarted());
    }
}

TEST(GateController, AFailedAvailabilityCheckSkipsTheReLoginButStillSignals)
{
    // Both kinds of failure are treated alike: the session stands, since the cached data is
    // already restored, and only the re-login is left out.
    for (const bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "the check throws" : "the check answers false");
        ManualClock clock;
        GateScript script;
        script.available = false;
        script.availabilityThrows = throws;
        script.preferences.complete();
        GateController gate(script.steps(), clock);
        gate.start();
        ASSERT_TRUE(testing::waitUntil([&] { return script.log.contains(QStringLiteral("startup signal")); }));
        EXPECT_FALSE(script.log.contains(QStringLiteral("re-login")));
        EXPECT_EQ(gate.outcome(), true);
    }
}

TEST(GateController, AGateRemovedBeforeTheEndDecidesNothingButTheWarmUpRuns)
{
    ManualClock clock;
    GateScript script;
    auto gate = std::make_unique<GateController>(script.steps(), clock);
    bool signalled = false;
    QObject::connect(gate.get(), &GateController::resolved, [&] { signalled = true; });
    gate->start();
    // Removed while the store is still loading. The sequence must then keep going on what it holds
    // itself and not on the gate, and resolved has no sender left.
    gate.reset();
    script.preferences.complete();
    ASSERT_TRUE(testing::waitUntil([&] { return script.log.contains(QStringLiteral("startup signal")); }));
    EXPECT_FALSE(signalled);
}

TEST(GateController, StartsOnce)
{
    ManualClock clock;
    GateScript script;
    script.preferences.complete();
    GateController gate(script.steps(), clock);
    gate.start();
    // A second call must not begin another run; the count of "migrate" would be 2 if it did.
    gate.start();
    ASSERT_TRUE(testing::waitUntil([&] { return script.log.contains(QStringLiteral("startup signal")); }));
    EXPECT_EQ(script.log.count(QStringLiteral("migrate")), 1);
}

// While the sequence runs the gate is no blank window: the application's logo over a turning ring, in the middle.
TEST(GatePage, ShowsTheLogoAndARingWhileTheSequenceRuns)
{
    GateScript script;
    ManualClock clock;
    // The preferences load stays open, which holds the sequence at its first step during the
    // layout checks.
    GatePage page(new GateController(script.steps(), clock));
    page.resize(420, 720);
    page.show();
    ASSERT_FALSE(page.controller()->outcome().has_value());
    QLabel* logo = page.logo();
    ui::CircularProgress* ring = page.progress();
    ASSERT_NE(logo, nullptr);
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(logo->isVisible());
    // The picture is read for the first frame that shows it.
    page.grab();
    EXPECT_FALSE(logo->pixmap().isNull());
    // Measured in logical pixels, so the size is the same on scaled screens.
    EXPECT_EQ(logo->pixmap().deviceIndependentSize().toSize(), QSize(96, 96));
    EXPECT_TRUE(ring->isVisible());
    EXPECT_TRUE(ring->isIndeterminate());
    EXPECT_LT(logo->geometry().bottom(), ring->geometry().top());
    EXPECT_NEAR(logo->geometry().center().x(), page.width() / 2, 1);
    // Logo and ring are centred as one block: halfway between the logo's top and the ring's bottom
    // lies the window's middle, 360 of 720, give or take 2 pixels.
    EXPECT_NEAR((logo->geometry().top() + ring->geometry().bottom()) / 2, page.height() / 2, 2);
    script.preferences.complete();
}

} // namespace
} // namespace korvel::account
