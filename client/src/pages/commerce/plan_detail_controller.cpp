/*
 * Builds a plan's price options, keeps one of them selected and turns it into amounts, summary
 * rows and an order. start() makes the first selection, then loads the Tessiv previews into
 * _orderPreByQuantity, whose figures take the place of the plan's own wherever a tier has one.
 * priceOptions() builds its list anew on each call, so _selected is a copy that
 * syncSelectedOption() renews by type when the data behind it changes. State changes are announced
 * through changed(). The coroutines check that the controller still lives before they touch its
 * members after an await.
 */
#include "pages/commerce/plan_detail_controller.h"

#include "l10n/app_localizations.h"
#include "models/constants.h"
#include "pages/commerce/commerce_format.h"
#include "pages/screen/panel_call.h"
#include "panel/api_service.h"
#include "panel/tessiv_adapters.h"
#include "util/common_print.h"

#include <QPointer>

#include <cmath>
#include <vector>

namespace korvel::commerce {
namespace {

// Matches the six classic periods and the types tierOption() makes up, such as "tessiv_q_3".
// onetime_price and reset_price match neither, so planNotice() gives them no renewal notice.
bool isRenewalType(const QString& type)
{
    static const QStringList periods{QStringLiteral("month_price"),     QStringLiteral("quarter_price"),
                                     QStringLiteral("half_year_price"), QStringLiteral("year_price"),
                                     QStringLiteral("two_year_price"),  QStringLiteral("three_year_price")};
    return periods.contains(type) || type.startsWith(u"tessiv_q_");
}

// The classic panel's order for the option; Tessiv orders are made by the payment page, so none here.
QCoro::Task<QString> classicOrderNo(panel::ApiService* api, bool tessiv, qint64 planId, QString period,
                                    std::optional<QString> couponCode)
{
    if (tessiv) {
        co_return QString();
    }
    QString orderNo = co_await api->createOrder(planId, std::move(period), std::move(couponCode));
    co_return orderNo;
}

// One tier's preview; none when it fails, which leaves the tier as it was.
QCoro::Task<std::optional<panel::TessivOrderPre>> previewOf(panel::ApiService& api, std::optional<QString> coupon,
                                                            qint64 quantity, qint64 planId)
{
    // The exception stops here, for this tier alone. Thrown on, it would leave the await loop in
    // loadTessivPrePrices() and lose the other tiers' results, with their loading marks still set.
    try {
        const panel::TessivOrderPre pre = co_await api.previewTessivOrder(coupon, quantity, planId);
        co_return pre;
    } catch (...) {
        CommonPrint::logCaught(QStringLiteral("previewing a tier's order"));
    }
    co_return std::nullopt;
}

} // namespace

PlanDetailController::PlanDetailController(PlanDetail plan, std::optional<QString> periodType,
                                           std::optional<qint64> periodMonths, Services services, PlanDetailHost& host,
                                           QObject* parent)
    : QObject(parent),
      _plan(std::move(plan)),
      _periodType(std::move(periodType)),
      _periodMonths(std::move(periodMonths)),
      _services(std::move(services)),
      _host(host)
{
    // An empty type counts as none, so resolveDefaultOption() goes straight on to the months.
    if (_periodType && _periodType->isEmpty()) {
        _periodType.reset();
    }
}

screen::PanelCallSetup PlanDetailController::panelCallSetup() const
{
    screen::PanelCallSetup setup;
    setup.sessionExpired = _services.sessionExpired;
    setup.doing = QStringLiteral("the plan detail page");
    return setup;
}

QString PlanDetailController::formatPrice(std::optional<qint64> cents) const
{
    // A missing price gives a text in place of an amount, while a price of 0 is formatted like any
    // other. An unset or empty currency symbol falls back to ¥.
    if (!cents) {
        return l10n::texts().noAvailable();
    }
    QString symbol = _services.currencySymbol ? _services.currencySymbol() : QString();
    return formatCents(symbol.isEmpty() ? QStringLiteral("¥") : symbol, *cents);
}

QString PlanDetailController::formatTierDiscountBadge(double percent)
{
    // A whole percent is written without decimals: 20.0 gives "-20% " and 12.5 gives "-12.50% ",
    // each followed by the sale text.
    const bool whole = std::floor(percent) == percent;
    const QString number = whole ? QString::number(static_cast<qint64>(percent)) : QString::number(percent, 'f', 2);
    return u'-' + number + QStringLiteral("% ") + l10n::texts().sale();
}

bool PlanDetailController::usesTessivOrderPre() const
{
    // Previews need the Tessiv panel and at least one tier. loadTessivPrePrices() dereferences
    // billingOptions on the strength of this test alone.
    return _services.isTessiv && _services.isTessiv() && _plan.billingOptions && !_plan.billingOptions->isEmpty();
}

QString PlanDetailController::unitTimeLabel(const QString& unitTime) const
{
    // The unit is matched by substring in lower case; one that matches nothing is shown as it was
    // given.
    const QString key = panel::TessivAdapters::unitTimeDisplayKey(unitTime).toLower();
    if (key.contains(u"month")) {
        return l10n::texts().month();
    }
    if (key.contains(u"quarter") || key.contains(u"season")) {
        return l10n::texts().quarter();
    }
    if (key.contains(u"year")) {
        return l10n::texts().year();
    }
    return unitTime;
}

PriceOption PlanDetailController::tierOption(const PlanBillingOption& billing) const
{
    const qint64 q = billing.quantity;
    // A preview replaces the price, the list price and the discount together, so the three figures
    // on a card come from one source. Without one, all three are the plan's.
    const auto pre = _orderPreByQuantity.constFind(q);
    const bool hasPre = pre != _orderPreByQuantity.constEnd();
    PriceOption o;
    o.period = QString::number(q) + QStringLiteral(" / ") + unitTimeLabel(billing.billingUnit);
    o.price = hasPre ? pre->amount : billing.price;
    o.tierListPrice = hasPre ? std::optional<qint64>(pre->price) : billing.listPrice;
    o.tierDiscountOffPercent =
        hasPre ? tierDiscountOffPercentFromPrices(pre->price, pre->amount) : billing.discountOffPercent;
    // Where no percent is known yet, it is derived from the list price and the price, if both
    // exist.
    if (!o.tierDiscountOffPercent && o.tierListPrice && o.price) {
        o.tierDiscountOffPercent = tierDiscountOffPercentFromPrices(*o.tierListPrice, *o.price);
    }
    o.months = billing.months;
    // The type identifies an option from here on: selection and the grid compare nothing else. A
    // tier of quantity 3 without a period type becomes "tessiv_q_3".
    o.type = billing.periodType.isEmpty() ? QStringLiteral("tessiv_q_%1").arg(q) : billing.periodType;
    o.tessivQuantity = q;
    o.isPreLoading = _prePriceLoadingQuantities.contains(q);
    return o;
}

bool PlanDetailController::shouldShowResetPackage(const std::optional<SubscribeInfo>& info) const
{
    // The package is offered only for a reset price above 0 and a subscription to this same plan.
    // Further down, the subscription must also have a running term and little or no traffic left.
    if (!info || _plan.resetPrice.value_or(0) <= 0 || info->plan.id != _plan.id) {
        return false;
    }
    // A missing expiry and an expiry of 0 are treated alike: both rule the package out before
    // isExpired() is asked.
    if (info->expiredAt.value_or(0) == 0) {
        return false;
    }
    const QDateTime now = _services.clock ? _services.clock->now() : QDateTime::currentDateTime();
    if (info->isExpired(now)) {
        return false;
    }
    return info->isLowOrExhaustedTraffic();
}

QList<PriceOption> PlanDetailController::priceOptions() const
{
    QList<PriceOption> options;
    // Tiers replace the classic periods and the one-time price altogether. The reset package is
    // appended after either kind.
    if (_plan.billingOptions && !_plan.billingOptions->isEmpty()) {
        for (const PlanBillingOption& billing : *_plan.billingOptions) {
            options.append(tierOption(billing));
        }
    } else {
        struct Period {
            const std::optional<qint64>& price;
            QString label;
            qint64 months;
            const char* type;
        };
        const Period periods[] = {
            {_plan.monthPrice, l10n::texts().month(), 1, "month_price"},
            {_plan.quarterPrice, l10n::texts().quarter(), 3, "quarter_price"},
            {_plan.halfYearPrice, l10n::texts().halfYear(), 6, "half_year_price"},
            {_plan.yearPrice, l10n::texts().year(), 12, "year_price"},
            {_plan.twoYearPrice, l10n::texts().twoYear(), 24, "two_year_price"},
            {_plan.threeYearPrice, l10n::texts().threeYear(), 36, "three_year_price"},
        };
        for (const Period& p : periods) {
            // A period without a price is not sold and is left out; a price of 0 still makes an
            // option.
            if (!p.price) {
                continue;
            }
            PriceOption o;
            o.period = p.label;
            o.price = p.price;
            o.months = p.months;
            o.type = QString::fromLatin1(p.type);
            // The unit price counts as the price of one month. At 1000 cents the quarter's list
            // price is 3 * 1000 = 3000, which the discount percent and the struck-through price
            // are then based on.
            if (_plan.unitPrice.value_or(0) > 0) {
                o.tierListPrice = p.months * *_plan.unitPrice;
                o.tierDiscountOffPercent = tierDiscountOffPercentFromPrices(*o.tierListPrice, *p.price);
            }
            options.append(o);
        }
        if (_plan.onetimePrice) {
            PriceOption o;
            o.period = l10n::texts().oneTime();
            o.price = _plan.onetimePrice;
            o.type = QStringLiteral("onetime_price");
            options.append(o);
        }
    }
    const std::optional<SubscribeInfo> info = _services.subscribeInfo ? _services.subscribeInfo() : std::nullopt;
    // While the subscription is unknown, the package is listed but marked as loading, and
    // selectOption() refuses it. Once the subscription is known, it is either offered in full or
    // left out.
    if (_plan.resetPrice && (!info || shouldShowResetPackage(info))) {
        PriceOption o;
        o.period = l10n::texts().resetPrice();
        o.price = _plan.resetPrice;
        o.type = QStringLiteral("reset_price");
        o.isLoading = !info.has_value();
        options.append(o);
    }
    return options;
}

PriceOption PlanDetailController::resolveDefaultOption(const QList<PriceOption>& options) const
{
    // The wanted type is tried first, then the wanted number of months, then the first option. The
    // list must not be empty, since front() has no fallback; syncSelectedOption() returns earlier
    // in that case.
    if (_periodType) {
        for (const PriceOption& o : options) {
            if (o.type == *_periodType) {
                return o;
            }
        }
    }
    if (_periodMonths) {
        for (const PriceOption& o : options) {
            if (o.months == *_periodMonths) {
                return o;
            }
        }
    }
    return options.front();
}

void PlanDetailController::syncSelectedOption()
{
    const QList<PriceOption> options = priceOptions();
    if (options.isEmpty()) {
        return;
    }
    if (!_selected) {
        // The default is applied once. If the selection is cleared later, it stays empty and Buy
        // now stays off until the user picks an option.
        if (_defaultOptionApplied) {
            return;
        }
        _defaultOptionApplied = true;
        _selected = resolveDefaultOption(options);
        emit changed();
        return;
    }
    // Options are matched by type because a preview can change an option's price and discount
    // without making it a different choice.
    const auto found = std::find_if(options.begin(), options.end(),
                                    [this](const PriceOption& o) { return o.type == _selected->type; });
    if (found == options.end()) {
        // A reset package that no longer qualifies leaves nothing selected, whereas any other
        // vanished option gives way to the first one in the list.
        if (_selected->type == u"reset_price") {
            _selected.reset();
        } else {
            _selected = options.front();
        }
        emit changed();
        return;
    }
    // With the same price and loading state, the held copy stays and no changed() goes out, which
    // spares the page a rebuild.
    if (found->price == _selected->price && found->isPreLoading == _selected->isPreLoading) {
        return;
    }
    _selected = *found;
    emit changed();
}

void PlanDetailController::selectOption(const PriceOption& option)
{
    // Until the subscription is known, the package may still turn out not to qualify, so it cannot
    // be chosen.
    if (option.type == u"reset_price" && option.isLoading.value_or(false)) {
        return;
    }
    _selected = option;
    emit changed();
}

QCoro::Task<> PlanDetailController::start()
{
    const QPointer self(this);
    const std::optional<SubscribeInfo> info = _services.subscribeInfo ? _services.subscribeInfo() : std::nullopt;
    const bool signedIn = _services.signedIn ? _services.signedIn() : true;
    // With the subscription at hand, nobody signed in or no way to fetch, the selection is made at
    // once. Otherwise the fetch comes first, and a failure is only logged, so an option is
    // selected either way. An unset signedIn hook counts as signed in.
    if (info || !signedIn || !_services.fetchSubscribeInfo) {
        syncSelectedOption();
    } else {
        try {
            co_await _services.fetchSubscribeInfo();
        } catch (...) {
            CommonPrint::logCaught(QStringLiteral("fetching the subscription for the plan detail"));
        }
        if (!self) {
            co_return;
        }
        // The change listener may not have heard of it when nothing changed.
        syncSelectedOption();
    }
    if (usesTessivOrderPre()) {
        co_await loadTessivPrePrices();
    }
}

void PlanDetailController::onSubscribeInfoChanged() { syncSelectedOption(); }

QCoro::Task<> PlanDetailController::loadTessivPrePrices(std::optional<QString> coupon)
{
    if (!usesTessivOrderPre()) {
        co_return;
    }
    // A call without a coupon, such as a refresh, takes the applied one; otherwise the new
    // previews would come back without its discount.
    if (!coupon && _appliedCoupon) {
        coupon = _appliedCoupon->couponCode;
    }
    // A code of nothing but spaces is sent as no coupon.
    if (coupon) {
        coupon = coupon->trimmed();
        if (coupon->isEmpty()) {
            coupon.reset();
        }
    }
    QList<qint64> quantities;
    for (const PlanBillingOption& billing : *_plan.billingOptions) {
        // Previews are stored by quantity, so tiers of the same quantity share one request:
        // quantities 1, 3 and 3 make two calls.
        if (!quantities.contains(billing.quantity)) {
            quantities.append(billing.quantity);
        }
    }
    // The marks are set before changed() goes out, so that tierOption() already reports these
    // tiers as loading.
    for (qint64 q : quantities) {
        _prePriceLoadingQuantities.insert(q);
    }
    emit changed();
    const QPointer self(this);
    // Every tier at once: the tasks start as they are made.
    std::vector<QCoro::Task<std::optional<panel::TessivOrderPre>>> calls;
    for (qint64 q : quantities) {
        calls.push_back(previewOf(*_services.api, coupon, q, _plan.id));
    }
    QList<std::optional<panel::TessivOrderPre>> results;
    // The tasks are awaited in the order they were made, so results[i] belongs to quantities[i]
    // whichever reply arrives first. No member is touched until the check below the loop.
    for (auto& call : calls) {
        std::optional<panel::TessivOrderPre> result = co_await std::move(call);
        results.append(result);
    }
    if (!self) {
        co_return;
    }
    for (int i = 0; i < quantities.size(); ++i) {
        // A failed preview keeps the tier's earlier figures, if it had some; its loading mark goes
        // in both cases.
        if (results[i]) {
            _orderPreByQuantity.insert(quantities[i], *results[i]);
        }
        _prePriceLoadingQuantities.remove(quantities[i]);
    }
    emit changed();
    // _selected still holds the old price and the loading mark, so it is renewed from the rebuilt
    // options.
    syncSelectedOption();
}

std::optional<qint64> PlanDetailController::tessivQuantityFromOption(const PriceOption& option)
{
    if (option.tessivQuantity) {
        return option.tessivQuantity;
    }
    return panel::TessivAdapters::tessivPeriodTypeToQuantity(option.type);
}

std::optional<panel::TessivOrderPre> PlanDetailController::orderPreForOption(const PriceOption& option) const
{
    const std::optional<qint64> q = tessivQuantityFromOption(option);
    if (!q) {
        return std::nullopt;
    }
    const auto it = _orderPreByQuantity.constFind(*q);
    return it == _orderPreByQuantity.constEnd() ? std::nullopt : std::optional<panel::TessivOrderPre>(*it);
}

qint64 PlanDetailController::discountedPrice(qint64 price, const PriceOption& option) const
{
    // A preview's amount is returned as it stands and the price passed in is ignored. The coupon
    // went along with the preview request, so applying it again would deduct it twice. The
    // coupon's own calculation serves only options without a preview.
    if (usesTessivOrderPre()) {
        if (const auto pre = orderPreForOption(option)) {
            return pre->amount;
        }
    }
    return _appliedCoupon ? _appliedCoupon->calculateDiscountedPrice(price) : price;
}

bool PlanDetailController::noticeIsReset() const { return _selected && _selected->type == u"reset_price"; }

QString PlanDetailController::planNotice() const
{
    if (!_selected) {
        return {};
    }
    if (_selected->type == u"reset_price") {
        return l10n::texts().resetPackageNotice();
    }
    if (isRenewalType(_selected->type) && _services.showRenewalNotice && _services.showRenewalNotice()) {
        return l10n::texts().renewalTrafficNotice();
    }
    return {};
}

QList<PlanDetailController::SummaryRow> PlanDetailController::summaryRows() const
{
    QList<SummaryRow> rows;
    if (!_selected || !_selected->price) {
        return rows;
    }
    const PriceOption& o = *_selected;
    const qint64 p = *o.price;
    // A preview supplies the list price, both discounts and the fee. Without one they are worked
    // out: with a list price of 3000, a price of 2700 and 2500 after the coupon, the tier discount
    // is 300, the coupon cut 200 and the amount 2500. The clamp keeps the cut between 0 and the
    // price.
    const std::optional<panel::TessivOrderPre> r = orderPreForOption(o);
    const qint64 list = r ? r->price : o.tierListPrice.value_or(p);
    const qint64 tier = r ? r->discount : (p < list ? list - p : 0);
    const qint64 amount = discountedPrice(p, o);
    const qint64 couponCut = r ? r->couponDiscount : std::clamp(p - amount, qint64(0), p);
    const QString colon = QStringLiteral(":");

    rows.append({SummaryKind::title, l10n::texts().paymentTotal(), {}});
    rows.append({SummaryKind::period, l10n::texts().packagePeriod() + colon, o.period});
    // Without a tier discount the original price is the option's own, struck through if a coupon
    // applies. With one, the list price is shown and the discount gets its own row.
    if (tier < 1) {
        rows.append({_appliedCoupon ? SummaryKind::strikethrough : SummaryKind::plain,
                     l10n::texts().originalPrice() + colon, formatPrice(p)});
    } else {
        rows.append({SummaryKind::plain, l10n::texts().originalPrice() + colon, formatPrice(list)});
        rows.append({SummaryKind::discount, l10n::texts().discountAmount() + colon, u'-' + formatPrice(tier)});
    }
    const bool previews = usesTessivOrderPre();
    // Outside preview mode the coupon is described in words, with its cut in a second row if there
    // is any. In preview mode only the cut is shown, as the row below.
    if (_appliedCoupon && !previews) {
        PanelTexts texts;
        texts.currencySymbol = _services.currencySymbol ? _services.currencySymbol() : QString();
        rows.append({SummaryKind::sale, l10n::texts().sale() + colon, _appliedCoupon->getDiscountDescription(texts)});
        if (couponCut > 0) {
            rows.append({SummaryKind::discount, l10n::texts().discountAmount() + colon, u'-' + formatPrice(couponCut)});
        }
    }
    if (previews && couponCut > 0) {
        rows.append({SummaryKind::discount, l10n::texts().discountAmount() + colon, u'-' + formatPrice(couponCut)});
    }
    // A fee is known only from a preview, so the row never appears without one.
    if (r && r->feeAmount > 0) {
        rows.append({SummaryKind::handling, l10n::texts().handlingAmount(), u'+' + formatPrice(r->feeAmount)});
    }
    rows.append({SummaryKind::total, l10n::texts().amountToPay() + colon, formatPrice(amount)});
    return rows;
}

void PlanDetailController::setCouponInput(const QString& text)
{
    _couponInput = text;
    const bool empty = text.trimmed().isEmpty();
    // Only a switch between empty and filled is announced, since that is what enables the check
    // button. Other keystrokes cause no redraw.
    if (empty != _couponInputEmpty) {
        _couponInputEmpty = empty;
        emit changed();
    }
}

QCoro::Task<> PlanDetailController::checkCoupon()
{
    const QString code = _couponInput.trimmed();
    if (code.isEmpty()) {
        _couponError = l10n::texts().couponCodeInput();
        emit changed();
        co_return;
    }
    // A second press during a running check is ignored, so two replies cannot compete for the
    // coupon state.
    if (_couponChecking) {
        co_return;
    }
    _couponChecking = true;
    _couponError.reset();
    _appliedCoupon.reset();
    emit changed();
    const QPointer self(this);
    bool failed = false;
    try {
        const Json reply = co_await _services.api->checkCoupon(code, _plan.id);
        if (!self) {
            co_return;
        }
        _couponChecking = false;
        _appliedCoupon = Coupon::fromJson(reply);
        emit changed();
    } catch (...) {
        CommonPrint::logCaught(QStringLiteral("checking a coupon"));
        failed = true;
    }
    if (!self) {
        co_return;
    }
    // An exception from the request or from reading its reply ends here: no coupon stays applied,
    // and the error text is set.
    if (failed) {
        _couponChecking = false;
        _appliedCoupon.reset();
        _couponError = l10n::texts().checkCouponFailed();
        emit changed();
        co_return;
    }
    // The stored previews were made without this code, so they are asked for again with it.
    if (usesTessivOrderPre()) {
        co_await loadTessivPrePrices(code);
    }
}

QCoro::Task<> PlanDetailController::handleBuyNow()
{
    if (!isBuyEnabled()) {
        co_return;
    }
    _purchasing = true;
    emit changed();
    // The option and its amounts are read before the await, so the payment page opens with what
    // was bought even if the selection changes meanwhile.
    const PriceOption o = *_selected;
    const qint64 p = o.price.value_or(0);
    const std::optional<panel::TessivOrderPre> r = orderPreForOption(o);
    PaymentPageArgs args;
    args.planId = _plan.id;
    args.period = o.type;
    args.quantity = tessivQuantityFromOption(o);
    if (_appliedCoupon) {
        args.couponCode = _appliedCoupon->couponCode;
    }
    args.listAmount = r ? r->price : o.tierListPrice.value_or(p);
    args.amount = discountedPrice(p, o);
    // As the other pages do: an ended session goes back to the login screen.
    const screen::PanelCallSetup setup = panelCallSetup();
    const bool tessiv = _services.isTessiv && _services.isTessiv();
    // On Tessiv this task makes no request and yields an empty string, so both panels share the
    // reply handling below.
    QCoro::Task<QString> call = classicOrderNo(_services.api, tessiv, _plan.id, o.type, args.couponCode);
    screen::PanelReply<QString> reply = co_await screen::callPanel(this, std::move(call), setup);
    // The controller no longer exists here, so not even _purchasing may be reset.
    if (reply.gone()) {
        co_return;
    }
    _purchasing = false;
    emit changed();
    if (reply.failed()) {
        const QString text = reply.error;
        const MessageLookup lookup = [](const QString& key) { return l10n::texts().byKey(key); };
        // A message about an order still pending is shown with the action that opens the orders
        // list.
        _host.showSnackBar(text, 0, SnackTone::error, messageIndicatesPendingOrder(text, lookup));
        co_return;
    }
    // Only the classic panel has made an order by now; for Tessiv orderNo keeps its default.
    if (!tessiv) {
        args.orderNo = *reply.value;
    }
    _host.openPaymentPage(args);
}

QCoro::Task<> PlanDetailController::fetchRefreshed()
{
    const QPointer self(this);
    if (_services.fetchSubscribeInfo) {
        co_await _services.fetchSubscribeInfo();
    }
    // Failed previews are caught in previewOf(), so they do not make the refresh fail.
    if (self && usesTessivOrderPre()) {
        co_await loadTessivPrePrices();
    }
}

QCoro::Task<> PlanDetailController::refreshData()
{
    // A refresh is dropped without a message while another refresh, a purchase or a coupon check
    // is running.
    if (_refreshing || _purchasing || _couponChecking) {
        co_return;
    }
    if (_lastRefreshAtMs) {
        const qint64 elapsed = _services.clock->nowMs() - *_lastRefreshAtMs;
        // With 400 ms gone, (1500 - 400 + 999) / 1000 gives 2 seconds; with 1499 ms gone it gives
        // 1.
        if (elapsed < kRefreshIntervalMs) {
            // Rounded up: "wait 0 seconds" would tell the user nothing.
            const qint64 seconds = (kRefreshIntervalMs - elapsed + 999) / 1000;
            _host.showSnackBar(l10n::texts().pleaseWaitSeconds(seconds), 1000, SnackTone::normal, false);
            co_return;
        }
    }
    _refreshing = true;
    emit changed();
    const screen::PanelCallSetup setup = panelCallSetup();
    QCoro::Task<> call = fetchRefreshed();
    const screen::PanelReply<void> reply = co_await screen::callPanel(this, std::move(call), setup);
    if (reply.gone()) {
        co_return;
    }
    _refreshing = false;
    if (reply.failed()) {
        _host.showSnackBar(l10n::texts().refreshFailed(reply.error), 2000, SnackTone::error, false);
    } else {
        // Only a successful refresh starts the waiting interval, so a failed one can be repeated
        // at once.
        _lastRefreshAtMs = _services.clock->nowMs();
        _host.showSnackBar(l10n::texts().refreshSuccess(), 1000, SnackTone::success, false);
    }
    emit changed();
}

} // namespace korvel::commerce
