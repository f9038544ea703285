/*
 * Drives the subscription loader through a scripted host that stands for the panel, the core and
 * the stored profile. A load runs from the readiness steps to the subscribe record, its status and
 * then the node download, and the profile is persisted before the delay test. The host logs the
 * main steps, so many tests compare that log, in full or for single entries. The clock is moved by
 * hand, which makes the load limit testable without waiting. The last test checks the download
 * decision alone, as a table.
 */
#include "pages/account/home_subscription_loader.h"

#include "async/clock.h"
#include "async/completion.h"
#include "base/errors.h"
#include "l10n/app_localizations.h"
#include "support/event_wait.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace korvel::account {
namespace {

using providers::PanelRefreshKind;
using providers::PanelRefreshSignalState;
using providers::SubscriptionStatus;

using l10n::texts;

// The default plan id is 1 because the host's statusOf() reads id 0 as having no plan.
SubscribeInfo subscription(const QString& url, qint64 planId = 1)
{
    SubscribeInfo info;
    info.plan.id = planId;
    info.subscribeUrl = url;
    return info;
}

// The panel, the core and the profile list as knobs; every call logged in order.
class ScriptedHost : public SubscriptionLoaderHost {
public:
    QStringList log;
    bool signedIn = true;
    // Starts at 0 and becomes 3 when a profile is persisted. Both groupsEmpty() and the delay test
    // answer from it.
    int groups = 0;
    std::optional<Profile> profile; // the profile with id 999999
    SubscriptionStatus currentStatus;
    PanelRefreshSignalState signal;
    std::optional<SubscribeInfo> cached;
    bool tessiv = false;
    // An empty value makes the fetch throw, as an unreachable panel would.
    std::optional<SubscribeInfo> panelAnswer = subscription(QStringLiteral("https://sub.example/a"));
    // Makes the fetch fail and isSessionInvalid() answer true for whatever error it is given, so
    // the text of the error does not matter.
    bool sessionEnded = false;
    bool expired = false;
    bool downloadFails = false;
    // While set, a download logs its start and then waits for this completer.
    std::optional<Completer<>> holdDownload;
    bool initialised = true;

    bool loggedIn() const override { return signedIn; }
    bool groupsEmpty() const override { return groups == 0; }
    bool hasUrlProfile() const override { return profile && !profile->url.isEmpty(); }
    SubscriptionStatus status() const override { return currentStatus; }
    void setStatus(SubscriptionStatus status) override
    {
        // Flags are logged as 1 or 0 and a missing message as "-", so a valid status without a
        // message reads "status 1 -".
        currentStatus = status;
        log << QStringLiteral("status %1 %2").arg(status.isValid).arg(status.message.value_or(QStringLiteral("-")));
    }
    PanelRefreshSignalState refreshSignal() const override { return signal; }
    std::optional<SubscribeInfo> cachedSubscribeInfo() const override { return cached; }
    bool remoteConfigDeclaresTessiv() const override { return tessiv; }
    QCoro::Task<> ensureCoreReady() override
    {
        log << QStringLiteral("core ready");
        co_return;
    }
    QCoro::Task<> ensureSessionReady() override
    {
        log << QStringLiteral("session ready");
        co_return;
    }
    QCoro::Task<SubscribeInfo> fetchSubscribeInfo(bool force) override
    {
        log << QStringLiteral("fetch %1").arg(force);
        if (sessionEnded) {
            throw Error("登录已过期");
        }
        if (!panelAnswer) {
            throw Error("unreachable");
        }
        co_return *panelAnswer;
    }
    bool isSessionInvalid(const std::exception_ptr&) const override { return sessionEnded; }
    QCoro::Task<> navigateToLoginAfterSessionExpired() override
    {
        log << QStringLiteral("to login");
        co_return;
    }
    bool updateSubscribeInfo(const SubscribeInfo&) override { return true; }
    // A missing plan is reported before an expired one.
    SubscriptionStatus statusOf(const SubscribeInfo& info) const override
    {
        if (info.plan.id == 0) {
            return {false, texts().noPlan()};
        }
        return expired ? SubscriptionStatus{false, texts().planExpired()} : SubscriptionStatus{true, std::nullopt};
    }
    // Never reports a missing profile: the caller gets a blank one with the account id, and
    // hasUrlProfile() is what tells the two apart. A first download is therefore persisted under
    // id 999999.
    Profile readSubscriptionProfile() const override
    {
        if (profile) {
            return *profile;
        }
        Profile empty;
        empty.id = Profile::accountProfileId;
        return empty;
    }
    // The url and profile come by value, so they stay valid in the coroutine while it waits.
    QCoro::Task<std::optional<Profile>> tryFetchProfileYaml(QString url, Profile p,
                                                            std::optional<QString> savedUrl) override
    {
        // Logged before the wait, so tests can take this entry as the sign that the download is
        // under way.
        log << QStringLiteral("download %1 saved=%2").arg(url, savedUrl.value_or(QStringLiteral("-")));
        if (holdDownload) {
            // The future is taken before suspending, which lets a test complete the completer and
            // then drop it while this download is still waiting.
            const Future<> wait = holdDownload->future();
            co_await wait;
        }
        if (downloadFails) {
            co_return std::nullopt;
        }
        p.url = url;
        co_return p;
    }
    QCoro::Task<> persistAndApply(Profile p) override
    {
        log << QStringLiteral("persist %1 label=[%2] auto=%3 every=%4s")
                   .arg(p.id)
                   .arg(p.label)
                   .arg(p.autoUpdate)
                   .arg(std::chrono::duration_cast<std::chrono::seconds>(p.autoUpdateDuration).count());
        profile = p;
        // Nodes exist from here on, so the delay test that follows a first download can succeed.
        groups = 3;
        co_return;
    }
    QCoro::Task<> applyCurrentProfile(bool force) override
    {
        log << QStringLiteral("apply %1").arg(force);
        co_return;
    }
    QCoro::Task<> refreshCampusHosts() override
    {
        log << QStringLiteral("campus");
        co_return;
    }
    QCoro::Task<> deleteSubscriptionProfile() override
    {
        log << QStringLiteral("delete");
        // Only the profile goes; the number of groups stays as it was.
        profile.reset();
        co_return;
    }
    QCoro::Task<bool> runDelayTest() override
    {
        log << QStringLiteral("delay test");
        co_return groups > 0;
    }
    bool isInitialised() const override { return initialised; }
};

// The loader comes last because it holds on to the host, the clock and lambdas reading the members
// above. Members are destroyed in reverse order, so it also goes first.
struct Fixture {
    ManualClock clock;
    ScriptedHost host;
    bool ownerActive = true;
    QStringList overlay;
    HomeSubscriptionLoader loader{
        host, clock, [this] { return ownerActive; },
        [this](bool show) { overlay << (show ? QStringLiteral("show") : QStringLiteral("hide")); }};
};

TEST(HomeSubscriptionLoader, FirstLoginCreatesTheProfileUnderTheOverlayAndTestsOnce)
{
    Fixture f;
    f.host.signal = {PanelRefreshKind::login, 1};
    f.loader.handlePanelRefresh(f.host.signal);
    ASSERT_TRUE(testing::waitUntil([&] { return !f.loader.loading(); }));
    // Lets work that outlasts the loading flag finish before the log is compared as a whole.
    testing::settle(5);
    // With no cached record the panel is asked with force. No link was saved yet, hence "saved=-",
    // and the new profile updates itself every 24 hours, which is 86400 seconds.
    EXPECT_EQ(f.host.log, (QStringList{"core ready", "session ready", "fetch 1", "status 1 -",
                                       "download https://sub.example/a saved=-",
                                       "persist 999999 label=[] auto=1 every=86400s", "campus", "delay test"}));
    EXPECT_EQ(f.overlay.first(), QStringLiteral("show"));
    EXPECT_EQ(f.overlay.last(), QStringLiteral("hide"));
    EXPECT_TRUE(f.loader.loadedWithGroups());
    EXPECT_TRUE(f.loader.delayTestDone());
    EXPECT_EQ(f.clock.pendingTimers(), 0) << "the overlay's safety timer went with the load";
}

TEST(HomeSubscriptionLoader, StartupFetchesAndDownloadsEvenWithACachedRecord)
{
    Fixture f;
    f.host.profile = HomeSubscriptionLoader::newSubscriptionProfile(QStringLiteral("https://sub.example/a"));
    // Same link, just updated, groups present and a cached record: nothing but the start-up signal
    // calls for a fetch or a download here.
    f.host.profile->lastUpdateDate = f.clock.now();
    f.host.groups = 2;
    f.host.cached = subscription(QStringLiteral("https://sub.example/a"));
    f.host.signal = {PanelRefreshKind::startup, 1};
    f.loader.handlePanelRefresh(f.host.signal);
    ASSERT_TRUE(testing::waitUntil([&] { return !f.loader.loading(); }));
    EXPECT_TRUE(f.host.log.contains(QStringLiteral("fetch 1")));
    EXPECT_TRUE(f.host.log.contains(QStringLiteral("download https://sub.example/a saved=https://sub.example/a")));
    // There are already nodes to show, so the load stays in the background.
    EXPECT_FALSE(f.overlay.contains(QStringLiteral("show")));
}

TEST(HomeSubscriptionLoader, APaymentAfterALoadWithGroupsDoesNothing)
{
    Fixture f;
    f.host.signal = {PanelRefreshKind::login, 1};
    f.loader.handlePanelRefresh(f.host.signal);
    ASSERT_TRUE(testing::waitUntil([&] { return f.loader.loadedWithGroups(); }));
    f.host.log.clear();
    // A newer signal number alone is not enough: after a load that ended with groups, a payment
    // starts no further load.
    f.loader.handlePanelRefresh({PanelRefreshKind::payment, 2});
    testing::settle(5);
    EXPECT_TRUE(f.host.log.isEmpty());
    // The initial login value is no signal at all.
    f.loader.handlePanelRefresh({PanelRefreshKind::login, 0});
    testing::settle(5);
    EXPECT_TRUE(f.host.log.isEmpty());
}

TEST(HomeSubscriptionLoader, AnExpiredPlanDeletesTheProfile)
{
    Fixture f;
    f.host.profile = HomeSubscriptionLoader::newSubscriptionProfile(QStringLiteral("https://sub.example/a"));
    // The fetch succeeds but the status is invalid, so the load removes the profile and stops
    // before any download.
    f.host.expired = true;
    testing::awaitTask(f.loader.checkAndLoad(true));
    EXPECT_EQ(f.host.currentStatus.message, texts().planExpired());
    EXPECT_TRUE(f.host.log.contains(QStringLiteral("delete")));
    EXPECT_FALSE(f.host.log.contains(QStringLiteral("download https://sub.example/a saved=https://sub.example/a")));
}

TEST(HomeSubscriptionLoader, AnUnreachablePanelReappliesTheConfigurationOnDisk)
{
    Fixture f;
    f.host.profile = HomeSubscriptionLoader::newSubscriptionProfile(QStringLiteral("https://sub.example/a"));
    f.host.groups = 4;
    // The fetch throws, and with no cached record the loader falls back on the saved profile. Four
    // groups are still there, so the status turns valid and the delay test runs.
    f.host.panelAnswer.reset();
    testing::awaitTask(f.loader.checkAndLoad(false));
    EXPECT_EQ(f.host.log,
              (QStringList{"core ready", "session ready", "fetch 0", "apply 1", "status 1 -", "delay test"}));
}

TEST(HomeSubscriptionLoader, AChangedLinkIsDownloadedEvenWhenNotDue)
{
    Fixture f;
    f.host.profile = HomeSubscriptionLoader::newSubscriptionProfile(QStringLiteral("https://sub.example/old"));
    // Updated just now, with groups and only the initial signal, so the difference between the old
    // and the new link is the one reason left to download.
    f.host.profile->lastUpdateDate = f.clock.now();
    f.host.groups = 4;
    f.host.signal = {PanelRefreshKind::login, 0};
    f.host.cached = subscription(QStringLiteral("https://sub.example/new"));
    testing::awaitTask(f.loader.checkAndLoad(false));
    EXPECT_TRUE(f.host.log.contains(QStringLiteral("download https://sub.example/new saved=https://sub.example/old")));
    EXPECT_FALSE(f.host.log.contains(QStringLiteral("fetch 0"))) << "the cached record serves an unforced load";
}

TEST(HomeSubscriptionLoader, ALoadPastNinetySecondsReportsOnlyWithoutAWorkingSubscription)
{
    Fixture f;
    f.host.holdDownload.emplace();
    // Started without waiting for its end, since the held download would keep it open until the
    // clock moves.
    auto run = testing::start(f.loader.checkAndLoad(true));
    ASSERT_TRUE(testing::waitUntil(
        [&] { return f.host.log.contains(QStringLiteral("download https://sub.example/a saved=-")); }));
    // Reaching the limit ends the load but not the download inside it, which goes on in the
    // background.
    f.clock.advance(HomeSubscriptionLoader::kLoadLimitMs);
    ASSERT_TRUE(testing::waitUntil([&] { return run->done; }));
    EXPECT_FALSE(f.loader.loading());
    ASSERT_TRUE(f.host.currentStatus.message);
    // An empty detail leaves just the fixed part of the text, so the reason that follows it is not
    // compared.
    EXPECT_TRUE(f.host.currentStatus.message->startsWith(texts().updateProfileFailed(QString())));
    // The late download still lands.
    f.host.holdDownload->complete();
    ASSERT_TRUE(testing::waitUntil([&] { return f.host.profile.has_value(); }));
}

TEST(HomeSubscriptionLoader, AForcedRequestDuringALoadRunsOnceAfterIt)
{
    Fixture f;
    f.host.holdDownload.emplace();
    auto first = testing::start(f.loader.checkAndLoad(true));
    ASSERT_TRUE(testing::waitUntil([&] { return f.loader.loading(); }));
    // A request during a load returns at once, which is why it can be awaited while the download
    // is held. Two of them are made to show that they merge into one.
    testing::awaitTask(f.loader.checkAndLoad(true));
    testing::awaitTask(f.loader.checkAndLoad(true));
    f.host.holdDownload->complete();
    // Dropped after completing, so the follow-up load is not held as well.
    f.host.holdDownload.reset();
    // Two forced fetches in total: the first load and a single follow-up for both requests.
    ASSERT_TRUE(
        testing::waitUntil([&] { return f.host.log.count(QStringLiteral("fetch 1")) == 2 && !f.loader.loading(); }));
    // Time for a third load to show itself, should the requests not have been merged.
    testing::settle(5);
    EXPECT_EQ(f.host.log.count(QStringLiteral("fetch 1")), 2);
}

TEST(HomeSubscriptionLoader, ASessionThatEndedGoesToLogin)
{
    Fixture f;
    // The fetch error is recognised as an ended session, so it leads to login and not to the
    // fallback for an unreachable panel.
    f.host.sessionEnded = true;
    testing::awaitTask(f.loader.checkAndLoad(true));
    EXPECT_TRUE(f.host.log.contains(QStringLiteral("to login")));
}

TEST(HomeSubscriptionLoader, AMissingLinkNamesThePanelKind)
{
    for (const bool tessiv : {false, true}) {
        SCOPED_TRACE(tessiv);
        Fixture f;
        f.host.tessiv = tessiv;
        f.host.profile = HomeSubscriptionLoader::newSubscriptionProfile(QStringLiteral("https://sub.example/a"));
        // The plan is valid and only its link is empty, so the status names the missing link, not
        // the plan. Which of the two texts appears depends on whether the remote config declares
        // the tessiv kind.
        f.host.panelAnswer = subscription(QString());
        f.host.downloadFails = true;
        testing::awaitTask(f.loader.checkAndLoad(true));
        EXPECT_EQ(f.host.currentStatus.message, tessiv ? texts().subscribeValidButSubscribeUrlBuildFailed()
                                                       : texts().subscribeValidButNoSubscribeUrlFromApi());
        // The saved profile is still applied, so a missing link does not take working nodes away.
        EXPECT_TRUE(f.host.log.contains(QStringLiteral("apply 1")));
    }
}

TEST(HomeSubscriptionLoader, SignedOutSaysPleaseLogin)
{
    Fixture f;
    // Being signed out wins even over a forced load.
    f.host.signedIn = false;
    testing::awaitTask(f.loader.checkAndLoad(true));
    EXPECT_EQ(f.host.currentStatus.message, texts().pleaseLogin());
    EXPECT_FALSE(f.host.currentStatus.isValid);
}

TEST(HomeSubscriptionLoader, WhenNodesAreDownloaded)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    Profile fresh = HomeSubscriptionLoader::newSubscriptionProfile(QStringLiteral("https://s/a"));
    // 100 seconds old against an interval of 86,400, so not due by age.
    fresh.lastUpdateDate = now.addSecs(-100);
    Profile due = fresh;
    // Exactly one interval old, which already counts as due.
    due.lastUpdateDate = now.addSecs(-86'400);
    Profile manual = fresh;
    manual.autoUpdate = false;
    Profile noInterval = fresh;
    // An interval of zero makes any age due, here 100 seconds.
    noInterval.autoUpdateDuration = std::chrono::seconds(0);
    // Number 0 means nothing has been signalled yet, although the kind is login. The same kind
    // with number 1 does trigger a download.
    const PanelRefreshSignalState initial{PanelRefreshKind::login, 0};
    struct Case {
        const char* name;
        Profile profile;
        bool force;
        PanelRefreshSignalState signal;
        bool groupsEmpty;
        bool expected;
    };
    // Each row departs from the "fresh" one in a single input, so a failing row points at the rule
    // that broke. The row without any update date must download even though nothing else asks for
    // it.
    const Case cases[] = {
        {"forced", fresh, true, initial, false, true},
        {"after a start-up signal", fresh, false, {PanelRefreshKind::startup, 1}, false, true},
        {"after a payment signal", fresh, false, {PanelRefreshKind::payment, 1}, false, true},
        {"after a login signal", fresh, false, {PanelRefreshKind::login, 1}, false, true},
        {"no groups", fresh, false, initial, true, true},
        {"never downloaded", HomeSubscriptionLoader::newSubscriptionProfile(QStringLiteral("https://s/a")), false,
         initial, false, true},
        {"fresh", fresh, false, initial, false, false},
        {"due", due, false, initial, false, true},
        {"auto-update off", manual, false, initial, false, false},
        {"no interval", noInterval, false, initial, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HomeSubscriptionLoader::shouldDownloadNodes(c.profile, c.force, c.signal, c.groupsEmpty, now),
                  c.expected);
    }
}

} // namespace
} // namespace korvel::account
