/*
 * Runs the purchase of a traffic reset as one coroutine: the user confirms, the plan's reset price
 * is fetched under a time limit, an order is created and the payment page opens with its number.
 * An exception on the way is kept, and after the try block turned into a snack bar, provided the
 * screen is still mounted. The loading mark is shared by both endings, so the dialog is closed
 * before either the payment page or the error appears.
 */
#include "panel/reset_traffic_purchase.h"

#include "base/errors.h"
#include "l10n/app_localizations.h"
#include "models/constants.h"
#include "panel/api_service.h"
#include "panel/panel_texts.h"
#include "util/common_print.h"

namespace korvel::panel {
namespace {

QString failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const MessageError& e) {
        return withoutExceptionWord(e.message());
    } catch (const std::exception& e) {
        return withoutExceptionWord(QString::fromUtf8(e.what()));
    } catch (...) {
        // This failure has no text to show, so it goes to the log and the user gets the general
        // wording.
        CommonPrint::logCaught(QStringLiteral("buying the traffic reset"));
        return texts().getPlanDetailFailed();
    }
}

std::exception_ptr planDetailTimedOut() { return std::make_exception_ptr(MessageError(texts().requestTimeout())); }

// The loading dialog is closed once, and only while the screen is there.
struct LoadingMark {
    bool shown = false;

    void dismiss(ResetTrafficHost& host)
    {
        // shown is cleared before the dialog closes, so when opening the payment page fails, the
        // second dismiss in the error path does nothing.
        if (shown && host.isMounted()) {
            shown = false;
            host.closeLoading();
        }
    }
};

} // namespace

QCoro::Task<> startResetTrafficPurchase(ApiService& api, std::shared_ptr<ResetTrafficHost> host, qint64 planId,
                                        Clock& clock)
{
    if (planId < 1 || !host->isMounted()) {
        co_return;
    }
    const bool confirmed = co_await host->confirm(texts().resetTraffic(), texts().resetPackageNotice());
    if (!confirmed || !host->isMounted()) {
        co_return;
    }
    LoadingMark loading;
    host->showLoading(texts().loading());
    loading.shown = true;

    std::exception_ptr failure;
    try {
        // The request may run on after the limit; its late answer is dropped with the future.
        const Future<PlanDetail> detail = startFuture(api.fetchPlanDetail(planId));
        std::function<std::exception_ptr()> onTimeout = &planDetailTimedOut;
        const PlanDetail plan = co_await within(clock, kResetTrafficPlanDetailLimitMs, detail, onTimeout);
        const std::optional<qint64> price = plan.resetPrice;
        // A missing price and one of 0 both end here, before an order exists.
        if (!price || *price < 1) {
            throw MessageError(texts().getPlanDetailFailed());
        }
        const QString tradeNo = co_await api.createOrder(planId, kResetPricePeriod, std::nullopt);
        if (!host->isMounted()) {
            co_return;
        }
        loading.dismiss(*host);
        PaymentPageRequest page;
        page.tradeNo = tradeNo;
        page.planId = planId;
        page.period = kResetPricePeriod;
        page.totalAmountCents = *price;
        // Nothing is deducted: a reset price of 500 opens the page with 500 as both the total and
        // the amount to pay.
        page.payAmountCents = *price;
        co_await host->openPaymentPage(std::move(page));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!host->isMounted()) {
        co_return;
    }
    loading.dismiss(*host);
    const QString text = failureText(failure);
    // Before any language is loaded only the panel's own Chinese wording counts.
    const l10n::AppLocalizations* language = l10n::AppLocalizations::current();
    const MessageLookup lookup = [language](const QString& key) { return language ? language->byKey(key) : QString(); };
    // The same cleaned text is shown and searched for signs of an unpaid order, which decides
    // whether the snack bar offers the orders action.
    host->showErrorSnackBar(text, messageIndicatesPendingOrder(text, lookup));
}

} // namespace korvel::panel
