#include "panel/api_fixture.h"

#include "panel/session_expiry.h"
#include "panel_server/account_routes.h"
#include "panel_server/sign_up_routes.h"

namespace korvel::panel::test {
namespace {

using standin::accountPath;

// Registration, the e-mail code, password reset and change, the daily check-in and the sign-in screens' site
// flags against a stand-in account of each family over loopback HTTP.
class AccountOperationsTest : public ApiFixture, public ::testing::WithParamInterface<PanelKind> {
protected:
    AccountOperationsTest() : ApiFixture(GetParam())
    {
        standin::installAccountRoutes(panel, account);
        standin::installSignUpRoutes(panel, account, signUp);
    }

    bool tessiv() const { return GetParam() == PanelKind::tessiv; }
    QList<HttpRequest> requestsTo(const char* route) const { return panel.apiRequests(accountPath(GetParam(), route)); }
    // A field of a request in the family's encoding: JSON for Tessiv, form fields for the classic panel.
    std::optional<QString> fieldOf(const HttpRequest& r, const char* name) const
    {
        if (tessiv()) {
            const Json body = r.json();
            return body.contains(name) ? std::optional(jsonValueText(body[name])) : std::nullopt;
        }
        const QUrlQuery form = r.form();
        return form.hasQueryItem(QString::fromLatin1(name))
                   ? std::optional(form.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded))
                   : std::nullopt;
    }
    QCoro::Task<Json> signUp_(const QString& email, const QString& code)
    {
        return api.registerAccount(std::nullopt, std::nullopt, std::nullopt, email, code, QString(),
                                   QStringLiteral("secret 1"));
    }

    std::shared_ptr<standin::StandInAccount> account = std::make_shared<standin::StandInAccount>();
    std::shared_ptr<standin::StandInSignUp> signUp = std::make_shared<standin::StandInSignUp>();
};

TEST_P(AccountOperationsTest, RegistrationTakesTheCodeSentToTheAddress)
{
    const QString email = QStringLiteral("new@example.com");
    awaitTask(api.sendEmailVerify(email, false));
    EXPECT_EQ(signUp->codes.value(email), QStringLiteral("246810"));
    EXPECT_FALSE(signUp->forReset.value(email));

    EXPECT_EQ(failureText(signUp_(email, QStringLiteral("000000"))),
              QStringLiteral("Incorrect email verification code"));
    const Json reply = awaitTask(signUp_(email, QStringLiteral("246810")));
    EXPECT_EQ(qstr(reply["data"]["token"]), QStringLiteral("tok-new-1"));
    EXPECT_EQ(signUp->registered, QStringList{email});

    // What was sent: the password as typed, the code under the family's name, no captcha fields.
    const HttpRequest sent = requestsTo("register").last();
    EXPECT_EQ(fieldOf(sent, "password"), QStringLiteral("secret 1"));
    EXPECT_EQ(fieldOf(sent, tessiv() ? "code" : "email_code"), QStringLiteral("246810"));
    EXPECT_EQ(fieldOf(sent, "cf_token"), std::nullopt);
    EXPECT_EQ(fieldOf(sent, "captcha_id"), std::nullopt);

    EXPECT_EQ(failureText(signUp_(account->email, QStringLiteral("246810"))), QStringLiteral("Email already exists"));
}

TEST_P(AccountOperationsTest, ACodeThePanelWillNotSendFailsWithItsWords)
{
    signUp->sendRefusal = std::pair{QStringLiteral("Too many requests, try again in a minute"), 429};
    EXPECT_EQ(failureText(api.sendEmailVerify(QStringLiteral("new@example.com"), false)),
              QStringLiteral("Too many requests, try again in a minute"));
    // Not replayed: a code request that reached the panel may have sent a mail.
    EXPECT_EQ(requestsTo("sendEmailVerify").size(), 1);

    signUp->sendRefusal = std::pair{QStringLiteral("Mail service unavailable"), 200};
    EXPECT_EQ(failureText(api.sendEmailVerify(QStringLiteral("new@example.com"), false)),
              QStringLiteral("Mail service unavailable"));
}

TEST_P(AccountOperationsTest, AResetPasswordSignsInAndTheOldOneNoLonger)
{
    const QString oldPassword = account->password;
    awaitTask(api.sendEmailVerify(account->email, true));
    if (tessiv()) {
        EXPECT_TRUE(signUp->forReset.value(account->email));
    }
    EXPECT_EQ(failureText(api.resetPassword(account->email, QStringLiteral("999999"), QStringLiteral("fresh one"))),
              QStringLiteral("Incorrect email verification code"));
    EXPECT_EQ(account->password, oldPassword);

    awaitTask(api.resetPassword(account->email, QStringLiteral("246810"), QStringLiteral("fresh one")));
    EXPECT_EQ(account->password, QStringLiteral("fresh one"));
    EXPECT_EQ(failureText(api.login(account->email, oldPassword)), QStringLiteral("Incorrect email or password"));
    awaitTask(api.login(account->email, QStringLiteral("fresh one")));
    EXPECT_EQ(api.getToken(), account->token);
}

TEST_P(AccountOperationsTest, ChangingThePasswordNeedsTheSessionAndTheOldPassword)
{
    EXPECT_EQ(failureText(api.changePassword(account->password, QStringLiteral("another 1"))),
              QStringLiteral("Not logged in, unable to change password"));
    EXPECT_TRUE(requestsTo("changePassword").isEmpty());

    api.setToken(account->token);
    EXPECT_EQ(failureText(api.changePassword(QStringLiteral("not it"), QStringLiteral("another 1"))),
              QStringLiteral("The old password is wrong"));
    EXPECT_TRUE(awaitTask(api.changePassword(account->password, QStringLiteral("another 1"))));
    EXPECT_EQ(account->password, QStringLiteral("another 1"));

    // A session the panel no longer knows gives its own expiry words, which end the session.
    api.setToken(QStringLiteral("stale"));
    const QString expired = failureText(api.changePassword(QStringLiteral("another 1"), QStringLiteral("x 123456")));
    EXPECT_TRUE(isSessionInvalidApiError(expired)) << expired.toStdString();
}

TEST_P(AccountOperationsTest, CheckInOncePerDay)
{
    EXPECT_EQ(failureText(api.checkIn()), QStringLiteral("Please login first"));
    EXPECT_TRUE(requestsTo("checkin").isEmpty());

    api.setToken(account->token);
    EXPECT_EQ(awaitTask(api.checkIn()), QStringLiteral("Checked in: 100 MB added"));
    // Refused with data false: the panel's words, as a refusal that asking again does not change.
    EXPECT_EQ(failureText(api.checkIn()), QStringLiteral("Already checked in today"));
    EXPECT_THROW(awaitTask(api.checkIn()), RefusalError);
}

TEST_P(AccountOperationsTest, SiteFlagsAreReadOnceAndTheWhitelistNormalised)
{
    signUp->inviteForce = true;
    const Json flags = awaitTask(api.fetchEmailWhitelistConfig());
    const auto truthy = [](const Json& v) { return v.is_boolean() ? v.get<bool>() : v == 1; };
    EXPECT_TRUE(truthy(flags["is_email_verify"]));
    EXPECT_TRUE(truthy(flags["is_invite_force"]));
    EXPECT_EQ(flags["email_whitelist_suffix"], Json::array({"@gmail.com", "@example.com"}));

    const QString probe = tessiv() ? QStringLiteral("common/site/config") : QStringLiteral("/guest/comm/config");
    const qsizetype asked = panel.apiRequests(probe).size();
    signUp->inviteForce = false;
    const Json again = awaitTask(api.fetchEmailWhitelistConfig());
    EXPECT_TRUE(truthy(again["is_invite_force"])); // kept, not asked again
    EXPECT_EQ(panel.apiRequests(probe).size(), asked);
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, AccountOperationsTest, ::testing::Values(PanelKind::v2board, PanelKind::tessiv),
                         [](const auto& info) { return info.param == PanelKind::tessiv ? "Tessiv" : "Classic"; });

} // namespace
} // namespace korvel::panel::test
