/*
 * Runs sign-up, password reset and password change against two shared objects: StandInSignUp holds
 * codes and site flags, StandInAccount the credentials. sendEmailVerify stores a code per address,
 * and a successful registration or reset uses it up. Pass the same account to
 * installAccountRoutes, so that a password changed here is the one sign-in then expects.
 */
#include "panel_server/sign_up_routes.h"

namespace korvel::standin {
namespace {

bool tessiv(PanelKind kind) { return kind == PanelKind::tessiv; }

// A request field, from a JSON body or else from form fields; empty when absent.
QString field(const HttpRequest& request, const char* name)
{
    const Json body = request.json();
    if (body.is_object()) {
        const auto found = body.find(name);
        // A JSON object settles the matter: a missing or null member gives empty text without a
        // look at the form fields.
        if (found == body.end() || found->is_null()) {
            return {};
        }
        // Other JSON values are turned into their text, so {"type": 2} and {"type": "2"} both read
        // as "2".
        return found->is_string() ? qstr(*found) : QString::fromStdString(found->dump());
    }
    return request.form().queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

// The e-mail code field: "email_code" on the classic panel, "code" on Tessiv.
QString codeOf(PanelKind kind, const HttpRequest& request)
{
    return field(request, tessiv(kind) ? "code" : "email_code");
}

Json whitelist(const StandInSignUp& s)
{
    Json list = Json::array();
    for (const QString& suffix : s.whitelist) {
        list.push_back(suffix.toStdString());
    }
    return list;
}

HttpReply siteFlags(PanelKind kind, const StandInSignUp& s)
{
    // Tessiv nests its flags as booleans, such as auth.email.enable_verify, while the classic
    // panel sends flat 0 or 1 numbers.
    if (tessiv(kind)) {
        return PanelServer::tessivEnvelope(0, Json{{"site_name", "Stand-in"},
                                                   {"auth", {{"email", {{"enable_verify", s.emailVerify}}}}},
                                                   {"invite", {{"forced_invite", s.inviteForce}}},
                                                   {"email_whitelist_suffix", whitelist(s)}});
    }
    return PanelServer::classicOk(Json{{"is_email_verify", s.emailVerify ? 1 : 0},
                                       {"is_invite_force", s.inviteForce ? 1 : 0},
                                       {"email_whitelist_suffix", whitelist(s)}});
}

} // namespace

void installSignUpRoutes(PanelServer& panel, std::shared_ptr<StandInAccount> account,
                         std::shared_ptr<StandInSignUp> signUp)
{
    const PanelKind kind = panel.kind();
    panel.handleApi(tessiv(kind) ? QStringLiteral("common/site/config") : QStringLiteral("/guest/comm/config"),
                    [kind, signUp](const HttpRequest&) { return siteFlags(kind, *signUp); });

    panel.handleApi(accountPath(kind, "sendEmailVerify"), [kind, signUp](const HttpRequest& r) {
        // Checked before anything is stored, so a refused send leaves an earlier code for the
        // address in force.
        if (signUp->sendRefusal) {
            return accountRefusal(kind, signUp->sendRefusal->first, nullptr, signUp->sendRefusal->second);
        }
        const QString email = field(r, "email");
        // A second send replaces the first code. Every address gets the same code until the test
        // changes nextCode.
        signUp->codes[email] = signUp->nextCode;
        // False on the classic panel whatever the request says. The register and reset handlers go
        // by codes alone.
        signUp->forReset[email] = tessiv(kind) && field(r, "type") == QStringLiteral("2");
        return accountOk(kind, true);
    });

    panel.handleApi(accountPath(kind, "register"), [kind, account, signUp](const HttpRequest& r) {
        const QString email = field(r, "email");
        if (email == account->email || signUp->registered.contains(email)) {
            return accountRefusal(kind, QStringLiteral("Email already exists"), nullptr, tessiv(kind) ? 200 : 500);
        }
        // contains() must come first: operator[] on a QMap inserts an empty code for an unknown
        // address, which would then match a request that carries no code.
        if (signUp->emailVerify && (!signUp->codes.contains(email) || signUp->codes[email] != codeOf(kind, r))) {
            return accountRefusal(kind, QStringLiteral("Incorrect email verification code"), nullptr,
                                  tessiv(kind) ? 200 : 500);
        }
        // Added before the token is made, so the first registration gets "tok-new-1". The token is
        // not written to the account, whose routes keep expecting account->token.
        signUp->registered << email;
        signUp->codes.remove(email);
        const QString token = QStringLiteral("tok-new-") + QString::number(signUp->registered.size());
        // Both field names are sent whatever the family, unlike the login reply, which picks one.
        return accountOk(kind, Json{{"token", token.toStdString()}, {"auth_data", token.toStdString()}});
    });

    panel.handleApi(accountPath(kind, "resetPassword"), [kind, account, signUp](const HttpRequest& r) {
        const QString email = field(r, "email");
        // Resetting needs a code even when emailVerify is off, and works only for the account's
        // own address, not for those in registered.
        if (email != account->email || !signUp->codes.contains(email) || signUp->codes[email] != codeOf(kind, r)) {
            return accountRefusal(kind, QStringLiteral("Incorrect email verification code"), nullptr,
                                  tessiv(kind) ? 200 : 500);
        }
        // The code works once; another reset needs a new send.
        signUp->codes.remove(email);
        account->password = field(r, "password");
        return accountOk(kind, true);
    });

    panel.handleApi(accountPath(kind, "changePassword"), [kind, account](const HttpRequest& r) {
        if (r.header("Authorization") != account->token.toUtf8()) {
            return tessiv(kind) ? HttpReply::json(Json{{"code", 401}, {"message", "Unauthenticated"}}, 401)
                                : PanelServer::classicFailure(QStringLiteral("未登录或登陆已过期"), 403);
        }
        if (field(r, "old_password") != account->password) {
            // Goes out with "data": false and HTTP 200 in both families, unlike the classic
            // registration and reset refusals, which use 500.
            return accountRefusal(kind, QStringLiteral("The old password is wrong"), false);
        }
        // The token stays the same, so the client remains signed in after the change.
        account->password = field(r, "new_password");
        return accountOk(kind, true);
    });
}

} // namespace korvel::standin
