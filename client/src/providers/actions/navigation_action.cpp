/*
 * Switches the page by writing its label to the current page provider, whose watchers do the rest.
 */
#include "providers/actions/navigation_action.h"

#include "providers/actions/actions.h"
#include "providers/runtime_providers.h"

namespace korvel::actions {

void NavigationAction::toPage(PageLabel label)
{
    _actions.services().container.notifier(providers::currentPageLabelProvider).setState(label);
}

} // namespace korvel::actions
