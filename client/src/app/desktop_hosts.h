#pragma once

// What the system actions and start-up need of the window and the tray; the shell gives the real ones, tests
// their own.

#include "models/app_state.h"

#include <QCoroTask>
#include <QStringList>

namespace korvel::app {

class WindowControl {
public:
    virtual ~WindowControl() = default;
    // Shown, focused and on the taskbar; the window focus state true and low-power mode off.
    virtual QCoro::Task<> show() = 0;
    // Hidden and off the taskbar; the window focus state false and low-power mode on.
    virtual QCoro::Task<> hide() = 0;
};

class TrayControl {
public:
    virtual ~TrayControl() = default;
    virtual QCoro::Task<> update(TrayState state) = 0;
    // Removes the icon; a later update puts it back.
    virtual QCoro::Task<> destroy() = 0;
};

} // namespace korvel::app
