/*
 * Connects the checkout flows to the commerce pages by way of the navigator and the global state.
 * checkoutScreens packs the page and dialog openers into a bundle of callbacks, makeCheckoutHost
 * ties that bundle to one widget, and startResetTrafficPurchase hands such a host to the panel's
 * purchase routine. The coroutines that open pages hold the originating widget through a QPointer
 * and end early when it is gone.
 */
#include "pages/commerce/commerce_checkout.h"

#include "app/application.h"
#include "app/global_state.h"
#include "navigation/navigator.h"
#include "navigation/sheets.h"
#include "pages/commerce/checkout_dialog.h"
#include "pages/commerce/commerce_routes.h"
#include "pages/commerce/orders_page.h"
#include "pages/commerce/payment_page_controller.h"
#include "panel/reset_traffic_purchase.h"
#include "util/detached.h"

namespace korvel::commerce {
namespace {

PaymentPageArgs paymentArgsOf(const panel::PaymentPageRequest& request)
{
    // The order's total becomes the list amount and the sum still to pay becomes the amount; both
    // stay in cents.
    PaymentPageArgs args;
    args.orderNo = request.tradeNo;
    args.planId = request.planId;
    args.period = request.period;
    args.listAmount = request.totalAmountCents;
    args.amount = request.payAmountCents;
    return args;
}

navigation::SheetBuilder ordersBuilder(const screen::ScreenContext& context)
{
    // The context is captured by value, so the builder does not depend on the caller's reference
    // staying valid.
    return [context](QWidget* parent, navigation::SheetType) -> QWidget* { return new OrdersPage(context, parent); };
}

} // namespace

QCoro::Task<> pushPaymentPage(QPointer<QWidget> from, panel::PaymentPageRequest request)
{
    navigation::Navigator* navigator = from ? navigation::Navigator::of(from) : nullptr;
    if (!navigator) {
        co_return;
    }
    co_await navigator->pushNamed(routes::payment, QVariant::fromValue(paymentArgsOf(request)));
}

QCoro::Task<> showOrders(screen::ScreenContext context, QPointer<QWidget> from)
{
    if (!from) {
        co_return;
    }
    navigation::ExtendProps props;
    props.maxWidth = kOrdersSheetWidth;
    const navigation::SheetBuilder builder = ordersBuilder(context);
    co_await navigation::showExtend(from, builder, props);
}

QCoro::Task<bool> pushPaymentWebView(QPointer<QWidget> from, QUrl url)
{
    navigation::Navigator* navigator = from ? navigation::Navigator::rootOf(from) : nullptr;
    if (!navigator) {
        co_return false;
    }
    const navigation::RouteResult result =
        co_await navigator->pushNamed(routes::paymentWebView, QVariant::fromValue(PaymentWebViewArgs{url, {}}));
    // A result without a value counts as not paid, and the test before toBool() keeps it from
    // being read.
    co_return result && result->toBool();
}

// The callbacks that need the application capture its raw pointer, so it must outlive the returned
// bundle.
app::CheckoutScreens checkoutScreens(const screen::ScreenContext& context)
{
    app::CheckoutScreens screens;
    app::Application* application = context.application;
    if (!application) {
        return screens;
    }
    screens.paymentWebView = [](QWidget* from, QUrl url) { return pushPaymentWebView(from, std::move(url)); };
    screens.checkoutDialog = [application](QWidget* from, panel::CheckoutDialogRequest request) {
        return showCheckoutDialog(application->globalState(), application->clock(), QPointer<QWidget>(from),
                                  std::move(request));
    };
    screens.paymentPage = [](QWidget* from, panel::PaymentPageRequest request) {
        return pushPaymentPage(from, std::move(request));
    };
    // This hook gives its caller no task to await, so the coroutine is handed to detached().
    screens.showOrders = [context](QWidget* from) { detached(showOrders(context, from), from); };
    // The widget and the number are ignored: the message goes through the global state, and
    // isError alone picks its tone.
    screens.snackBar = [application](QWidget*, const QString& text, qint64, bool isError,
                                     const std::optional<MessageActionState>& action) {
        application->globalState().showNotifier(text, action,
                                                isError ? app::MessageTone::error : app::MessageTone::normal);
    };
    return screens;
}

std::shared_ptr<app::CheckoutHost> makeCheckoutHost(const screen::ScreenContext& context, QWidget* from)
{
    if (!context.application) {
        return nullptr;
    }
    return std::make_shared<app::CheckoutHost>(from, context.application->globalState(), checkoutScreens(context));
}

QCoro::Task<> startResetTrafficPurchase(screen::ScreenContext context, QPointer<QWidget> from, qint64 planId)
{
    // Both are tested before the first dereference; the QPointer may already be null when the
    // coroutine starts.
    if (!from || !context.application) {
        co_return;
    }
    app::Application* application = context.application;
    // Held as a local of the coroutine, so the host stays alive until the awaited purchase has
    // ended.
    const std::shared_ptr<app::CheckoutHost> host = makeCheckoutHost(context, from);
    co_await panel::startResetTrafficPurchase(application->api(), host, planId, application->clock());
}

} // namespace korvel::commerce
