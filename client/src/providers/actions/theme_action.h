#pragma once

// The platform's brightness and the layout size, both set after the next frame so that no notifier changes
// while a frame is being built.

#include "models/app_state.h"

namespace korvel::actions {

class Actions;

class ThemeAction {
public:
    explicit ThemeAction(Actions& actions) : _actions(actions) {}

    void updateBrightness();
    void updateViewSize(Size size);

private:
    Actions& _actions;
};

} // namespace korvel::actions
