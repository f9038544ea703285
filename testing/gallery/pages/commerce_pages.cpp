// The commerce pages over a stand-in classic panel on 127.0.0.1: the plans tab, a plan's detail, the payment page,
// the orders list, the balance top-up, the traffic history, invite management (codes and commission records) and
// the gift-card entry. Each page loads its data as in the client; the shot waits until it has.

#include "gallery.h"

#include "assets/assets.h"
#include "http_server/http_server.h"
#include "l10n/app_localizations.h"
#include "models/constants.h"
#include "pages/commerce/balance_recharge_page.h"
#include "pages/commerce/commerce_labels.h"
#include "pages/commerce/gift_card_view.h"
#include "pages/commerce/invite_code_page.h"
#include "pages/commerce/orders_page.h"
#include "pages/commerce/payment_page.h"
#include "pages/commerce/plan_detail_page.h"
#include "pages/commerce/plans_page.h"
#include "pages/commerce/traffic_detail_page.h"
#include "panel/api_service.h"
#include "panel/fallback_proxy.h"
#include "panel/http_environment.h"
#include "panel/remote_config_service.h"
#include "util/detached.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <map>
#include <memory>

namespace korvel::gallery {
namespace {

using namespace korvel::commerce;
using standin::HttpReply;
using standin::HttpRequest;

// Fixed answers for the client's environment, so requests don't depend on the machine that takes
// the shots. No proxy run is reported as started or suspended.
struct GalleryEnvironment : panel::HttpEnvironment {
    QString browserUserAgent() const override { return QStringLiteral("Korvel-Gallery/1.0"); }
    QString coreUserAgent() const override { return QStringLiteral("Korvel-Gallery/1.0"); }
    QString appVersion() const override { return QStringLiteral("1.0.0"); }
    std::optional<QString> extraUserAgentTag() const override { return std::nullopt; }
    bool isProxyRunStarted() const override { return false; }
    bool isProxyRunSuspended() const override { return false; }
    int mixedPort() const override { return 7890; }
    bool allowInsecureCertificate() const override { return false; }
};

// Hands out whatever config holds; StandInPanel fills it once its server has an origin. The other
// calls finish at once without network work: availability is true and there is no other host to
// change to.
struct GalleryConfig : panel::RemoteConfigService {
    std::optional<RemoteConfig> config;
    std::optional<RemoteConfig> currentConfig() const override { return config; }
    QCoro::Task<> ensureOssConfigLoaded() override { co_return; }
    QCoro::Task<> resetApiUrl() override { co_return; }
    QCoro::Task<bool> checkAvailability(bool) override { co_return true; }
    QCoro::Task<std::optional<QString>> findNextAvailableHost(const QString&) override { co_return std::nullopt; }
};

struct GalleryProxy : panel::FallbackProxy {
    QCoro::Task<bool> enableFromRemoteConfig(std::optional<QString>, std::optional<RemoteConfig>) override
    {
        co_return false;
    }
    void disable() override {}
    QString findProxy(const QUrl&) const override { return QStringLiteral("DIRECT"); }
};

// The envelope around a classic panel's answer: the payload sits under "data". Answers with more
// top-level fields, such as the commission records with their "total", are built by hand instead.
Json ok(const Json& data) { return Json{{"data", data}}; }

// Builds one plan as the panel lists it. Periods that are not in prices are simply absent from the
// row.
Json planRow(qint64 id, const char* name, const Json& prices, const char* content)
{
    Json row{{"id", id},   {"group_id", 1},      {"name", name},           {"show", 1},
             {"renew", 1}, {"content", content}, {"transfer_enable", 200}, {"capacity_limit", nullptr}};
    // Runs after the defaults are set, so prices can also replace one of them: Team passes
    // capacity_limit 3, which overwrites the null above.
    for (const auto& [key, value] : prices.items()) {
        row[key] = value;
    }
    return row;
}

// Three plans that differ in what a card must cope with: Pro has five recurring periods, Traveller
// only a one-time price, and Team a capacity limit. Two contents are HTML and one is JSON text,
// whose features include a blank one beside a label and one padded with spaces. proPlan() repeats
// some of Pro's values by hand, so change both together.
Json plans()
{
    return Json::array({
        planRow(1, "Pro",
                Json{{"month_price", 1500},
                     {"quarter_price", 4200},
                     {"half_year_price", 8000},
                     {"year_price", 15000},
                     {"two_year_price", 26800}},
                "<p><b>200 GB</b> a month, 5 devices, all regions</p>"),
        planRow(
            2, "Traveller", Json{{"onetime_price", 3000}},
            R"({"description": "For a short trip", "features": [{"feature": "50 GB"}, {"feature": " ", "label": "30 days"},
                    {"feature": "  3 devices at once  "}, {"feature": "Servers in 40 regions"}]})"),
        planRow(3, "Team", Json{{"month_price", 9900}, {"year_price", 99000}, {"capacity_limit", 3}},
                "<p>Shared by ten people</p>"),
    });
}

// Every order gets id 7 and the plan Pro, so only the trade number tells the rows apart. Callers
// patch what differs afterwards, such as paid_at or the plan's name. createdAt also fills
// updated_at.
Json order(const char* tradeNo, qint64 status, const char* period, qint64 total, qint64 createdAt)
{
    return Json{{"id", 7},
                {"user_id", 1},
                {"plan_id", 1},
                {"type", 1},
                {"period", period},
                {"trade_no", tradeNo},
                {"total_amount", total},
                {"discount_amount", nullptr},
                {"status", status},
                {"commission_status", 0},
                {"commission_balance", 0},
                {"created_at", createdAt},
                {"updated_at", createdAt},
                {"plan", {{"id", 1}, {"name", "Pro"}}}};
}

// One method with a percentage fee and an icon, one with a fixed fee, and the balance with
// neither. The order matters: the top-up shot with an amount picks the front of the loaded list to
// show a fee. The icon's path must match the /uploads/pay.png route.
Json methods()
{
    return Json::array({Json{{"id", 1},
                             {"name", "Alipay"},
                             {"payment", "AlipayF2F"},
                             {"icon", "/uploads/pay.png"},
                             {"handling_fee_percent", 2}},
                        Json{{"id", 2}, {"name", "USDT"}, {"payment", "Crypto"}, {"handling_fee_fixed", 100}},
                        Json{{"id", -1}, {"name", "Balance"}, {"payment", "balance"}}});
}

// What the stand-in panel answers: the full data, empty lists, a refusal to every request, nothing for long (the
// pages' loading views), or the full data to every other request of an address and nothing to the rest (a reload
// that runs).
enum class PanelMode { full, empty, failing, slow, stalling };

// A method's picture as a panel serves one: a white wallet on a blue rounded square.
QByteArray methodPicture()
{
    // The format has an alpha channel and the image is cleared first, since a new QImage holds
    // undefined pixels; the corners outside the rounded square stay transparent.
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x16, 0x77, 0xFF));
    painter.drawRoundedRect(QRectF(0, 0, 64, 64), 14, 14);
    // A 36 pixel icon at 14 is centred in the 64 pixel square: 14 + 36 + 14 = 64.
    painter.drawPixmap(14, 14, assets::iconPixmap(QStringLiteral("account_balance_wallet"), Qt::white, 36));
    // Painting ends before the image is saved, so the painter is no longer active on it when it is
    // encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// One classic panel per mode for every shot, answering the same data each time.
class StandInPanel {
public:
    // Registers the routes first, then points the config and the API service at the server's own
    // origin. The mode is fixed for the panel's life, and the handlers keep their own copies of
    // the mode and the answer.
    explicit StandInPanel(PanelMode mode) : api(config, proxy, environment)
    {
        // empty is what the route answers in the empty mode (the full data where it has no list).
        const auto serve = [this, mode](const char* path, const Json& full, const Json& empty = nullptr) {
            // The answer is chosen once, at registration. A route that passes no empty answer has
            // a null here and keeps its full data even in the empty mode, as the order detail
            // does.
            const Json body = mode == PanelMode::empty && !empty.is_null() ? empty : full;
            // Stalling: a page loads, then reloads; each shot (one per theme) makes that pair again.
            auto requests = std::make_shared<int>(0);
            // Each route has its own counter, so requests to one address don't shift the turn of
            // another. It is held through a pointer because the handler is a const lambda that
            // still has to change it.
            server.handle(QStringLiteral("/api/v1") + QString::fromLatin1(path),
                          [body, mode, requests](const HttpRequest&) {
                              switch (mode) {
                              case PanelMode::stalling:
                                  // The count before the increment decides: request 0 is answered,
                                  // 1 is held, 2 is answered, 3 is held. A page in this mode must
                                  // therefore make exactly two requests per shot; an odd number
                                  // would leave the next shot's first load hanging.
                                  if ((*requests)++ % 2 == 1) {
                                      // Ten minutes in milliseconds (10 * 60 * 1000 = 600000),
                                      // meant to outlast a shot. The answer is late rather than
                                      // absent, so the page sees a request still under way and not
                                      // an error.
                                      return HttpReply::json(body).delayed(10 * 60 * 1000);
                                  }
                                  break;
                              case PanelMode::failing:
                                  // Status 500 with a message in the body, so the pages take their
                                  // failure path with a text from the panel.
                                  return HttpReply::json(Json{{"message", "The service is under maintenance"}}, 500);
                              case PanelMode::slow:
                                  return HttpReply::json(body).delayed(10 * 60 * 1000);
                              case PanelMode::full:
                              case PanelMode::empty:
                                  break;
                              }
                              return HttpReply::json(body);
                          });
        };
        // An empty list in the usual envelope, shared by the list routes. Json::array() makes it
        // [] rather than null, so it still reads as a list without rows.
        const Json none = ok(Json::array());
        serve("/user/plan/fetch", ok(plans()), none);
        // The orders below are given names only because they need a patch: paid_at for the two
        // with status 3, and another plan name for the deposit and for the long title that tests
        // how a row holds its text.
        Json paid = order("2026120100007", 3, "year_price", 15000, 1764570000);
        paid["paid_at"] = 1764570300;
        Json deposit = order("2026111800021", 3, "deposit", 5000, 1763450000);
        deposit["paid_at"] = 1763450100;
        deposit["plan"]["name"] = "Deposit";
        Json longName = order("2026112900004", 1, "two_year_price", 26800, 1764390000);
        longName["plan"]["name"] = "Business Unlimited with dedicated lines in every region";
        // Covers the statuses 0 to 3 and keeps 2026121500012, the one with status 0, at the front:
        // the cancelling shot cancels the first order in the page's list.
        serve("/user/order/fetch",
              ok(Json::array({order("2026121500012", 0, "month_price", 1500, 1765790000), paid, longName, deposit,
                              order("2026110300002", 2, "quarter_price", 4200, 1762150000)})),
              none);
        // A cancel never answers: the shot of an order being cancelled.
        server.handle(QStringLiteral("/api/v1/user/order/cancel"),
                      [](const HttpRequest&) { return HttpReply::json(ok(true)).delayed(10 * 60 * 1000); });
        // The same order as the first in the list and the one payment() opens. Its trade number,
        // period and amount must stay equal in all three places, or the payment page would show
        // two different orders.
        serve("/user/order/detail", ok(order("2026121500012", 0, "month_price", 1500, 1765790000)));
        serve("/user/order/getPaymentMethod", ok(methods()), none);
        // The coupon typed in the busy plan detail. That shot uses the slow panel, so this answer
        // is held back there.
        serve("/user/coupon/check", ok(Json{{"code", "XMAS15"}, {"type", 2}, {"value", 15}}));
        serve("/user/redeemgiftcard", ok(true));
        // Registered directly because it lies outside /api/v1 and is no JSON. It also bypasses the
        // mode, so the icon is served by every panel, even the failing one.
        server.handle(QStringLiteral("/uploads/pay.png"),
                      [](const HttpRequest&) { return HttpReply::text(methodPicture(), 200, "image/png"); });
        serve("/user/info", ok(Json{{"email", "alex@example.com"}, {"balance", 2350}, {"commission_balance", 1234}}));
        // Rows a day apart, newest first: 1765756800 - 1765670400 = 86400 seconds. The rates are
        // strings, as in "1.5", not numbers.
        serve(
            "/user/stat/getTrafficLog",
            ok(Json::array({Json{{"u", 734003200}, {"d", 5368709120}, {"record_at", 1765756800}, {"server_rate", "1"}},
                            Json{{"u", 52428800}, {"d", 1288490188}, {"record_at", 1765670400}, {"server_rate", "1.5"}},
                            Json{{"u", 1048576}, {"d", 94371840}, {"record_at", 1765584000}, {"server_rate", "1"}}})),
            none);
        // Both answers are objects of the same shape: in the empty one the codes are an empty
        // list, while stat still has its four numbers.
        serve("/user/invite/fetch",
              ok(Json{{"codes",
                       {{{"id", 1}, {"code", "KV7Q2M"}, {"created_at", 1764570000}},
                        {{"id", 2}, {"code", "R8XW4D"}, {"created_at", 1765790000}}}},
                      {"stat", {12, 34500, 1200, 20}}}),
              ok(Json{{"codes", Json::array()}, {"stat", {0, 0, 0, 20}}}));
        // Built without ok() because total stands beside data, not inside it. It has to agree with
        // the number of rows: 2 here and 0 in the empty answer.
        serve("/user/invite/details",
              Json{{"data",
                    {{{"id", 1},
                      {"trade_no", "T1"},
                      {"order_amount", 15000},
                      {"get_amount", 3000},
                      {"created_at", 1765790000}},
                     {{"id", 2},
                      {"trade_no", "T2"},
                      {"order_amount", 1500},
                      {"get_amount", 300},
                      {"created_at", 1764570000}}}},
                   {"total", 2}},
              Json{{"data", Json::array()}, {"total", 0}});
        // Needs the server's origin, so it comes after the server is up as a member. The config
        // lists the bare origin as host, while the API service gets it with the /api/v1 prefix
        // that serve() puts before its paths.
        RemoteConfig remote;
        remote.ossApiType = QStringLiteral("v2board");
        remote.apiHosts = {server.origin()};
        remote.giftCardSwitch = 1;
        config.config = remote;
        setCurrentApiBaseUrl(std::nullopt);
        api.changeApiBase(server.origin() + QStringLiteral("/api/v1"));
        // A fixed token, set so that the pages' requests go out as a signed-in user's; the
        // handlers here ignore the request and never check it.
        api.setToken(QStringLiteral("gallery-token"));
    }

    // The order of the members matters: api is built from config, proxy and environment, so it
    // must come after them. Members are destroyed in reverse, so api also goes before the objects
    // it was given and before the server.
    standin::HttpServer server;
    GalleryEnvironment environment;
    GalleryConfig config;
    GalleryProxy proxy;
    panel::ApiService api;
};

// Returns the panel of a mode, made on first use and kept until the program ends. Pages and
// service callbacks may therefore hold pointers into it after the page function returns. The
// stalling counters live on from shot to shot for the same reason. English texts are loaded on
// each call, so a page function should call this before it builds its page.
StandInPanel& standInPanel(PanelMode mode = PanelMode::full)
{
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    static std::map<PanelMode, std::unique_ptr<StandInPanel>> panels;
    // A reference into the map: a missing mode gets an empty pointer here, which the next lines
    // fill in place.
    std::unique_ptr<StandInPanel>& panel = panels[mode];
    if (!panel) {
        panel = std::make_unique<StandInPanel>(mode);
    }
    return *panel;
}

QString yuan() { return QStringLiteral("¥"); }

// The shot of a page over the panel of mode waits until its load ended, except in the slow mode (loading).
template <typename Page>
void waitForLoad(PageContext& ctx, PanelMode mode, Page* page)
{
    // In the slow mode the load lasts ten minutes, so waiting for its end would hold up the shot;
    // the loading view is what it should show. A failed load also ends loading, so the error shots
    // wait like the full ones.
    if (mode != PanelMode::slow) {
        ctx.waitFor([page] { return !page->controller().isLoading(); });
    }
}

// Builds the tab and picks what the shot waits for. standInPanel() runs while the constructor's
// argument is evaluated, so the texts are loaded before the page exists.
QWidget* plansTab(PageContext& ctx, PanelMode mode)
{
    auto* page = new PlansPage(standInPanel(mode).api);
    if (mode == PanelMode::stalling) {
        // The reload after the first load never ends: the refresh button's ring.
        ctx.waitFor([page, started = false]() mutable {
            if (!started && !page->cards(PlanFilter::all).isEmpty()) {
                started = true;
                detached(page->controller().handleRefresh(), page);
            }
            return page->controller().isRefreshing();
        });
    } else if (mode == PanelMode::full) {
        // Waits for the cards themselves, not just for the load to end. The empty and failing
        // modes can't use this test, as no card would come.
        ctx.waitFor([page] { return !page->cards(PlanFilter::all).isEmpty(); });
    } else {
        waitForLoad(ctx, mode, page);
    }
    return page;
}

// The plan as the detail page receives it, filled by hand instead of fetched. Half-year and
// two-year prices are left unset, so it offers fewer periods than the Pro row in plans().
PlanDetail proPlan()
{
    PlanDetail p;
    p.id = 1;
    p.planName = QStringLiteral("Pro");
    p.monthPrice = 1500;
    p.quarterPrice = 4200;
    p.yearPrice = 15000;
    p.unitPrice = 1500;
    p.deviceLimit = 5;
    p.contentText = QStringLiteral("<p><b>200 GB</b> a month, 5 devices, all regions</p>");
    return p;
}

// The services for all plan detail shots. The user is signed in but has no subscription
// information, which the busy shot relies on. The API pointer stays valid because standInPanel()
// keeps its panels.
PlanDetailController::Services planDetailServices(PanelMode mode)
{
    StandInPanel& panel = standInPanel(mode);
    PlanDetailController::Services s;
    s.api = &panel.api;
    s.clock = &Clock::system();
    s.currencySymbol = yuan;
    s.isTessiv = [] { return false; };
    s.showRenewalNotice = [] { return false; };
    s.subscribeInfo = [] { return std::optional<SubscribeInfo>(); };
    s.signedIn = [] { return true; };
    return s;
}

// Nothing to wait for: the plan is handed over in the arguments, with the quarter as the chosen
// period.
QWidget* planDetail(PageContext&)
{
    PlanDetailArgs args;
    args.plan = proPlan();
    args.periodType = QStringLiteral("quarter_price");
    return new PlanDetailPage(args, planDetailServices(PanelMode::full));
}

// Busy: the reset package verified while no subscription information is known, and a coupon check that the slow
// panel never answers.
QWidget* planDetailBusy(PageContext& ctx)
{
    PlanDetailArgs args;
    args.plan = proPlan();
    // The reset price is added to this copy only, so the other plan detail shots stay without a
    // reset package.
    args.plan.resetPrice = 500;
    args.periodType = QStringLiteral("quarter_price");
    auto* page = new PlanDetailPage(args, planDetailServices(PanelMode::slow));
    ctx.waitFor([page, started = false]() mutable {
        QAbstractButton* check = page->checkButton();
        QLineEdit* coupon = page->couponField();
        // The field and the button may not exist yet, and isVisible() is true only once the button
        // and its parents are shown. They are looked up again on each poll instead of being kept.
        if (!check || !coupon || !check->isVisible()) {
            return false;
        }
        // Typed and clicked once; later polls only ask whether the check is running. The slow
        // panel holds the answer, so that state lasts for the shot.
        if (!started) {
            started = true;
            coupon->setText(QStringLiteral("XMAS15"));
            check->click();
        }
        return page->controller().isCouponChecking();
    });
    return page;
}

// A refused order that the panel says is waiting for payment: the red message that stays, with Orders.
QWidget* planDetailPendingOrder(PageContext& ctx)
{
    PlanDetailArgs args;
    args.plan = proPlan();
    args.periodType = QStringLiteral("quarter_price");
    auto* page = new PlanDetailPage(args, planDetailServices(PanelMode::full));
    // The message is given to the page directly once it is on screen; no purchase is sent to the
    // panel.
    ctx.afterShow([page] {
        page->showSnackBar(QStringLiteral("You have an unpaid order, please pay or cancel it first"), 0,
                           SnackTone::error, true);
    });
    return page;
}

// Opens the unpaid order that /user/order/detail answers with. The list amount and the amount are
// both 1500, so there is no discount between them.
QWidget* payment(PageContext& ctx, PanelMode mode)
{
    StandInPanel& panel = standInPanel(mode);
    PaymentPageController::Services s;
    s.api = &panel.api;
    s.clock = &Clock::system();
    s.currencySymbol = yuan;
    s.isTessiv = [] { return false; };
    PaymentPageArgs args;
    args.orderNo = QStringLiteral("2026121500012");
    args.planId = 1;
    args.period = QStringLiteral("month_price");
    args.listAmount = 1500;
    args.amount = 1500;
    auto* page = new PaymentPage(args, s);
    waitForLoad(ctx, mode, page);
    return page;
}

// The account tab's orders sheet (with its refresh button). A step after the load: cancel the first order or
// refresh; the page's clock never moves, so a refresh stays running for the shot.
enum class OrdersStep { none, cancel, refresh };

QWidget* orders(PageContext& ctx, PanelMode mode, OrdersStep step = OrdersStep::none)
{
    StandInPanel& panel = standInPanel(mode);
    // Static because the controller keeps working with this pointer after the function returns.
    // All orders shots share it, which is harmless as nobody advances it.
    static ManualClock still;
    OrdersController::Services s;
    s.api = &panel.api;
    s.clock = &still;
    s.currencySymbol = yuan;
    s.isTessiv = [] { return false; };
    auto* page = new OrdersPage(s, nullptr, OrdersPage::RefreshButton::shown);
    page->snackBar = [](const QString&, SnackTone) {};
    // Answers the cancel question with yes at once, so the cancelling shot gets past it without a
    // dialog.
    page->askCancel = []() -> QCoro::Task<std::optional<bool>> { co_return true; };
    waitForLoad(ctx, mode, page);
    if (step == OrdersStep::none) {
        return page;
    }
    // Starts the step once the list has rows, then waits until the controller reports it as
    // running. The empty check also guards first(), which must not be called on an empty list. A
    // cancel is looked up by trade number, the field that differs between the orders.
    ctx.waitFor([page, step, started = false]() mutable {
        OrdersController& c = page->controller();
        if (c.isLoading() || c.orders().isEmpty()) {
            return false;
        }
        if (!started) {
            started = true;
            if (step == OrdersStep::cancel) {
                detached(c.cancelOrder(c.orders().first()), page);
            } else {
                detached(c.handleRefresh(), page);
            }
        }
        // Both states last: the cancel route holds its answer for ten minutes in every mode, and
        // the refresh is kept by the still clock, which is why it works on the full panel.
        return step == OrdersStep::cancel ? c.isCancelling(c.orders().first().tradeNo) : c.isRefreshing();
    });
    return page;
}

// amount is null for a page left untouched. Otherwise it must outlive this call, since the wait
// keeps only the pointer; the callers pass string literals.
QWidget* balanceRecharge(PageContext& ctx, PanelMode mode, const char* amount = nullptr)
{
    StandInPanel& panel = standInPanel(mode);
    BalanceRechargeController::Services s;
    s.api = &panel.api;
    s.currencySymbol = yuan;
    s.isTessiv = [] { return false; };
    s.userInfo = [] { return std::optional<UserInfo>(); };
    s.updateUserInfo = [](const UserInfo&) {};
    auto* page = new BalanceRechargePage(s);
    waitForLoad(ctx, mode, page);
    if (amount) {
        // An amount typed and the first method chosen, when there is one: the summary's rows with the method's fee.
        ctx.waitFor([page, amount] {
            if (page->controller().isLoading()) {
                return false;
            }
            // The field's own text serves as the flag: once filled it isn't typed again. With the
            // empty panel there is no method to choose, so only the amount is set and the wait
            // still ends.
            if (page->amountField()->text().isEmpty()) {
                page->amountField()->setText(QString::fromLatin1(amount));
                if (!page->controller().paymentMethods().isEmpty()) {
                    page->controller().selectPaymentMethod(page->controller().paymentMethods().front());
                }
            }
            return true;
        });
    }
    return page;
}

// As in plansTab(), the stalling mode loads once and then starts a refresh that stays open. Here
// the end of the load is the signal, not the presence of rows.
QWidget* trafficDetail(PageContext& ctx, PanelMode mode)
{
    StandInPanel& panel = standInPanel(mode);
    TrafficDetailController::Services s;
    s.api = &panel.api;
    s.clock = &Clock::system();
    auto* page = new TrafficDetailPage(s);
    if (mode == PanelMode::stalling) {
        ctx.waitFor([page, started = false]() mutable {
            if (!started && !page->controller().isLoading()) {
                started = true;
                detached(page->controller().handleRefresh(), page);
            }
            return page->controller().isRefreshing();
        });
        return page;
    }
    waitForLoad(ctx, mode, page);
    return page;
}

InviteCodeController::Services inviteServices(PanelMode mode = PanelMode::full)
{
    StandInPanel& panel = standInPanel(mode);
    InviteCodeController::Services s;
    s.api = &panel.api;
    s.clock = &Clock::system();
    s.currencySymbol = yuan;
    // The callbacks outlive this function, but panel refers to an object in standInPanel()'s
    // static map, so the captured reference stays good. Both read the value when called rather
    // than keeping a copy from now.
    s.remoteConfig = [&panel] { return panel.config.config; };
    s.apiBase = [&panel] { return panel.api.http().options().baseUrl; };
    return s;
}

QWidget* inviteCodes(PageContext& ctx, PanelMode mode)
{
    auto* page = new InviteCodePage(inviteServices(mode), nullptr);
    waitForLoad(ctx, mode, page);
    return page;
}

// Loads the codes first, then changes to tab 1, whose records are a separate request.
QWidget* inviteRecords(PageContext& ctx, PanelMode mode)
{
    auto* page = new InviteCodePage(inviteServices(mode), nullptr);
    ctx.waitFor([page] {
        if (page->controller().isLoading()) {
            return false;
        }
        page->controller().handleTabChange(1);
        // Tests for a value, not for rows: no value means the records haven't come yet, while an
        // empty list is a finished load. So the shot without records ends its wait too. Until then
        // each poll calls handleTabChange(1) again.
        return page->controller().commissionRecords().has_value();
    });
    return page;
}

// Open with a code typed in; redeeming sends it to the slow panel, which keeps the request running for the shot.
QWidget* giftCard(PageContext&, bool open, bool redeeming = false)
{
    StandInPanel& panel = standInPanel(redeeming ? PanelMode::slow : PanelMode::full);
    GiftCardController::Services s;
    s.api = &panel.api;
    s.exchange = [] { return std::optional<qint64>(1); };
    s.snack = [](const QString&, SnackTone) {};
    auto* host = new QWidget;
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(16, 16, 16, 16);
    // Held to the commerce pages' reading width, as in a column of entries.
    auto* view = new GiftCardView(s);
    if (open) {
        view->controller().setExpanded(true);
        view->controller().setCode(QStringLiteral("GIFT-2026-XMAS"));
    }
    if (redeeming) {
        detached(view->controller().redeem(), view);
    }
    column->addWidget(readableColumn(view));
    // Takes up the spare height, so the entry stays at the top of the host.
    column->addStretch();
    return host;
}

} // namespace

// Wraps a call in a lambda without captures that names its parameter ctx, which is why the entries
// below can use ctx. The call runs only when the gallery invokes the lambda, so no panel or page
// is made at registration.
#define KORVEL_COMMERCE_PAGE(name, title, ...)                                                                         \
    KORVEL_GALLERY_PAGE(name, title, [](PageContext& ctx) { return __VA_ARGS__; })

KORVEL_COMMERCE_PAGE("commerce-plans-tab", "Plans tab", plansTab(ctx, PanelMode::full));
KORVEL_COMMERCE_PAGE("commerce-plans-tab-refreshing", "Plans tab: refreshing", plansTab(ctx, PanelMode::stalling));
KORVEL_COMMERCE_PAGE("commerce-plans-tab-loading", "Plans tab: loading", plansTab(ctx, PanelMode::slow));
KORVEL_COMMERCE_PAGE("commerce-plans-tab-empty", "Plans tab: no plans", plansTab(ctx, PanelMode::empty));
KORVEL_COMMERCE_PAGE("commerce-plans-tab-error", "Plans tab: load failed", plansTab(ctx, PanelMode::failing));
KORVEL_GALLERY_PAGE("commerce-plan-detail", "Plan detail", planDetail);
KORVEL_GALLERY_PAGE("commerce-plan-detail-pending-order", "Plan detail: an unpaid order refused the purchase",
                    planDetailPendingOrder);
KORVEL_GALLERY_PAGE("commerce-plan-detail-busy", "Plan detail: verifying the reset package, checking a coupon",
                    planDetailBusy);
KORVEL_COMMERCE_PAGE("commerce-payment", "Payment page", payment(ctx, PanelMode::full));
KORVEL_COMMERCE_PAGE("commerce-payment-loading", "Payment page: loading", payment(ctx, PanelMode::slow));
KORVEL_COMMERCE_PAGE("commerce-payment-error", "Payment page: load failed", payment(ctx, PanelMode::failing));
KORVEL_COMMERCE_PAGE("commerce-orders", "Orders", orders(ctx, PanelMode::full));
KORVEL_COMMERCE_PAGE("commerce-orders-loading", "Orders: loading", orders(ctx, PanelMode::slow));
KORVEL_COMMERCE_PAGE("commerce-orders-empty", "Orders: none", orders(ctx, PanelMode::empty));
KORVEL_COMMERCE_PAGE("commerce-orders-error", "Orders: load failed", orders(ctx, PanelMode::failing));
KORVEL_COMMERCE_PAGE("commerce-orders-cancelling", "Orders: cancelling the first",
                     orders(ctx, PanelMode::full, OrdersStep::cancel));
// Uses the full panel, unlike the other refreshing shots: the still clock in orders() holds the
// refresh, not a stalled answer.
KORVEL_COMMERCE_PAGE("commerce-orders-refreshing", "Orders: refreshing",
                     orders(ctx, PanelMode::full, OrdersStep::refresh));
KORVEL_COMMERCE_PAGE("commerce-balance-recharge", "Balance top-up", balanceRecharge(ctx, PanelMode::full));
KORVEL_COMMERCE_PAGE("commerce-balance-recharge-amount", "Balance top-up: an amount and a method with a fee",
                     balanceRecharge(ctx, PanelMode::full, "10.20"));
// The empty panel's method list has no entries, so 25 is typed but no method gets chosen.
KORVEL_COMMERCE_PAGE("commerce-balance-recharge-no-method", "Balance top-up: no payment method",
                     balanceRecharge(ctx, PanelMode::empty, "25"));
KORVEL_COMMERCE_PAGE("commerce-balance-recharge-error", "Balance top-up: load failed",
                     balanceRecharge(ctx, PanelMode::failing));
KORVEL_COMMERCE_PAGE("commerce-traffic-detail", "Traffic detail", trafficDetail(ctx, PanelMode::full));
KORVEL_COMMERCE_PAGE("commerce-traffic-detail-refreshing", "Traffic detail: refreshing",
                     trafficDetail(ctx, PanelMode::stalling));
KORVEL_COMMERCE_PAGE("commerce-traffic-detail-empty", "Traffic detail: no records",
                     trafficDetail(ctx, PanelMode::empty));
KORVEL_COMMERCE_PAGE("commerce-traffic-detail-error", "Traffic detail: load failed",
                     trafficDetail(ctx, PanelMode::failing));
KORVEL_COMMERCE_PAGE("commerce-invite-codes", "Invite management: codes", inviteCodes(ctx, PanelMode::full));
KORVEL_COMMERCE_PAGE("commerce-invite-codes-empty", "Invite management: no codes", inviteCodes(ctx, PanelMode::empty));
KORVEL_COMMERCE_PAGE("commerce-invite-codes-error", "Invite management: load failed",
                     inviteCodes(ctx, PanelMode::failing));
KORVEL_COMMERCE_PAGE("commerce-invite-records", "Invite management: commission records",
                     inviteRecords(ctx, PanelMode::full));
KORVEL_COMMERCE_PAGE("commerce-invite-records-empty", "Invite management: no commission records",
                     inviteRecords(ctx, PanelMode::empty));
KORVEL_COMMERCE_PAGE("commerce-gift-card", "Gift card entry", giftCard(ctx, false));
KORVEL_COMMERCE_PAGE("commerce-gift-card-open", "Gift card entry: open", giftCard(ctx, true));
KORVEL_COMMERCE_PAGE("commerce-gift-card-redeeming", "Gift card entry: redeeming", giftCard(ctx, true, true));

} // namespace korvel::gallery
