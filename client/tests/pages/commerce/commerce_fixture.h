#pragma once

// The commerce pages' tests' set-up: a signed-in panel client over the classic stand-in panel, and the services
// each page is built with over it, priced in yuan.

#include "pages/commerce/balance_recharge_controller.h"
#include "pages/commerce/commerce_routes.h"
#include "pages/commerce/invite_code_controller.h"
#include "pages/commerce/orders_controller.h"
#include "pages/commerce/plan_detail_controller.h"
#include "pages/commerce/traffic_detail_controller.h"

#include "panel/api_fixture.h"

#include <optional>

namespace korvel::commerce::test {

class CommerceFixture : public panel::test::ApiFixture {
protected:
    CommerceFixture() { api.setToken(QStringLiteral("t")); }

    // A signed-in plan detail without a subscription.
    PlanDetailController::Services planDetailServices()
    {
        PlanDetailController::Services s;
        s.api = &api;
        s.clock = &clock;
        s.currencySymbol = [] { return QStringLiteral("¥"); };
        s.isTessiv = [] { return false; };
        s.showRenewalNotice = [] { return false; };
        s.subscribeInfo = [] { return std::optional<SubscribeInfo>(); };
        s.signedIn = [] { return true; };
        return s;
    }

    BalanceRechargeController::Services balanceServices()
    {
        BalanceRechargeController::Services s;
        s.api = &api;
        s.currencySymbol = [] { return QStringLiteral("¥"); };
        s.isTessiv = [] { return false; };
        return s;
    }

    OrdersController::Services ordersServices()
    {
        OrdersController::Services s;
        s.api = &api;
        s.clock = &clock;
        s.currencySymbol = [] { return QStringLiteral("¥"); };
        s.isTessiv = [] { return false; };
        return s;
    }

    TrafficDetailController::Services trafficServices()
    {
        TrafficDetailController::Services s;
        s.api = &api;
        s.clock = &clock;
        return s;
    }

    // What the page copies lands in clipboard.
    InviteCodeController::Services inviteServices()
    {
        InviteCodeController::Services s;
        s.api = &api;
        s.clock = &clock;
        s.currencySymbol = [] { return QStringLiteral("¥"); };
        s.remoteConfig = [this] { return config.config; };
        s.apiBase = [this] { return panel.apiBase(); };
        s.setClipboard = [this](const QString& text) { clipboard = text; };
        return s;
    }

    // The invite page's list: one code and the four figures of its statistics.
    static Json inviteCodes()
    {
        return Json{{"codes", {{{"id", 1}, {"code", "ABC123"}, {"created_at", 1700000000}}}},
                    {"stat", {12, 34500, 1200, 20}}};
    }

    // The invite page's records: one commission of 2.00 on an order of 20.00.
    static Json commissionRecords()
    {
        return Json{{"data",
                     {{{"id", 5},
                       {"trade_no", "T5"},
                       {"order_amount", 2000},
                       {"get_amount", 200},
                       {"created_at", 1700000000}}}},
                    {"total", 1}};
    }

    // The monthly "Pro" plan of 15.00.
    static PlanDetailArgs monthlyPro()
    {
        PlanDetailArgs args;
        args.plan.id = 1;
        args.plan.planName = QStringLiteral("Pro");
        args.plan.monthPrice = 1500;
        args.periodType = QStringLiteral("month_price");
        return args;
    }

    QString clipboard;
};

} // namespace korvel::commerce::test
