/*
 * Queues state changes through afterFrame; the callbacks hold the services by reference, so these
 * must outlive the queue.
 */
#include "providers/actions/theme_action.h"

#include "providers/actions/actions.h"
#include "providers/runtime_providers.h"

namespace korvel::actions {

void ThemeAction::updateBrightness()
{
    const ActionServices& s = _actions.services();
    // Brightness is read when the callback runs, whereas updateViewSize copies its argument.
    s.shell.afterFrame(
        [&s] { s.container.notifier(providers::systemBrightnessProvider).setState(s.shell.platformBrightness()); });
}

void ThemeAction::updateViewSize(Size size)
{
    const ActionServices& s = _actions.services();
    s.shell.afterFrame([&s, size] { s.container.notifier(providers::viewSizeProvider).setState(size); });
}

} // namespace korvel::actions
