#include "panel_server/account_routes.h"

#include <map>

namespace korvel::standin {
namespace {

bool tessiv(PanelKind kind) { return kind == PanelKind::tessiv; }

HttpReply signedOut(PanelKind kind)
{
    if (tessiv(kind)) {
        // Tessiv carries the 401 twice, in the body and as the HTTP status; the classic reply has
        // only a message and HTTP 403.
        return HttpReply::json(Json{{"code", 401}, {"message", "Unauthenticated"}}, 401);
    }
    return PanelServer::classicFailure(QStringLiteral("未登录或登陆已过期"), 403);
}

bool authorised(const HttpRequest& request, const StandInAccount& account)
{
    // The whole header value must equal the token, with no scheme word before it: "tok-1" passes,
    // "Bearer tok-1" does not.
    return request.header("Authorization") == account.token.toUtf8();
}

Json classicSubscription(const StandInAccount& a)
{
    // A braced list of pairs that each start with a string becomes a JSON object, so "plan" is a
    // nested object here and not an array.
    return Json{{"u", a.upload},
                {"d", a.download},
                {"transfer_enable", a.transferEnable},
                {"expired_at", a.expiredAt},
                {"plan", {{"id", a.planId}, {"name", a.planName.toStdString()}}},
                {"subscribe_url", a.subscribeUrl.toStdString()}};
}

// A list of user subscriptions: an ended one first, then the one in force.
Json tessivSubscriptionRows(const StandInAccount& a)
{
    // This row carries its own token and plan id, so a client that takes the first row without
    // looking at status ends up with "old-token" instead of the account's subscribeToken.
    Json ended{{"id", 1}, {"status", 3}, {"token", "old-token"}, {"plan_id", 1}, {"plan_name", "Trial"}};
    // The quota and expiry are the values the classic reply calls "transfer_enable" and
    // "expired_at", under other names.
    Json current{{"id", 7},
                 {"status", 1},
                 {"token", a.subscribeToken.toStdString()},
                 {"upload", a.upload},
                 {"download", a.download},
                 {"total_traffic", a.transferEnable},
                 {"expired_time", a.expiredAt},
                 {"plan", {{"id", a.planId}, {"name", a.planName.toStdString()}}}};
    return Json::array({ended, current});
}

} // namespace

QString accountPath(PanelKind kind, const char* route)
{
    // Built once, on the first call. Classic paths start with a slash and Tessiv paths do not, to
    // suit the two API bases; PanelServer::apiPath strips leading slashes, so both forms register
    // correctly.
    static const std::map<QString, std::pair<const char*, const char*>> paths = {
        {QStringLiteral("login"), {"/passport/auth/login", "auth/login"}},
        {QStringLiteral("info"), {"/user/info", "public/user/info"}},
        {QStringLiteral("subscribe"), {"/user/getSubscribe", "public/user/subscribe"}},
        {QStringLiteral("stat"), {"/user/getStat", "public/user/getStat"}},
        {QStringLiteral("checkin"), {"/user/checkin", "public/user/checkin"}},
        {QStringLiteral("newPeriod"), {"/user/newPeriod", "public/user/newPeriod"}},
        {QStringLiteral("changePassword"), {"/user/changePassword", "public/user/changePassword"}},
        {QStringLiteral("register"), {"/passport/auth/register", "auth/register"}},
        {QStringLiteral("sendEmailVerify"), {"/passport/comm/sendEmailVerify", "common/send_code"}},
        {QStringLiteral("resetPassword"), {"/passport/auth/forget", "auth/reset"}},
    };
    // at() throws std::out_of_range for a route name that is not in the table, so a misspelt name
    // fails at once instead of yielding an empty path.
    const auto& [classic, tessivPath] = paths.at(QString::fromLatin1(route));
    return QString::fromLatin1(tessiv(kind) ? tessivPath : classic);
}

HttpReply accountOk(PanelKind kind, const Json& data, int status)
{
    // Success on these routes is code 0 for Tessiv, whereas commerceOk uses 200.
    return tessiv(kind) ? PanelServer::tessivEnvelope(0, data, {}, status) : PanelServer::classicOk(data, status);
}

HttpReply accountRefusal(PanelKind kind, const QString& message, const Json& data, int status)
{
    Json body{{"message", message.toStdString()}};
    if (tessiv(kind)) {
        body["code"] = 400;
    }
    // Only null leaves the field out. False is a value of its own, so a refused check-in sends
    // "data": false.
    if (!data.is_null()) {
        body["data"] = data;
    }
    return HttpReply::json(body, status);
}

void installAccountRoutes(PanelServer& panel, std::shared_ptr<StandInAccount> account)
{
    // Copied into each handler, so none of them needs a reference to the panel.
    const PanelKind kind = panel.kind();
    panel.handleApi(accountPath(kind, "login"), [kind, account](const HttpRequest& r) {
        // Tessiv signs in with a JSON body, the classic panel with form fields. FullyDecoded turns
        // escapes such as %20 back into characters, without which the spaces in the default
        // password would not match.
        const QString email =
            tessiv(kind) ? qstr(r.json().value("email", "")) : r.form().queryItemValue("email", QUrl::FullyDecoded);
        const QString password = tessiv(kind) ? qstr(r.json().value("password", ""))
                                              : r.form().queryItemValue("password", QUrl::FullyDecoded);
        // One message covers a wrong address and a wrong password. Tessiv reports it as HTTP 200
        // with code 400 in the body, the classic panel as HTTP 500.
        if (email != account->email || password != account->password) {
            return accountRefusal(kind, QStringLiteral("Incorrect email or password"), nullptr,
                                  tessiv(kind) ? 200 : 500);
        }
        // The classic panel names the header value "auth_data"; the Tessiv panel calls it "token".
        return accountOk(kind, Json{{tessiv(kind) ? "token" : "auth_data", account->token.toStdString()}});
    });
    panel.handleApi(accountPath(kind, "info"), [kind, account](const HttpRequest& r) {
        if (!authorised(r, *account)) {
            return signedOut(kind);
        }
        return accountOk(kind, Json{{"email", account->email.toStdString()},
                                    {"balance", account->balance},
                                    {"commission_balance", account->commissionBalance}});
    });
    panel.handleApi(accountPath(kind, "subscribe"), [kind, account](const HttpRequest& r) {
        if (!authorised(r, *account)) {
            return signedOut(kind);
        }
        return accountOk(kind, tessiv(kind) ? tessivSubscriptionRows(*account) : classicSubscription(*account));
    });
    panel.handleApi(accountPath(kind, "stat"), [kind, account](const HttpRequest& r) {
        if (!authorised(r, *account)) {
            return signedOut(kind);
        }
        // Starting from an array keeps an empty counters list as []; a null would make
        // tessivEnvelope drop "data" altogether.
        Json counters = Json::array();
        for (const qint64 c : account->counters) {
            counters.push_back(c);
        }
        return accountOk(kind, counters);
    });
    panel.handleApi(accountPath(kind, "checkin"), [kind, account](const HttpRequest& r) {
        if (!authorised(r, *account)) {
            return signedOut(kind);
        }
        // Nothing here clears the flag, so a test that wants a second successful check-in has to
        // reset it on the account.
        if (account->checkedInToday) {
            return accountRefusal(kind, QStringLiteral("Already checked in today"), false);
        }
        account->checkedInToday = true;
        // Put together by hand because accountOk has no place for a message next to the data.
        Json body{{"data", true}, {"message", "Checked in: 100 MB added"}};
        if (tessiv(kind)) {
            body["code"] = 0;
        }
        return HttpReply::json(body);
    });
    panel.handleApi(accountPath(kind, "newPeriod"), [kind, account](const HttpRequest& r) {
        if (!authorised(r, *account)) {
            return signedOut(kind);
        }
        // Confirms the request without changing the account.
        return accountOk(kind, true);
    });
}

} // namespace korvel::standin
