#include "app/panel_wiring.h"

#include "app/application.h"
#include "app/global_state.h"
#include "app/panel_wiring/recording_shell.h"
#include "models/constants.h"
#include "panel/api_service.h"
#include "panel/config_service.h"
#include "panel/tessiv_http.h"
#include "providers/core_derived_state.h"
#include "providers/services.h"
#include "storage/preferences.h"
#include "storage/secure_preferences.h"
#include "support/event_wait.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvel::app {
namespace {

using korvel::testing::awaitTask;

// The wiring as the executable makes it: over the application's own services and its global state's container.
TEST(PanelWiringOnTheApplication, ServicesReachTheContainerAndBaseChangesGoThroughThePanelClient)
{
    QTemporaryDir home;
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("home"))));
    ManualClock clock;
    ApplicationOptions options;
    options.dirs = {home.filePath(QStringLiteral("home")), home.path(), home.path(), home.path()};
    options.clock = &clock;
    Application application(std::move(options));
    wiring_test::RecordingShell shell;
    panel::ApiService& api = application.api();
    // A reset of the API base: whether the panel client saw it shows in its Tessiv caches.
    const auto resetSeenByThePanelClient = [&] {
        setCurrentApiBaseUrl(QStringLiteral("https://panel.example/api/v1/"));
        api.tessivHttp().siteConfig = Json::object();
        awaitTask(application.configService().resetApiUrl());
        EXPECT_EQ(currentApiBaseUrl(), std::nullopt);
        return !api.tessivHttp().siteConfig.has_value();
    };
    {
        PanelWiring wiring(application, shell);
        application.globalState().initContainer(AppState{}, Config{}, wiring.overrides());
        state::Container& states = application.globalState().container();
        EXPECT_EQ(states.read(providers::clockProvider), &clock);
        EXPECT_EQ(states.read(providers::remoteConfigServiceProvider), &application.configService());
        EXPECT_EQ(states.read(providers::panelPreferencesProvider), &application.preferences());
        EXPECT_EQ(states.read(providers::panelSecurePreferencesProvider), &application.securePreferences());

        // The saved session lives in the application's encrypted entries.
        awaitTask(api.saveToken(QStringLiteral("saved")));
        EXPECT_EQ(awaitTask(application.securePreferences().getString(panel::ApiService::kAuthTokenKey)),
                  QStringLiteral("saved"));
        EXPECT_EQ(states.read(providers::panelCallsProvider).token(), QStringLiteral("saved"));

        EXPECT_TRUE(resetSeenByThePanelClient());
    }
    // Without the wiring the configuration service sets the base on its own again, and the calls read signed out.
    EXPECT_FALSE(resetSeenByThePanelClient());
    EXPECT_EQ(application.globalState().container().read(providers::panelCallsProvider).token(), std::nullopt);
    // The writes nobody waited for are done before the home goes.
    awaitTask(application.preferences().setBool(QStringLiteral("drained"), true));
    setCurrentApiBaseUrl(std::nullopt);
}

} // namespace
} // namespace korvel::app
