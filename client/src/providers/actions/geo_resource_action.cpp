/*
 * Asks the core to refresh one geo data file, and stores a changed download URL in the patch
 * config. Both paths also apply the profile through the setup action, the first at once and
 * awaited, the second debounced.
 */
#include "providers/actions/geo_resource_action.h"

#include "base/errors.h"
#include "util/format.h"
#include "core/core_controller.h"
#include "l10n/app_localizations.h"
#include "providers/actions/actions.h"
#include "providers/actions/setup_action.h"
#include "providers/setting_providers.h"

namespace korvel::actions {

QCoro::Task<> GeoResourceAction::updateGeoResource(GeoResource resource)
{
    const ActionServices& s = _actions.services();
    const LifetimeWatch alive = _lifetime.watch();
    co_await _actions.setup().applyProfile(true, true);
    if (!alive) {
        co_return;
    }
    // The answer is not looked at: the events tell the user.
    co_await s.core.updateGeoData(enumName(resource));
}

void GeoResourceAction::updateGeoResourceUrl(GeoResource resource, const QString& url)
{
    const ActionServices& s = _actions.services();
    // Tested before anything is read or stored, so a rejected URL leaves the config as it was.
    if (!string_ext::isUrl(url)) {
        throw Error(s.texts().urlTip(s.texts().url()));
    }
    ClashConfig patch = s.container.read(providers::patchClashConfigProvider);
    // Only this resource's URL is replaced; the others are carried over in the copy.
    patch.geoXUrl = copyWithResource(patch.geoXUrl, resource, url);
    s.container.notifier(providers::patchClashConfigProvider).setState(patch);
    _actions.setup().applyProfileDebounce(true);
}

} // namespace korvel::actions
