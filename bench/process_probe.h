#pragma once

// What the whole-process probes share: ending the process at a first paint (teardown is not part of start-up) and
// a tray that shows nothing.

#include "first_paint_exit.h"

#include "shell/tray.h"

namespace korvel::bench {

struct SilentTray : shell::TrayHost {
    void setIcon(const QString&) override {}
    void setToolTip(const QString&) override {}
    void setMenu(const QList<shell::TrayMenuEntry>&) override {}
    void popUpMenu() override {}
    void remove() override {}
};

} // namespace korvel::bench
