#pragma once

// The outbound-mode switch of the dashboard's floating card: shown only when something can be connected,
// dimmed and inert until the core is initialised, and a tap that changes the mode only when it differs.

#include "pages/dashboard/dashboard_hooks.h"

#include <QObject>

namespace korvel::state {
class Container;
}

namespace korvel::dashboard {

class ModeController : public QObject {
    Q_OBJECT
public:
    static constexpr double kDimmedOpacity = 0.45;

    ModeController(state::Container& container, DashboardHooks hooks, QObject* parent = nullptr);

    // The section (divider and switch) is shown.
    bool visible() const { return _canConnect; }
    // Taps and keyboard focus are taken.
    bool usable() const { return _canConnect && _init; }
    double opacity() const { return usable() ? 1.0 : kDimmedOpacity; }
    Mode mode() const { return _mode; }
    bool ruleSelected() const { return _mode == Mode::rule; }
    bool globalSelected() const { return _mode == Mode::global; }
    // The thumb rests on the start side only for rule; direct rests on the global side.
    bool thumbAtStart() const { return _mode == Mode::rule; }

    void applyMode(Mode mode);
    void onRuleTap() { applyMode(Mode::rule); }
    void onGlobalTap() { applyMode(Mode::global); }

signals:
    void changed();

private:
    state::Container& _container;
    DashboardHooks _hooks;
    bool _canConnect = false;
    bool _init = false;
    Mode _mode = Mode::rule;
};

} // namespace korvel::dashboard
