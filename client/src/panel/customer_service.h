#pragma once

// The customer-service chat the service configures in the remote configuration's "crisp" value: a Chatwoot
// server and website token ("chatwoot://host/token"), a SaleSmartly page ("salesmartly://https://..."), or a Crisp
// website id. The launcher decides which chat opens, or which message shows instead; the screens build the chat
// page and the sheet (at most kSheetMaxWidth wide, titled with the onlineCustomerService text). Chat pages load
// over https only.

#include "models/panel_account.h"
#include "panel/remote_config_service.h"

#include <QString>

#include <optional>

namespace korvel::panel {

struct CustomerServiceTarget {
    enum class Kind { message, chatwoot, salesmartly, crisp };
    Kind kind = Kind::message;
    // message: the text to show instead of a chat.
    QString message;
    // chatwoot: "https://" + host, and the website token.
    QString baseUrl;
    QString websiteToken;
    // salesmartly: the chat page.
    QString pageUrl;
};

// What a "crisp" value opens (none: no remote configuration, or no value).
CustomerServiceTarget resolveCustomerService(const std::optional<QString>& crispValue);

// Shows what the launcher chose; the screens implement it.
class CustomerServicePresenter {
public:
    virtual ~CustomerServicePresenter() = default;
    // A short message at the bottom of the calling screen, dropped when that screen is gone.
    virtual void showMessage(const QString& text) = 0;
    // The chat page in the customer-service sheet, with the user's records when the caller has them.
    virtual void showChat(const CustomerServiceTarget& target, const std::optional<UserInfo>& userInfo,
                          const std::optional<SubscribeInfo>& subscribeInfo) = 0;
};

inline constexpr int kCustomerServiceSheetMaxWidth = 450;

// Reads the value of the configuration in force and shows the chat or the message.
void openCustomerService(const RemoteConfigService& config, CustomerServicePresenter& presenter,
                         const std::optional<UserInfo>& userInfo = std::nullopt,
                         const std::optional<SubscribeInfo>& subscribeInfo = std::nullopt);

} // namespace korvel::panel
