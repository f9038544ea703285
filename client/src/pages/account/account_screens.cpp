/*
 * Builds the table through which the rest of the client opens the account pages, pairing route and
 * view names with small factories. No page is created here: a factory runs when its entry is
 * opened, and passes the screen context and the parent widget on to the page's own create
 * function. Each call to screens() builds a fresh table and returns it by value.
 */
#include "pages/account/account_screens.h"

#include "pages/account/change_password_page.h"
#include "pages/account/gate_page.h"
#include "pages/account/login_page.h"
#include "pages/account/register_page.h"
#include "pages/account/reset_password_page.h"
#include "pages/screen/window_routes.h"

namespace korvel::account {

screen::Screens screens()
{
    // The local has the function's name and hides it from here to the end of the body.
    screen::Screens screens;
    screens.routes.append(
        {screen::routes::gate, [](const screen::ScreenContext& context, const QVariant&, QWidget* parent) -> QWidget* {
             return GatePage::create(context, parent);
         }});
    screens.routes.append(
        {screen::routes::login, [](const screen::ScreenContext& context, const QVariant&, QWidget* parent) -> QWidget* {
             return LoginPage::create(context, parent);
         }});
    // The QVariant argument is left unnamed in these route factories, so whatever a caller passes
    // with the route is ignored.
    screens.routes.append({screen::routes::registration,
                           [](const screen::ScreenContext& context, const QVariant&, QWidget* parent) -> QWidget* {
                               return RegisterPage::create(context, parent);
                           }});
    screens.routes.append({screen::routes::resetPassword,
                           [](const screen::ScreenContext& context, const QVariant&, QWidget* parent) -> QWidget* {
                               return ResetPasswordPage::create(context, parent);
                           }});
    screens.routes.append({screen::routes::changePassword,
                           [](const screen::ScreenContext& context, const QVariant&, QWidget* parent) -> QWidget* {
                               return ChangePasswordPage::create(context, parent);
                           }});
    // The password change is registered twice, as a route and as a view; a view factory takes no
    // route argument.
    screens.views.append({kChangePasswordView, [](const screen::ScreenContext& context, QWidget* parent) -> QWidget* {
                              return ChangePasswordPage::create(context, parent);
                          }});
    return screens;
}

} // namespace korvel::account
