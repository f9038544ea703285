/*
 * Decides whether the core needs a new configuration and which navigation entry is current, and
 * instantiates the record definitions for the header's types.
 */
#include "models/app_state.h"

namespace korvel {

bool SetupState::needSetup(const std::optional<SetupState>& last) const
{
    if (!last) {
        return false;
    }
    if (profileId != last->profileId || profileLastUpdateDate != last->profileLastUpdateDate) {
        return true;
    }
    // A change of the overwrite type alone changes which rules and groups the core gets.
    if (overwriteType != last->overwriteType) {
        return true;
    }
    // Only the data of the active overwrite type counts: editing the script while the type is
    // standard does not ask for a new setup.
    switch (overwriteType) {
    case OverwriteType::script:
        if (script != last->script) {
            return true;
        }
        break;
    case OverwriteType::standard:
        if (addedRules != last->addedRules) {
            return true;
        }
        break;
    case OverwriteType::custom:
        if (rules != last->rules || proxyGroups != last->proxyGroups) {
            return true;
        }
        break;
    }
    if (overrideDns != last->overrideDns) {
        return true;
    }
    // The DNS settings matter only while the override is on; edits made with it off are picked up
    // when the switch itself changes.
    return overrideDns && dns != last->dns;
}

qint64 NavigationState::currentIndex() const
{
    // Searching from the end makes the last match win; the signed index lets the loop stop below
    // 0, also for an empty list.
    for (qsizetype i = navigationItems.size() - 1; i >= 0; --i) {
        if (navigationItems[i].label == pageLabel) {
            return i;
        }
    }
    return 0;
}

// Each KORVEL_RECORD in the header has its counterpart here, so a new record needs both lines.
KORVEL_RECORD_DEFINE(Size)
KORVEL_RECORD_DEFINE(AppState)
KORVEL_RECORD_DEFINE(SetupState)
KORVEL_RECORD_DEFINE(MakeRealProfileState)
KORVEL_RECORD_DEFINE(MigrationData)
KORVEL_RECORD_DEFINE(ComputeGroupsState)
KORVEL_RECORD_DEFINE(SelectedProxyState)
KORVEL_RECORD_DEFINE(ProxyState)
KORVEL_RECORD_DEFINE(TrayState)
KORVEL_RECORD_DEFINE(NavigationState)
KORVEL_RECORD_DEFINE(NavigationItemsState)
KORVEL_RECORD_DEFINE(GroupsState)
KORVEL_RECORD_DEFINE(DashboardState)
KORVEL_RECORD_DEFINE(ProxiesTabState)
KORVEL_RECORD_DEFINE(MoreToolsSelectorState)
KORVEL_RECORD_DEFINE(NetworkDetectionState)
KORVEL_RECORD_DEFINE(AppBarSearchState)
KORVEL_RECORD_DEFINE(AppBarState)
KORVEL_RECORD_DEFINE(MessageActionState)
KORVEL_RECORD_DEFINE(CommonMessage)

} // namespace korvel
