#pragma once

// Everything that touches the desktop: the tray, launch at logon, the system-proxy and TUN switches, the local
// address, closing the window and the ordered, time-limited exit (SystemExitCoordinator). The switches only flip
// settings; the tray, the proxy and launch at logon follow the settings elsewhere.

#include "app/app_controller.h"
#include "app/exit_coordinator.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace korvel::core {
class CoreController;
class CoreEventManager;
class NetworkCleanup;
} // namespace korvel::core

namespace korvel::storage {
class Preferences;
}

namespace korvel::app {

class GlobalState;
class TrayControl;
class WindowControl;

struct SystemActionParts {
    // None is owned; the core parts may be null (no core control in this process).
    GlobalState* globalState = nullptr;
    storage::Preferences* preferences = nullptr;
    core::NetworkCleanup* networkCleanup = nullptr;
    core::CoreController* coreController = nullptr;
    core::CoreEventManager* coreEvents = nullptr;
    Clock* clock = nullptr;
    // Ends the process (after releasing the single-instance lock); does not return when it succeeds.
    std::function<void()> forceExit;
};

class SystemAction : public AppControllerTargets {
public:
    static constexpr qint64 kTrayDestroyLimitMs = 400;
    static constexpr qint64 kSettingsSaveLimitMs = 1000;
    static constexpr qint64 kProxyClearLimitMs = 800;
    static constexpr qint64 kCoreCloseLimitMs = 2800;
    // The final clear has a limit of its own, so a hanging call cannot hold the process past the watchdog.
    static constexpr qint64 kFinalProxyClearLimitMs = 1500;
    static constexpr qint64 kLocalIpDelayMs = 300;

    explicit SystemAction(SystemActionParts parts);
    ~SystemAction() override;

    // Not owned; set once the shell made them (null again before they go).
    void setWindow(WindowControl* window) { _window = window; }
    void setTray(TrayControl* tray) { _tray = tray; }
    // Where the local address goes (LocalIp); the platform's lookup unless a test gives another.
    void setLocalIpLookup(std::function<QString()> lookup) { _localIpLookup = std::move(lookup); }

    QCoro::Task<> updateTray() override;
    bool isExiting() const { return _coordinator && _coordinator->isStarted(); }
    // minimizeOnExit: the configuration is saved and the window hidden; otherwise the exit sequence.
    QCoro::Task<> handleClose();
    QCoro::Task<> handleExit() override;
    void updateAutoLaunch() override;
    void updateSystemProxy() override;
    void updateTun() override;
    void toPage(PageLabel page) override;
    void updateLocalIpDebounced();
    QCoro::Task<> updateLocalIp();

    // The steps of the exit sequence.
    QCoro::Task<> cleanupExitResources();
    QCoro::Task<> closeWindow();
    QCoro::Task<> closeCore();
    QCoro::Task<> exitApplication();
    // Hides the window instead of quitting.
    QCoro::Task<> back();

private:
    QCoro::Task<bool> stopSystemProxy();

    SystemActionParts _parts;
    Clock& _clock;
    WindowControl* _window = nullptr;
    TrayControl* _tray = nullptr;
    std::function<QString()> _localIpLookup;
    std::unique_ptr<SystemExitCoordinator> _coordinator;
    qint64 _localIpRequest = 0;
    Lifetime _lifetime;
};

} // namespace korvel::app
