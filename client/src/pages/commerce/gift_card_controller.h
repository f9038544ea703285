#pragma once

// The gift-card entry of the account tab without pixels: open or closed, the code typed, and the redemption through
// the panel call the remote configuration's "exchange" switch chooses (2: the Xboard kind). The host's callback
// runs once per redeemed card.

#include "pages/commerce/payment_page_controller.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace korvel::panel {
class ApiService;
}

namespace korvel::commerce {

class GiftCardController : public QObject {
    Q_OBJECT

public:
    struct Services {
        panel::ApiService* api = nullptr; // not owned
        // The configuration's "exchange" switch; none when no configuration is loaded.
        std::function<std::optional<qint64>()> exchange;
        std::function<void(const QString&, SnackTone)> snack;
        // After every successful redemption (the payment-success signal of the account tab).
        std::function<void()> onRedeemed;
    };

    explicit GiftCardController(Services services, QObject* parent = nullptr);

    // The entry is offered only with a loaded configuration whose switch is not 0.
    static bool isOffered(const std::optional<qint64>& exchange) { return exchange && *exchange != 0; }

    bool isExpanded() const { return _isExpanded; }
    bool isRedeeming() const { return _isRedeeming; }
    const QString& code() const { return _code; }
    bool showsClearButton() const { return !_code.isEmpty(); }

    void setExpanded(bool expanded);
    void setCode(const QString& code);
    QCoro::Task<> redeem();

signals:
    void changed();

private:
    Services _services;
    bool _isExpanded = false;
    bool _isRedeeming = false;
    QString _code;
};

} // namespace korvel::commerce
