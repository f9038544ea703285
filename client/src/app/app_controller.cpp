/*
 * Passes the action calls on to whatever targets setTargets was given, through one checked
 * accessor; isMobile skips it and reads the container directly.
 */
#include "app/app_controller.h"

#include "providers/runtime_providers.h"

namespace korvel::app {

AppControllerTargets& AppController::targets()
{
    // A call made before setTargets throws here instead of going through a null pointer.
    if (!_targets) {
        throw StateError(QStringLiteral("The application actions are not set up yet"));
    }
    return *_targets;
}

QCoro::Task<> AppController::handleExit() { return targets().handleExit(); }

void AppController::updateAutoLaunch() { targets().updateAutoLaunch(); }

void AppController::updateSystemProxy() { targets().updateSystemProxy(); }

void AppController::updateTun() { targets().updateTun(); }

QCoro::Task<> AppController::updateTray() { return targets().updateTray(); }

void AppController::toPage() { targets().toPage(PageLabel::plans); }

bool AppController::isMobile() { return _globalState.container().read(providers::isMobileViewProvider); }

} // namespace korvel::app
