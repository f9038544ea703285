#include "app/panel_wiring.h"

#include "app/panel_wiring/recording_shell.h"

#include "database/database.h"
#include "database/database_fixture.h"
#include "models/constants.h"
#include "panel/api_service.h"
#include "panel/request.h"
#include "panel/subscription_sync.h"
#include "panel/tessiv_http.h"
#include "panel_server/account_routes.h"
#include "panel_server/commerce_routes.h"
#include "panel_server/panel_server.h"
#include "panel_server/panel_stand_ins.h"
#include "providers/core_derived_state.h"
#include "providers/database_providers.h"
#include "providers/panel_action.h"
#include "providers/panel_notifiers.h"
#include "providers/runtime_providers.h"
#include "providers/screen_state.h"
#include "providers/setting_providers.h"
#include "providers/services.h"
#include "storage/preferences.h"
#include "storage/prefs_cipher.h"
#include "storage/secure_preferences.h"
#include "support/event_wait.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvel::app {
namespace {

using korvel::testing::awaitTask;
using korvel::testing::settle;
using korvel::testing::start;
using korvel::testing::waitUntil;
using namespace korvel::providers;
using standin::CommerceRoute;
using standin::HttpReply;
using standin::PanelServer;
using wiring_test::RecordingShell;

// The profile and core steps the action objects would take, recorded.
struct RecordingActions : SubscriptionSyncActions {
    // Holds the steps in call order; the sync test relies on the first one.
    QStringList steps;

    QCoro::Task<> repairCustomProxyGroups(qint64 id) override
    {
        steps << QStringLiteral("repair %1").arg(id);
        co_return;
    }
    QCoro::Task<bool> applyProfile(bool force) override
    {
        // The bool is written as a digit, so a forced apply reads "apply 1".
        steps << QStringLiteral("apply %1").arg(force);
        co_return true;
    }
    QCoro::Task<> initCore() override
    {
        steps << QStringLiteral("init");
        co_return;
    }
    QCoro::Task<> updateGroups() override
    {
        steps << QStringLiteral("groups");
        co_return;
    }
    QCoro::Task<Profile> updateProfile(Profile profile) override
    {
        steps << QStringLiteral("download");
        // The new label lets the sync test tell the returned profile from the one passed in.
        profile.label = QStringLiteral("downloaded");
        co_return profile;
    }
};

// The real panel client, Request and stores behind the wiring, a stand-in panel of each family on 127.0.0.1 and a
// real database; one manual clock for every wait.
class PanelWiringTest : public ::testing::TestWithParam<PanelKind> {
protected:
    // The wiring takes a function that finds the container, not a reference, because the container
    // is built later in this body from the wiring's own overrides. Until then the pointer is null
    // and the function must not be called.
    PanelWiringTest()
        : panel(GetParam(), clock),
          config(clock),
          api(config, fallbackProxy, environment, clock),
          request(environment, &config, clock),
          preferences(dir.filePath(QStringLiteral("shared_preferences.json"))),
          cipher(QByteArray(32, 'k')),
          secure(preferences, cipher),
          db(dir.filePath(QStringLiteral("database.sqlite")), flag.accessors()),
          wiring(PanelServices{api, request, config, preferences, secure, clock}, shell,
                 [this]() -> state::Container& { return *container; })
    {
        // The API base and the two TessivHttp fields outlive a fixture, so values from an earlier
        // test are cleared before the client is set up.
        setCurrentApiBaseUrl(std::nullopt);
        panel::TessivHttp::lastUserSubscribeId.reset();
        panel::TessivHttp::lastUserSubscribeRow.reset();
        // The client needs the configuration service in its constructor, so the link back can only
        // be made once both exist.
        config.attach(&api);
        RemoteConfig remote;
        remote.ossApiType = tessiv() ? QStringLiteral("tessiv") : QStringLiteral("v2board");
        remote.apiHosts = {panel.origin()};
        config.config = remote;
        api.changeApiBase(panel.apiBase());
        standin::installAccountRoutes(panel, account);

        QList<state::Override> overrides = wiring.overrides();
        // The database override must be in the list before the container is built from it.
        overrides << databaseProvider.overrideWithValue(&db);
        container = std::make_unique<state::Container>(overrides);
    }
    ~PanelWiringTest() override
    {
        // The container goes first, while the wiring and the services its providers refer to are
        // still whole.
        container.reset();
        setCurrentApiBaseUrl(std::nullopt);
    }

    bool tessiv() const { return GetParam() == PanelKind::tessiv; }
    state::Container& states() { return *container; }
    // Reads through the encrypted store and waits for the result, so it can be polled inside
    // waitUntil; a missing entry gives an empty optional.
    std::optional<QString> cached(const char* key) { return awaitTask(secure.getString(QString::fromLatin1(key))); }
    // Counts the requests that reached the panel on the family's own path for this route, which
    // shows whether a fetch was really sent.
    int requestsTo(const char* route) const
    {
        return static_cast<int>(panel.apiRequests(standin::accountPath(GetParam(), route)).size());
    }
    void serveCurrency(const char* symbol)
    {
        // Tessiv nests the symbol one level deeper, under "currency"; the other family has it at
        // the top.
        const Json data =
            tessiv() ? Json{{"currency", {{"currency_symbol", symbol}}}} : Json{{"currency_symbol", symbol}};
        standin::serveCommerce(panel, CommerceRoute::withdrawConfig, data);
    }

    // The order of the members matters: the client is built from the configuration, proxy and
    // environment, the stores and the database take paths inside dir, and the wiring takes nearly
    // all of these. Moving a member above something it is built from would hand over an object
    // that does not exist yet.
    ManualClock clock{1'000'000};
    PanelServer panel;
    standin::StandInEnvironment environment;
    standin::StandInConfigService config;
    standin::StandInFallbackProxy fallbackProxy;
    panel::ApiService api;
    panel::Request request;
    QTemporaryDir dir;
    storage::Preferences preferences;
    storage::PrefsCipher cipher;
    storage::SecurePreferences secure;
    database::testing::FlagStore flag;
    database::Database db;
    // Shared with the installed routes, so a test can change the account later and the panel
    // answers by the new values.
    std::shared_ptr<standin::StandInAccount> account = std::make_shared<standin::StandInAccount>();
    RecordingShell shell;
    PanelWiring wiring;
    std::unique_ptr<state::Container> container; // before the wiring goes
};

TEST_P(PanelWiringTest, TheNotifiersLoadThroughThePanelClient)
{
    api.setToken(account->token);
    // The first read of the withdraw configuration (the Tessiv site configuration, kept once read) answers this.
    serveCurrency("$");

    awaitTask(states().notifier(userInfoStateProvider).fetchUserInfo());
    const std::optional<UserInfo> user = states().read(userInfoStateProvider);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->email, account->email);
    EXPECT_EQ(user->balance, 1200);
    EXPECT_EQ(user->commissionBalance, 300);
    // The cached copy may be written after the fetch has finished, so it is polled for.
    EXPECT_TRUE(waitUntil([&] { return cached("cached_user_info").has_value(); }));

    awaitTask(states().notifier(subscribeInfoStateProvider).fetchSubscribeInfoIfNeeded());
    const std::optional<SubscribeInfo> sub = states().read(subscribeInfoStateProvider);
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->plan.id, 3);
    EXPECT_EQ(sub->plan.name, QStringLiteral("Pro"));
    EXPECT_TRUE(sub->subscribeUrl.value_or(QString()).contains(QStringLiteral("sub-token")));
    // Read at once and not polled, so the fetch has to have stored this entry by the time it ends.
    EXPECT_TRUE(cached("cached_subscribe_info").has_value());
    // Fresh for 300 s: a second conditional fetch asks nothing.
    awaitTask(states().notifier(subscribeInfoStateProvider).fetchSubscribeInfoIfNeeded());
    // The manual clock has not moved between the two fetches, so the first answer is 0 s old and
    // the count stays at 1.
    EXPECT_EQ(requestsTo("subscribe"), 1);

    awaitTask(states().notifier(currencySymbolStateProvider).refresh());
    EXPECT_EQ(states().read(currencySymbolStateProvider), QStringLiteral("$"));
    EXPECT_TRUE(waitUntil([&] {
        // The symbol is kept in the plain preferences, unlike the user and subscription entries,
        // which are read from the encrypted store.
        return awaitTask(preferences.getString(QStringLiteral("cached_currency_symbol"))) == QStringLiteral("$");
    }));
}

TEST_P(PanelWiringTest, NoticesAreThisClientsNewestFirst)
{
    api.setToken(account->token);
    // Builds one visible notice with a single tag; only the title, the time and the tag vary.
    const auto row = [](const char* title, qint64 createdAt, const char* tag) {
        return Json{{"title", title}, {"show", 1}, {"created_at", createdAt}, {"tags", Json::array({tag})}};
    };
    // The rows are neither sorted nor all for this client. The one created at 30 is the newest but
    // carries another tag and drops out, which leaves 20 before 10, so "new" comes before "old".
    standin::serveCommerce(
        panel, CommerceRoute::notices,
        Json::array({row("old", 10, "VavoViriz"), row("other client", 30, "Elsewhere"), row("new", 20, "VavoViriz")}));
    QObject owner;
    states().value(clientNoticesProvider, &owner, [](const ClientNotices::Value&) {});
    ASSERT_TRUE(waitUntil([&] { return !states().read(clientNoticesProvider).isLoading(); }));
    QStringList titles;
    // A failed load gives an empty list here, so it shows up as missing titles in the comparison
    // below.
    for (const Json& notice : states().read(clientNoticesProvider).valueOrNull().value_or(QList<Json>())) {
        titles << qstr(notice["title"]);
    }
    EXPECT_EQ(titles, QStringList({"new", "old"}));
}

TEST_P(PanelWiringTest, TheStartUpRefreshFetchesAccountCurrencyAndCountersButNoSubscription)
{
    api.setToken(account->token);
    serveCurrency("€");
    // The refresh runs on its own and returns nothing to await; the badge reaching the shell is
    // the sign that the counters were fetched.
    states().notifier(panelActionProvider).refreshPanelDataInBackground();
    ASSERT_TRUE(waitUntil([&] { return shell.badge.has_value(); }));
    EXPECT_EQ(*shell.badge, QList<qint64>({2, 1, 0}));
    // Read without polling, so the user has to be in the state by the time the badge arrives.
    EXPECT_TRUE(states().read(userInfoStateProvider).has_value());
    EXPECT_TRUE(waitUntil([&] { return states().read(currencySymbolStateProvider) == QStringLiteral("€"); }));
    EXPECT_EQ(requestsTo("subscribe"), 0);
}

TEST_P(PanelWiringTest, AnExpiredSessionClearsTheAccountAndReturnsToLogin)
{
    Profile subscription;
    // The profile has to carry the fixed subscription id, because that is the one the expiry asks
    // the shell to delete.
    subscription.id = panel::SubscriptionProfileSync::kSubscriptionProfileId;
    subscription.label = QStringLiteral("subscription");
    awaitTask(states().notifier(profilesProvider).put(subscription));
    // Lets the profile write finish before the session is ended.
    awaitTask(db.settle());

    api.setToken(account->token);
    awaitTask(states().notifier(userInfoStateProvider).fetchUserInfo());
    ASSERT_TRUE(states().read(userInfoStateProvider));
    // Waits for the entry to be stored first; otherwise its later absence could just mean that it
    // had not been written yet.
    ASSERT_TRUE(waitUntil([&] { return cached("cached_user_info").has_value(); }));

    // The panel no longer knows the token: two fetches that share the refused request end the session once.
    account->token = QStringLiteral("rotated");
    // Both fetches are started before either is awaited, so they overlap and meet the same
    // refusal.
    auto first = start(states().notifier(userInfoStateProvider).fetchUserInfo());
    auto second = start(states().notifier(userInfoStateProvider).fetchUserInfo());
    ASSERT_TRUE(waitUntil([&] { return first->done && second->done; }));
    EXPECT_TRUE(waitUntil([&] { return shell.events.contains(QStringLiteral("login")); }));
    // Gives a second round of prompts and login time to appear before the exact comparison below,
    // which allows one of each.
    settle();

    EXPECT_EQ(shell.events, QStringList({"prompts reset", "login"}));
    EXPECT_EQ(shell.deleted, QList<qint64>{panel::SubscriptionProfileSync::kSubscriptionProfileId});
    EXPECT_EQ(api.getToken(), std::nullopt);
    EXPECT_EQ(states().read(userInfoStateProvider), std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return !cached("cached_user_info").has_value(); }));
    EXPECT_EQ(cached("auth_token"), std::nullopt);
}

TEST_P(PanelWiringTest, InTheBackgroundAnExpiredSessionIsKept)
{
    shell.foreground = false;
    // This is not the account's token, so the panel refuses it just as in the test above; only the
    // foreground flag differs.
    api.setToken(QStringLiteral("stale"));
    awaitTask(states().notifier(userInfoStateProvider).fetchUserInfo());
    settle();
    EXPECT_TRUE(shell.events.isEmpty());
    EXPECT_EQ(api.getToken(), QStringLiteral("stale"));
}

TEST_P(PanelWiringTest, AnAnswerAfterSignOutWritesNothing)
{
    api.setToken(account->token);
    // Replaces the info route with an answer held back by 1000 on the manual clock, so the
    // sign-out can be placed between request and answer.
    panel.handleApi(standin::accountPath(GetParam(), "info"), [this](const standin::HttpRequest&) {
        return standin::accountOk(GetParam(), Json{{"email", "late@example.com"}, {"balance", 1}}).delayed(1'000);
    });
    auto fetching = start(states().notifier(userInfoStateProvider).fetchUserInfo());
    // The request must have reached the panel before the session is cleared, or there would be no
    // late answer to ignore.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("info") == 1; }));
    awaitTask(wiring.sessionExpiry().clearLocalPanelSession());
    // Releases the held answer, now that the session is gone.
    clock.advance(1'000);
    ASSERT_TRUE(waitUntil([&] { return fetching->done; }));
    // A wrong late write would need a moment to land, so the loop runs on before the state and the
    // cache are checked.
    settle();
    EXPECT_EQ(states().read(userInfoStateProvider), std::nullopt);
    EXPECT_EQ(cached("cached_user_info"), std::nullopt);
}

TEST_P(PanelWiringTest, TheContainerGetsTheServicesAndTheShell)
{
    // These compare addresses: the container must hand out the very objects the wiring was given,
    // not others of the same type.
    EXPECT_EQ(states().read(clockProvider), &clock);
    EXPECT_EQ(states().read(remoteConfigServiceProvider), &config);
    EXPECT_EQ(states().read(panelPreferencesProvider), &preferences);
    EXPECT_EQ(states().read(panelSecurePreferencesProvider), &secure);
    // The value comes from RecordingShell::accentColor.
    EXPECT_EQ(states().read(accentColorProvider), 0xFF00AA00);
    // The panel client keeps its session in the same encrypted entries.
    awaitTask(api.saveToken(QStringLiteral("saved")));
    EXPECT_EQ(cached("auth_token"), QStringLiteral("saved"));

    const PanelCalls calls = states().read(panelCallsProvider);
    EXPECT_EQ(calls.apiBaseUrl(), currentApiBaseUrl());
    EXPECT_EQ(calls.token(), QStringLiteral("saved"));
}

TEST_P(PanelWiringTest, TheSubscriptionSyncKeepsItsProfileInTheContainer)
{
    RecordingActions actions;
    StateSyncHost host([this]() -> state::Container& { return *container; }, actions);
    // The host follows initProvider: it answers false until the provider is set, and true right
    // after.
    EXPECT_FALSE(host.isCoreInitialised());
    states().notifier(initProvider).setState(true);
    EXPECT_TRUE(host.isCoreInitialised());
    EXPECT_FALSE(host.hasProxyGroups());

    api.setToken(account->token);
    panel::SubscriptionProfileSync sync(api, host, clock);
    const panel::SyncOutcome outcome = awaitTask(sync.importOrUpdateNodesWithFallback());
    // No error and no local fallback together mean that the nodes came from the panel.
    EXPECT_EQ(outcome.errorMessage, std::nullopt);
    EXPECT_FALSE(outcome.usedLocalFallback);

    const qint64 id = panel::SubscriptionProfileSync::kSubscriptionProfileId;
    EXPECT_EQ(states().read(currentProfileIdProvider), id);
    // Only the download has a fixed place in this check; the forced apply may come at any later
    // point.
    EXPECT_EQ(actions.steps.first(), QStringLiteral("download"));
    EXPECT_TRUE(actions.steps.contains(QStringLiteral("apply 1")));
    // The profile is written in the background, so the database has to settle before it is read
    // directly.
    awaitTask(db.settle());
    const QList<Profile> stored = awaitTask(db.profilesDao().all().get());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].id, id);
    // This label is set only by updateProfile above, so finding it proves that the returned
    // profile was stored.
    EXPECT_EQ(stored[0].label, QStringLiteral("downloaded"));
    EXPECT_TRUE(stored[0].url.contains(QStringLiteral("sub-token")));
    // The host's list catches up with the database on its own, hence the polling.
    EXPECT_TRUE(waitUntil([&] { return host.profiles() == stored; }));
}

// Runs each TEST_P once per family. The name function gives the suffixes Tessiv and Classic, which
// must differ and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(BothFamilies, PanelWiringTest, ::testing::Values(PanelKind::v2board, PanelKind::tessiv),
                         [](const auto& info) { return info.param == PanelKind::tessiv ? "Tessiv" : "Classic"; });

} // namespace
} // namespace korvel::app
