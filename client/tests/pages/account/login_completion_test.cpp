/*
 * Checks the steps that follow a successful panel sign-in: which run, in what order, and which are
 * skipped. A script object supplies every step as a lambda that writes one line to a shared log,
 * so the order of calls can be compared as a list. The user info step stays open until a test
 * settles it, and a manual clock stands in for time, which lets the tests separate the main
 * sequence from the prefetch that runs beside it.
 */
#include "pages/account/login_completion.h"

#include "async/clock.h"
#include "async/completion.h"
#include "base/errors.h"
#include "support/event_wait.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QWidget>

#include <memory>

namespace korvel::account {
namespace {

// The step lambdas capture this, so a script must outlive the steps it hands out and every
// coroutine started from them.
struct CompletionScript {
    QStringList log;
    Completer<> userInfo; // settled by the test
    bool currencyFails = false;
    // Runs inside the first step, which lets a test change the world before the later steps start.
    std::function<void()> afterClear;

    LoginCompletionSteps steps(Clock& clock)
    {
        LoginCompletionSteps s;
        s.clock = &clock;
        s.clearSubscriptionProfile = [this]() -> QCoro::Task<> {
            log << QStringLiteral("clear profile");
            if (afterClear) {
                afterClear();
            }
            co_return;
        };
        s.fetchUserInfo = [this]() -> QCoro::Task<> {
            log << QStringLiteral("user info");
            // Stays pending until the test completes userInfo, so the currency step behind it can
            // be held back at will.
            const Future<> done = userInfo.future();
            co_await done;
        };
        s.refreshCurrency = [this]() -> QCoro::Task<> {
            log << QStringLiteral("currency");
            if (currencyFails) {
                throw Error("offline");
            }
            co_return;
        };
        s.invalidateNotices = [this] { log << QStringLiteral("notices"); };
        s.resetSignInPrompts = [this] { log << QStringLiteral("prompts"); };
        s.updateTray = [this]() -> QCoro::Task<> {
            log << QStringLiteral("tray");
            co_return;
        };
        s.selectDashboard = [this] { log << QStringLiteral("dashboard"); };
        s.notifyLoginSuccess = [this] { log << QStringLiteral("login signal"); };
        s.navigateHome = [this](QWidget*, PanelLoginNavigation mode) -> QCoro::Task<> {
            log << QStringLiteral("home ") + enumName(mode);
            co_return;
        };
        return s;
    }
};

TEST(LoginCompletion, RunsItsStepsInOrderWithThePrefetchBeside)
{
    for (const PanelLoginNavigation mode : {PanelLoginNavigation::replace, PanelLoginNavigation::resetStack}) {
        SCOPED_TRACE(enumName(mode).toStdString());
        ManualClock clock;
        // The task finishes although userInfo is still open, which proves that the login does not
        // wait for the prefetch.
        CompletionScript script;
        QWidget page;
        testing::awaitTask(completePanelLogin(script.steps(clock), &page, mode));
        EXPECT_EQ(script.log, (QStringList{"clear profile", "user info", "notices", "prompts", "tray", "dashboard",
                                           "login signal", QStringLiteral("home ") + enumName(mode)}));
        // Settling the user info after the login has ended still has to trigger the currency
        // refresh.
        script.userInfo.complete();
        ASSERT_TRUE(testing::waitUntil([&] { return script.log.contains(QStringLiteral("currency")); }));
    }
}

TEST(LoginCompletion, APageGoneAfterTheCleanUpStopsBeforeTheUserInterface)
{
    ManualClock clock;
    CompletionScript script;
    auto page = std::make_unique<QWidget>();
    // Destroys the page during the first step. The data steps go on, while tray, dashboard, login
    // signal and navigation must not run.
    script.afterClear = [&] { page.reset(); };
    // Settled beforehand, so the currency refresh lands in the log ahead of the notices.
    script.userInfo.complete();
    testing::awaitTask(completePanelLogin(script.steps(clock), page.get()));
    testing::settle();
    EXPECT_EQ(script.log, (QStringList{"clear profile", "user info", "currency", "notices", "prompts"}));
}

TEST(LoginCompletion, AUserInfoThatNeverArrivesStillLetsTheCurrencyRefreshStart)
{
    ManualClock clock;
    CompletionScript script;
    script.currencyFails = true;
    QWidget page;
    testing::awaitTask(completePanelLogin(script.steps(clock), &page));
    EXPECT_FALSE(script.log.contains(QStringLiteral("currency")));
    // One millisecond short of the limit the refresh must still be waiting; the next single
    // millisecond releases it.
    clock.advance(kLoginPrefetchLimitMs - 1);
    testing::settle(5);
    EXPECT_FALSE(script.log.contains(QStringLiteral("currency")));
    clock.advance(1);
    ASSERT_TRUE(testing::waitUntil([&] { return script.log.contains(QStringLiteral("currency")); }));
}

TEST(LoginCompletion, NavigationNamesItsModes)
{
    // Spelled out here because the order test builds its expected log with enumName itself and
    // would not notice a changed name.
    EXPECT_EQ(enumName(PanelLoginNavigation::replace), QStringLiteral("replace"));
    EXPECT_EQ(enumName(PanelLoginNavigation::resetStack), QStringLiteral("resetStack"));
}

} // namespace
} // namespace korvel::account
