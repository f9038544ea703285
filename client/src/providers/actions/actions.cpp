/*
 * Builds the action objects over one set of services and gives each a reference to the aggregate,
 * through which it later finds its siblings.
 */
#include "providers/actions/actions.h"

#include "providers/actions/common_action.h"
#include "providers/actions/core_action.h"
#include "providers/actions/geo_resource_action.h"
#include "providers/actions/logs_action.h"
#include "providers/actions/navigation_action.h"
#include "providers/actions/profiles_action.h"
#include "providers/actions/proxies_action.h"
#include "providers/actions/setup_action.h"
#include "providers/actions/store_action.h"
#include "providers/actions/theme_action.h"

namespace korvel::actions {

// Members are made in the header's order, so the services are ready before any action. An action's
// constructor may keep the reference, but must not call an action declared after it, which does
// not exist yet.
Actions::Actions(ActionServices services)
    : _services(std::move(services)),
      _core(std::make_unique<CoreAction>(*this)),
      _setup(std::make_unique<SetupAction>(*this)),
      _proxies(std::make_unique<ProxiesAction>(*this)),
      _profiles(std::make_unique<ProfilesAction>(*this)),
      _store(std::make_unique<StoreAction>(*this)),
      _logs(std::make_unique<LogsAction>(*this)),
      _common(std::make_unique<CommonAction>(*this)),
      _navigation(std::make_unique<NavigationAction>(*this)),
      _theme(std::make_unique<ThemeAction>(*this)),
      _geoResource(std::make_unique<GeoResourceAction>(*this))
{
}

// Defined here because unique_ptr needs the complete action types to delete them.
Actions::~Actions() = default;

} // namespace korvel::actions
