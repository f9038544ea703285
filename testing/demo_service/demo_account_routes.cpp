// The account side of the demo panel: sign-in, registration, the e-mail code, password reset and change, the user,
// the subscription, counters, check-in, the traffic log and the site flags.

#include "demo_service/demo_data.h"
#include "demo_service/demo_routes.h"
#include "demo_service/demo_service.h"

#include <QDateTime>
#include <QUuid>

namespace korvel::demo {

using standin::HttpReply;
using standin::HttpRequest;
using standin::PanelServer;

namespace {

// Only the wording of the check-in message; the amount added is kGiB in the check-in route, so the
// two change together.
const QString kCheckInGift = QStringLiteral("1 GB");

// Gives JSON null for an id without a plan, so the subscription's "plan" field is there either
// way.
Json planSummary(qint64 planId)
{
    const std::optional<DemoPlan> plan = findPlan(planId);
    if (!plan) {
        return nullptr;
    }
    Json row = planRow(*plan, 0);
    row.erase("created_at");
    row.erase("updated_at");
    return row;
}

// Days until the monthly traffic resets: the months of 30 days count back from the expiry, so a month that has
// just begun resets in a whole month, not in 0 days.
Json resetDay(const DemoState& state, qint64 now)
{
    // Without an expiry or a plan there is no reset to count towards: null, unlike the 0 of an
    // expired plan.
    if (!state.expiredAt || state.planId == 0) {
        return nullptr;
    }
    constexpr qint64 kMonth = 30 * 86'400;
    const qint64 left = *state.expiredAt - now;
    if (left <= 0) {
        return 0;
    }
    // With 45 days left the remainder is 15 days; with exactly 30 left it is 0, which stands for a
    // whole month, so the answer is 30. The division below drops a started day: 14 and a half days
    // give 14.
    const qint64 untilReset = left % kMonth == 0 ? kMonth : left % kMonth;
    return untilReset / 86'400;
}

// A plan id of 0 means no plan in the state and goes out as null, as does a missing expiry. The
// last login is simply the time of the request.
Json userRow(const DemoState& state, qint64 now)
{
    return Json{{"email", s(state.email)},
                {"transfer_enable", state.transferEnable},
                {"last_login_at", now},
                {"created_at", state.createdAt},
                {"banned", 0},
                {"remind_expire", 1},
                {"remind_traffic", 1},
                {"expired_at", state.expiredAt ? Json(*state.expiredAt) : Json()},
                {"balance", state.balance},
                {"commission_balance", state.commissionBalance},
                {"plan_id", state.planId == 0 ? Json() : Json(state.planId)},
                {"discount", nullptr},
                {"commission_rate", nullptr},
                {"telegram_id", nullptr},
                {"uuid", s(state.uuid)}};
}

// Reports the same counters and expiry that the subscribe route puts in its header. The URL
// carries the subscribe token, which that route compares, so the path here and the one registered
// there must stay the same.
Json subscription(const RouteContext& c, qint64 now)
{
    const DemoState& st = c.state;
    const std::optional<DemoPlan> plan = findPlan(st.planId);
    return Json{
        {"plan_id", st.planId == 0 ? Json() : Json(st.planId)},
        {"token", s(st.subscribeToken)},
        {"expired_at", st.expiredAt ? Json(*st.expiredAt) : Json()},
        {"u", st.upload},
        {"d", st.download},
        {"transfer_enable", st.transferEnable},
        {"device_limit", plan ? Json(plan->deviceLimit) : Json()},
        {"speed_limit", nullptr},
        {"email", s(st.email)},
        {"uuid", s(st.uuid)},
        {"plan", planSummary(st.planId)},
        {"alive_ip", 1},
        {"subscribe_url", s(c.panel.url(QStringLiteral("/api/v1/client/subscribe?token=") + st.subscribeToken))},
        {"reset_day", resetDay(st, now)},
        {"allow_new_period", 0}};
}

qint64 openOrders(const DemoState& state)
{
    // Status 0 is what counts as open, for orders here and for tickets below.
    return std::count_if(state.orders.begin(), state.orders.end(), [](const DemoOrder& o) { return o.status == 0; });
}

qint64 openTickets(const DemoState& state)
{
    return std::count_if(state.tickets.begin(), state.tickets.end(), [](const DemoTicket& t) { return t.status == 0; });
}

// A week of daily traffic, newest first; steady numbers so that screens look the same on every run.
Json trafficLog(qint64 now)
{
    Json rows = Json::array();
    // Rounds down to midnight UTC, so the rows carry whole days and stay the same throughout a
    // day.
    const qint64 today = now - now % 86'400;
    for (int day = 0; day < 7; ++day) {
        // The remainder varies the days without chance: day 0 gives 3, so 1011 * 6 MiB, and day 1
        // gives 10, so 1270 * 6 MiB. The LL matters, as these byte counts do not fit in 32 bits.
        const qint64 down = (900 + 37 * ((day * 7 + 3) % 11)) * 1024LL * 1024 * 6;
        const qint64 up = down / 12;
        rows.push_back(Json{{"user_id", 1},
                            {"u", up},
                            {"d", down},
                            {"record_at", today - day * 86'400},
                            {"server_rate", "1.00"},
                            {"record_type", "d"}});
    }
    return rows;
}

// Compared with QString::size, which counts UTF-16 units. The refusal texts spell out the 8, so
// they change with it.
constexpr qsizetype kMinPasswordLength = 8;

QString accountKey(const QString& email) { return email.trimmed().toLower(); }

// Takes the code the address was sent last, once; false when it was sent none or another one.
bool takeEmailCode(DemoState& state, const QString& email, const QString& code)
{
    const auto sent = state.emailCodes.constFind(accountKey(email));
    // A blank code is refused outright, and spaces around a pasted one are ignored.
    if (sent == state.emailCodes.constEnd() || code.trimmed().isEmpty() || *sent != code.trimmed()) {
        return false;
    }
    // Removing the code is what makes it work only once. Callers therefore ask for it as their
    // last check, so that a request refused for another reason does not use it up.
    state.emailCodes.remove(accountKey(email));
    return true;
}

} // namespace

void installAccountRoutes(const RouteContext& context)
{
    // The handlers run after this function has returned, so each captures its own copy of the
    // context. The copies still refer to the same panel and state, which is how a change made by
    // one route is seen by the others; both must outlive the handlers.
    const RouteContext c = context;
    PanelServer& panel = c.panel;

    // The probe of the classic panel and the sign-in screens' flags.
    panel.handleApi(QStringLiteral("/guest/comm/config"), [](const HttpRequest&) {
        // No code required here goes with the register route below, which lets an empty code
        // through.
        return ok(Json{{"tos_url", nullptr},
                       {"is_email_verify", 0},
                       {"is_invite_force", 0},
                       {"email_whitelist_suffix", 0},
                       {"is_recaptcha", 0},
                       {"recaptcha_site_key", nullptr},
                       {"app_description", "Korvel demo service"},
                       {"app_url", nullptr},
                       {"logo", nullptr}});
    });

    panel.handleApi(QStringLiteral("/passport/auth/login"), [c](const HttpRequest& r) {
        // The e-mail's letter case does not matter to the panel; the password is compared exactly.
        const QString email = field(r, "email").trimmed();
        const auto known = c.state.passwords.constFind(accountKey(email));
        // An unknown address and a wrong password get the same answer.
        if (known == c.state.passwords.constEnd() || field(r, "password") != *known) {
            return refuse(QStringLiteral("Incorrect email or password"));
        }
        // The state has one current address, which the user row, the subscription and the password
        // change read. The latest sign-in sets it, in the letter case typed.
        c.state.email = email;
        const QString token = QUuid::createUuid().toString(QUuid::Id128);
        c.state.tokens.insert(token);
        // Two different tokens: "token" is the lasting one of the subscription URL, "auth_data"
        // the one just made for this sign-in.
        return ok(Json{{"token", s(c.state.subscribeToken)}, {"is_admin", 0}, {"auth_data", s(token)}});
    });

    // The code is not mailed: the demo shows nobody's mail, so a run reads it from the service's state.
    panel.handleApi(QStringLiteral("/passport/comm/sendEmailVerify"), [c](const HttpRequest& r) {
        const QString email = field(r, "email").trimmed();
        if (!email.contains(u'@')) {
            return refuse(QStringLiteral("The email address is not valid"));
        }
        // Replaces a code sent to the address earlier, so only the latest is accepted; the counter
        // moves on, so the new code differs from the old.
        c.state.emailCodes.insert(accountKey(email), QString::number(c.state.nextEmailCode++));
        return ok(true);
    });

    // The site flags ask no code at registration; one sent to the address is still checked when given.
    panel.handleApi(QStringLiteral("/passport/auth/register"), [c](const HttpRequest& r) {
        const QString email = field(r, "email").trimmed();
        // Unlike the address, the password is not trimmed: spaces in it count, here and at
        // sign-in.
        const QString password = field(r, "password");
        if (!email.contains(u'@')) {
            return refuse(QStringLiteral("The email address is not valid"));
        }
        if (c.state.passwords.contains(accountKey(email))) {
            return refuse(QStringLiteral("This email is already registered"));
        }
        if (password.size() < kMinPasswordLength) {
            return refuse(QStringLiteral("The password must be at least 8 characters"));
        }
        const QString code = field(r, "email_code");
        // Comes after the other checks because a matching code is used up by it. An empty code
        // skips the check, a wrong one refuses the registration.
        if (!code.isEmpty() && !takeEmailCode(c.state, email, code)) {
            return refuse(QStringLiteral("Incorrect email verification code"));
        }
        c.state.passwords.insert(accountKey(email), password);
        const QString token = QUuid::createUuid().toString(QUuid::Id128);
        c.state.tokens.insert(token);
        return ok(Json{{"token", s(c.state.subscribeToken)}, {"is_admin", 0}, {"auth_data", s(token)}});
    });

    panel.handleApi(QStringLiteral("/passport/auth/forget"), [c](const HttpRequest& r) {
        const QString email = field(r, "email").trimmed();
        const QString password = field(r, "password");
        // Checked first because the insert at the end would otherwise create an account for an
        // unknown address.
        if (!c.state.passwords.contains(accountKey(email))) {
            return refuse(QStringLiteral("This email is not registered"));
        }
        if (password.size() < kMinPasswordLength) {
            return refuse(QStringLiteral("The password must be at least 8 characters"));
        }
        // The code is compulsory here, unlike at registration: an empty one is refused. It is
        // asked for last, so a password that is too short does not cost the user the code.
        if (!takeEmailCode(c.state, email, field(r, "email_code"))) {
            return refuse(QStringLiteral("Incorrect email verification code"));
        }
        c.state.passwords.insert(accountKey(email), password);
        return ok(true);
    });

    handleUser(c, QStringLiteral("/user/changePassword"), [c](const HttpRequest& r) {
        // A reference into the map, so the assignment at the end changes the stored password
        // itself; both refusals return before it.
        QString& password = c.state.passwords[accountKey(c.state.email)];
        if (field(r, "old_password") != password) {
            return refuse(QStringLiteral("The old password is wrong"));
        }
        const QString next = field(r, "new_password");
        if (next.size() < kMinPasswordLength) {
            return refuse(QStringLiteral("The password must be at least 8 characters"));
        }
        password = next;
        return ok(true);
    });

    handleUser(c, QStringLiteral("/user/info"),
               [c](const HttpRequest&) { return ok(userRow(c.state, nowSecs(c.clock))); });
    handleUser(c, QStringLiteral("/user/getSubscribe"),
               [c](const HttpRequest&) { return ok(subscription(c, nowSecs(c.clock))); });
    handleUser(c, QStringLiteral("/user/getStat"), [c](const HttpRequest&) {
        // The client gets bare numbers, so their order is the meaning: open orders, open tickets,
        // invited users.
        return ok(Json::array({openOrders(c.state), openTickets(c.state), c.state.invitedUsers}));
    });
    handleUser(c, QStringLiteral("/user/stat/getTrafficLog"),
               [c](const HttpRequest&) { return ok(trafficLog(nowSecs(c.clock))); });

    handleUser(c, QStringLiteral("/user/checkin"), [c](const HttpRequest&) {
        // The day is the UTC one, so a new check-in becomes possible at midnight UTC, whatever the
        // local time zone.
        const QString today = c.clock.now().toUTC().date().toString(Qt::ISODate);
        if (c.state.lastCheckInDay == today) {
            return refuse(QStringLiteral("You have already checked in today"));
        }
        c.state.lastCheckInDay = today;
        // Raises the allowance itself, so the user row, the subscription and the subscribe header
        // all report the larger total from now on.
        c.state.transferEnable += kGiB;
        return HttpReply::json(
            Json{{"data", true}, {"message", s(QStringLiteral("Checked in: %1 of traffic added").arg(kCheckInGift))}});
    });

    handleUser(c, QStringLiteral("/user/newPeriod"), [](const HttpRequest&) {
        // Agrees with the "allow_new_period" of 0 in the subscription.
        return refuse(QStringLiteral("Your plan does not allow starting the next period early"));
    });

    // The subscription itself: the token is the key, as with a real panel.
    panel.handle(QStringLiteral("/api/v1/client/subscribe"), [c](const HttpRequest& r) {
        // No sign-in is looked at, only the token in the query. A mismatch gets plain text with
        // status 403 instead of the panel's JSON.
        if (r.query.queryItemValue(QStringLiteral("token")) != c.state.subscribeToken) {
            return HttpReply::text("token is invalid", 403);
        }
        const DemoState& st = c.state;
        // The counters are in bytes and the expiry in seconds since the epoch; a subscription
        // without an expiry sends expire=0.
        const QByteArray info = QStringLiteral("upload=%1; download=%2; total=%3; expire=%4")
                                    .arg(st.upload)
                                    .arg(st.download)
                                    .arg(st.transferEnable)
                                    .arg(st.expiredAt.value_or(0))
                                    .toLatin1();
        // The number of proxies comes from the state at each request, so a later fetch can list
        // more or fewer of them. The file name is percent-encoded, as the filename* form asks, and
        // reads "Korvel Demo".
        return HttpReply::text(subscriptionYaml(c.panel.origin(), st.proxyCount), 200, "text/yaml; charset=utf-8")
            .header("subscription-userinfo", info)
            .header("profile-update-interval", "24")
            .header("Content-Disposition", "attachment; filename*=UTF-8''Korvel%20Demo");
    });
}

} // namespace korvel::demo
