/*
 * Holds the state and rules of paying one order: it loads the order and the payment methods, works
 * out the rows and amounts, creates a Tessiv order when none exists, submits the payment and
 * follows up its outcome. Visible changes are announced through changed, on which the page
 * redraws. The work runs in detached coroutines that check after a wait whether this object still
 * exists, since the host may close the page meanwhile. After submission the path splits into
 * direct success, an outside payment page or a QR dialog.
 */
#include "pages/commerce/payment_page_controller.h"

#include "l10n/app_localizations.h"
#include "pages/screen/panel_call.h"
#include "panel/api_service.h"
#include "panel/session_expiry.h"
#include "util/common_print.h"
#include "util/detached.h"

#include <QPointer>

#include <cstdlib>

namespace korvel::commerce {
namespace {

// Uses nothing of the controller: the function and the text live in the coroutine's own frame, so
// the message can appear after the page has gone. The clock is held by reference and must outlive
// the delay.
QCoro::Task<> showAfter(Clock& clock, qint64 delayMs, std::function<void(const QString&, SnackTone)> show, QString text)
{
    co_await clock.sleep(delayMs);
    if (show) {
        show(text, SnackTone::success);
    }
}

// The dialog's callbacks reach the page only while it exists; plain coroutines, so nothing they use lives in a
// closure that the dialog may drop while they wait.
QCoro::Task<bool> cancelThrough(QPointer<PaymentPageController> page)
{
    if (!page) {
        co_return false;
    }
    const bool cancelled = co_await page->onCancelOrder();
    co_return cancelled;
}

QCoro::Task<qint64> statusThrough(QPointer<PaymentPageController> page, QString orderNo)
{
    if (!page) {
        // The same answer for "not known" that checkOrderStatus gives.
        co_return -1;
    }
    const qint64 status = co_await page->checkOrderStatus(orderNo);
    co_return status;
}

} // namespace

// The host is kept as a reference and must live as long as the controller; PaymentPage passes
// itself as both host and parent. _orderNo is read from the member _args, because the parameter
// has been moved from by then.
PaymentPageController::PaymentPageController(PaymentPageArgs args, Services services, PaymentPageHost& host,
                                             QObject* parent)
    : QObject(parent), _args(std::move(args)), _services(std::move(services)), _host(host), _orderNo(_args.orderNo)
{
}

PaymentPageController::~PaymentPageController() = default;

void PaymentPageController::start() { detached(loadInitialData(), this); }

bool PaymentPageController::isTessiv() const { return _services.isTessiv && _services.isTessiv(); }

// _orderNo starts as the number the page was opened with and is replaced when an order is created.
// An empty result means that no order exists yet; submitting, reloading and Back all depend on
// that reading.
QString PaymentPageController::effectiveOrderNo() const
{
    if (!_orderNo.isEmpty()) {
        return _orderNo;
    }
    if (_orderDetail && !_orderDetail->tradeNo.isEmpty()) {
        return _orderDetail->tradeNo;
    }
    return _args.orderNo;
}

QString PaymentPageController::errorText(const std::exception_ptr& failure) const
{
    return screen::panelFailureText(failure, QStringLiteral("the payment page"));
}

QString PaymentPageController::formatPrice(std::optional<qint64> cents) const
{
    if (!cents) {
        return l10n::texts().noAvailable();
    }
    QString symbol = _services.currencySymbol ? _services.currencySymbol() : QString();
    if (symbol.isEmpty()) {
        symbol = QStringLiteral("¥");
    }
    // A negative amount keeps its sign: showing its absolute value would read as a charge.
    const qint64 magnitude = std::llabs(*cents);
    // 1205 cents give 12 and 5, padded to 12.05; for -1205 the sign goes before the symbol, as in
    // -¥12.05.
    const QString number = QStringLiteral("%1.%2").arg(magnitude / 100).arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    return (*cents < 0 ? QStringLiteral("-") : QString()) + symbol + number;
}

// The loaded order's total takes over from the amount the page was opened with. The fee is worked
// out from the chosen method, so the pay button's figure can change with the selection.
qint64 PaymentPageController::finalPayAmount() const
{
    const qint64 base = _orderDetail ? _orderDetail->totalAmount : _args.amount;
    return panel::calculatePayAmountWithHandlingFee(base, _selectedPaymentMethod);
}

bool PaymentPageController::shouldShowFinalAmount() const
{
    if (_args.listAmount != _args.amount) {
        return true;
    }
    if (!_orderDetail) {
        return false;
    }
    const OrderDetail& o = *_orderDetail;
    // The optional amounts are tested for being present, not for their value: a present 0 counts
    // here, although orderInfoRows gives it no row of its own.
    return o.totalAmount >= 1 || o.surplusAmount || o.discountAmount || o.balanceAmount || o.handlingAmount;
}

// Builds the rows in the order in which they are shown. It works before the order is loaded too,
// from the arguments alone.
QList<PaymentPageController::InfoRow> PaymentPageController::orderInfoRows() const
{
    QList<InfoRow> rows;
    rows.append({RowKind::title, l10n::texts().orderInfo(), {}, 0});
    const QString tradeNo = effectiveOrderNo();
    if (!tradeNo.isEmpty()) {
        rows.append({RowKind::plain, l10n::texts().tradeNo(), tradeNo, 0});
    }
    if (_args.couponCode && !_args.couponCode->isEmpty()) {
        rows.append({RowKind::plain, l10n::texts().couponCode(), *_args.couponCode, 0});
    }
    const qint64 base = _orderDetail ? _orderDetail->totalAmount : _args.amount;
    // With a list price of 2000 and a base of 1500 cents, 20.00 is shown struck through; with
    // equal prices or a higher base, the base itself is shown plain.
    if (base < _args.listAmount) {
        rows.append({RowKind::strikethrough, l10n::texts().originalPrice(), formatPrice(_args.listAmount), 0});
    } else {
        rows.append({RowKind::plain, l10n::texts().originalPrice(), formatPrice(base), 0});
    }
    // Puts its own minus in front, so it expects a positive amount; a negative one would show two
    // signs.
    const auto deduction = [this](const QString& label, qint64 cents) {
        return InfoRow{RowKind::deduction, label, QStringLiteral("-") + formatPrice(cents), 0};
    };
    // Taken from the arguments alone: 2000 less 1500 cents gives a row of -5.00.
    if (isTessiv() && _args.amount < _args.listAmount) {
        rows.append(deduction(l10n::texts().discountAmount(), _args.listAmount - _args.amount));
    }
    if (_orderDetail) {
        const OrderDetail& o = *_orderDetail;
        // An absent amount and a zero one both leave the row out, here and in the three checks
        // below.
        if (o.surplusAmount.value_or(0) > 0) {
            rows.append(deduction(l10n::texts().oldPlanDeduction() + u':', *o.surplusAmount));
        }
        if (o.discountAmount.value_or(0) > 0) {
            rows.append(deduction(l10n::texts().couponDeduction(), *o.discountAmount));
        }
        if (o.balanceAmount.value_or(0) > 0) {
            rows.append(deduction(l10n::texts().balanceDeduction(), *o.balanceAmount));
        }
        if (o.handlingAmount.value_or(0) > 0) {
            rows.append({RowKind::handling, l10n::texts().handlingAmount(), u'+' + formatPrice(*o.handlingAmount), 0});
        }
    }
    if (shouldShowFinalAmount()) {
        rows.append({RowKind::finalAmount, l10n::texts().amountToPay() + u':', formatPrice(finalPayAmount()), 0});
    }
    // The row carries the raw status besides its text, since the page picks the colour by the
    // number.
    if (_orderDetail) {
        PanelTexts texts;
        texts.lookup = [](const QString& key) { return l10n::texts().byKey(key); };
        rows.append({RowKind::status, l10n::texts().status(), _orderDetail->statusText(texts), _orderDetail->status});
    }
    return rows;
}

// An empty label tells the tile to leave out its fee line.
QString PaymentPageController::handlingFeeLabel(const PaymentMethod& method) const
{
    if (!panel::paymentMethodHasHandlingFee(method)) {
        return {};
    }
    // formatPrice is passed in so that the fee shows the same currency symbol as the other
    // amounts.
    return panel::formatPaymentHandlingFeeLabel(method, [this](qint64 cents) { return formatPrice(cents); });
}

bool PaymentPageController::isPayEnabled() const
{
    // An order paid or cancelled meanwhile has nothing left to pay.
    const bool payable = !_orderDetail || _orderDetail->status == 0;
    // An order that has not been read does not block paying, since submission works from the order
    // number or creates the order.
    return _selectedPaymentMethod && !_paymentMethods.isEmpty() && !_isSubmitting && payable;
}

QString PaymentPageController::payButtonText() const
{
    if (_paymentMethods.isEmpty()) {
        return l10n::texts().noPaymentMethod();
    }
    return l10n::texts().immediatelyPay() + u' ' + formatPrice(finalPayAmount());
}

// The old error must go before loading starts: the fetches only ever set it, so it would still
// cover the content after a successful retry.
void PaymentPageController::retryInitialLoad()
{
    _isLoading = true;
    _errorMessage.reset();
    emit changed();
    detached(loadInitialData(), this);
}

QCoro::Task<> PaymentPageController::loadInitialData()
{
    // Both run at once; neither lets a failure escape.
    QCoro::Task<> order = fetchOrderDetail();
    // A QCoro task starts when it is called, not when it is awaited, so both requests are under
    // way before the first wait and the total is that of the slower one.
    QCoro::Task<> methods = fetchPaymentMethods();
    co_await std::move(order);
    co_await std::move(methods);
}

// Describes a purchase for which the panel has no order yet. Status 0 keeps it payable, and type 1
// passes by the plan-change question, which is asked for type 3. It carries no trade number, so
// effectiveOrderNo stays empty and submission knows that it must create the order.
OrderDetail PaymentPageController::buildTessivPendingOrderDetail() const
{
    OrderDetail order;
    order.planId = _args.planId;
    order.type = 1;
    order.period = _args.period;
    order.totalAmount = _args.amount;
    order.status = 0;
    return order;
}

// Reads the given order, or the current one when no number is passed. Without any number a Tessiv
// panel gets the locally built order, while other panels are left with the detail unchanged.
QCoro::Task<> PaymentPageController::fetchOrderDetail(std::optional<QString> orderNo)
{
    const QString number = orderNo ? *orderNo : effectiveOrderNo();
    if (number.isEmpty()) {
        if (isTessiv()) {
            _orderDetail = buildTessivPendingOrderDetail();
            emit changed();
        }
        co_return;
    }
    screen::PanelCallSetup setup;
    setup.doing = QStringLiteral("the payment page");
    QCoro::Task<OrderDetail> call = _services.api->fetchOrderDetail(number);
    screen::PanelReply<OrderDetail> reply = co_await screen::callPanel(this, std::move(call), setup);
    // Nothing of this object may be touched after a gone reply.
    if (reply.gone()) {
        co_return;
    }
    if (reply.failed()) {
        // The detail read earlier is kept, but the message makes the page show its error view.
        _errorMessage = l10n::texts().failedGetOrderInfo() + reply.error;
    } else {
        _orderDetail = std::move(*reply.value);
    }
    emit changed();
}

QCoro::Task<> PaymentPageController::fetchPaymentMethods()
{
    screen::PanelCallSetup setup;
    setup.doing = QStringLiteral("the payment page");
    QCoro::Task<QList<PaymentMethod>> call = _services.api->fetchPaymentMethods();
    screen::PanelReply<QList<PaymentMethod>> reply = co_await screen::callPanel(this, std::move(call), setup);
    if (reply.gone()) {
        co_return;
    }
    // Loading ends here whatever the outcome, and not in fetchOrderDetail. When the methods arrive
    // first, the page shows its content with the arguments' amounts until the order follows.
    _isLoading = false;
    if (reply.failed()) {
        _errorMessage = l10n::texts().failedGetPaymentMethod() + reply.error;
    } else if (!reply.value->isEmpty()) {
        _paymentMethods = std::move(*reply.value);
    } else {
        // A list read earlier stays in place; an empty reply only produces the message.
        _host.showSnackBar(l10n::texts().noPaymentMethod(), kLongSnackMs, SnackTone::normal);
    }
    emit changed();
}

// Refuses while a refresh or submission runs, and for a time after the last refresh ended. The
// initial load sets no time, so the first refresh is not held back.
void PaymentPageController::refresh()
{
    if (_isRefreshing || _isSubmitting) {
        return;
    }
    if (_lastRefreshAtMs) {
        const qint64 elapsed = _services.clock->nowMs() - *_lastRefreshAtMs;
        // The seconds below round up: 1 ms left gives (1 + 999) / 1000 = 1, and 1001 ms left gives
        // 2.
        if (elapsed < kRefreshIntervalMs) {
            // Rounded up: "wait 0 seconds" would tell the user nothing.
            const qint64 seconds = (kRefreshIntervalMs - elapsed + 999) / 1000;
            _host.showSnackBar(l10n::texts().pleaseWaitSeconds(seconds), kShortSnackMs, SnackTone::normal);
            return;
        }
    }
    detached(runRefresh(), this);
}

QCoro::Task<> PaymentPageController::runRefresh()
{
    _isRefreshing = true;
    // Cleared first, so that a message found after the load is known to come from this refresh.
    _errorMessage.reset();
    emit changed();
    const QPointer self(this);
    co_await loadInitialData();
    if (!self) {
        co_return;
    }
    _isRefreshing = false;
    // Stamped after a failed refresh as well, so the waiting time counts from the end of either
    // outcome.
    _lastRefreshAtMs = _services.clock->nowMs();
    if (_errorMessage) {
        _host.showSnackBar(l10n::texts().refreshFailed(*_errorMessage), kLongSnackMs, SnackTone::error);
    } else {
        _host.showSnackBar(l10n::texts().refreshSuccess(), kShortSnackMs, SnackTone::success);
    }
    emit changed();
}

// Quietly reads the order again when the page comes back into view or a payment was made
// elsewhere. It gives way to any work already running, which would write the same state, and does
// nothing while there is no order number.
void PaymentPageController::reloadOrder()
{
    if (_isLoading || _isRefreshing || _isSubmitting || _isReloading || effectiveOrderNo().isEmpty()) {
        return;
    }
    detached(runReloadOrder(), this);
}

QCoro::Task<> PaymentPageController::runReloadOrder()
{
    _isReloading = true;
    const QPointer self(this);
    try {
        OrderDetail detail = co_await _services.api->fetchOrderDetail(effectiveOrderNo());
        if (!self) {
            co_return;
        }
        _orderDetail = std::move(detail);
    } catch (...) {
        // The order shown stays; the manual refresh reports failures.
        CommonPrint::logCaught(QStringLiteral("reading the order of the payment page again"));
    }
    // Needed again after the try block: when the request throws, the check inside it is skipped.
    if (!self) {
        co_return;
    }
    _isReloading = false;
    emit changed();
}

// Asks the panel for the status before the page is left. A failure, a negative answer or a
// vanished page all come back as -1, meaning not known.
QCoro::Task<qint64> PaymentPageController::currentStatus()
{
    const QPointer self(this);
    qint64 status = -1;
    try {
        status = co_await _services.api->checkOrderStatus(effectiveOrderNo());
    } catch (...) {
        CommonPrint::logCaught(QStringLiteral("asking the order's status before leaving"));
        status = -1;
    }
    if (!self || status < 0) {
        co_return -1;
    }
    if (_orderDetail && status != _orderDetail->status) {
        // Written at once, so that the pay button follows the new status without waiting for the
        // whole order.
        _orderDetail->status = status;
        emit changed();
        // The figures may have moved with the status.
        reloadOrder();
    }
    co_return status;
}

void PaymentPageController::selectPaymentMethod(const PaymentMethod& method)
{
    _selectedPaymentMethod = method;
    emit changed();
    // Tries the order again if it has not been read so far; until then the amounts rest on the
    // arguments.
    if (!_orderDetail) {
        detached(fetchOrderDetail(), this);
    }
}

void PaymentPageController::submitPayment() { detached(runSubmitPayment(), this); }

// Asks about a plan change where needed, creates the order if there is none, submits the payment
// and hands the answer to one of three follow-ups. The state is reset on failure, so that Pay can
// be pressed again.
QCoro::Task<> PaymentPageController::runSubmitPayment()
{
    if (_isSubmitting || _isLoading) {
        co_return;
    }
    if (!_selectedPaymentMethod) {
        _host.showSnackBar(l10n::texts().selectPaymentMethod(), 0, SnackTone::normal);
        co_return;
    }
    const QPointer self(this);
    if (_orderDetail && _orderDetail->type == 3) {
        // A remaining value of at least one cent selects the question that mentions the deduction
        // of the current plan.
        const bool deducts = _orderDetail->surplusAmount.value_or(0) >= 1;
        const std::optional<bool> confirmed = co_await _host.confirmChangePlan(deducts);
        // Covers a refusal and an empty answer alike.
        if (!self || confirmed != true) {
            co_return;
        }
    }
    // Set only after the question, so a refusal leaves no state to undo.
    _isSubmitting = true;
    emit changed();
    // Copied, because the selection may change while the requests wait; creating and paying must
    // use the same method.
    const PaymentMethod method = *_selectedPaymentMethod;
    // Once an order exists it is the one paid for: pressing Pay again must not make another one.
    QString number = effectiveOrderNo();
    std::exception_ptr failure;
    try {
        if (number.isEmpty() && isTessiv()) {
            const panel::TessivOrderResult created = co_await _services.api->createTessivPlanOrderWithPayment(
                _args.couponCode, method.id, _args.period, _args.planId, _args.quantity);
            if (!self) {
                co_return;
            }
            number = created.orderNo;
            // Kept before the payment is submitted: if that step fails, the next press finds this
            // number and does not create a second order.
            _orderNo = number;
            emit changed();
            // A failed read sets the error message but does not throw, so the payment still goes
            // ahead.
            co_await fetchOrderDetail(number);
            if (!self) {
                co_return;
            }
        }
        const Json checkout = co_await _services.api->submitPayment(number, method.id);
        if (!self) {
            co_return;
        }
        // Has to be cleared before the outcome is handled: checkOrderStatus answers -1 while a
        // submission runs, and the web view path and the dialog both ask through it.
        _isSubmitting = false;
        emit changed();
        const int type = panel::PaymentCheckoutRunner::parsePaymentType(checkout.value("type", Json()));
        const Json data = checkout.value("data", Json());
        const QString text = data.is_null() ? QString() : jsonValueText(data);
        // Direct success is decided by the data alone, before the type is looked at. Otherwise a
        // type other than 0 means that the text is a link, and type 0 that it is the content of a
        // QR code.
        if (panel::PaymentCheckoutRunner::isDirectSuccess(text)) {
            co_await handleDirectPaymentSuccess();
        } else if (type != 0) {
            co_await handleExternalPayment(text);
        } else {
            co_await showCheckoutDialog(true, text);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !failure) {
        co_return;
    }
    // Reset here too, since a failure may come from before the reset above.
    _isSubmitting = false;
    emit changed();
    _host.showSnackBar(l10n::texts().paymentFailed() + QStringLiteral(": ") + errorText(failure), 0, SnackTone::error);
}

// Tries the system's browser first and the in-app page second. A link that paymentUrl does not
// accept is opened in neither.
QCoro::Task<> PaymentPageController::handleExternalPayment(QString link)
{
    const std::optional<QUrl> url = panel::paymentUrl(link);
    if (!url) {
        CommonPrint::log(QStringLiteral("A payment link that is no web address was refused"));
        _host.showSnackBar(l10n::texts().openPaymentPageFailed() + u' ' + link, 0, SnackTone::error);
        co_return;
    }
    const QPointer self(this);
    bool opened = false;
    try {
        opened = co_await _host.openExternal(*url);
    } catch (...) {
        // opened stays false, so an exception leads to the in-app page just like a plain refusal.
        CommonPrint::logCaught(QStringLiteral("opening the payment page in the browser"));
    }
    if (!self) {
        co_return;
    }
    if (opened) {
        _host.showSnackBar(l10n::texts().redirectingToPayment(), 0, SnackTone::normal);
        // The browser returns no result to the client, so the dialog with its status and paid
        // callbacks takes over.
        co_await showCheckoutDialog(false, QString());
        co_return;
    }
    _host.showSnackBar(l10n::texts().openInAppBrowser(), kLongSnackMs, SnackTone::normal);
    co_await openPaymentInWebView(*url);
}

QCoro::Task<> PaymentPageController::openPaymentInWebView(QUrl url)
{
    const QPointer self(this);
    const bool saidPaid = co_await _host.openPaymentWebView(url, effectiveOrderNo());
    if (!self) {
        co_return;
    }
    // A page can claim success in its address; only the panel's status of the order counts.
    if (saidPaid) {
        const qint64 status = co_await checkOrderStatus(effectiveOrderNo());
        if (!self) {
            co_return;
        }
        // 1 and 3 both count as paid. Any other answer, including -1 for a failed query, goes on
        // to the dialog.
        if (status == 1 || status == 3) {
            onPaymentSuccess();
            co_return;
        }
    }
    // Also reached when the web page reported nothing, since the payment may still have been made.
    co_await showCheckoutDialog(false, QString());
}

// The callbacks hold a QPointer instead of this, because the dialog may call them after the page
// has gone. The QR content is passed on only in QR mode.
panel::CheckoutDialogRequest PaymentPageController::dialogRequest(bool qrMode, const QString& content)
{
    const QPointer self(this);
    panel::CheckoutDialogRequest request;
    request.tradeNo = effectiveOrderNo();
    request.isQrCode = qrMode;
    request.qrCode = qrMode ? content : QString();
    request.onPaid = [self] {
        if (self) {
            self->onPaymentSuccess();
        }
    };
    request.cancelOrder = [self] { return cancelThrough(self); };
    request.orderStatus = [self](QString orderNo) { return statusThrough(self, std::move(orderNo)); };
    return request;
}

QCoro::Task<> PaymentPageController::showCheckoutDialog(bool qrMode, QString content)
{
    panel::CheckoutDialogRequest request = dialogRequest(qrMode, content);
    co_await _host.showCheckoutDialog(std::move(request));
}

// Answers -1 instead of throwing when the status is not known: during a submission, without an
// order number, after a failed request or when this object is gone. Callers can then treat it as
// not yet paid.
QCoro::Task<qint64> PaymentPageController::checkOrderStatus(QString orderNo)
{
    if (_isSubmitting) {
        co_return -1;
    }
    // A blank number falls back to the page's own order.
    QString number = orderNo.trimmed().isEmpty() ? effectiveOrderNo() : orderNo;
    if (number.isEmpty()) {
        co_return -1;
    }
    const QPointer self(this);
    qint64 status = -1;
    try {
        status = co_await _services.api->checkOrderStatus(number);
    } catch (...) {
        CommonPrint::logCaught(QStringLiteral("asking the order's status"));
        status = -1;
    }
    if (!self) {
        co_return -1;
    }
    co_return status;
}

// Tells the host at once but returns to the first route only after a delay, unlike
// onPaymentSuccess, which does both in one go.
QCoro::Task<> PaymentPageController::handleDirectPaymentSuccess()
{
    const QPointer self(this);
    _host.showSnackBar(l10n::texts().paymentSuccess(), 0, SnackTone::success);
    // Going to the dashboard may take this page (and this controller) away at once.
    _host.paymentSucceeded();
    if (!self) {
        co_return;
    }
    // If the page has gone before the delay ends, the callback finds a null pointer and does
    // nothing.
    _directSuccessTimer = _services.clock->schedule(kDirectSuccessDelayMs, [self] {
        if (!self) {
            return;
        }
        // The message first: the page goes with the routes above the first.
        self->showSuccessMessage();
        self->_host.popToFirst();
    });
    co_return;
}

// Reached from the checkout dialog and from a confirmed web payment. The host may remove this
// object in paymentSucceeded; the message and the return to the first route are then skipped.
void PaymentPageController::onPaymentSuccess()
{
    const QPointer self(this);
    _host.paymentSucceeded();
    if (!self) {
        return;
    }
    showSuccessMessage();
    _host.popToFirst();
}

void PaymentPageController::showSuccessMessage()
{
    // The function is fetched now, while the host exists. It is called after the delay, when
    // popToFirst may already have taken the page away.
    detached(showAfter(*_services.clock, kSuccessMessageDelayMs, _host.windowSnackBar(), l10n::texts().buySuccess()),
             this);
}

// Cancels the order on behalf of the checkout dialog, which gets true only once the panel has
// accepted.
QCoro::Task<bool> PaymentPageController::onCancelOrder()
{
    const QPointer self(this);
    // Also holds off Back, refreshes and status queries while the cancellation is under way.
    _isSubmitting = true;
    emit changed();
    std::exception_ptr failure;
    bool accepted = false;
    try {
        accepted = co_await _services.api->cancelOrder(effectiveOrderNo());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return false;
    }
    _isSubmitting = false;
    emit changed();
    if (failure) {
        _host.showSnackBar(l10n::texts().cancelOrderFailed() + QStringLiteral(": ") + errorText(failure), 0,
                           SnackTone::error);
        co_return false;
    }
    // The panel answered but refused, as distinct from a request that failed.
    if (!accepted) {
        _host.showSnackBar(l10n::texts().orderCancelFailed(), 0, SnackTone::error);
        co_return false;
    }
    _host.showSnackBar(l10n::texts().orderCanceled(), 0, SnackTone::normal);
    // The dialog gets its answer before the page closes, and the page closes with false as its
    // result.
    _closeTimer = _services.clock->schedule(kCloseAfterCancelMs, [self] {
        if (self) {
            self->_host.closePage(false);
        }
    });
    co_return true;
}

// True lets the page close. A missing order or one no longer pending is left without a question; a
// pending one must be cancelled first or the page stays.
QCoro::Task<bool> PaymentPageController::handleBackPressed()
{
    if (_isLoading || _isSubmitting) {
        co_return false;
    }
    if (!_orderDetail || _orderDetail->status != 0) {
        co_return true;
    }
    // A Tessiv purchase whose order is not made yet has nothing on the panel to cancel.
    if (effectiveOrderNo().isEmpty()) {
        co_return true;
    }
    const QPointer self(this);
    // Paid or cancelled elsewhere since it was read (the orders list, another device): nothing to cancel.
    const qint64 status = co_await currentStatus();
    if (!self) {
        co_return false;
    }
    // Both 0 and -1 go on to the question, so a failed query does not let a pending order be left
    // unasked.
    if (status > 0) {
        co_return true;
    }
    const std::optional<bool> confirmed = co_await _host.confirmCancelOrder();
    if (!self || confirmed != true) {
        co_return false;
    }
    const bool cancelled = co_await cancelOrderSilently();
    co_return cancelled;
}

// The cancellation for Back. Unlike onCancelOrder it does not mark a submission and schedules no
// close, because onBack closes the page itself when this returns true.
QCoro::Task<bool> PaymentPageController::cancelOrderSilently()
{
    const QPointer self(this);
    std::exception_ptr failure;
    bool accepted = false;
    try {
        accepted = co_await _services.api->cancelOrder(effectiveOrderNo());
    } catch (...) {
        failure = std::current_exception();
    }
    // Checked before either outcome is reported, since both use the host.
    if (!self) {
        co_return false;
    }
    if (failure) {
        _host.showSnackBar(l10n::texts().cancelOrderFailed() + QStringLiteral(": ") + errorText(failure), 0,
                           SnackTone::error);
        co_return false;
    }
    if (!accepted) {
        _host.showSnackBar(l10n::texts().orderCancelFailed(), 0, SnackTone::error);
        co_return false;
    }
    _host.showSnackBar(l10n::texts().orderCanceled(), 0, SnackTone::normal);
    co_return true;
}

} // namespace korvel::commerce
