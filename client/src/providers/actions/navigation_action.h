/*
 * Declares the page switching command, which borrows Actions by reference and must not outlive it.
 */
#pragma once

// The page shown.

#include "enum/enum.h"

namespace korvel::actions {

class Actions;

class NavigationAction {
public:
    explicit NavigationAction(Actions& actions) : _actions(actions) {}

    void toPage(PageLabel label);

private:
    Actions& _actions;
};

} // namespace korvel::actions
