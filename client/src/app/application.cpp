/*
 * Wires the services together in the constructor's initializer list, each taking references or raw
 * pointers to services made before it. Storage comes first, then the global state and the
 * environment, then the core, the fallback proxy and the panel services, and the system action
 * last. Links that the list cannot express, because the two sides need each other or the target is
 * made later, are closed in the constructor's body, and the destructor undoes the one that would
 * outlive its target.
 */
#include "app/application.h"

#include "app/app_controller.h"
#include "app/app_environment.h"
#include "app/global_state.h"
#include "app/system_action.h"
#include "core/core_controller.h"
#include "core/desktop_core.h"
#include "core/core_event_manager.h"
#include "core/embedded_proxy_service.h"
#include "core/network_cleanup.h"
#include "database/database.h"
#include "l10n/localization.h"
#include "panel/api_service.h"
#include "panel/checkout_runner.h"
#include "panel/request.h"
#include "platform/platform_system_proxy.h"
#include "platform/user_data.h"
#include "storage/entry_key.h"
#include "storage/preferences.h"
#include "storage/prefs_cipher.h"
#include "storage/secure_preferences.h"
#include "util/debouncer.h"
#include "util/throttler.h"

namespace korvel::app {
namespace {

// The two callbacks keep a reference to the preferences, so these must outlive the database that
// holds the flag; the member order in the header sees to that.
database::SanitizedFlag sanitizedFlag(storage::Preferences& preferences)
{
    return {
        [&preferences](QString key) { return preferences.getBool(std::move(key)); },
        [&preferences](QString key, bool value) { return preferences.setBool(std::move(key), value); },
    };
}

// The entries' key sealed for the user where the platform can; the build's key elsewhere.
std::unique_ptr<storage::PrefsCipher> entriesCipher(const AppPath& paths)
{
    // The sealer lives only until this function returns. It is lent to the key loading, and the
    // keys that come back are moved into the cipher.
    const std::unique_ptr<storage::KeySealer> sealer = platform::platformKeySealer();
    storage::EntryKeys keys = storage::loadEntryKeys(paths.entryKeyPath(), sealer.get());
    return std::make_unique<storage::PrefsCipher>(std::move(keys.key), std::move(keys.formerKeys));
}

} // namespace

// Members are made in the order the header declares them, whatever the order here, so a new
// service must be declared after everything its initializer dereferences. Parts of options are
// moved out along the way and must not be read again afterwards; updateSources is still untouched
// when the body takes it.
Application::Application(ApplicationOptions options)
    : _localization(std::make_unique<l10n::Localization>()),
      _clock(options.clock ? *options.clock : Clock::system()),
      _paths(std::move(options.dirs)),
      _debouncer(std::make_unique<Debouncer>(_clock)),
      _throttler(std::make_unique<Throttler>(_clock)),
      _preferences(std::make_unique<storage::Preferences>(_paths.sharedPreferencesPath())),
      _prefsCipher(entriesCipher(_paths)),
      _securePreferences(std::make_unique<storage::SecurePreferences>(*_preferences, *_prefsCipher)),
      _database(std::make_unique<database::Database>(_paths.databasePath(), sanitizedFlag(*_preferences))),
      _globalState(std::make_unique<GlobalState>(_clock)),
      _appController(std::make_unique<AppController>(*_globalState)),
      _environment(std::make_unique<AppEnvironment>(*_globalState, _paths)),
      _core(std::make_unique<core::DesktopCore>(_paths, _clock, options.helper)),
      _fallbackProxy(std::make_unique<core::EmbeddedProxyService>(_core->controller(), *_environment,
                                                                  core::EmbeddedProxyService::kDefaultPort, _clock)),
      _configService(std::make_unique<panel::ConfigService>(*_securePreferences, *_preferences, *_fallbackProxy,
                                                            *_environment, std::move(options.configSources), _clock)),
      _api(std::make_unique<panel::ApiService>(*_configService, *_fallbackProxy, *_environment, _clock)),
      _checkoutRunner(std::make_unique<panel::PaymentCheckoutRunner>(*_api)),
      _request(
          std::make_unique<panel::Request>(*_environment, _configService.get(), _clock, std::move(options.ipServices))),
      _systemProxy(platform::platformSystemProxy(_paths.homeDirPath())),
      _networkCleanup(std::make_unique<core::NetworkCleanup>(_systemProxy.get(), _paths.homeDirPath())),
      _systemAction(std::make_unique<SystemAction>(
          SystemActionParts{_globalState.get(), _preferences.get(), _networkCleanup.get(), &_core->controller(),
                            &_core->events(), &_clock, std::move(options.forceExit)}))
{
    // The environment is made before the configuration service, which takes it by reference, so
    // the way back can be set only now. Until this line the environment answers as if there were
    // no remote configuration.
    _environment->setConfigService(_configService.get());
    _api->updateSources() = std::move(options.updateSources);
    _appController->setTargets(_systemAction.get());
    _globalState->installLogSink();
}

// The body runs before the members are destroyed, so the pointer is cleared while its service is
// still alive. From then on currentRemoteConfig gives none and fetchRemoteConfig throws.
Application::~Application()
{
    // The fallback proxy goes after the configuration service and must not reach it through the environment.
    _environment->setConfigService(nullptr);
}

} // namespace korvel::app
