#pragma once

// The plan detail page's rules without pixels: the price options of a plan in either family (billing periods or
// Tessiv quantity tiers, and the traffic-reset package when the subscription qualifies), the option chosen first
// and kept chosen across changes, the Tessiv order previews per tier, the coupon check, the payment summary, the
// refresh and Buy now. What only the page can show goes through PlanDetailHost.

#include "async/clock.h"
#include "models/panel_account.h"
#include "models/panel_plan.h"
#include "pages/commerce/payment_page_controller.h"
#include "panel/commerce_types.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

namespace korvel::panel {
class ApiService;
}
namespace korvel::screen {
struct PanelCallSetup;
}

namespace korvel::commerce {

// One price option of the grid.
struct PriceOption {
    QString period; // the label
    std::optional<qint64> price;
    qint64 months = 0;
    QString type;
    std::optional<qint64> tierListPrice;
    std::optional<double> tierDiscountOffPercent;
    std::optional<qint64> tessivQuantity;
    bool isPreLoading = false;
    std::optional<bool> isLoading; // the reset package only: eligibility not yet known

    bool operator==(const PriceOption&) const = default;
};

class PlanDetailHost {
public:
    virtual ~PlanDetailHost() = default;
    // withOrdersAction: the message stays with an action that opens the orders list.
    virtual void showSnackBar(const QString& text, qint64 durationMs, SnackTone tone, bool withOrdersAction) = 0;
    virtual void openPaymentPage(const PaymentPageArgs& args) = 0;
};

class PlanDetailController : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kRefreshIntervalMs = 1'500;

    struct Services {
        panel::ApiService* api = nullptr; // not owned
        Clock* clock = nullptr;           // not owned
        std::function<QString()> currencySymbol;
        // A remote configuration is loaded and names the Tessiv panel.
        std::function<bool()> isTessiv;
        // The remote configuration's renewal notice switch is 1.
        std::function<bool()> showRenewalNotice;
        std::function<std::optional<SubscribeInfo>()> subscribeInfo;
        // Asks the subscription state to fetch; it handles its own failures.
        std::function<QCoro::Task<>()> fetchSubscribeInfo;
        // Whether a panel session exists.
        std::function<bool()> signedIn;
        // Back to the login screen after the panel said the session has ended.
        std::function<QCoro::Task<>()> sessionExpired;
    };

    PlanDetailController(PlanDetail plan, std::optional<QString> periodType, std::optional<qint64> periodMonths,
                         Services services, PlanDetailHost& host, QObject* parent = nullptr);

    // The first sync and, in preview mode, the first previews.
    QCoro::Task<> start();
    // The subscription information changed.
    void onSubscribeInfoChanged();

    const PlanDetail& plan() const { return _plan; }
    QList<PriceOption> priceOptions() const;
    const std::optional<PriceOption>& selectedOption() const { return _selected; }
    void selectOption(const PriceOption& option);
    bool usesTessivOrderPre() const;
    std::optional<panel::TessivOrderPre> orderPreForOption(const PriceOption& option) const;
    static std::optional<qint64> tessivQuantityFromOption(const PriceOption& option);
    qint64 discountedPrice(qint64 price, const PriceOption& option) const;
    QString formatPrice(std::optional<qint64> cents) const;
    static QString formatTierDiscountBadge(double percent);
    // The notice of the selected option's type; empty for none.
    QString planNotice() const;
    bool noticeIsReset() const;

    // The summary rows of the selected option, amounts formatted.
    enum class SummaryKind { title, period, plain, strikethrough, discount, sale, handling, total };
    struct SummaryRow {
        SummaryKind kind;
        QString label;
        QString value;
    };
    QList<SummaryRow> summaryRows() const;

    // Coupons.
    void setCouponInput(const QString& text);
    bool couponInputEmpty() const { return _couponInputEmpty; }
    bool isCouponChecking() const { return _couponChecking; }
    bool isCheckEnabled() const { return !_couponChecking && !_couponInputEmpty; }
    const std::optional<QString>& couponError() const { return _couponError; }
    const std::optional<Coupon>& appliedCoupon() const { return _appliedCoupon; }
    QCoro::Task<> checkCoupon();

    bool isPurchasing() const { return _purchasing; }
    // Off while a coupon is checked too: the check drops the applied coupon first, so an order made then would miss it.
    bool isBuyEnabled() const { return _selected.has_value() && !_purchasing && !_couponChecking; }
    QCoro::Task<> handleBuyNow();
    bool isRefreshing() const { return _refreshing; }
    QCoro::Task<> refreshData();
    QCoro::Task<> loadTessivPrePrices(std::optional<QString> coupon = std::nullopt);

signals:
    void changed();

private:
    void syncSelectedOption();
    PriceOption resolveDefaultOption(const QList<PriceOption>& options) const;
    bool shouldShowResetPackage(const std::optional<SubscribeInfo>& info) const;
    PriceOption tierOption(const PlanBillingOption& billing) const;
    QString unitTimeLabel(const QString& unitTime) const;
    screen::PanelCallSetup panelCallSetup() const;
    // The account's subscription and, on Tessiv, the tiers' prices again.
    QCoro::Task<> fetchRefreshed();

    PlanDetail _plan;
    std::optional<QString> _periodType;
    std::optional<qint64> _periodMonths;
    Services _services;
    PlanDetailHost& _host;

    std::optional<PriceOption> _selected;
    bool _defaultOptionApplied = false;
    QHash<qint64, panel::TessivOrderPre> _orderPreByQuantity;
    QSet<qint64> _prePriceLoadingQuantities;
    QString _couponInput;
    bool _couponInputEmpty = true;
    bool _couponChecking = false;
    std::optional<QString> _couponError;
    std::optional<Coupon> _appliedCoupon;
    bool _purchasing = false;
    bool _refreshing = false;
    std::optional<qint64> _lastRefreshAtMs;
};

} // namespace korvel::commerce
