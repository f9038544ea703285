/*
 * Builds the table through which the application opens the commerce screens: one home-screen tab,
 * the routes and the views shown in place. Each entry pairs a key with a factory that gets the
 * screen context and a parent widget; a route's factory also gets the navigation argument as a
 * QVariant. Pages are made when a factory is called, so building the table creates no widget. The
 * payment web page gets a status callback instead of the context, and that callback runs the
 * panel's order check through a small coroutine.
 */
#include "pages/commerce/commerce_screens.h"

#include "pages/commerce/balance_recharge_page.h"
#include "pages/commerce/commerce_routes.h"
#include "pages/commerce/gift_card_view.h"
#include "pages/commerce/invite_code_page.h"
#include "pages/commerce/orders_page.h"
#include "pages/commerce/payment_page.h"
#include "pages/commerce/payment_web_view.h"
#include "app/application.h"
#include "panel/api_service.h"
#include "pages/commerce/plan_detail_page.h"
#include "pages/commerce/plans_page.h"
#include "pages/commerce/traffic_detail_page.h"

namespace korvel::commerce {
namespace {

// Takes tradeNo by value because a coroutine keeps its parameters in its own frame; a reference
// could dangle once the awaited call suspends.
QCoro::Task<std::optional<qint64>> orderStatusOf(panel::ApiService* api, QString tradeNo)
{
    // The optional given back always holds a status; a check that throws passes its exception on
    // to whoever awaits the task.
    const qint64 status = co_await api->checkOrderStatus(tradeNo);
    co_return status;
}

} // namespace

screen::Screens screens()
{
    screen::Screens result;
    result.tabs.append({PageLabel::plans, [](const screen::ScreenContext& context, QWidget* parent) -> QWidget* {
                            return new PlansPage(context, parent);
                        }});
    result.routes.append(
        {routes::payment, [](const screen::ScreenContext& context, const QVariant& argument, QWidget* parent) {
             return static_cast<QWidget*>(new PaymentPage(context, argument.value<PaymentPageArgs>(), parent));
         }});
    result.routes.append(
        {routes::planDetail, [](const screen::ScreenContext& context, const QVariant& argument, QWidget* parent) {
             // When the variant holds no PlanDetailArgs, value() gives a default one: an empty
             // periodType and periodMonths 0.
             return static_cast<QWidget*>(new PlanDetailPage(context, argument.value<PlanDetailArgs>(), parent));
         }});
    result.routes.append({routes::orders, [](const screen::ScreenContext& context, const QVariant&, QWidget* parent) {
                              return static_cast<QWidget*>(new OrdersPage(context, parent));
                          }});
    result.routes.append(
        {routes::balanceRecharge, [](const screen::ScreenContext& context, const QVariant&, QWidget* parent) {
             return static_cast<QWidget*>(new BalanceRechargePage(context, parent));
         }});
    result.routes.append(
        {routes::paymentWebView, [](const screen::ScreenContext& context, const QVariant& argument, QWidget* parent) {
             // Stays empty when the context has no application, and calling an empty std::function
             // throws.
             std::function<QCoro::Task<std::optional<qint64>>(QString)> status;
             if (context.application) {
                 panel::ApiService* api = &context.application->api();
                 // The lambda is not a coroutine itself: api travels as a parameter into
                 // orderStatusOf's frame, so a running task does not need the lambda's captures to
                 // live on.
                 status = [api](QString tradeNo) { return orderStatusOf(api, std::move(tradeNo)); };
             }
             return createPaymentWebViewPage(argument.value<PaymentWebViewArgs>(), std::move(status), parent);
         }});
    result.routes.append(
        {routes::trafficDetail, [](const screen::ScreenContext& context, const QVariant&, QWidget* parent) {
             return static_cast<QWidget*>(new TrafficDetailPage(context, parent));
         }});
    result.routes.append(
        {routes::inviteCode, [](const screen::ScreenContext& context, const QVariant&, QWidget* parent) {
             return static_cast<QWidget*>(new InviteCodePage(context, parent));
         }});
    result.views.append({kOrdersView, [](const screen::ScreenContext& context, QWidget* parent) -> QWidget* {
                             // The same page as the orders route, but with RefreshButton::shown,
                             // where the route keeps the constructor's default.
                             return new OrdersPage(context, parent, OrdersPage::RefreshButton::shown);
                         }});
    result.views.append({kBalanceRechargeView, [](const screen::ScreenContext& context, QWidget* parent) -> QWidget* {
                             return new BalanceRechargePage(context, parent);
                         }});
    result.views.append({kTrafficDetailView, [](const screen::ScreenContext& context, QWidget* parent) -> QWidget* {
                             return new TrafficDetailPage(context, parent);
                         }});
    result.views.append({kInviteCodeView, [](const screen::ScreenContext& context, QWidget* parent) -> QWidget* {
                             return new InviteCodePage(context, parent);
                         }});
    result.views.append({kGiftCardView, [](const screen::ScreenContext& context, QWidget* parent) -> QWidget* {
                             // Asked at each call of the factory, so a configuration loaded after
                             // the table was built still counts.
                             if (!GiftCardView::isOffered(context)) {
                                 return nullptr;
                             }
                             return new GiftCardView(context, parent);
                         }});
    return result;
}

} // namespace korvel::commerce
