/*
 * Runs panel code end to end inside a test: the client sends its requests to a local server, the
 * wiring's overrides connect the client to the container's providers, and the results land in a
 * database file in a temporary directory. The constructor joins these in a fixed order, from
 * cleared globals through the panel's address to the container. A test then signs in, acts through
 * states() and can count the requests that reached the server.
 */
#pragma once

// The real panel client, its wiring into a state container and a real database, with a stand-in panel of the
// classic family on 127.0.0.1 answering for one account; one manual clock for every wait.

#include "app/panel_wiring.h"
#include "app/panel_wiring/recording_shell.h"
#include "database/database.h"
#include "database/database_fixture.h"
#include "l10n/app_localizations.h"
#include "models/constants.h"
#include "panel/api_service.h"
#include "panel/request.h"
#include "panel/session_expiry.h"
#include "panel/tessiv_http.h"
#include "panel_server/account_routes.h"
#include "panel_server/panel_server.h"
#include "panel_server/panel_stand_ins.h"
#include "providers/database_providers.h"
#include "providers/panel_action.h"
#include "providers/panel_notifiers.h"
#include "storage/preferences.h"
#include "storage/prefs_cipher.h"
#include "storage/secure_preferences.h"

#include <QTemporaryDir>

#include <memory>

namespace korvel::dashboard::testing {

// The order of the members carries meaning, since each is built from ones above it and destruction
// runs the other way.
class StandInPanelFixture {
public:
    StandInPanelFixture()
        : panel(PanelKind::v2board, clock),
          config(clock),
          api(config, fallbackProxy, environment, clock),
          request(environment, &config, clock),
          preferences(dir.filePath(QStringLiteral("shared_preferences.json"))),
          cipher(QByteArray(32, 'k')),
          secure(preferences, cipher),
          db(dir.filePath(QStringLiteral("database.sqlite")), flag.accessors()),
          wiring(app::PanelServices{api, request, config, preferences, secure, clock}, shell,
                 [this]() -> state::Container& { return *container; })
    {
        l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
        // The base URL and the two values below are shared by the whole process. Without clearing
        // them, a test would start with what the previous one left behind.
        setCurrentApiBaseUrl(std::nullopt);
        panel::TessivHttp::lastUserSubscribeId.reset();
        panel::TessivHttp::lastUserSubscribeRow.reset();
        // The service and the configuration need each other: api is constructed with config, so
        // config can be given api no sooner than here.
        config.attach(&api);
        RemoteConfig remote;
        remote.ossApiType = QStringLiteral("v2board");
        remote.apiHosts = {panel.origin()};
        config.config = remote;
        api.changeApiBase(panel.apiBase());
        standin::installAccountRoutes(panel, account);
        QList<state::Override> overrides = wiring.overrides();
        // Added to the wiring's own overrides, so that providers asking for the database get the
        // temporary one. The fixture keeps ownership; the container gets a pointer.
        overrides << providers::databaseProvider.overrideWithValue(&db);
        container = std::make_unique<state::Container>(overrides);
    }
    ~StandInPanelFixture()
    {
        // The container goes first, while the wiring, the client and the database that its
        // providers use still exist; the shared URL is cleared after that.
        container.reset();
        setCurrentApiBaseUrl(std::nullopt);
    }

    state::Container& states() { return *container; }
    // Puts the account's token straight into the client, so no login request shows up in the
    // counts.
    void signIn() { api.setToken(account->token); }
    int requestsTo(const char* route) const
    {
        return static_cast<int>(panel.apiRequests(standin::accountPath(PanelKind::v2board, route)).size());
    }
    // Caches a subscription as another screen would have.
    void cacheSubscription(const SubscribeInfo& info)
    {
        states().notifier(providers::subscribeInfoStateProvider).updateSubscribeInfo(info);
    }

    ManualClock clock{1'000'000};
    standin::PanelServer panel;
    standin::StandInEnvironment environment;
    standin::StandInConfigService config;
    standin::StandInFallbackProxy fallbackProxy;
    panel::ApiService api;
    panel::Request request;
    // Stands above the preferences and the database, whose file paths come from it, and so is
    // removed after both are closed.
    QTemporaryDir dir;
    storage::Preferences preferences;
    storage::PrefsCipher cipher;
    storage::SecurePreferences secure;
    database::testing::FlagStore flag;
    database::Database db;
    std::shared_ptr<standin::StandInAccount> account = std::make_shared<standin::StandInAccount>();
    app::wiring_test::RecordingShell shell;
    // Gets the container through a function because the container doesn't exist yet when the
    // wiring is constructed; that function may be called once the constructor has filled the
    // pointer.
    app::PanelWiring wiring;
    std::unique_ptr<state::Container> container; // before the wiring goes
};

} // namespace korvel::dashboard::testing
