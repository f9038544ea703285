#pragma once

// The composition root: every process-wide service of the client, made once in the order they need each other,
// owned here and handed out by reference; freed in reverse order. Creating it touches no file and starts no
// request: the services open their files and connections on first use. The executable makes one; a test makes
// its own over a temporary home and its own clock.

#include "async/clock.h"
#include "core/desktop_core.h"
#include "panel/commerce_types.h"
#include "panel/config_service.h"
#include "panel/request.h"
#include "util/app_path.h"

#include <functional>
#include <memory>
#include <optional>

namespace korvel {
class Debouncer;
class Throttler;
} // namespace korvel

namespace korvel::storage {
class Preferences;
class PrefsCipher;
class SecurePreferences;
} // namespace korvel::storage

namespace korvel::database {
class Database;
}

namespace korvel::l10n {
class Localization;
}

namespace korvel::core {
class DesktopCore;
class EmbeddedProxyService;
class NetworkCleanup;
class SystemProxy;
} // namespace korvel::core

namespace korvel::panel {
class ApiService;
class PaymentCheckoutRunner;
class Request;
} // namespace korvel::panel

namespace korvel::app {

class AppController;
class AppEnvironment;
class GlobalState;
class SystemAction;

struct ApplicationOptions {
    // The platform's folders unless a test gives its own.
    AppPath::Dirs dirs = AppPath::platformDirs();
    // The system clock when none is given; not owned.
    Clock* clock = nullptr;
    panel::ConfigSourceSettings configSources = panel::ConfigSourceSettings::builtIn();
    // The public-address lookup and the update check: the build settings' unless given.
    QList<panel::IpService> ipServices = panel::Request::defaultIpServices();
    panel::UpdateSources updateSources = panel::UpdateSources::fromBuild();
    // Ends the process at the end of the exit sequence; a test gives its own.
    std::function<void()> forceExit;
    // How the helper service is reached: the shipped ways unless a test installed its own.
    core::HelperOverrides helper;
};

class Application {
public:
    explicit Application(ApplicationOptions options = {});
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    Clock& clock() const { return _clock; }
    // The languages' state, installed while the application lives.
    l10n::Localization& localization() const { return *_localization; }
    const AppPath& paths() const { return _paths; }
    Debouncer& debouncer() const { return *_debouncer; }
    Throttler& throttler() const { return *_throttler; }
    storage::Preferences& preferences() const { return *_preferences; }
    storage::SecurePreferences& securePreferences() const { return *_securePreferences; }
    database::Database& database() const { return *_database; }
    GlobalState& globalState() const { return *_globalState; }
    AppController& appController() const { return *_appController; }
    AppEnvironment& environment() const { return *_environment; }
    core::DesktopCore& core() const { return *_core; }
    core::EmbeddedProxyService& fallbackProxy() const { return *_fallbackProxy; }
    panel::ConfigService& configService() const { return *_configService; }
    panel::ApiService& api() const { return *_api; }
    // The one checkout of an order at a time, shared by every commerce screen.
    panel::PaymentCheckoutRunner& checkoutRunner() const { return *_checkoutRunner; }
    panel::Request& request() const { return *_request; }
    core::NetworkCleanup& networkCleanup() const { return *_networkCleanup; }
    SystemAction& systemAction() const { return *_systemAction; }

private:
    // First made, last gone: every service below may read texts.
    const std::unique_ptr<l10n::Localization> _localization;
    Clock& _clock;
    const AppPath _paths;
    const std::unique_ptr<Debouncer> _debouncer;
    const std::unique_ptr<Throttler> _throttler;
    const std::unique_ptr<storage::Preferences> _preferences;
    const std::unique_ptr<storage::PrefsCipher> _prefsCipher;
    const std::unique_ptr<storage::SecurePreferences> _securePreferences;
    const std::unique_ptr<database::Database> _database;
    const std::unique_ptr<GlobalState> _globalState;
    const std::unique_ptr<AppController> _appController;
    const std::unique_ptr<AppEnvironment> _environment;
    const std::unique_ptr<core::DesktopCore> _core;
    const std::unique_ptr<core::EmbeddedProxyService> _fallbackProxy;
    const std::unique_ptr<panel::ConfigService> _configService;
    const std::unique_ptr<panel::ApiService> _api;
    const std::unique_ptr<panel::PaymentCheckoutRunner> _checkoutRunner;
    const std::unique_ptr<panel::Request> _request;
    const std::unique_ptr<core::SystemProxy> _systemProxy;
    const std::unique_ptr<core::NetworkCleanup> _networkCleanup;
    const std::unique_ptr<SystemAction> _systemAction;
};

} // namespace korvel::app
