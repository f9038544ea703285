#pragma once

// The order in which the client comes up once the gate has let it run: the stored state into the container
// (init), then, after the first frame, the first attachment (attach): panel cache, tray, launch at logon, the
// window shown or kept hidden, the preference and database checks, the core, the start-up status and the profile
// auto-update. Later attachments only make sure the core is connected and initialised.
//
// Stored data that cannot be read is never dropped without a word: a preference file that was reset is reported
// with where its damaged copy went; a damaged database is offered for recovery (rebuilt from the profiles' files or
// started afresh, its damaged file kept either way) and the client then ends; a failed preference write is shown.
//
// The actions it calls are hooks the composition root binds; a hook left empty is skipped.

#include "async/clock.h"
#include "async/lifetime.h"
#include "enum/enum.h"
#include "models/app_state.h"
#include "models/config.h"
#include "state/entries.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace korvel::app {

class Application;
class SystemAction;
class WindowControl;

struct StartupHooks {
    using Step = std::function<QCoro::Task<>()>;

    Step restorePanelCache;
    Step refreshPanelDataInBackground;
    Step cleanupDuplicateSubscriptionProfiles;
    Step connectCore;
    Step initStatus;
    Step ensureConnectedAndInitialized;
    Step autoUpdateProfiles;
    // Runs after the next frame; waits and checks for an application update when that is switched on.
    Step scheduleAutoCheckUpdate;
    // Brings launch at logon in line with the setting; empty where the facility does not exist.
    std::function<QCoro::Task<>(bool wanted)> updateAutoLaunchStatus;
    // Places the window from the remembered geometry (not shown yet).
    std::function<QCoro::Task<>(WindowProps props)> initWindow;
};

struct StartupEnvironment {
    // The Windows major version System.init gave.
    int version = 10;
    Brightness brightness = Brightness::light;
    // The platform's accent colour, when it has one.
    std::optional<qint64> accentColor;
    // The platform's locale name ("en_US"), used when the settings name none.
    QString platformLocale = QStringLiteral("en_US");
    // Entries the shell gives (the navigation items with their pages, ...), after the built-in services.
    QList<state::Override> services;
};

class Startup {
public:
    static constexpr qint64 kSilentAutoUpdateDelayMs = 2000;

    // None is owned; the window is given once the shell made it.
    Startup(Application& application, SystemAction& system, StartupHooks hooks);
    // Stops reporting the preference store's write failures.
    ~Startup();

    void setWindow(WindowControl* window) { _window = window; }

    // Fills the global state and creates the container: pre-release mark cleared, accent colour, migration and
    // database restore, setting and runtime notifiers, the profiles, the texts, the window's geometry. A damaged
    // database leaves the profiles empty until attach offers its recovery; any other failure reaches the caller.
    QCoro::Task<> init(StartupEnvironment environment);
    // The first call runs the first attachment; later calls make sure the core is up.
    QCoro::Task<> attach();

private:
    QCoro::Task<Config> migrate(std::optional<Json> configMap);
    QCoro::Task<> initApp();
    QCoro::Task<> handleFailedPreference();
    // True when the client is ending after the database's recovery.
    QCoro::Task<bool> handleDamagedDatabase();
    QCoro::Task<> ensureCoreInitialized();
    QCoro::Task<> runHook(const StartupHooks::Step& hook);
    void startHook(const StartupHooks::Step& hook, const char* what);
    void setInit();

    Application& _application;
    SystemAction& _system;
    const StartupHooks _hooks;
    WindowControl* _window = nullptr;
    // Why the database could not be opened, when it is damaged.
    std::optional<QString> _damagedDatabase;
    std::unique_ptr<TimerHandle> _silentUpdate;
    Lifetime _lifetime;
};

} // namespace korvel::app
