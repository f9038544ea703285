/*
 * Follows a subscription sync from the panel's answer through the download to the stored and
 * applied profile. The host keeps the profiles in memory, records each download address and counts
 * successful applies, so the tests can tell which addresses were tried and what was kept. Failures
 * are set up at one stage at a time: the panel's reply, the link's host, the core or the session.
 * The last test destroys the sync in the middle of a download.
 */
#include "panel/api_fixture.h"

#include "async/completion.h"
#include "panel/subscription_sync.h"
#include "panel_server/account_routes.h"

namespace korvel::panel::test {
namespace {

// The profile list and the core as the sync sees them. Downloads go over loopback HTTP; any host other than
// 127.0.0.1 stands for a subscription host that cannot be reached.
struct StandInSyncHost : SubscriptionSyncHost {
    explicit StandInSyncHost(Clock& clock) : http(clock) {}

    QList<Profile> list;
    std::optional<qint64> current;
    QStringList downloads;
    bool groups = false;
    std::optional<QString> applyFailure;
    int applies = 0;
    // A download waits for it when set.
    const Completer<>* hold = nullptr;
    HttpClient http;

    QList<Profile> profiles() const override { return list; }
    void setCurrentProfileId(qint64 id) override { current = id; }
    // Replaces by id, so storing the same profile again leaves one entry, moved to the end of the
    // list.
    QCoro::Task<> putProfile(Profile profile) override
    {
        list.removeIf([&](const Profile& p) { return p.id == profile.id; });
        list << profile;
        co_return;
    }
    QCoro::Task<> repairCustomProxyGroups(qint64) override { co_return; }
    QCoro::Task<bool> applyProfile(bool) override
    {
        // A set failure is thrown before the count, so applies holds successful calls only.
        if (applyFailure) {
            throw Error(*applyFailure);
        }
        ++applies;
        co_return true;
    }
    bool isCoreInitialised() const override { return true; }
    QCoro::Task<> initCore() override { co_return; }
    QCoro::Task<> updateGroups() override { co_return; }
    bool hasProxyGroups() const override { return groups; }
    QCoro::Task<Profile> updateProfile(Profile profile) override
    {
        // Recorded before the hold and before any failure, so the list shows attempts, and a test
        // can tell that a download has begun while it is still held.
        downloads << profile.url;
        if (hold) {
            co_await hold->future();
        }
        if (QUrl(profile.url).host() != QStringLiteral("127.0.0.1")) {
            throw MessageError(QStringLiteral("Connection refused"));
        }
        RequestOptions request;
        request.path = profile.url;
        request.responseType = ResponseType::bytes;
        const HttpResponse response = co_await http.fetch(request);
        // The label takes the downloaded text, which lets a test check that the file's content
        // reached the stored profile.
        profile.label = response.text();
        co_return profile;
    }
};

class SubscriptionSyncTest : public ApiFixture {
protected:
    // The sync works on the fixture's host, which is therefore declared, and so built, before it.
    SubscriptionSyncTest() : host(clock), sync(api, host, clock)
    {
        standin::installAccountRoutes(panel, account);
        panel.handle(QStringLiteral("/files/sub.yaml"),
                     [](const HttpRequest&) { return HttpReply::text("mixed-port: 7890"); });
        // The panel hands out a link on another host name of the same machine.
        account->subscribeUrl = QStringLiteral("http://localhost:%1/files/sub.yaml?token=abc").arg(panel.port());
        // Signs in with the token the account expects; a test that needs an ended session
        // overwrites it.
        api.setToken(account->token);
    }

    QString onApiHost() const { return panel.url(QStringLiteral("/files/sub.yaml?token=abc")); }

    std::shared_ptr<standin::StandInAccount> account = std::make_shared<standin::StandInAccount>();
    StandInSyncHost host;
    SubscriptionProfileSync sync;
};

TEST(SubscriptionSyncCandidates, PrimaryThenAlternatesThenSavedEachOnce)
{
    const QStringList alternates{QStringLiteral("A"), QStringLiteral(" B "), QStringLiteral("  ")};
    // The primary "A" comes first and its copy among the alternates is dropped. " B " is trimmed
    // to "B", the blank entry is skipped, and the saved "B" is already there, which leaves A, B.
    EXPECT_EQ(SubscriptionProfileSync::candidateSubscribeUrls(alternates, QStringLiteral("A"), QStringLiteral("B")),
              QStringList({QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(SubscriptionProfileSync::candidateSubscribeUrls({}, QStringLiteral(" "), std::nullopt), QStringList());
}

TEST_F(SubscriptionSyncTest, SignedOutFailsAtOnce)
{
    api.setToken(std::nullopt);
    auto p = start(sync.importOrUpdateNodes());
    ASSERT_TRUE(waitUntil([&] { return p->done; }));
    EXPECT_EQ(p->failure<StateError>().message(), QStringLiteral("Not logged in, unable to get subscription info"));
    // The missing token is noticed before the panel is asked for anything.
    EXPECT_TRUE(panel.requests().isEmpty());
}

TEST_F(SubscriptionSyncTest, AFirstSyncStoresTheAddressThatWorkedAndAppliesIt)
{
    const SyncOutcome outcome = awaitTask(sync.importOrUpdateNodesWithFallback());
    EXPECT_EQ(outcome.errorMessage, std::nullopt);
    EXPECT_FALSE(outcome.usedLocalFallback);
    // The link's own host failed; exactly one more try on the API host with the same path and query.
    EXPECT_EQ(host.downloads, QStringList({account->subscribeUrl, onApiHost()}));
    ASSERT_EQ(host.list.size(), 1);
    EXPECT_EQ(host.list[0].id, SubscriptionProfileSync::kSubscriptionProfileId);
    // The address that worked is stored, not the link the panel gave, so a later update from the
    // saved address starts with a host that answers.
    EXPECT_EQ(host.list[0].url, onApiHost());
    EXPECT_EQ(host.list[0].label, QStringLiteral("mixed-port: 7890"));
    EXPECT_EQ(host.current, SubscriptionProfileSync::kSubscriptionProfileId);
    EXPECT_EQ(host.applies, 1);
}

TEST_F(SubscriptionSyncTest, APanelFailureUpdatesFromTheSavedAddress)
{
    // Puts a profile with a working address in the list, as an earlier sync would have left it.
    // The prepared reply then has a message but no subscription data, so the saved address is the
    // only one to download from.
    Profile stored = sync.readSubscriptionProfile();
    stored.url = onApiHost();
    host.list << stored;
    panel.enqueueApi(QStringLiteral("/user/getSubscribe"), HttpReply::json(Json{{"message", "Server busy"}}));
    const SyncOutcome outcome = awaitTask(sync.importOrUpdateNodesWithFallback());
    EXPECT_EQ(outcome.errorMessage, std::nullopt);
    EXPECT_TRUE(outcome.usedLocalFallback);
    EXPECT_EQ(host.downloads, QStringList{onApiHost()});
    EXPECT_EQ(host.applies, 1);
}

TEST_F(SubscriptionSyncTest, ACoreTimeOutIsNoUpdateEvenWithTheOldNodesRunning)
{
    // The download succeeds and the failure comes from applying the profile. With proxy groups
    // present the outcome says that the old nodes are kept, but it still carries an error message
    // and doesn't count as a local fallback.
    host.applyFailure = SubscriptionProfileSync::kSetupConfigTimeout;
    host.groups = true;
    SyncOutcome outcome = awaitTask(sync.importOrUpdateNodesWithFallback());
    EXPECT_EQ(outcome.errorMessage,
              QStringLiteral("The subscription could not be updated; the nodes you had are kept"));
    EXPECT_TRUE(outcome.keptOldNodes);
    EXPECT_FALSE(outcome.usedLocalFallback);

    // The same failure without proxy groups leaves no old nodes to fall back on, so the message
    // names the core's time-out instead.
    host.groups = false;
    outcome = awaitTask(sync.importOrUpdateNodesWithFallback());
    EXPECT_TRUE(outcome.errorMessage->startsWith(
        QStringLiteral("Failed to get subscription info: The core took too long to apply the configuration")));
    EXPECT_FALSE(outcome.keptOldNodes);
}

TEST_F(SubscriptionSyncTest, AnEndedSessionIsHandedToTheCaller)
{
    // This token differs from the account's, so the panel refuses it. The variant with fallback
    // normally reports failures in its outcome, but this one is thrown, so the caller can send the
    // user to sign in.
    api.setToken(QStringLiteral("stale"));
    auto p = start(sync.importOrUpdateNodesWithFallback());
    ASSERT_TRUE(waitUntil([&] { return p->done; }));
    EXPECT_EQ(p->failure<MessageError>().message(), QStringLiteral("未登录或登陆已过期"));
}

// The home page that owns the sync may go while a run waits (a language switch builds it again).
TEST_F(SubscriptionSyncTest, ARunStillWaitingWhenItsSyncGoesTouchesNothingMore)
{
    const Completer<> download;
    host.hold = &download;
    // The test needs a sync of its own, because the fixture's member can't be destroyed before the
    // test ends.
    auto owned = std::make_unique<SubscriptionProfileSync>(api, host, clock);
    auto p = start(owned->importOrUpdateNodes());
    ASSERT_TRUE(waitUntil([&] { return !host.downloads.isEmpty(); }));
    // The run is suspended inside updateProfile when its sync goes. Once released, that download
    // fails because the link's host is localhost, which would normally lead to a second try on the
    // API host. The count of one shows that the run stops first, with nothing stored or applied.
    owned.reset();
    download.complete();
    ASSERT_TRUE(waitUntil([&] { return p->done; }));
    EXPECT_EQ(p->failure<StateError>().message(), QStringLiteral("The subscription sync has ended"));
    EXPECT_EQ(host.downloads.size(), 1);
    EXPECT_TRUE(host.list.isEmpty());
    EXPECT_EQ(host.applies, 0);
}

} // namespace
} // namespace korvel::panel::test
