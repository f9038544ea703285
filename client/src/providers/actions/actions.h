#pragma once

// Every action object of the application, made together over the services the composition root hands in; they
// reach each other through this aggregate. Stateless command objects over the state container's notifiers:
// they keep only their order of work (schedulers, request tokens, single-flight slots).

#include "async/lifetime.h"
#include "providers/actions/action_services.h"

#include <memory>

namespace korvel::actions {

class CoreAction;
class SetupAction;
class ProxiesAction;
class ProfilesAction;
class StoreAction;
class LogsAction;
class CommonAction;
class NavigationAction;
class ThemeAction;
class GeoResourceAction;

class Actions {
public:
    explicit Actions(ActionServices services);
    ~Actions();
    Actions(const Actions&) = delete;
    Actions& operator=(const Actions&) = delete;

    const ActionServices& services() const { return _services; }

    CoreAction& core() const { return *_core; }
    SetupAction& setup() const { return *_setup; }
    ProxiesAction& proxies() const { return *_proxies; }
    ProfilesAction& profiles() const { return *_profiles; }
    StoreAction& store() const { return *_store; }
    LogsAction& logs() const { return *_logs; }
    CommonAction& common() const { return *_common; }
    NavigationAction& navigation() const { return *_navigation; }
    ThemeAction& theme() const { return *_theme; }
    GeoResourceAction& geoResource() const { return *_geoResource; }
    // For work that resumes after an await and may outlive the actions (they go with the client).
    LifetimeWatch watch() const { return _lifetime.watch(); }

private:
    const ActionServices _services;
    const std::unique_ptr<CoreAction> _core;
    const std::unique_ptr<SetupAction> _setup;
    const std::unique_ptr<ProxiesAction> _proxies;
    const std::unique_ptr<ProfilesAction> _profiles;
    const std::unique_ptr<StoreAction> _store;
    const std::unique_ptr<LogsAction> _logs;
    const std::unique_ptr<CommonAction> _common;
    const std::unique_ptr<NavigationAction> _navigation;
    const std::unique_ptr<ThemeAction> _theme;
    const std::unique_ptr<GeoResourceAction> _geoResource;
    Lifetime _lifetime; // last: ends before the actions it watches
};

} // namespace korvel::actions
