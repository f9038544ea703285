// The commerce pages over a stand-in classic panel on 127.0.0.1: the plans tab, a plan's detail, the payment page,
// the orders list, the balance top-up, the traffic history, invite management (codes and commission records) and
// the gift-card entry. Each page loads its data as in the client; the shot waits until it has.

#include "gallery.h"

#include "http_server/http_server.h"
#include "l10n/app_localizations.h"
#include "models/constants.h"
#include "pages/commerce/balance_recharge_page.h"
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

#include <QVBoxLayout>

#include <memory>

namespace korvel::gallery {
namespace {

using namespace korvel::commerce;
using standin::HttpReply;
using standin::HttpRequest;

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

Json ok(const Json& data) { return Json{{"data", data}}; }

Json planRow(qint64 id, const char* name, const Json& prices, const char* content)
{
    Json row{{"id", id},   {"group_id", 1},      {"name", name},           {"show", 1},
             {"renew", 1}, {"content", content}, {"transfer_enable", 200}, {"capacity_limit", nullptr}};
    for (const auto& [key, value] : prices.items()) {
        row[key] = value;
    }
    return row;
}

Json plans()
{
    return Json::array({
        planRow(1, "Pro", Json{{"month_price", 1500}, {"quarter_price", 4200}, {"year_price", 15000}},
                "<p><b>200 GB</b> a month, 5 devices, all regions</p>"),
        planRow(2, "Traveller", Json{{"onetime_price", 3000}},
                R"({"description": "For a short trip", "features": [{"feature": "50 GB"}, {"label": "30 days"}]})"),
        planRow(3, "Team", Json{{"month_price", 9900}, {"year_price", 99000}}, "<p>Shared by ten people</p>"),
    });
}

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

Json methods()
{
    return Json::array({Json{{"id", 1}, {"name", "Alipay"}, {"payment", "AlipayF2F"}, {"handling_fee_percent", 2}},
                        Json{{"id", 2}, {"name", "USDT"}, {"payment", "Crypto"}, {"handling_fee_fixed", 100}},
                        Json{{"id", -1}, {"name", "Balance"}, {"payment", "balance"}}});
}

// One classic panel for every shot, answering the same data each time.
class StandInPanel {
public:
    StandInPanel() : api(config, proxy, environment)
    {
        const auto serve = [this](const char* path, Json body) {
            server.handle(QStringLiteral("/api/v1") + QString::fromLatin1(path),
                          [body](const HttpRequest&) { return HttpReply::json(body); });
        };
        serve("/user/plan/fetch", ok(plans()));
        serve("/user/order/fetch", ok(Json::array({order("2026121500012", 0, "month_price", 1500, 1765790000),
                                                   order("2026120100007", 3, "year_price", 15000, 1764570000),
                                                   order("2026110300002", 2, "quarter_price", 4200, 1762150000)})));
        serve("/user/order/detail", ok(order("2026121500012", 0, "month_price", 1500, 1765790000)));
        serve("/user/order/getPaymentMethod", ok(methods()));
        serve("/user/info", ok(Json{{"email", "alex@example.com"}, {"balance", 2350}, {"commission_balance", 1234}}));
        serve(
            "/user/stat/getTrafficLog",
            ok(Json::array({Json{{"u", 734003200}, {"d", 5368709120}, {"record_at", 1765756800}, {"server_rate", "1"}},
                            Json{{"u", 52428800}, {"d", 1288490188}, {"record_at", 1765670400}, {"server_rate", "1.5"}},
                            Json{{"u", 1048576}, {"d", 94371840}, {"record_at", 1765584000}, {"server_rate", "1"}}})));
        serve("/user/invite/fetch", ok(Json{{"codes",
                                             {{{"id", 1}, {"code", "KV7Q2M"}, {"created_at", 1764570000}},
                                              {{"id", 2}, {"code", "R8XW4D"}, {"created_at", 1765790000}}}},
                                            {"stat", {12, 34500, 1200, 20}}}));
        serve("/user/invite/details", Json{{"data",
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
                                           {"total", 2}});
        RemoteConfig remote;
        remote.ossApiType = QStringLiteral("v2board");
        remote.apiHosts = {server.origin()};
        remote.giftCardSwitch = 1;
        config.config = remote;
        setCurrentApiBaseUrl(std::nullopt);
        api.changeApiBase(server.origin() + QStringLiteral("/api/v1"));
        api.setToken(QStringLiteral("gallery-token"));
    }

    standin::HttpServer server;
    GalleryEnvironment environment;
    GalleryConfig config;
    GalleryProxy proxy;
    panel::ApiService api;
};

StandInPanel& standInPanel()
{
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    static StandInPanel panel;
    return panel;
}

QString yuan() { return QStringLiteral("¥"); }

QWidget* plansTab(PageContext& ctx)
{
    auto* page = new PlansPage(standInPanel().api);
    ctx.waitFor([page] { return !page->findChildren<PlanCard*>().isEmpty(); });
    return page;
}

PlanDetail proPlan()
{
    PlanDetail p;
    p.id = 1;
    p.planName = QStringLiteral("Pro");
    p.monthPrice = 1500;
    p.quarterPrice = 4200;
    p.yearPrice = 15000;
    p.unitPrice = 1500;
    p.contentText = QStringLiteral("<p><b>200 GB</b> a month, 5 devices, all regions</p>");
    return p;
}

QWidget* planDetail(PageContext&)
{
    StandInPanel& panel = standInPanel();
    PlanDetailController::Services s;
    s.api = &panel.api;
    s.clock = &Clock::system();
    s.currencySymbol = yuan;
    s.isTessiv = [] { return false; };
    s.showRenewalNotice = [] { return false; };
    s.subscribeInfo = [] { return std::optional<SubscribeInfo>(); };
    s.signedIn = [] { return true; };
    PlanDetailArgs args;
    args.plan = proPlan();
    args.periodType = QStringLiteral("quarter_price");
    return new PlanDetailPage(args, s);
}

QWidget* payment(PageContext& ctx)
{
    StandInPanel& panel = standInPanel();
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
    ctx.waitFor([page] { return !page->controller().isLoading(); });
    return page;
}

QWidget* orders(PageContext& ctx)
{
    StandInPanel& panel = standInPanel();
    OrdersController::Services s;
    s.api = &panel.api;
    s.clock = &Clock::system();
    s.currencySymbol = yuan;
    s.isTessiv = [] { return false; };
    auto* page = new OrdersPage(s);
    ctx.waitFor([page] { return !page->controller().isLoading(); });
    return page;
}

QWidget* balanceRecharge(PageContext& ctx)
{
    StandInPanel& panel = standInPanel();
    BalanceRechargeController::Services s;
    s.api = &panel.api;
    s.currencySymbol = yuan;
    s.isTessiv = [] { return false; };
    s.userInfo = [] { return std::optional<UserInfo>(); };
    s.updateUserInfo = [](const UserInfo&) {};
    auto* page = new BalanceRechargePage(s);
    ctx.waitFor([page] { return !page->controller().isLoading(); });
    return page;
}

QWidget* trafficDetail(PageContext& ctx)
{
    StandInPanel& panel = standInPanel();
    TrafficDetailController::Services s;
    s.api = &panel.api;
    s.clock = &Clock::system();
    auto* page = new TrafficDetailPage(s);
    ctx.waitFor([page] { return !page->controller().isLoading(); });
    return page;
}

InviteCodeController::Services inviteServices()
{
    StandInPanel& panel = standInPanel();
    InviteCodeController::Services s;
    s.api = &panel.api;
    s.clock = &Clock::system();
    s.currencySymbol = yuan;
    s.remoteConfig = [&panel] { return panel.config.config; };
    s.apiBase = [&panel] { return panel.api.http().options().baseUrl; };
    return s;
}

QWidget* inviteCodes(PageContext& ctx)
{
    auto* page = new InviteCodePage(inviteServices(), nullptr);
    ctx.waitFor([page] { return !page->controller().isLoading(); });
    return page;
}

QWidget* inviteRecords(PageContext& ctx)
{
    auto* page = new InviteCodePage(inviteServices(), nullptr);
    ctx.waitFor([page] {
        if (page->controller().isLoading()) {
            return false;
        }
        page->controller().handleTabChange(1);
        return page->controller().commissionRecords().has_value();
    });
    return page;
}

QWidget* giftCard(PageContext&, bool open)
{
    StandInPanel& panel = standInPanel();
    GiftCardController::Services s;
    s.api = &panel.api;
    s.exchange = [] { return std::optional<qint64>(1); };
    s.snack = [](const QString&, SnackTone) {};
    auto* host = new QWidget;
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(16, 16, 16, 16);
    auto* view = new GiftCardView(s, host);
    if (open) {
        view->controller().setExpanded(true);
        view->controller().setCode(QStringLiteral("GIFT-2026-XMAS"));
    }
    column->addWidget(view);
    column->addStretch();
    return host;
}

} // namespace

KORVEL_GALLERY_PAGE("commerce-plans-tab", "Plans tab", plansTab);
KORVEL_GALLERY_PAGE("commerce-plan-detail", "Plan detail", planDetail);
KORVEL_GALLERY_PAGE("commerce-payment", "Payment page", payment);
KORVEL_GALLERY_PAGE("commerce-orders", "Orders", orders);
KORVEL_GALLERY_PAGE("commerce-balance-recharge", "Balance top-up", balanceRecharge);
KORVEL_GALLERY_PAGE("commerce-traffic-detail", "Traffic detail", trafficDetail);
KORVEL_GALLERY_PAGE("commerce-invite-codes", "Invite management: codes", inviteCodes);
KORVEL_GALLERY_PAGE("commerce-invite-records", "Invite management: commission records", inviteRecords);
KORVEL_GALLERY_PAGE("commerce-gift-card", "Gift card entry", [](PageContext& ctx) { return giftCard(ctx, false); });
KORVEL_GALLERY_PAGE("commerce-gift-card-open", "Gift card entry: open",
                    [](PageContext& ctx) { return giftCard(ctx, true); });

} // namespace korvel::gallery
