#pragma once

// The account tab as the home screen's page of the profile label: its controller's hooks and its entries' targets
// made from the screen context.

#include "pages/screen/screen_context.h"

class QWidget;

namespace korvel::app {
class MessageDialog;
}

namespace korvel::home {

// A page that shows nothing when the context has no application or container.
QWidget* profileTab(const screen::ScreenContext& context, QWidget* parent);
// The logout confirmation: Cancel, and "Yes" on the error colour, which accepts it.
app::MessageDialog* makeLogoutDialog();

} // namespace korvel::home
