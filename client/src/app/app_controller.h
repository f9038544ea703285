#pragma once

// The small facade through which code outside the screen tree (the tray menu, the log facility, a few views)
// reaches the actions without holding the container. Stateless: it reads the global state's container.

#include "app/global_state.h"
#include "enum/enum.h"
#include "models/core_records.h"

#include <QCoroTask>

namespace korvel::app {

// The actions the facade forwards to; the application shell supplies them (system and navigation actions).
class AppControllerTargets {
public:
    virtual ~AppControllerTargets() = default;
    virtual QCoro::Task<> handleExit() = 0;
    virtual void updateAutoLaunch() = 0;
    virtual void updateSystemProxy() = 0;
    virtual void updateTun() = 0;
    virtual QCoro::Task<> updateTray() = 0;
    virtual void toPage(PageLabel page) = 0;
};

class AppController {
public:
    explicit AppController(GlobalState& globalState) : _globalState(globalState) {}

    // Not owned; set once the actions exist.
    void setTargets(AppControllerTargets* targets) { _targets = targets; }

    // Appends the line to the in-app log.
    void addLog(const Log& log) { _globalState.addLog(log); }
    QCoro::Task<> handleExit();
    void updateAutoLaunch();
    void updateSystemProxy();
    void updateTun();
    QCoro::Task<> updateTray();
    // To the plans page.
    void toPage();
    // The window is in the mobile layout.
    bool isMobile();

private:
    AppControllerTargets& targets();

    GlobalState& _globalState;
    AppControllerTargets* _targets = nullptr;
};

} // namespace korvel::app
