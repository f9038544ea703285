#pragma once

// Opens the customer-service chat the remote configuration names: the launcher's choice (panel/customer_service)
// becomes the Crisp, Chatwoot or SaleSmartly page, in the customer-service side sheet (at most 450 wide, titled
// "Online customer service") or as a page in the mobile layout; the launcher's messages become snack bars.

#include "models/panel_account.h"
#include "pages/screen/screen_context.h"
#include "pages/support/chat_env.h"
#include "panel/customer_service.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvel::support {

// The view other screens open in their own sheet: the chat with its title bar.
inline constexpr screen::ViewName kCustomerServiceView = screen::ViewName::customerService;

// The chat page for a target; a message target (or a SaleSmartly page that is not https) gives the message text
// centred instead. bare: the body alone, for a host that carries the title.
QWidget* buildCustomerServicePage(const panel::CustomerServiceTarget& target, const ChatEnv& env,
                                  const std::optional<UserInfo>& userInfo,
                                  const std::optional<SubscribeInfo>& subscribeInfo, bool bare,
                                  QWidget* parent = nullptr);

// Shows the launcher's choice from a widget of the calling screen.
class CustomerServiceSheetPresenter : public panel::CustomerServicePresenter {
public:
    CustomerServiceSheetPresenter(QWidget* from, ChatEnv env, std::function<void(const QString&)> message);

    void showMessage(const QString& text) override;
    void showChat(const panel::CustomerServiceTarget& target, const std::optional<UserInfo>& userInfo,
                  const std::optional<SubscribeInfo>& subscribeInfo) override;

private:
    QPointer<QWidget> _from;
    ChatEnv _env;
    std::function<void(const QString&)> _message;
};

// The chat of the configuration in force, with the account the container holds, from a widget of the calling
// screen.
void openCustomerServiceSheet(QWidget* from, const screen::ScreenContext& context);

// The chat of the configuration in force as a widget (the route's page and the view).
QWidget* customerServiceForContext(const screen::ScreenContext& context, bool bare, QWidget* parent);

} // namespace korvel::support
