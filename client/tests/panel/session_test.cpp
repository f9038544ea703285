/*
 * Runs sign-in, the saved session and the handling of an ended session against a local panel. The
 * parameterised tests read what the client sent from the panel's request log, and what it kept
 * from preference files in a temporary directory. The later tests feed error texts and exceptions
 * to the expiry check, then run the return to the login page with hooks that write to a log, so
 * that the order and number of steps can be compared. Tasks are run to their end with awaitTask,
 * or left pending with start and followed with waitUntil.
 */
#include "panel/api_fixture.h"

#include "panel/session_expiry.h"
#include "panel_server/account_routes.h"
#include "storage/preferences.h"
#include "storage/prefs_cipher.h"
#include "storage/secure_preferences.h"

#include <QTemporaryDir>

namespace korvel::panel::test {
namespace {

using standin::accountPath;
using standin::StandInAccount;

// Sign-in and the saved session against a stand-in account of each family, with real preference files.
class SessionTest : public ApiFixture, public ::testing::WithParamInterface<PanelKind> {
protected:
    SessionTest()
        : ApiFixture(GetParam()),
          preferences(dir.filePath(QStringLiteral("shared_preferences.json"))),
          cipher(QByteArray(32, 'k')),
          securePreferences(preferences, cipher)
    {
        // The routes share the account object with the fixture, so a test that changes its
        // password or token afterwards changes what the panel accepts or hands out next.
        standin::installAccountRoutes(panel, account);
        api.setSessionStores(&securePreferences, &preferences);
    }

    PanelKind kind() const { return GetParam(); }
    // Filters the panel's request log afresh on each call, so the count grows over a whole test
    // and includes refused sign-ins.
    QList<HttpRequest> logins() const { return panel.apiRequests(accountPath(kind(), "login")); }
    // A field of a login request, whichever encoding the family uses.
    std::optional<QString> loginField(const HttpRequest& r, const char* name) const
    {
        // One family posts JSON, the other a form. Both branches give nullopt for an absent field,
        // which keeps "not sent" apart from "sent empty".
        if (kind() == PanelKind::tessiv) {
            const Json body = r.json();
            return body.contains(name) ? std::optional(qstr(body[name])) : std::nullopt;
        }
        const QUrlQuery form = r.form();
        // FullyDecoded turns percent escapes back into characters, so the spaces around a password
        // can be compared as typed.
        return form.hasQueryItem(QString::fromLatin1(name))
                   ? std::optional(form.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded))
                   : std::nullopt;
    }
    std::optional<QString> saved(const QString& key) { return awaitTask(securePreferences.getString(key)); }

    // Members are built in this order: the directory must exist before the preferences take a path
    // in it, and securePreferences needs both the preferences and the cipher.
    QTemporaryDir dir;
    storage::Preferences preferences;
    storage::PrefsCipher cipher;
    storage::SecurePreferences securePreferences;
    std::shared_ptr<StandInAccount> account = std::make_shared<StandInAccount>();
};

// The email loses its surrounding spaces, the password keeps them. Without a third argument to
// login the cf_token field is missing altogether, not empty.
TEST_P(SessionTest, APasswordIsSentExactlyAsTypedAndTheTokenIsSaved)
{
    awaitTask(api.login(QStringLiteral("  user@example.com "), QStringLiteral(" pass phrase ")));
    ASSERT_EQ(logins().size(), 1);
    EXPECT_EQ(loginField(logins()[0], "email"), QStringLiteral("user@example.com"));
    EXPECT_EQ(loginField(logins()[0], "password"), QStringLiteral(" pass phrase "));
    EXPECT_EQ(loginField(logins()[0], "cf_token"), std::nullopt);
    EXPECT_EQ(api.getToken(), QStringLiteral("tok-1"));
    EXPECT_EQ(saved(ApiService::kAuthTokenKey), QStringLiteral("tok-1"));
    // The next request carries it.
    EXPECT_EQ(awaitTask(api.fetchUserInfo()).data.email, QStringLiteral("user@example.com"));
}

// A blank email, a missing password and one of five characters are each refused with their own
// message and send nothing. Six characters is the shortest length that passes, so "123456" reaches
// the panel once the account has that password.
TEST_P(SessionTest, InputIsCheckedBeforeAnyRequest)
{
    EXPECT_EQ(failureText(api.login(QStringLiteral(" "), QStringLiteral("secret"))),
              QStringLiteral("Please input email address"));
    EXPECT_EQ(failureText(api.login(QStringLiteral("a@b.c"), QString())), QStringLiteral("Please input password"));
    EXPECT_EQ(failureText(api.login(QStringLiteral("a@b.c"), QStringLiteral("12345"))),
              QStringLiteral("Password length cannot be less than 6 characters"));
    EXPECT_TRUE(logins().isEmpty());
    account->password = QStringLiteral("123456");
    awaitTask(api.login(QStringLiteral("user@example.com"), QStringLiteral("123456"), QStringLiteral("cf-1")));
    EXPECT_EQ(loginField(logins()[0], "cf_token"), QStringLiteral("cf-1"));
}

TEST_P(SessionTest, RefusedAndMalformedSignIns)
{
    const QString path = accountPath(kind(), "login");
    struct Case {
        const char* name;
        std::optional<HttpReply> reply; // none: the stand-in account's own answer
        QString expected;
    };
    // The first case gets its refusal from the account itself, whose password has a space at each
    // end that the one typed here lacks. The others put one prepared reply on the login path, used
    // up by the sign-in that follows.
    const Case cases[] = {
        {"wrong password", std::nullopt, QStringLiteral("Incorrect email or password")},
        {"empty body", HttpReply::text("", 200), QStringLiteral("Login failed, server returned empty data")},
        {"plain text", HttpReply::text("<html>busy</html>", 502, "text/html"),
         QStringLiteral("Login failed, server returned format error（502）")},
        {"empty token without message", HttpReply::json(Json{{"data", {{"token", ""}}}}),
         QStringLiteral("Login failed, please retry")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reply) {
            panel.enqueueApi(path, *c.reply);
        }
        EXPECT_EQ(failureText(api.login(QStringLiteral("user@example.com"), QStringLiteral("pass phrase"))),
                  c.expected);
        // The same api object serves all cases, so a token left behind by one of them, even an
        // empty one, would show here.
        EXPECT_EQ(api.getToken(), std::nullopt);
    }
}

// Renewal is an ordinary sign-in with the stored email and password, and replaces the token only
// when it succeeds.
TEST_P(SessionTest, StartupRenewalSignsInOnceWithTheSavedCredentials)
{
    awaitTask(securePreferences.setString(ApiService::kEmailKey, QStringLiteral("user@example.com")));
    awaitTask(securePreferences.setString(ApiService::kPasswordKey, QStringLiteral(" pass phrase ")));
    api.setToken(QStringLiteral("old"));
    account->token = QStringLiteral("renewed");
    // The second call begins while the first is still under way. Both must report success, yet
    // share a single login request.
    auto first = start(api.refreshTokenOnAppStartup());
    auto second = start(api.refreshTokenOnAppStartup());
    ASSERT_TRUE(waitUntil([&] { return first->done && second->done; }));
    EXPECT_EQ(first->value, true);
    EXPECT_EQ(second->value, true);
    EXPECT_EQ(logins().size(), 1);
    EXPECT_EQ(api.getToken(), QStringLiteral("renewed"));
    // The clock isn't advanced in this test, so the stored time can be compared for equality.
    EXPECT_EQ(awaitTask(preferences.getInt(ApiService::kLastTokenRefreshAtKey)), clock.now().toMSecsSinceEpoch());

    // A refused renewal keeps the token it had.
    account->password = QStringLiteral("changed elsewhere");
    EXPECT_FALSE(awaitTask(api.refreshTokenOnAppStartup()));
    EXPECT_EQ(api.getToken(), QStringLiteral("renewed"));
    // Without a token there is nothing to renew.
    api.setToken(std::nullopt);
    EXPECT_FALSE(awaitTask(api.refreshTokenOnAppStartup()));
    // One login from the shared renewal and one from the refused one make two; the call without a
    // token sent nothing.
    EXPECT_EQ(logins().size(), 2);
}

TEST_P(SessionTest, SavedSessionAcrossARestart)
{
    awaitTask(api.saveToken(QStringLiteral("tok-1")));
    api.updateBaseUrl(panel.origin() + (kind() == PanelKind::tessiv ? QString() : QStringLiteral("/api/v1")));
    // updateBaseUrl returns before the address is stored, so the test waits for the saved key
    // before it goes on.
    ASSERT_TRUE(waitUntil([&] { return saved(ApiService::kApiBaseUrlKey).has_value(); }));
    EXPECT_EQ(currentApiBaseUrl(), panel.apiBase()); // a Tessiv origin becomes its API root

    config.cachedTessiv = kind() == PanelKind::tessiv;
    ApiService restarted(config, fallbackProxy, environment, clock);
    restarted.setSessionStores(&securePreferences, &preferences);
    // The current base lives outside any ApiService object. Clearing it proves that the later
    // value came from loadSavedApiBaseUrl and wasn't left over from the first instance.
    setCurrentApiBaseUrl(std::nullopt);
    awaitTask(restarted.loadSavedApiBaseUrl());
    awaitTask(restarted.loadSavedToken());
    EXPECT_EQ(currentApiBaseUrl(), panel.apiBase());
    EXPECT_EQ(restarted.getToken(), QStringLiteral("tok-1"));
    // This request succeeds only if the restored address and the restored token work together.
    EXPECT_EQ(awaitTask(restarted.fetchUserInfo()).data.balance, 1200);

    awaitTask(restarted.clearSavedToken());
    EXPECT_EQ(restarted.getToken(), std::nullopt);
    EXPECT_EQ(saved(ApiService::kAuthTokenKey), std::nullopt);
    // Emptying the base keeps the saved one.
    restarted.updateBaseUrl(std::nullopt);
    EXPECT_EQ(saved(ApiService::kApiBaseUrlKey), panel.apiBase());
}

// The lambda supplies the suffix of each test name; googletest needs it unique for each value and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(BothFamilies, SessionTest, ::testing::Values(PanelKind::v2board, PanelKind::tessiv),
                         [](const auto& info) { return info.param == PanelKind::tessiv ? "Tessiv" : "Classic"; });

// Case and repeated spaces don't matter. A status counts only with its label and as a whole
// number, so "HTTP 401" matches while "401" and "HTTP 4010" don't. "Unauthorized" counts as the
// whole message, not as a word inside another sentence.
TEST(SessionExpiryText, PanelWordingAndStatusesNotStrayWords)
{
    struct Case {
        const char* text;
        bool expired;
    };
    const Case cases[] = {
        {"未登录或登陆已过期", true},
        {"TOKEN   IS    EXPIRED", true},
        {"token expired", true},
        {"Failed to get order data: Bad response: HTTP 401", true},
        {"statusCode: 403", true},
        {"Unauthenticated.", true},
        {"Unauthorized", true},
        {"Login status has expired, please log in again", true},
        {"Not logged in, unable to get subscription info", true},
        {"401", false},
        {"HTTP 4010 things", false},
        {"Payment gateway: Unauthorized card", false},
        {"Proxy says Unauthenticated for upstream", false},
        {"Coupon expired", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isSessionInvalidApiError(QString::fromUtf8(c.text)), c.expired);
    }
    // The message "x" says nothing about a session, so the 403 in the attached response must
    // decide by itself.
    HttpResponse forbidden;
    forbidden.statusCode = 403;
    EXPECT_TRUE(isSessionInvalidApiError(
        std::make_exception_ptr(HttpFailure(HttpFailureKind::badResponse, {}, QStringLiteral("x"), {}, forbidden))));
    EXPECT_FALSE(isSessionInvalidApiError(std::make_exception_ptr(MessageError(QStringLiteral("Plan sold out")))));
}

// Each clean-up hook writes its name to the log, which makes the sequence of steps comparable as a
// list. Tests may change the hooks before they pass them to a SessionExpiry.
class SessionExpiryTest : public ApiFixture {
protected:
    SessionExpiryTest()
    {
        api.setToken(QStringLiteral("t"));
        hooks.isAppInForeground = [this] { return foreground; };
        // The sleep keeps the first run unfinished until a test advances the clock by 10 ms, which
        // leaves room for a second call to overlap it.
        hooks.clearAccountState = [this]() -> QCoro::Task<> {
            log << QStringLiteral("account");
            co_await clock.sleep(10);
        };
        hooks.resetSignInPrompts = [this] { log << QStringLiteral("prompts"); };
        hooks.clearSubscriptionProfile = [this]() -> QCoro::Task<> {
            log << QStringLiteral("profile");
            co_return;
        };
        hooks.openLogin = [this] { log << QStringLiteral("login"); };
    }

    bool foreground = true;
    QStringList log;
    SessionExpiry::Hooks hooks;
};

TEST_F(SessionExpiryTest, ClearsOnceInOrderAndOpensTheLogin)
{
    SessionExpiry expiry(api, hooks);
    auto first = start(expiry.navigateToLoginAfterSessionExpired());
    auto second = start(expiry.navigateToLoginAfterSessionExpired());
    // The overlapping call ends at once without waiting for the first and adds nothing to the log.
    EXPECT_TRUE(second->done);
    EXPECT_TRUE(expiry.isReturningToLogin());
    clock.advance(10);
    ASSERT_TRUE(waitUntil([&] { return first->done; }));
    EXPECT_EQ(log, QStringList({"account", "prompts", "profile", "login"}));
    EXPECT_EQ(api.getToken(), std::nullopt);
    EXPECT_FALSE(expiry.isReturningToLogin());
}

// In the background the call returns without running a clean-up step, and the token stays.
TEST_F(SessionExpiryTest, InTheBackgroundTheSessionIsKept)
{
    foreground = false;
    SessionExpiry expiry(api, hooks);
    awaitTask(expiry.navigateToLoginAfterSessionExpired());
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(api.getToken(), QStringLiteral("t"));
}

TEST_F(SessionExpiryTest, AFailedCleanUpStillResetsThePrompts)
{
    hooks.clearAccountState = []() -> QCoro::Task<> {
        throw MessageError(QStringLiteral("store gone"));
        // Never reached, but the keyword makes the lambda a coroutine. The error is then raised
        // through the task and not out of the plain call.
        co_return;
    };
    SessionExpiry expiry(api, hooks);
    awaitTask(expiry.navigateToLoginAfterSessionExpired());
    // The replaced hook logs nothing, so "account" is absent; each later step still runs, in its
    // usual order.
    EXPECT_EQ(log, QStringList({"prompts", "profile", "login"}));
}

} // namespace
} // namespace korvel::panel::test
