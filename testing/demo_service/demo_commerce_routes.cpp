// The commerce side of the demo panel: plans, coupons, orders, the demo payment method that completes at once,
// balance top-ups, gift cards, and the referral programme (codes, commission records, withdrawal and transfer).

#include "demo_service/demo_data.h"
#include "demo_service/demo_routes.h"

#include <QDateTime>

namespace korvel::demo {

using standin::HttpReply;
using standin::HttpRequest;

namespace {

// Serves the buying side of the demo panel and applies each paid order to one shared DemoState. An
// order is stored by saveOrder as unpaid (status 0), then either checkout marks it paid (3) and
// calls fulfil, or the cancel route closes it (2). Only one order may be unpaid at a time, so a
// client has to finish or cancel it before saving another. Prices, plans and period lengths come
// from the demo catalogue, and all money is held in whole cents. Gift cards, top-ups and
// commission transfers feed the same account balance.
constexpr qint64 kDemoPayId = 1;
constexpr qint64 kCouponId = 7;
// Both the coupon check route and saveOrder compare against this text, trimmed and ignoring case,
// so " demo10 " is accepted by both.
const QString kCouponCode = QStringLiteral("DEMO10");
constexpr qint64 kCouponPercent = 10;
const QString kGiftCardCode = QStringLiteral("DEMO-GIFT");
constexpr qint64 kGiftCardCents = 500;
// A month is a flat 30 days, not a calendar month, so a yearly plan runs for 12 * 30 = 360 days.
constexpr qint64 kMonthSecs = 30 * 86'400;
// A top-up travels through the same order flow as a plan; this value in the period field, in place
// of a price key, is what tells saveOrder and fulfil to treat it as one.
const QString kDeposit = QStringLiteral("deposit");

// An unset value goes out as JSON null, never as 0, so the client can tell "no coupon" or "not
// paid yet" from a real number.
Json opt(const std::optional<qint64>& value) { return value ? Json(*value) : Json(); }

// Null when the order's plan id is not in the catalogue. The plan row carries creation time 0
// here, unlike the rows of the plan list, which use the account's creation time.
Json planOfOrder(const DemoOrder& order)
{
    const std::optional<DemoPlan> plan = findPlan(order.planId);
    return plan ? planRow(*plan, 0) : Json();
}

// Orders do not store their owner: the user id is taken from the account state, which holds a
// single user. A discount of 0 is sent as null, while the total is always a number.
Json orderRow(const DemoState& state, const DemoOrder& o)
{
    return Json{{"invite_user_id", nullptr},
                {"plan_id", o.planId},
                {"coupon_id", opt(o.couponId)},
                {"payment_id", opt(o.paymentId)},
                {"type", o.type},
                {"period", s(o.period)},
                {"trade_no", s(o.tradeNo)},
                {"callback_no", nullptr},
                {"total_amount", o.totalAmount},
                {"handling_amount", nullptr},
                {"discount_amount", o.discountAmount == 0 ? Json() : Json(o.discountAmount)},
                {"surplus_amount", nullptr},
                {"refund_amount", nullptr},
                {"balance_amount", nullptr},
                {"surplus_order_ids", nullptr},
                {"status", o.status},
                {"commission_status", 0},
                {"commission_balance", 0},
                {"actual_commission_balance", nullptr},
                {"paid_at", opt(o.paidAt)},
                {"created_at", o.createdAt},
                {"updated_at", o.updatedAt},
                {"user_id", state.userId},
                {"plan", planOfOrder(o)}};
}

// Adds the fields that only the detail route returns. The id is not stored in the order; the
// caller works it out from the order's place in the list.
Json orderDetail(const DemoState& state, const DemoOrder& o, qint64 index)
{
    Json row = orderRow(state, o);
    row["id"] = index;
    row["try_out_plan_id"] = 0;
    row["payment_method"] = o.paymentId ? Json("Demo Pay") : Json();
    row["payment_url"] = nullptr;
    return row;
}

// The order's effect on the account once it is paid.
void fulfil(DemoState& st, const DemoOrder& order, qint64 now)
{
    // A top-up has no plan to look up, so it must be handled before findPlan, which would
    // otherwise end the function without crediting anything.
    if (order.period == kDeposit) {
        st.balance += order.totalAmount;
        return;
    }
    const std::optional<DemoPlan> plan = findPlan(order.planId);
    if (!plan) {
        return;
    }
    // A traffic reset clears the counters and leaves plan, allowance and end date alone. It has to
    // return before monthsOf, which gives 0 for this period and would make the plan endless.
    if (order.period == u"reset_price") {
        st.upload = 0;
        st.download = 0;
        return;
    }
    const int months = monthsOf(order.period);
    // This compares with the old plan, so it must run before st.planId is overwritten below.
    // Renewing the same plan keeps the used traffic; moving to another plan starts it from zero.
    if (order.planId != st.planId) {
        st.upload = 0;
        st.download = 0;
    }
    st.planId = plan->id;
    // The catalogue counts in gigabytes while the account counts in bytes, hence the factor.
    st.transferEnable = plan->transferGb * kGiB;
    if (months == 0) {
        st.expiredAt.reset(); // a one-time plan never ends
        return;
    }
    // A renewal adds to the time left; anything else starts today.
    const bool renewal = order.type == 2 && st.expiredAt && *st.expiredAt > now;
    // With 10 days left, a one-month renewal ends 40 days from now; a change of plan, or a renewal
    // after the end date, ends 30 days from now. The order type was fixed when the order was
    // saved, but the time left is judged at payment.
    st.expiredAt = (renewal ? *st.expiredAt : now) + months * kMonthSecs;
}

// Gives 4 for a traffic reset, 1 for a first plan, 2 for the same plan again and 3 for a change of
// plan. The reset is tested first because it concerns the plan in force and would otherwise count
// as 2, which fulfil reads as a renewal. Plan id 0 means the account has no plan.
qint64 orderType(const DemoState& st, qint64 planId, const QString& period)
{
    if (period == u"reset_price") {
        return 4;
    }
    if (st.planId == 0) {
        return 1;
    }
    return planId == st.planId ? 2 : 3;
}

// The UTC time to the second is followed by a serial padded to four digits, so serial 7 ends the
// number in "0007". The serial moves on with every call, which keeps two orders made in the same
// second apart.
QString newTradeNo(DemoState& st, qint64 now)
{
    return QDateTime::fromSecsSinceEpoch(now, Qt::UTC).toString(QStringLiteral("yyyyMMddhhmmss"))
           + QStringLiteral("%1").arg(st.nextOrderSerial++, 4, 10, QLatin1Char('0'));
}

bool hasOpenOrder(const DemoState& st)
{
    return std::any_of(st.orders.begin(), st.orders.end(), [](const DemoOrder& o) { return o.status == 0; });
}

// Builds the order in a local variable and touches the state only in the last steps, once every
// check has passed. A refusal therefore uses up no serial and leaves no half-made order behind.
// Nothing is charged here; the account changes at checkout.
HttpReply saveOrder(const RouteContext& c, const HttpRequest& r)
{
    DemoState& st = c.state;
    const qint64 now = nowSecs(c.clock);
    const QString period = field(r, "period");
    if (hasOpenOrder(st)) {
        return refuse(QStringLiteral("You have an unpaid order. Pay or cancel it first."));
    }
    DemoOrder order;
    order.period = period;
    order.createdAt = now;
    order.updatedAt = now;
    if (period == kDeposit) {
        const qint64 amount = field(r, "deposit_amount").toLongLong();
        // Limits are in cents. Text that is not a number converts to 0 and is refused by the lower
        // limit.
        if (amount < 100 || amount > 100'000) {
            return refuse(QStringLiteral("A top-up must be between 1.00 and 1000.00"));
        }
        order.type = 9;
        order.totalAmount = amount;
    } else {
        const std::optional<DemoPlan> plan = findPlan(field(r, "plan_id").toLongLong());
        if (!plan) {
            return refuse(QStringLiteral("The plan does not exist"));
        }
        // No price covers two cases: a period key that is unknown, and one this plan does not
        // offer, such as quarter_price for plan 3.
        const std::optional<qint64> price = priceFor(*plan, period);
        if (!price) {
            return refuse(QStringLiteral("This plan is not sold for that period"));
        }
        // Catalogue ids start at 1, so an account without a plan (id 0) is refused here as well.
        if (period == u"reset_price" && plan->id != st.planId) {
            return refuse(QStringLiteral("Only the plan in force can have its traffic reset"));
        }
        order.planId = plan->id;
        order.type = orderType(st, plan->id, period);
        order.totalAmount = *price;
        // An empty or blank code means no coupon, while a wrong code refuses the whole order.
        // Top-ups never reach this branch, so a coupon sent with one has no effect.
        const QString coupon = field(r, "coupon_code").trimmed();
        if (!coupon.isEmpty()) {
            if (coupon.compare(kCouponCode, Qt::CaseInsensitive) != 0) {
                return refuse(QStringLiteral("Invalid coupon"));
            }
            order.couponId = kCouponId;
            // Rounded to the nearest cent, so the total is what the client's coupon preview shows.
            order.discountAmount = (*price * kCouponPercent + 50) / 100;
            // For a price of 599 the discount is (5990 + 50) / 100 = 60 in whole-number division,
            // which leaves a total of 539.
            order.totalAmount = *price - order.discountAmount;
        }
    }
    order.tradeNo = newTradeNo(st, now);
    // New orders go to the front, so the list runs from newest to oldest. The detail route depends
    // on this when it derives an order's id from its position.
    st.orders.prepend(order);
    return ok(s(order.tradeNo));
}

// Settles an unpaid order in one step and passes it to fulfil. The pointer refers to the order
// inside st.orders and stays valid because fulfil changes other parts of the state, not that list.
HttpReply checkout(const RouteContext& c, const HttpRequest& r)
{
    DemoState& st = c.state;
    DemoOrder* order = st.findOrder(field(r, "trade_no"));
    if (!order) {
        return refuse(QStringLiteral("Order does not exist"));
    }
    // This check makes fulfil run once per order: a repeated checkout finds status 3 and is
    // refused instead of adding the months or the top-up a second time. Cancelled orders stop here
    // too.
    if (order->status != 0) {
        return refuse(QStringLiteral("The order is not waiting for payment"));
    }
    if (field(r, "method").toLongLong() != kDemoPayId) {
        return refuse(QStringLiteral("Payment method is not available"));
    }
    const qint64 now = nowSecs(c.clock);
    order->paymentId = kDemoPayId;
    order->status = 3;
    order->paidAt = now;
    order->updatedAt = now;
    fulfil(st, *order, now);
    // The panel's answer for an order settled without a payment page.
    return HttpReply::json(Json{{"type", -1}, {"data", true}});
}

// The stat array has no keys, so the client can read its numbers only by position and their order
// must not change. Codes are never edited here, so their update time repeats the creation time.
Json inviteData(const DemoState& st)
{
    Json codes = Json::array();
    for (const DemoInviteCode& code : st.inviteCodes) {
        codes.push_back(Json{{"id", code.id},
                             {"user_id", st.userId},
                             {"code", s(code.code)},
                             {"status", 0},
                             {"pv", code.pv},
                             {"created_at", code.createdAt},
                             {"updated_at", code.createdAt}});
    }
    // Invited users, commission earned, commission pending, the rate in percent, commission available.
    const Json stat = Json::array({st.invitedUsers, st.totalCommission, 0, 20, st.commissionBalance});
    return Json{{"codes", codes}, {"stat", stat}};
}

// Derives the code from the serial alone, so the same serial always gives the same code. The
// product wraps at 64 bits and its low 30 bits supply six characters of 5 bits each. As the
// multiplier is odd, serials less than 2^30 apart give different codes. Serial 1 starts with
// "KV6": the lowest 5 bits of the product are 28, and kLetters[28] is '6'.
QString newInviteCode(qint64 serial)
{
    // Exactly 32 characters, without I, O, 0 and 1. The length must match the 32 used in the loop,
    // or the index could run past the last character.
    static const char* const kLetters = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString code = QStringLiteral("KV");
    quint64 x = 0x9E3779B97F4A7C15ULL * static_cast<quint64>(serial + 11);
    for (int i = 0; i < 6; ++i) {
        code += QLatin1Char(kLetters[x % 32]);
        x /= 32;
    }
    return code;
}

// The refusal, or none when the card was redeemed.
std::optional<QString> redeemGiftCard(DemoState& st, const QString& code)
{
    if (code.trimmed().compare(kGiftCardCode, Qt::CaseInsensitive) != 0) {
        return QStringLiteral("The gift card does not exist");
    }
    // One flag serves both gift card routes, so a card redeemed through one is refused by the
    // other.
    if (st.giftCardRedeemed) {
        return QStringLiteral("The gift card has already been used");
    }
    st.giftCardRedeemed = true;
    st.balance += kGiftCardCents;
    return std::nullopt;
}

} // namespace

// Each handler keeps its own copy of the context, yet all of them work on the same DemoState,
// since the state in it is held by reference. That state therefore has to outlive the installed
// handlers.
void installCommerceRoutes(const RouteContext& context)
{
    const RouteContext c = context;

    handleUser(c, QStringLiteral("/user/plan/fetch"), [c](const HttpRequest& r) {
        const qint64 created = c.state.createdAt;
        // With an id the answer is a single plan object, without one an array of all plans. An id
        // that is not a number converts to 0, which matches no plan and is refused.
        if (r.query.hasQueryItem(QStringLiteral("id"))) {
            const std::optional<DemoPlan> plan = findPlan(r.query.queryItemValue(QStringLiteral("id")).toLongLong());
            return plan ? ok(planRow(*plan, created)) : refuse(QStringLiteral("订阅计划不存在"));
        }
        Json rows = Json::array();
        for (const DemoPlan& plan : demoPlans()) {
            rows.push_back(planRow(plan, created));
        }
        return ok(rows);
    });

    handleUser(c, QStringLiteral("/user/coupon/check"), [](const HttpRequest& r) {
        if (field(r, "code").trimmed().compare(kCouponCode, Qt::CaseInsensitive) != 0) {
            return refuse(QStringLiteral("Invalid coupon"));
        }
        // The value is a whole percentage, the same constant saveOrder calculates with. The
        // percentage inside the name is plain text and has to be changed along with it.
        return ok(Json{{"id", kCouponId},
                       {"code", s(kCouponCode)},
                       {"name", "Demo 10% off"},
                       {"type", 2},
                       {"value", kCouponPercent},
                       {"limit_plan_ids", nullptr},
                       {"limit_period", nullptr},
                       {"show", 1}});
    });

    handleUser(c, QStringLiteral("/user/order/save"), [c](const HttpRequest& r) { return saveOrder(c, r); });
    handleUser(c, QStringLiteral("/user/order/checkout"), [c](const HttpRequest& r) { return checkout(c, r); });

    handleUser(c, QStringLiteral("/user/order/fetch"), [c](const HttpRequest&) {
        Json rows = Json::array();
        for (const DemoOrder& order : c.state.orders) {
            rows.push_back(orderRow(c.state, order));
        }
        return ok(rows);
    });

    handleUser(c, QStringLiteral("/user/order/detail"), [c](const HttpRequest& r) {
        const QString tradeNo = r.query.queryItemValue(QStringLiteral("trade_no"));
        for (qsizetype i = 0; i < c.state.orders.size(); ++i) {
            if (c.state.orders[i].tradeNo == tradeNo) {
                // Turns newest-first positions into ids that count up from the oldest: with three
                // orders, position 0 gets id 3 and position 2 gets id 1. An order keeps its id
                // when a newer one is added, because the size and its position both grow by one.
                return ok(orderDetail(c.state, c.state.orders[i], c.state.orders.size() - i));
            }
        }
        return refuse(QStringLiteral("Order does not exist"));
    });

    handleUser(c, QStringLiteral("/user/order/check"), [c](const HttpRequest& r) {
        const DemoOrder* order = c.state.findOrder(r.query.queryItemValue(QStringLiteral("trade_no")));
        return order ? ok(order->status) : refuse(QStringLiteral("Order does not exist"));
    });

    handleUser(c, QStringLiteral("/user/order/cancel"), [c](const HttpRequest& r) {
        DemoOrder* order = c.state.findOrder(field(r, "trade_no"));
        if (!order) {
            return refuse(QStringLiteral("Order does not exist"));
        }
        if (order->status != 0) {
            return refuse(QStringLiteral("Only orders waiting for payment can be cancelled"));
        }
        // The order stays in the list as cancelled, which lets saveOrder accept a new one. There
        // is nothing to give back, as an unpaid order has not changed the account.
        order->status = 2;
        order->updatedAt = nowSecs(c.clock);
        return ok(true);
    });

    handleUser(c, QStringLiteral("/user/order/getPaymentMethod"), [](const HttpRequest&) {
        return ok(Json::array({Json{{"id", kDemoPayId},
                                    {"name", "Demo Pay (completes at once)"},
                                    {"payment", "DemoPay"},
                                    {"icon", nullptr},
                                    {"handling_fee_fixed", nullptr},
                                    {"handling_fee_percent", nullptr}}}));
    });

    // One gift card, in both dialects the client speaks: the classic one, and the other panel's ("status").
    handleUser(c, QStringLiteral("/user/redeemgiftcard"), [c](const HttpRequest& r) {
        const std::optional<QString> refusal = redeemGiftCard(c.state, field(r, "giftcard"));
        return refusal ? refuse(*refusal) : ok(true);
    });
    handleUser(c, QStringLiteral("/user/gift-card/redeem"), [c](const HttpRequest& r) {
        const std::optional<QString> refusal = redeemGiftCard(c.state, field(r, "code"));
        // This dialect reports a refusal in the status field of the reply body. The amount in the
        // success message is fixed text and has to agree with kGiftCardCents, 500 cents.
        return HttpReply::json(refusal ? Json{{"status", "fail"}, {"message", s(*refusal)}}
                                       : Json{{"status", "success"}, {"message", "5.00 added to your balance"}});
    });

    // The referral programme.
    handleUser(c, QStringLiteral("/user/comm/config"), [](const HttpRequest&) {
        return ok(Json{{"is_telegram", 0},
                       {"telegram_discuss_link", nullptr},
                       {"stripe_pk", nullptr},
                       {"withdraw_methods", Json::array({"PayPal", "USDT"})},
                       {"withdraw_close", 0},
                       {"currency", "USD"},
                       {"currency_symbol", "$"},
                       {"commission_distribution_enable", 0}});
    });
    handleUser(c, QStringLiteral("/user/invite/fetch"), [c](const HttpRequest&) { return ok(inviteData(c.state)); });
    handleUser(c, QStringLiteral("/user/invite/save"), [c](const HttpRequest&) {
        // The limit is checked before an id is taken, so a refused request does not use up a
        // serial.
        if (c.state.inviteCodes.size() >= 5) {
            return refuse(QStringLiteral("You can have at most 5 invite codes"));
        }
        DemoInviteCode code;
        code.id = c.state.nextInviteId++;
        code.code = newInviteCode(code.id);
        code.createdAt = nowSecs(c.clock);
        c.state.inviteCodes.append(code);
        return ok(true);
    });
    handleUser(c, QStringLiteral("/user/invite/details"), [c](const HttpRequest&) {
        const qint64 now = nowSecs(c.clock);
        // Fixed sample records whose dates move with the clock. The amounts follow the 20 percent
        // rate reported by inviteData: 20 percent of 2799 is 559.8, shown as 560, and of 999 is
        // 199.8, shown as 200.
        const Json rows = Json::array({
            Json{{"id", 2},
                 {"trade_no", "2024DEMO00002"},
                 {"order_amount", 2799},
                 {"get_amount", 560},
                 {"created_at", now - 6 * 86'400}},
            Json{{"id", 1},
                 {"trade_no", "2024DEMO00001"},
                 {"order_amount", 999},
                 {"get_amount", 200},
                 {"created_at", now - 20 * 86'400}},
        });
        // The total is written by hand and must equal the number of rows above.
        return HttpReply::json(Json{{"data", rows}, {"total", 2}});
    });
    handleUser(c, QStringLiteral("/user/transfer"), [c](const HttpRequest& r) {
        const qint64 amount = field(r, "transfer_amount").toLongLong();
        // Zero, negative and non-numeric amounts are refused together, as text that is not a
        // number converts to 0. Checking before the subtraction keeps the commission balance from
        // going below zero.
        if (amount <= 0 || amount > c.state.commissionBalance) {
            return refuse(QStringLiteral("Insufficient commission balance"));
        }
        c.state.commissionBalance -= amount;
        c.state.balance += amount;
        return ok(true);
    });
}

} // namespace korvel::demo
