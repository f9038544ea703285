/*
 * Runs the client's start in two stages. The first loads the stored configuration, migrating it
 * where needed, builds the state container from it, reads the profiles and loads the texts. The
 * second goes through attach and works on that container, so init must have finished before it: it
 * brings up the tray, the window and the core. Database damage met in the first stage is only
 * remembered, and the second asks what to do. The steps of other components come in as hooks,
 * either awaited or started on the side.
 */
#include "app/startup.h"

#include "app/application.h"
#include "app/desktop_hosts.h"
#include "app/dialog_service.h"
#include "app/global_state.h"
#include "app/system_action.h"
#include "database/database.h"
#include "database/recovery.h"
#include "l10n/app_localizations.h"
#include "profile/old_data_migration.h"
#include "providers/core_derived_state.h"
#include "providers/database_providers.h"
#include "providers/runtime_providers.h"
#include "providers/screen_state.h"
#include "providers/services.h"
#include "providers/setting_providers.h"
#include "storage/migration.h"
#include "storage/preferences.h"
#include "util/common_print.h"
#include "util/detached.h"
#include "util/utils.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>

namespace korvel::app {
namespace {

// Gives usable parts for any name: one that cannot be parsed falls back to language en with
// country US, so init needs no further check.
utils::LocaleParts platformLocaleParts(const QString& name)
{
    if (auto parts = utils::getLocaleForString(name)) {
        return *parts;
    }
    return {QStringLiteral("en"), std::nullopt, QStringLiteral("US")};
}

// Takes both arguments by value, so the coroutine owns them for as long as it lives.
QCoro::Task<MigrationData> convertOldData(Json document, AppPath paths)
{
    co_return profile::oldToNow(std::move(document), paths);
}

storage::Migration::Converter converterFor(const AppPath& paths)
{
    // The paths are captured by copy, because the converter is kept and called after this function
    // has returned.
    return [paths](Json document) { return convertOldData(std::move(document), paths); };
}

QCoro::Task<> saveMigrated(storage::Preferences& preferences, Config config)
{
    // A failed save is logged and start-up goes on: the migrated configuration is still returned
    // from memory by restoreMigrated.
    const bool saved = co_await preferences.saveConfig(config);
    if (!saved) {
        CommonPrint::log(QStringLiteral("saving the migrated configuration failed"), LogLevel::warning);
    }
}

QCoro::Task<Config> restoreMigrated(Application& application, MigrationData data)
{
    // A migration result without a configuration object, such as a null one, yields the default
    // settings instead of a parse attempt.
    Config config = data.configMap.is_object() ? Config::realFromJson(data.configMap) : Config{};
    // The restore and the save run side by side; both are awaited before the container exists.
    const Future<> restored = startFuture(
        application.database().restore(std::move(data.profiles), std::move(data.scripts), std::move(data.rules),
                                       std::move(data.links), std::move(data.proxyGroups)));
    // The save gets its own copy of the configuration, since this coroutine still has to return
    // it.
    const Future<> saved = startFuture(saveMigrated(application.preferences(), config));
    co_await saved;
    co_await restored;
    co_return config;
}

} // namespace

Startup::Startup(Application& application, SystemAction& system, StartupHooks hooks)
    : _application(application), _system(system), _hooks(std::move(hooks))
{
}

// init leaves its handler with the application's preferences, which are not owned here, so it has
// to be taken back explicitly.
Startup::~Startup() { _application.preferences().setWriteFailureHandler({}); }

QCoro::Task<> Startup::init(StartupEnvironment environment)
{
    GlobalState& global = _application.globalState();
    global.clearPreRelease();
    // Set before the container is built, because the accent colour entry below takes its value
    // from the global state.
    global.setAccentColor(environment.accentColor.value_or(GlobalState::kDefaultAccentColor));

    AppState appState;
    appState.systemBrightness = environment.brightness;
    appState.version = environment.version;
    // Package information that is already there is kept; otherwise Qt's application name and
    // version stand in, with the third field left empty.
    if (!global.packageInfo()) {
        global.setPackageInfo({QCoreApplication::applicationName(), QCoreApplication::applicationVersion(), {}});
    }
    GlobalState* shown = &global;
    // The handler captures the global state and not this object. The message is looked up when a
    // write fails, so it uses the language loaded by then.
    std::function<void(const QString&)> tell = [shown](const QString& reason) {
        shown->showNotifier(l10n::currentAppLocalizations().saveFailed(reason));
    };
    // Installed before the configuration is read, so that writes made during the migration are
    // covered as well.
    _application.preferences().setWriteFailureHandler(std::move(tell));

    const std::optional<Json> configMap = co_await _application.preferences().getConfigMap();
    const Config config = co_await migrate(configMap);

    QList<state::Override> services = {
        providers::databaseProvider.overrideWithValue(&_application.database()),
        providers::clockProvider.overrideWithValue(&_application.clock()),
        providers::debouncerProvider.overrideWithValue(&_application.debouncer()),
        providers::accentColorProvider.overrideWithValue(global.accentColor()),
        providers::remoteConfigServiceProvider.overrideWithValue(
            static_cast<panel::RemoteConfigService*>(&_application.configService())),
    };
    global.setRemoteConfigService(&_application.configService());
    // The shell's entries go after the built-in ones; keep that order when adding services.
    services += environment.services;
    global.initContainer(appState, config, services);

    QList<Profile> profiles;
    // Only damage to the database is caught here. The profile list then stays empty and the reason
    // is kept for handleDamagedDatabase.
    try {
        QCoro::Task<QList<Profile>> reading = _application.database().profilesDao().all().get();
        profiles = co_await reading;
    } catch (const database::DamagedError& e) {
        _damagedDatabase = e.message();
    }
    // Skipped for a damaged database, since putting the list in order may write to it.
    if (!_damagedDatabase) {
        QCoro::Task<> ordering = global.container().notifier(providers::profilesProvider).setAndReorder(profiles);
        try {
            co_await ordering;
        } catch (...) {
            // The list stays as stored; the next change of it writes the order.
            CommonPrint::logCaught(QStringLiteral("Storing the order of the profiles"));
        }
    }

    // The language is chosen in three steps: the locale in the settings, then the platform's, then
    // en with US. A setting that cannot be parsed counts as none.
    const std::optional<utils::LocaleParts> chosen = utils::getLocaleForString(config.appSettingProps.locale);
    l10n::AppLocalizations::load(chosen.value_or(platformLocaleParts(environment.platformLocale)));

    if (_hooks.initWindow) {
        co_await _hooks.initWindow(config.windowProps);
    }
}

QCoro::Task<Config> Startup::migrate(std::optional<Json> configMap)
{
    storage::Migration migration(_application.preferences(), converterFor(_application.paths()));
    Application& application = _application;
    // Captures the application rather than this object; the data is moved on because the restore
    // consumes the lists in it.
    storage::Migration::Callback callback = [&application](MigrationData data) {
        return restoreMigrated(application, std::move(data));
    };
    const Config config = co_await migration.migrationIfNeeded(std::move(configMap), callback);
    co_return config;
}

QCoro::Task<> Startup::attach()
{
    GlobalState& global = _application.globalState();
    // The mark is set only after initApp has returned, so an exception from it leaves the next
    // call to run the first attachment again.
    if (global.isAttached()) {
        co_await ensureCoreInitialized();
        co_return;
    }
    co_await initApp();
    global.setAttached();
}

QCoro::Task<> Startup::initApp()
{
    const LifetimeWatch alive = _lifetime.watch();
    state::Container& container = _application.globalState().container();

    // Awaited, unlike the two steps after it: the cached panel data is restored before the refresh
    // starts.
    co_await runHook(_hooks.restorePanelCache);
    startHook(_hooks.refreshPanelDataInBackground, "refreshing the panel data");
    startHook(_hooks.cleanupDuplicateSubscriptionProfiles, "cleaning up duplicate subscription profiles");
    co_await _system.updateTray();

    // A copy taken once: the window step and the profile update at the end both follow the same
    // silentLaunch value, even if the setting changes in between.
    const AppSettingProps settings = container.read(providers::appSettingProvider);
    if (_hooks.updateAutoLaunchStatus) {
        detached(_hooks.updateAutoLaunchStatus(settings.autoLaunch), alive, "updating launch at logon");
    }
    if (_window) {
        if (settings.silentLaunch) {
            detached(_window->hide(), alive, "hiding the window");
        } else {
            detached(_window->show(), alive, "showing the window");
        }
    }
    co_await handleFailedPreference();
    if (!alive) {
        co_return;
    }
    // While the database question is open the core is not connected, and when the client is ending
    // it is not connected at all.
    const bool ending = co_await handleDamagedDatabase();
    if (!alive || ending) {
        co_return;
    }
    startHook(_hooks.scheduleAutoCheckUpdate, "the automatic update check");
    co_await runHook(_hooks.connectCore);
    co_await runHook(_hooks.initStatus);
    if (!alive) {
        co_return;
    }
    // Reached only when both awaited core hooks returned without an exception. From here on
    // ensureCoreInitialized returns at once.
    setInit();
    if (settings.silentLaunch) {
        // A silent start updates the profiles 2000 ms later, a visible one immediately. The
        // timer's handle is kept in a member because it has to outlast this coroutine.
        _silentUpdate = _application.clock().schedule(
            kSilentAutoUpdateDelayMs, [this] { startHook(_hooks.autoUpdateProfiles, "updating the profiles"); });
    } else {
        startHook(_hooks.autoUpdateProfiles, "updating the profiles");
    }
}

// Separates two cases: a store that was reset but works gets a notice without waiting, while one
// that could not be loaded asks a question and then ends the client.
QCoro::Task<> Startup::handleFailedPreference()
{
    const LifetimeWatch alive = _lifetime.watch();
    storage::Preferences& preferences = _application.preferences();
    const bool readable = co_await preferences.isInit();
    const auto& texts = l10n::currentAppLocalizations();
    if (readable) {
        const std::optional<QString> copy = co_await preferences.damagedCopy();
        if (copy && alive) {
            // Start-up goes on meanwhile: the store is usable, only its earlier content is gone.
            const QString text = texts.preferencesReset(QDir::toNativeSeparators(*copy));
            detached(_application.globalState().showMessage(text, std::nullopt, false), alive,
                     "telling of the reset preference file");
        }
        co_return;
    }
    CommonPrint::log(QStringLiteral("the preference store could not be loaded"), LogLevel::warning);
    const std::optional<bool> answer = co_await _application.globalState().showMessage(texts.cacheCorrupt());
    if (!alive) {
        co_return;
    }
    // Only an explicit yes deletes the preference file; a no or an empty answer leaves it in
    // place. The client ends in either case.
    if (answer == true) {
        QFile::remove(_application.paths().sharedPreferencesPath());
    }
    co_await _system.handleExit();
}

QCoro::Task<bool> Startup::handleDamagedDatabase()
{
    if (!_damagedDatabase) {
        co_return false;
    }
    const LifetimeWatch alive = _lifetime.watch();
    const AppPath paths = _application.paths();
    // Worked out once, so that the dialog, the recovery and the log all name the same place.
    const QString copy = database::damagedCopyPath(paths.databasePath());
    CommonPrint::log(QStringLiteral("the database is damaged: ") + *_damagedDatabase, LogLevel::warning);
    const auto& texts = l10n::currentAppLocalizations();
    QDialog* dialog =
        makeMessageDialog(texts.recovery(), texts.databaseDamaged(*_damagedDatabase, QDir::toNativeSeparators(copy)),
                          true, texts.reset(), texts.recoveryProfiles());
    QCoro::Task<std::optional<int>> asked = _application.globalState().showCommonDialog(dialog, nullptr, false);
    const std::optional<int> answer = co_await asked;
    if (!alive) {
        co_return true;
    }
    // An empty answer differs from both codes, so it also counts as no choice.
    if (answer != QDialog::Accepted && answer != kCancelCode) {
        // No choice was made: the file stays where it is and the next start asks again.
        co_await _system.handleExit();
        co_return true;
    }
    // The exception is carried out of the handler because C++ does not allow co_await inside a
    // catch block, and the failure message below has to be awaited.
    std::exception_ptr failure;
    try {
        QCoro::Task<> recovering = database::recoverDamaged(paths, copy, answer == QDialog::Accepted);
        co_await recovering;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) {
        co_return true;
    }
    if (failure) {
        CommonPrint::log(QStringLiteral("recovering the database failed: ") + errorText(failure), LogLevel::warning);
        QCoro::Task<std::optional<bool>> shown =
            _application.globalState().showMessage(errorText(failure), std::nullopt, false);
        // Waits until the message is closed, as the client ends right after it.
        co_await shown;
        if (!alive) {
            co_return true;
        }
    } else {
        CommonPrint::log(QStringLiteral("the damaged database was moved to ") + QDir::toNativeSeparators(copy),
                         LogLevel::warning);
    }
    // The open database is the damaged one: the next start opens the new file.
    co_await _system.handleExit();
    co_return true;
}

QCoro::Task<> Startup::ensureCoreInitialized()
{
    state::Container& container = _application.globalState().container();
    // Nothing to do once the core has been brought up, whether by the first attachment or by an
    // earlier call.
    if (container.read(providers::initProvider)) {
        co_return;
    }
    const LifetimeWatch alive = _lifetime.watch();
    std::exception_ptr failure;
    try {
        co_await runHook(_hooks.ensureConnectedAndInitialized);
        co_await runHook(_hooks.initStatus);
    } catch (...) {
        failure = std::current_exception();
    }
    // The failure stops here and does not reach attach's caller. The init state stays unset, so
    // the next attachment tries again.
    if (failure) {
        CommonPrint::log(QStringLiteral("ensureCoreInitialized failed: ") + errorText(failure), LogLevel::warning);
        co_return;
    }
    if (alive) {
        setInit();
    }
}

// The hook is taken by reference across a suspension, so pass only members of _hooks, not a
// temporary. An exception from the step reaches the awaiting caller.
QCoro::Task<> Startup::runHook(const StartupHooks::Step& hook)
{
    if (hook) {
        QCoro::Task<> running = hook();
        co_await running;
    }
}

// Returns without waiting for the step to finish; use runHook where later steps depend on its
// result.
void Startup::startHook(const StartupHooks::Step& hook, const char* what)
{
    if (hook) {
        detached(hook(), _lifetime.watch(), what);
    }
}

void Startup::setInit() { _application.globalState().container().notifier(providers::initProvider).setState(true); }

} // namespace korvel::app
