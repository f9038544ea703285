/*
 * Mirrors three providers into plain fields that the mode switch reads, and raises changed() when
 * it copies one. Taps go out through the changeMode hook.
 */
#include "pages/dashboard/mode_controller.h"

#include "providers/runtime_providers.h"
#include "providers/screen_state.h"
#include "providers/setting_providers.h"

namespace korvel::dashboard {

ModeController::ModeController(state::Container& container, DashboardHooks hooks, QObject* parent)
    : QObject(parent), _container(container), _hooks(std::move(hooks))
{
    container.value(providers::initProvider, this, [this](bool v) {
        _init = v;
        emit changed();
    });
    container.value(providers::dashboardCanConnectProvider, this, [this](bool v) {
        _canConnect = v;
        emit changed();
    });
    container.value(providers::patchClashConfigProvider, this, [this](const ClashConfig& config) {
        // Other settings in the same config also arrive here; the comparison keeps them from
        // causing a repaint.
        if (config.mode != _mode) {
            _mode = config.mode;
            emit changed();
        }
    });
}

void ModeController::applyMode(Mode mode)
{
    // Read now, not the copy: a change made elsewhere may not have reached this object yet.
    if (_container.read(providers::patchClashConfigProvider).mode == mode || !_hooks.changeMode) {
        return;
    }
    // _mode is not set here; it follows once the config subscription delivers the new mode.
    _hooks.changeMode(mode);
}

} // namespace korvel::dashboard
