/*
 * Takes an order through payment and answers whether it was paid, and works out handling fees
 * beside that. PaymentCheckoutRunner::run lets one run through at a time and hands it to runOnce,
 * which obtains the checkout result and chooses between paid at once, an external link and a QR
 * code. The link and QR paths can both end in the checkout dialog, whose callbacks report back
 * through a shared flag and call the panel API. After waits on the network, the browser or the
 * payment page the host is asked again whether it is still mounted. The fee functions share two
 * parsers, so the amount, the label and the yes/no answer agree on what counts as a fee.
 */
#include "panel/checkout_runner.h"

#include "base/errors.h"
#include "l10n/labelled.h"
#include "panel/api_service.h"
#include "panel/panel_texts.h"
#include "util/common_print.h"

#include <cmath>

namespace korvel::panel {
namespace {

// Rethrows the stored exception to get at its type. Anything not derived from std::exception is
// logged and gives an empty text, so the snack bar then ends after the colon.
QString failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return withoutExceptionWord(QString::fromUtf8(e.what()));
    } catch (...) {
        CommonPrint::logCaught(QStringLiteral("checking out"));
        return {};
    }
}

// None means no percentage was given, while text that is not a number gives 0.0. Callers test for
// a value above 0, so both end up as no fee.
std::optional<double> percentOf(const std::optional<QString>& text)
{
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = text->toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::optional<double>(0.0);
}

// The fixed fee when it is a whole number of cents above 0.
std::optional<qint64> fixedFeeOf(const std::optional<QString>& text)
{
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    // "150" is 150 cents. "1.50" does not parse as an integer and gives none, as do "0" and "-20".
    const qint64 value = text->toLongLong(&ok);
    return ok && value > 0 ? std::optional<qint64>(value) : std::nullopt;
}

// Ends the running mark however the run ends.
struct RunningMark {
    // Refers to the runner's own flag, so the runner has to live as long as the coroutine frame
    // holding the mark.
    bool& running;
    ~RunningMark() { running = false; }
};

} // namespace

std::optional<QUrl> paymentUrl(const QString& link)
{
    // Trimmed first, because strict parsing does not forgive stray spaces around the address.
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http") || url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

int PaymentCheckoutRunner::parsePaymentType(const Json& type)
{
    if (type.is_number_integer()) {
        return static_cast<int>(type.get<qint64>());
    }
    if (type.is_string()) {
        const QString word = qstr(type);
        if (word == u"link" || word == u"url") {
            return 1;
        }
        if (word == u"qrcode" || word == u"qr") {
            return 0;
        }
    }
    // Reached by other words, numeric strings and the remaining JSON kinds. "0" gives 0, "QR"
    // fails to parse and gives 1 because the words above are matched by exact case, and null
    // becomes an empty text and so also 1.
    bool ok = false;
    const int parsed = (type.is_null() ? QString() : jsonValueText(type)).toInt(&ok);
    return ok ? parsed : 1;
}

bool PaymentCheckoutRunner::isDirectSuccess(const QString& data)
{
    return data == u"true" || data == u"1" || data == u"success";
}

QCoro::Task<bool> PaymentCheckoutRunner::run(std::shared_ptr<CheckoutHost> host, QString tradeNo,
                                             qint64 paymentMethodId, std::optional<Json> checkout)
{
    // No wait lies between this test and setting the flag, so a second call on the same thread
    // cannot slip in. The refusal returns before a RunningMark exists and so leaves the other
    // run's flag set.
    if (_running) {
        CommonPrint::log(QStringLiteral("A checkout is already running; order %1 waits").arg(tradeNo));
        co_return false;
    }
    _running = true;
    const RunningMark mark{_running};
    const bool paid = co_await runOnce(host, tradeNo, paymentMethodId, checkout);
    co_return paid;
}

QCoro::Task<bool> PaymentCheckoutRunner::runOnce(std::shared_ptr<CheckoutHost> host, QString tradeNo,
                                                 qint64 paymentMethodId, std::optional<Json> checkout)
{
    // Asked before anything is submitted, so a screen already gone does not start a payment.
    if (!host->isMounted()) {
        co_return false;
    }
    std::exception_ptr failure;
    try {
        // A checkout handed in by the caller, as with an order made together with its payment, is
        // used as it is; submitting here would ask for the payment a second time.
        if (!checkout) {
            checkout = co_await _api.submitPayment(tradeNo, paymentMethodId);
        }
        if (!host->isMounted()) {
            co_return false;
        }
        // value() throws when the checkout is not a JSON object. The handler below catches that
        // like a failed submit.
        const int type = parsePaymentType(checkout->value("type", Json()));
        const Json data = checkout->value("data", Json());
        const QString text = data.is_null() ? QString() : jsonValueText(data);
        // Tested before the type, so {"type": 0, "data": "1"} counts as paid and is not drawn as a
        // QR code.
        if (isDirectSuccess(text)) {
            co_return true;
        }
        // Only 0 means a QR code; 1, 2 or a negative type all take the link path.
        if (type != 0) {
            const bool paid = co_await handleExternalPayment(host, text, tradeNo);
            co_return paid;
        }
        const bool paid = co_await showCheckoutDialog(host, true, tradeNo, text);
        co_return paid;
    } catch (...) {
        failure = std::current_exception();
    }
    if (host->isMounted()) {
        host->showSnackBar(texts().paymentFailed() + QStringLiteral(": ") + failureText(failure));
    }
    co_return false;
}

QCoro::Task<bool> PaymentCheckoutRunner::handleExternalPayment(std::shared_ptr<CheckoutHost> host, QString link,
                                                               QString tradeNo)
{
    if (!host->isMounted()) {
        co_return false;
    }
    const std::optional<QUrl> url = paymentUrl(link);
    if (!url) {
        host->showSnackBar(texts().openPaymentPageFailed() + u' ' + link);
        co_return false;
    }
    // Stays false when openExternal throws a std::exception, so a browser error leads to the
    // in-app page just as a plain refusal does.
    bool opened = false;
    try {
        opened = co_await host->openExternal(*url);
    } catch (const std::exception& e) {
        CommonPrint::log(
            QStringLiteral("The browser did not open the payment page: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!host->isMounted()) {
        co_return false;
    }
    if (opened) {
        host->showSnackBar(texts().redirectingToPayment());
        // An opened browser says nothing about the payment, so the answer comes from the dialog.
        const bool paid = co_await showCheckoutDialog(host, false, tradeNo, QString());
        co_return paid;
    }
    host->showSnackBar(texts().openInAppBrowser(), kInAppNoticeMs);
    const bool paidInApp = co_await host->openPaymentWebView(*url);
    if (!host->isMounted()) {
        co_return false;
    }
    // A payment seen in the app ends the run without the dialog. Otherwise the dialog still lets
    // the user have the order status checked.
    if (paidInApp) {
        co_return true;
    }
    const bool paid = co_await showCheckoutDialog(host, false, tradeNo, QString());
    co_return paid;
}

QCoro::Task<bool> PaymentCheckoutRunner::showCheckoutDialog(std::shared_ptr<CheckoutHost> host, bool isQrCode,
                                                            QString tradeNo, QString qrCode)
{
    // Shared with the onPaid callback, which may be copied or kept beyond this frame. It is read
    // once the dialog has closed and stays false if onPaid was never called.
    const auto paid = std::make_shared<bool>(false);
    CheckoutDialogRequest request = dialogRequest(host, isQrCode, tradeNo, qrCode, paid);
    co_await host->showCheckoutDialog(std::move(request));
    co_return *paid;
}

// Not a coroutine: the callbacks capture copies of the arguments (see the coroutine rules in DEVELOPING.md).
CheckoutDialogRequest PaymentCheckoutRunner::dialogRequest(const std::shared_ptr<CheckoutHost>& host, bool isQrCode,
                                                           const QString& tradeNo, const QString& qrCode,
                                                           const std::shared_ptr<bool>& paid)
{
    CheckoutDialogRequest request;
    request.tradeNo = tradeNo;
    request.isQrCode = isQrCode;
    request.qrCode = isQrCode ? qrCode : QString();
    request.onPaid = [paid] { *paid = true; };
    // A plain lambda that returns the task: cancelOrder takes its arguments by value, so its frame
    // owns them even if the lambda is destroyed meanwhile. The captured this requires the runner
    // to outlive the request.
    request.cancelOrder = [this, host, tradeNo] { return cancelOrder(host, tradeNo); };
    request.orderStatus = [this](QString trade) { return _api.checkOrderStatus(trade); };
    return request;
}

// Tells a refusal by the panel (false) from a call that threw, with a different message for each.
// Both give false to the dialog, and the result is returned even when the screen is gone.
QCoro::Task<bool> PaymentCheckoutRunner::cancelOrder(std::shared_ptr<CheckoutHost> host, QString tradeNo)
{
    std::exception_ptr failure;
    try {
        const bool cancelled = co_await _api.cancelOrder(tradeNo);
        if (host->isMounted()) {
            host->showSnackBar(cancelled ? texts().orderCanceled() : texts().orderCancelFailed());
        }
        co_return cancelled;
    } catch (...) {
        failure = std::current_exception();
    }
    if (host->isMounted()) {
        host->showSnackBar(texts().cancelOrderFailed() + QStringLiteral(": ") + failureText(failure));
    }
    co_return false;
}

qint64 calculateHandlingFeeCents(qint64 amountCents, const PaymentMethod& method)
{
    qint64 fee = 0;
    if (const std::optional<double> percent = percentOf(method.handlingFeePercent); percent && *percent > 0) {
        // For 1999 cents at "2.5" this is 49.975, rounded to 50; with a fixed fee of "30" the
        // total fee is 80.
        fee += static_cast<qint64>(std::llround(static_cast<double>(amountCents) * *percent / 100.0));
    }
    fee += fixedFeeOf(method.handlingFeeFixed).value_or(0);
    return fee;
}

qint64 calculatePayAmountWithHandlingFee(qint64 amountCents, const std::optional<PaymentMethod>& method)
{
    // Without a method the amount is returned unchanged; 1999 with a fee of 80 gives 2079.
    return method ? amountCents + calculateHandlingFeeCents(amountCents, *method) : amountCents;
}

QString formatPaymentHandlingFeeLabel(const PaymentMethod& method, const std::function<QString(qint64)>& formatCents)
{
    QStringList parts;
    if (const std::optional<double> percent = percentOf(method.handlingFeePercent); percent && *percent > 0) {
        // Shows the text as received rather than the parsed number, so "2.50" stays "2.50%". A
        // percent above 0 implies the text is present, which the dereference relies on.
        parts << *method.handlingFeePercent + u'%';
    }
    if (const std::optional<qint64> fixed = fixedFeeOf(method.handlingFeeFixed)) {
        parts << formatCents(*fixed);
    }
    return l10n::labelled(texts().handlingAmount(),
                          parts.isEmpty() ? texts().noAvailable() : parts.join(QStringLiteral(" + ")));
}

bool paymentMethodHasHandlingFee(const PaymentMethod& method)
{
    const std::optional<double> percent = percentOf(method.handlingFeePercent);
    // Does not look at an amount, so it can be true where the computed fee rounds to 0, as with
    // 0.1% of 100 cents.
    return (percent && *percent > 0) || fixedFeeOf(method.handlingFeeFixed).has_value();
}

bool shouldShowResetTrafficButton(const std::optional<SubscribeInfo>& info, const QDateTime& now)
{
    // A plan id of 0 and an expiry of 0 count as absent, like a missing expiry. The presence tests
    // come first because the later terms dereference the values.
    return info && info->plan.id != 0 && info->expiredAt && *info->expiredAt != 0 && !info->isExpired(now)
           && info->isLowOrExhaustedTraffic();
}

} // namespace korvel::panel
