/*
 * Tests the two pop-ups a dashboard page may open after login: the check-in offer and the newest
 * notice. Each check is a coroutine that gathers its data, decides, and sets a static flag so that
 * later pages leave the matter alone until the flags are reset. Hooks record what would be shown,
 * and stored dates in a real preference file keep a pop-up away for the rest of the day. Time
 * moves only when a test advances the manual clock, while awaitTask, settle and waitUntil let the
 * coroutines run, so most tests alternate the two.
 */
#include "pages/dashboard/checkin_controller.h"
#include "pages/dashboard/startup_popups.h"

#include "async/completion.h"
#include "panel/notice_client.h"
#include "storage/preferences.h"
#include "support/event_wait.h"

#include "startup_popups_fixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvel::dashboard {
namespace {

using korvel::testing::awaitTask;
using korvel::testing::settle;
using testing::PanelInputsFixture;

constexpr qint64 kFuture = 1'900'000'000; // seconds, well after the clock's 2024

struct Shown {
    QStringList checkins;
    QList<std::pair<QString, QString>> notices;
    // Reads of the known configuration and loads are counted apart, which shows whether a page
    // merely looked or had to fetch.
    int configReads = 0;
    int configLoads = 0;
    // The pop-ups in the order they opened: a later one stands over an earlier one.
    QStringList order;
};

// The pop-ups over a real preference file, the manual clock and recorded dialogs; the notice dialog closes at
// once unless a test holds it open.
class StartupPopupsTest : public ::testing::Test {
protected:
    // The flags are static and outlive any page, so they are cleared before and after each test; a
    // decision left over from one test would silence the next.
    StartupPopupsTest() : preferences(dir.filePath(QStringLiteral("shared_preferences.json")))
    {
        resetStartupPopupFlags();
        remote.checkInSwitch = 1;
    }
    ~StartupPopupsTest() override { resetStartupPopupFlags(); }

    StartupPopupHooks hooks()
    {
        StartupPopupHooks h;
        h.currentConfig = [this] {
            // Counted even when nothing is known yet, so the number tells how often a page asked,
            // not how often it got an answer.
            ++shown.configReads;
            return configKnown ? std::optional<RemoteConfig>(remote) : std::nullopt;
        };
        h.ensureConfigLoaded = [this]() -> QCoro::Task<> {
            ++shown.configLoads;
            // A failed load ends without an exception and simply leaves the configuration unknown,
            // so the next read still returns nothing.
            configKnown = configLoadable;
            co_return;
        };
        h.showCheckin = [this](QString key) -> QCoro::Task<> {
            shown.checkins << key;
            shown.order << QStringLiteral("check-in");
            co_return;
        };
        h.showNotice = [this](QString title, QString content) -> QCoro::Task<> {
            shown.notices.append({title, content});
            shown.order << QStringLiteral("notice");
            // The notice is recorded before this wait, so a test can see it open while the
            // coroutine is still suspended. Nothing after the wait uses the captured fixture
            // pointer: a test destroys the page in the meantime, and the hook may go with it.
            if (noticeOpen) {
                co_await noticeOpen->future();
            }
        };
        h.preferences = &preferences;
        return h;
    }

    // Each call stands for a newly opened page. Container, preferences and clock stay the same, so
    // only the static flags and the stored dates carry a decision from one page to the next.
    std::unique_ptr<StartupPopups> popups() { return std::make_unique<StartupPopups>(*f.container, hooks(), clock); }

    QString today() const { return CheckinController::todayText(clock); }

    PanelInputsFixture f;
    ManualClock clock{1'000'000};
    QTemporaryDir dir;
    // Declared after the directory because its path comes from there; in the reverse order of
    // destruction the directory is also removed last.
    storage::Preferences preferences;
    RemoteConfig remote;
    bool configKnown = true;
    // The outcome of the next load; ensureConfigLoaded copies it into configKnown.
    bool configLoadable = true;
    std::optional<Completer<>> noticeOpen;
    Shown shown;
};

TEST_F(StartupPopupsTest, CheckinSwitchOtherThanOneDecidesWithoutADialog)
{
    // Only 1 turns the offer on. The subscription is valid in each round, so nothing but the
    // switch can hold the dialog back.
    for (const qint64 value : {0, 2, -1}) {
        SCOPED_TRACE(value);
        resetStartupPopupFlags();
        remote.checkInSwitch = value;
        f.setSubscription(kFuture);
        auto p = popups();
        awaitTask(p->loadConfigForCheckin());
        EXPECT_TRUE(StartupPopupFlags::checkinHandled);
        EXPECT_FALSE(p->checkinTimerPending());

        // Decided: a new page reads the configuration but does not act on it.
        const int reads = shown.configReads;
        auto again = popups();
        awaitTask(again->loadConfigForCheckin());
        EXPECT_EQ(shown.configReads, reads + 1);
        // Longer than the 800 ms delay, so a timer started by mistake would have fired by now.
        clock.advance(1'000);
        EXPECT_TRUE(shown.checkins.isEmpty());
    }
}

TEST_F(StartupPopupsTest, UnknownConfigurationIsLoadedAndAFailureLeavesTheFlagClear)
{
    configKnown = false;
    configLoadable = false;
    f.setSubscription(kFuture);
    auto p = popups();
    awaitTask(p->loadConfigForCheckin());
    // One load was tried and brought nothing. The flag stays clear because no decision was made,
    // which is what allows a later page to try again.
    EXPECT_EQ(shown.configLoads, 1);
    EXPECT_FALSE(StartupPopupFlags::checkinHandled);

    // A later page tries again, this time with success.
    configLoadable = true;
    auto again = popups();
    awaitTask(again->loadConfigForCheckin());
    EXPECT_EQ(shown.configLoads, 2);
    EXPECT_TRUE(again->checkinTimerPending());
}

TEST_F(StartupPopupsTest, OnlyASubscriptionThatHasNotExpiredGetsTheDialog)
{
    const qint64 nowSeconds = clock.now().toSecsSinceEpoch();
    // The expiry must be strictly later than now, so a subscription ending in this very second
    // gets no offer. A future time is accepted in seconds and in milliseconds.
    const struct {
        const char* name;
        std::optional<qint64> expiry;
        bool offered;
    } cases[] = {
        {"no expiry", std::nullopt, false},
        {"expiry 0", 0, false},
        {"expired a second ago", nowSeconds - 1, false},
        {"expires exactly now", nowSeconds, false},
        {"expires later (seconds)", kFuture, true},
        {"expires later (milliseconds)", kFuture * 1000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetStartupPopupFlags();
        shown.checkins.clear();
        f.setSubscription(c.expiry);
        auto p = popups();
        awaitTask(p->loadConfigForCheckin());
        // A refusal is a decision too, so the flag is set in each of these cases, with or without
        // an offer.
        EXPECT_TRUE(StartupPopupFlags::checkinHandled);
        clock.advance(StartupPopups::kCheckinDelayMs);
        EXPECT_EQ(shown.checkins.size(), c.offered ? 1 : 0);
    }
}

TEST_F(StartupPopupsTest, TheDialogOpensAfter800MsUnderTheUsersKey)
{
    f.setEmail(QStringLiteral("ann@example.com"));
    f.setSubscription(kFuture);
    auto p = popups();
    awaitTask(p->loadConfigForCheckin());
    EXPECT_TRUE(p->checkinTimerPending());
    // One millisecond short of the delay, then the last one: the dialog may open neither earlier
    // nor later than the full 800 ms.
    clock.advance(StartupPopups::kCheckinDelayMs - 1);
    EXPECT_TRUE(shown.checkins.isEmpty());
    clock.advance(1);
    EXPECT_EQ(shown.checkins, QStringList{QStringLiteral("checkin_last_shown_date_ann@example.com")});
    EXPECT_FALSE(p->checkinTimerPending());

    // Once per login: a new page does not offer it again.
    auto again = popups();
    // The flags were not reset here, so the flag alone stops the second page; the hook records the
    // dialog but stores no date.
    awaitTask(again->loadConfigForCheckin());
    clock.advance(1'000);
    EXPECT_EQ(shown.checkins.size(), 1);
}

TEST_F(StartupPopupsTest, KeysCarryTheEmailWhenOneIsKnown)
{
    // A null and an empty email both give the bare key, without a trailing underscore.
    EXPECT_EQ(StartupPopups::checkinKey(std::nullopt), QStringLiteral("checkin_last_shown_date"));
    EXPECT_EQ(StartupPopups::checkinKey(QString()), QStringLiteral("checkin_last_shown_date"));
    EXPECT_EQ(StartupPopups::checkinKey(QStringLiteral("b@x.org")), QStringLiteral("checkin_last_shown_date_b@x.org"));
}

TEST_F(StartupPopupsTest, ACheckinStoredTodayForThisUserKeepsTheDialogAway)
{
    f.setEmail(QStringLiteral("ann@example.com"));
    f.setSubscription(kFuture);
    // Written with the same date text and the same clock the page uses, since a stored date in
    // another form would not count as today.
    awaitTask(preferences.setString(QStringLiteral("checkin_last_shown_date_ann@example.com"), today()));
    auto p = popups();
    awaitTask(p->loadConfigForCheckin());
    EXPECT_TRUE(StartupPopupFlags::checkinHandled);
    clock.advance(1'000);
    EXPECT_TRUE(shown.checkins.isEmpty());

    // Another user on this machine has a date of their own.
    resetStartupPopupFlags();
    f.setEmail(QStringLiteral("bob@example.com"));
    // The flags were cleared, so only the key differs from the run above: Ann's date does not hold
    // back Bob's dialog.
    auto other = popups();
    awaitTask(other->loadConfigForCheckin());
    clock.advance(StartupPopups::kCheckinDelayMs);
    EXPECT_EQ(shown.checkins, QStringList{QStringLiteral("checkin_last_shown_date_bob@example.com")});
}

TEST_F(StartupPopupsTest, TheSubscriptionIsAwaitedForAtMostFiveSeconds)
{
    {
        // The inner scope destroys this page while its timer is pending; otherwise the clock steps
        // below would open its dialog.
        auto p = popups();
        // Started without being awaited, because the check cannot finish until the test itself
        // supplies the subscription or moves the clock.
        auto pending = korvel::testing::start(p->loadConfigForCheckin());
        settle();
        EXPECT_FALSE(pending->done);
        clock.advance(2'000);
        f.setSubscription(kFuture);
        // The clock is not moved again after 2 s, so it is the arrival of the subscription that
        // ends the wait, not the time limit.
        EXPECT_TRUE(korvel::testing::waitUntil([&] { return pending->done; }));
        EXPECT_TRUE(p->checkinTimerPending());
    }

    resetStartupPopupFlags();
    // The container still holds the subscription from the first half; without removing it the
    // second page would not wait at all.
    f.container->notifier(providers::subscribeInfoProvider).setState(std::nullopt);
    auto p = popups();
    auto pending = korvel::testing::start(p->loadConfigForCheckin());
    clock.advance(StartupPopups::kSubscriptionWaitMs);
    EXPECT_TRUE(korvel::testing::waitUntil([&] { return pending->done; }));
    // Running out of time counts as a decision, unlike a configuration that could not be loaded.
    EXPECT_TRUE(StartupPopupFlags::checkinHandled);
    EXPECT_FALSE(p->checkinTimerPending());
    // A subscription arriving later changes nothing until the next login.
    f.setSubscription(kFuture);
    clock.advance(1'000);
    EXPECT_TRUE(shown.checkins.isEmpty());
}

TEST_F(StartupPopupsTest, APageGoneDuringTheWaitsShowsNothing)
{
    f.setSubscription(kFuture);
    auto p = popups();
    awaitTask(p->loadConfigForCheckin());
    EXPECT_TRUE(p->checkinTimerPending());
    // Destroying the page must also drop its pending timer, which would otherwise fire in the next
    // clock step.
    p.reset();
    clock.advance(1'000);
    EXPECT_TRUE(shown.checkins.isEmpty());

    // Gone while the subscription is awaited: the flag stays as it was.
    resetStartupPopupFlags();
    f.container->notifier(providers::subscribeInfoProvider).setState(std::nullopt);
    auto waiting = popups();
    auto pending = korvel::testing::start(waiting->loadConfigForCheckin());
    // The coroutine is suspended at this point and outlives its page. It still has to run to its
    // end, but without deciding, so that the next page can make the offer.
    waiting.reset();
    f.setSubscription(kFuture);
    EXPECT_TRUE(korvel::testing::waitUntil([&] { return pending->done; }));
    EXPECT_FALSE(StartupPopupFlags::checkinHandled);
}

TEST_F(StartupPopupsTest, TheNewestNoticeShowsOnceADayPerUser)
{
    f.setEmail(QStringLiteral("ann@example.com"));
    // The first entry of the list is taken as the newest. It is built without a title key, so the
    // heading has to come from the pop-up itself.
    f.setNotices({PanelInputsFixture::notice(QString(), QStringLiteral("**Body**")),
                  PanelInputsFixture::notice(QStringLiteral("Older"), QStringLiteral("old"))});
    auto p = popups();
    awaitTask(p->checkAndShowNotice());
    ASSERT_EQ(shown.notices.size(), 1);
    // Without a title the pop-up is headed "Notice center".
    EXPECT_EQ(shown.notices.first(), std::make_pair(QStringLiteral("Notice center"), QStringLiteral("**Body**")));
    EXPECT_TRUE(StartupPopupFlags::noticeHandled);
    EXPECT_TRUE(awaitTask(panel::hasReadNoticePopupToday(preferences, QStringLiteral("ann@example.com"), clock)));

    // A new login the same day: read already.
    resetStartupPopupFlags();
    // With the flags cleared, only the stored date can stop the notice now. Finding that date is a
    // decision as well, so the flag is set again.
    auto afterLogin = popups();
    awaitTask(afterLogin->checkAndShowNotice());
    EXPECT_EQ(shown.notices.size(), 1);
    EXPECT_TRUE(StartupPopupFlags::noticeHandled);

    // Another user sees it.
    resetStartupPopupFlags();
    f.setEmail(QStringLiteral("bob@example.com"));
    auto other = popups();
    awaitTask(other->checkAndShowNotice());
    EXPECT_EQ(shown.notices.size(), 2);
}

TEST_F(StartupPopupsTest, TheReadDateIsStoredOnlyWhenThePopUpCloses)
{
    // Must be in place before the check starts, since the hook looks at it when the notice opens.
    noticeOpen.emplace();
    f.setNotices({PanelInputsFixture::notice(QStringLiteral("Title"), QStringLiteral("Body"))});
    auto p = popups();
    // Awaiting it here would never return, as the notice stays open until the test completes it.
    auto pending = korvel::testing::start(p->checkAndShowNotice());
    EXPECT_TRUE(korvel::testing::waitUntil([&] { return !shown.notices.isEmpty(); }));
    // No email was set in this test, so the date is looked up for an empty user.
    EXPECT_FALSE(awaitTask(panel::hasReadNoticePopupToday(preferences, QString(), clock)));
    // Closed after the page went: still recorded.
    p.reset();
    noticeOpen->complete();
    EXPECT_TRUE(korvel::testing::waitUntil([&] { return pending->done; }));
    EXPECT_TRUE(awaitTask(panel::hasReadNoticePopupToday(preferences, QString(), clock)));
}

TEST_F(StartupPopupsTest, NoNoticesDecideButAFailureLeavesTheFlagClear)
{
    // An empty list is a complete answer, so the flag is set. After a failure nothing is known,
    // and the flag stays clear for a later page.
    f.setNotices({});
    auto p = popups();
    awaitTask(p->checkAndShowNotice());
    EXPECT_TRUE(StartupPopupFlags::noticeHandled);
    EXPECT_TRUE(shown.notices.isEmpty());

    resetStartupPopupFlags();
    f.failNotices();
    auto failing = popups();
    awaitTask(failing->checkAndShowNotice());
    EXPECT_FALSE(StartupPopupFlags::noticeHandled);
    EXPECT_TRUE(shown.notices.isEmpty());
}

TEST_F(StartupPopupsTest, StartRunsBothChecksAndLoginCompletionClearsBothFlags)
{
    f.setSubscription(kFuture);
    f.setNotices({PanelInputsFixture::notice(QStringLiteral("N"), QStringLiteral("Body"))});
    auto p = popups();
    p->start();
    // start() does not wait for the two checks, so the test waits for a visible effect of each:
    // the timer of one and the recorded notice of the other.
    EXPECT_TRUE(korvel::testing::waitUntil([&] { return p->checkinTimerPending() && !shown.notices.isEmpty(); }));
    clock.advance(StartupPopups::kCheckinDelayMs);
    EXPECT_EQ(shown.checkins.size(), 1);
    EXPECT_TRUE(StartupPopupFlags::checkinHandled);
    EXPECT_TRUE(StartupPopupFlags::noticeHandled);

    resetStartupPopupFlags();
    EXPECT_FALSE(StartupPopupFlags::checkinHandled);
    EXPECT_FALSE(StartupPopupFlags::noticeHandled);
}

TEST_F(StartupPopupsTest, TheCheckinOpensOverTheNoticeEvenWhenTheNoticesArriveLater)
{
    // A check-in that falls due is held back until the notice check has opened its pop-up or given
    // up, which keeps the check-in on top however late the notices come.
    const struct {
        const char* name;
        qint64 noticesAfterMs; // after the check-in fell due; -1: the notices never arrive
        QStringList order;
    } cases[] = {
        {"notices before the check-in is due", 0, {QStringLiteral("notice"), QStringLiteral("check-in")}},
        {"notices 2 s after it", 2'000, {QStringLiteral("notice"), QStringLiteral("check-in")}},
        {"notices never", -1, {QStringLiteral("check-in")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetStartupPopupFlags();
        // Each case needs its own container: the notices start as loading again, whereas a shared
        // one would still hold those of the case before.
        PanelInputsFixture inputs;
        inputs.setEmail(QString::fromLatin1(c.name).replace(u' ', u'.') + QStringLiteral("@example.com"));
        inputs.setSubscription(kFuture);
        shown = {};
        noticeOpen.emplace(); // the notice stays open: the check-in must not wait for it to close
        // Not made through popups(), which would use the fixture's container instead of this
        // case's own.
        auto p = std::make_unique<StartupPopups>(*inputs.container, hooks(), clock);
        if (c.noticesAfterMs == 0) {
            inputs.setNotices({PanelInputsFixture::notice(QStringLiteral("Welcome"), QStringLiteral("Hello"))});
        }
        p->start();
        ASSERT_TRUE(korvel::testing::waitUntil([&] { return p->checkinTimerPending(); }));
        // The check-in falls due here. In the first case the notices are already set; in the
        // others the check is still waiting for them.
        clock.advance(StartupPopups::kCheckinDelayMs);
        if (c.noticesAfterMs > 0) {
            clock.advance(c.noticesAfterMs);
            EXPECT_TRUE(shown.order.isEmpty()) << "the check-in waits for the notice check";
            inputs.setNotices({PanelInputsFixture::notice(QStringLiteral("Welcome"), QStringLiteral("Hello"))});
        } else if (c.noticesAfterMs < 0) {
            // Uses up the time the notice check waits for a first answer; after that the check-in
            // opens alone.
            clock.advance(StartupPopups::kNoticeFirstWaitMs);
        }
        // Waits for the expected number of pop-ups first, then compares their order. The notice is
        // still open at this point, so a second entry proves that the check-in did not wait for it
        // to close.
        ASSERT_TRUE(korvel::testing::waitUntil([&] { return shown.order.size() == c.order.size(); }));
        EXPECT_EQ(shown.order, c.order);
        // Lets the suspended notice coroutine finish before this case's page and container are
        // destroyed at the end of the round.
        noticeOpen->complete();
        settle();
    }
}

} // namespace
} // namespace korvel::dashboard
