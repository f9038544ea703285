/*
 * Drives the login screen's controller through scripted services and a manual clock, without
 * widgets or a network. A test sets the knobs of the script, builds a controller on its services,
 * calls open, loadConfig, retryNow or login, and then compares the call log with the messages,
 * icon and countdown the controller exposes. The covered paths are the configuration load with its
 * automatic retries, the prefill of saved credentials, and the sign-in with its optional captcha.
 * The knobs are read at call time, so the script has to outlive the controller, which the order of
 * the declarations ensures.
 */
#include "pages/account/login_controller.h"

#include "async/clock.h"
#include "base/errors.h"
#include "l10n/app_localizations.h"
#include "panel/config_service.h"
#include "panel/http_types.h"
#include "panel/panel_error.h"
#include "support/event_wait.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace korvel::account {
namespace {

using l10n::texts;

// The configuration service, the panel and the stores as knobs, every call logged.
struct LoginScript {
    QStringList log;
    bool hostReady = false;
    // With {false, false, true} the third check is the first to succeed, and a fourth would fail
    // again. An empty list means that no check succeeds.
    QList<bool> availability; // answers in turn; false once they run out
    // Reported as the reason of a failed check. It stays set whatever the checks answer, so a test
    // can combine a recorded host problem with another failure.
    std::optional<QString> errorKind;
    std::optional<QString> hostDetail;
    bool remoteConfig = true;
    bool tessiv = false;
    bool baseUrl = true;
    Json site = Json::object();
    // Unset stands for a captcha closed without an answer; a set but empty string is a separate
    // case that must be refused as well.
    std::optional<QString> captchaToken;
    std::optional<QString> loginFailure;
    bool loginUnanswered = false; // the panel does not answer the sign-in
    std::optional<QString> savedEmail;
    std::optional<QString> savedPassword;
    QMap<QString, QString> written;
    // Unset both when the sign-in was not reached and when it ran without a token; the log tells
    // the two apart.
    std::optional<QString> sentToken;

    // The lambdas hold a pointer to this script, so changing a knob after the controller is built
    // still takes effect on the next call.
    LoginServices services()
    {
        LoginServices s;
        s.isHostReady = [this] { return hostReady; };
        s.checkAvailability = [this](bool force) -> QCoro::Task<bool> {
            // The two spellings let a test tell a forced check from an ordinary one.
            log << (force ? QStringLiteral("check forced") : QStringLiteral("check"));
            const bool answer = availability.isEmpty() ? false : availability.takeFirst();
            co_return answer;
        };
        s.availabilityError = [this] { return errorKind; };
        s.hostDetail = [this] { return hostDetail; };
        s.hasRemoteConfig = [this] { return remoteConfig; };
        s.remoteConfigDeclaresTessiv = [this] { return tessiv; };
        s.hasApiBaseUrl = [this] { return baseUrl; };
        s.fetchSiteConfig = [this]() -> QCoro::Task<Json> {
            log << QStringLiteral("site config");
            co_return site;
        };
        s.askTurnstile = [this](QString key) -> QCoro::Task<std::optional<QString>> {
            log << QStringLiteral("captcha ") + key;
            co_return captchaToken;
        };
        s.login = [this](QString email, QString password, std::optional<QString> token) -> QCoro::Task<> {
            log << QStringLiteral("login %1/%2").arg(email, password);
            // Stored before the failure knobs are looked at, so the token is on record for a
            // refused sign-in too.
            sentToken = token;
            if (loginFailure) {
                // A refusal by the panel with a message of its own, unlike the transport failure
                // below, for which the banner shows the host problem.
                throw panel::MessageError(*loginFailure);
            }
            if (loginUnanswered) {
                throw panel::HttpFailure(panel::HttpFailureKind::connectionTimeout, {}, QStringLiteral("timed out"));
            }
            co_return;
        };
        s.readSecure = [this](QString key) -> QCoro::Task<std::optional<QString>> {
            // Any key other than "email" reads the saved password.
            co_return key == QLatin1String("email") ? savedEmail : savedPassword;
        };
        s.writeSecure = [this](QString key, QString value) -> QCoro::Task<> {
            written[key] = value;
            co_return;
        };
        s.completeLogin = [this]() -> QCoro::Task<> {
            log << QStringLiteral("complete");
            co_return;
        };
        return s;
    }
};

TEST(LoginController, KnownHostShowsNoStatusAndRunsNoLoad)
{
    ManualClock clock;
    LoginScript script;
    // With a known host, open has nothing to fetch: the log stays empty, so not even an unforced
    // check was made.
    script.hostReady = true;
    LoginController controller(script.services(), clock);
    controller.open();
    testing::settle();
    EXPECT_FALSE(controller.configLoading());
    EXPECT_FALSE(controller.configProblemShown());
    EXPECT_TRUE(script.log.isEmpty());
}

TEST(LoginController, PrefillsSavedCredentialsTrimmed)
{
    ManualClock clock;
    LoginScript script;
    script.hostReady = true;
    script.savedEmail = QStringLiteral("  ann@example.com ");
    // Blank after trimming, so it counts as no saved password and must not replace what the user
    // has already typed.
    script.savedPassword = QStringLiteral("   ");
    LoginController controller(script.services(), clock);
    // Typed before open, so the prefill meets a field that is already filled.
    controller.setPassword(QStringLiteral("typed"));
    controller.open();
    ASSERT_TRUE(testing::waitUntil([&] { return !controller.email().isEmpty(); }));
    EXPECT_EQ(controller.email(), QStringLiteral("ann@example.com"));
    EXPECT_EQ(controller.password(), QStringLiteral("typed"));
}

// The load started by open reports its failure through the retry display alone: no banner message,
// no countdown and no pending timer. The tests that call loadConfig(true) show the other
// behaviour.
TEST(LoginController, SilentFirstLoadFailureShowsRetryButSchedulesNothing)
{
    ManualClock clock;
    LoginScript script;
    script.errorKind = panel::ConfigService::kConfigError;
    LoginController controller(script.services(), clock);
    controller.open();
    ASSERT_TRUE(testing::waitUntil([&] { return !controller.configLoading(); }));
    EXPECT_TRUE(controller.configProblemShown());
    EXPECT_FALSE(controller.autoRetryActive());
    EXPECT_FALSE(controller.errorMessage());
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(LoginController, AutomaticRetriesWaitTwoToThirtyTwoSecondsThenStop)
{
    ManualClock clock;
    LoginScript script;
    script.errorKind = panel::ConfigService::kApiHostError;
    script.hostDetail = QStringLiteral("a.example: timed out");
    LoginController controller(script.services(), clock);
    testing::awaitTask(controller.loadConfig(true));
    // The first load is forced, while the automatic retries further down log a plain "check".
    EXPECT_EQ(script.log, QStringList{"check forced"});
    // The host detail is appended to the translated message in full-width brackets, and is also
    // available alone through bannerDetail.
    const QString hostMessage = texts().cannotConnectApiHost() + QStringLiteral("（a.example: timed out）");
    EXPECT_EQ(controller.errorMessage(), hostMessage);
    EXPECT_EQ(controller.errorIcon(), ConfigErrorIcon::cloudOff);
    EXPECT_EQ(controller.bannerDetail(), QStringLiteral("a.example: timed out"));

    // The delay doubles with each retry, so the fifth and last one starts 2 + 4 + 8 + 16 + 32 = 62
    // seconds after the first failure.
    const int delays[] = {2, 4, 8, 16, 32};
    for (int attempt = 0; attempt < 5; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(controller.autoRetryActive());
        // The count names the retry being waited for, so it is already 1 before any retry has run.
        EXPECT_EQ(controller.autoRetryCount(), attempt + 1);
        EXPECT_EQ(controller.countdown(), delays[attempt]);
        EXPECT_EQ(controller.countdownText(), texts().pleaseWaitSeconds(delays[attempt]) + QStringLiteral(" · ")
                                                  + texts().retryWithCount(attempt + 1, 5));
        EXPECT_EQ(controller.retryTooltip(), texts().cancelAutoRetryAndRetryNow());
        // Stops one second short of the end. For the third retry that is 8 * 1000 - 1000 = 7000
        // ms, leaving a countdown of 1 and no new log entry.
        clock.advance(delays[attempt] * 1000 - 1000);
        testing::settle(5);
        EXPECT_EQ(script.log.size(), attempt + 1) << "no attempt before the countdown ends";
        EXPECT_EQ(controller.countdown(), 1);
        clock.advance(1000);
        // The log holds the first forced check plus one entry per finished countdown: after
        // attempt 0 that makes 2, after attempt 4 it makes 6.
        ASSERT_TRUE(testing::waitUntil([&] { return script.log.size() == attempt + 2; }));
        EXPECT_EQ(script.log.last(), QStringLiteral("check"));
    }
    // The log entry is written when the check begins, so the end of the load has to be awaited
    // before the final state is read.
    ASSERT_TRUE(testing::waitUntil([&] { return !controller.configLoading(); }));
    EXPECT_FALSE(controller.autoRetryActive());
    EXPECT_FALSE(controller.countdown());
    // The host message stays, and the note about the used-up retries goes on a line of its own
    // below it.
    EXPECT_EQ(controller.errorMessage(), hostMessage + QLatin1Char('\n') + texts().maxRetriesReached());
    EXPECT_EQ(controller.retryTooltip(), texts().tryAgainGetConfig());
    // Two minutes is far beyond the longest delay, so a sixth retry would show up as a seventh log
    // entry.
    clock.advance(120'000);
    testing::settle(5);
    EXPECT_EQ(script.log.size(), 6);
}

TEST(LoginController, ManualRetryResetsTheSeriesAndSuccessReturnsToReady)
{
    ManualClock clock;
    LoginScript script;
    // One answer each for the first load, the automatic retry after two seconds and the manual
    // retry.
    script.availability = {false, false, true};
    LoginController controller(script.services(), clock);
    testing::awaitTask(controller.loadConfig(true));
    clock.advance(2000);
    ASSERT_TRUE(testing::waitUntil([&] { return script.log.size() == 2 && !controller.configLoading(); }));
    // The second failure has already scheduled the next retry, so a four-second countdown is
    // running when retryNow is called.
    EXPECT_EQ(controller.autoRetryCount(), 2);
    // No error kind is set in this script, which gives the general message instead of the one
    // about the host.
    EXPECT_EQ(controller.errorMessage(), texts().cannotGetConfigError());
    controller.retryNow();
    ASSERT_TRUE(testing::waitUntil([&] { return script.log.size() == 3 && !controller.configLoading(); }));
    EXPECT_EQ(script.log.last(), QStringLiteral("check forced"));
    EXPECT_FALSE(controller.configProblemShown());
    EXPECT_FALSE(controller.errorMessage());
    // Success clears the series: the count returns to 0 and the countdown that was still running
    // leaves no timer behind.
    EXPECT_EQ(controller.autoRetryCount(), 0);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(LoginController, LeavingDuringACountdownStopsTheTimer)
{
    ManualClock clock;
    LoginScript script;
    auto controller = std::make_unique<LoginController>(script.services(), clock);
    testing::awaitTask(controller->loadConfig(true));
    ASSERT_TRUE(controller->autoRetryActive());
    // Destroying the controller in mid-countdown must remove its timer. Otherwise the tick would
    // reach a dead object once the clock moves on.
    controller.reset();
    EXPECT_EQ(clock.pendingTimers(), 0);
    clock.advance(10'000);
    testing::settle(5);
    EXPECT_EQ(script.log.size(), 1);
}

TEST(LoginController, ValidatesBeforeAnything)
{
    ManualClock clock;
    LoginScript script;
    LoginController controller(script.services(), clock);
    testing::awaitTask(controller.login());
    EXPECT_EQ(controller.emailError(), texts().pleaseInputEmail());
    EXPECT_EQ(controller.passwordError(), texts().pleaseInputPassword());
    // Both fields are checked in one go, and an empty one stops the sign-in before any service is
    // called.
    EXPECT_TRUE(script.log.isEmpty());
    // No minimum length on this screen.
    controller.setEmail(QStringLiteral("a@b.c"));
    controller.setPassword(QStringLiteral("1"));
    testing::awaitTask(controller.login());
    EXPECT_TRUE(controller.passwordError().isEmpty());
    // An API base is present and the panel is not Tessiv, so neither a check nor a site
    // configuration request comes before the sign-in.
    EXPECT_EQ(script.log, (QStringList{"login a@b.c/1", "complete"}));
}

// One row of the captcha table. The expected log shows how far the sign-in got, and an expected
// error also means that nothing may have been stored.
struct SignInCase {
    const char* name;
    bool tessiv;
    Json site;
    std::optional<QString> captchaToken;
    QStringList expectedLog;
    std::optional<QString> expectedToken;
    std::optional<QString> expectedError;
};

// A captcha is asked for when the configuration declares Tessiv, the site's flag is the number 1
// and the site key is not blank. The text "1" does not switch it on, and " key1 " is trimmed to
// "key1" before it is used. Once asked for, the captcha must yield a non-empty token, or the
// sign-in stops before the login request.
TEST(LoginController, SignInAsksForACaptchaOnlyWhenTheTessivSiteWantsOne)
{
    const SignInCase cases[] = {
        {"classic panel: no site configuration, no captcha",
         false,
         Json::object(),
         std::nullopt,
         {"login ann@x.io/secret1", "complete"},
         std::nullopt,
         std::nullopt},
        {"Tessiv without the flag",
         true,
         Json{{"turnstile_site_key", "k"}},
         std::nullopt,
         {"site config", "login ann@x.io/secret1", "complete"},
         std::nullopt,
         std::nullopt},
        {"flag on but an empty key",
         true,
         Json{{"enable_login_turnstile", 1}, {"turnstile_site_key", "  "}},
         std::nullopt,
         {"site config", "login ann@x.io/secret1", "complete"},
         std::nullopt,
         std::nullopt},
        {"flag as text does not count",
         true,
         Json{{"enable_login_turnstile", "1"}, {"turnstile_site_key", "k"}},
         std::nullopt,
         {"site config", "login ann@x.io/secret1", "complete"},
         std::nullopt,
         std::nullopt},
        {"captcha answered",
         true,
         Json{{"enable_login_turnstile", 1}, {"turnstile_site_key", " key1 "}},
         QStringLiteral("tok"),
         {"site config", "captcha key1", "login ann@x.io/secret1", "complete"},
         QStringLiteral("tok"),
         std::nullopt},
        {"captcha closed without a token",
         true,
         Json{{"enable_login_turnstile", 1}, {"turnstile_site_key", "key1"}},
         std::nullopt,
         {"site config", "captcha key1"},
         std::nullopt,
         texts().securityVerificationRequired()},
        {"captcha with an empty token",
         true,
         Json{{"enable_login_turnstile", 1}, {"turnstile_site_key", "key1"}},
         QString(),
         {"site config", "captcha key1"},
         std::nullopt,
         texts().securityVerificationRequired()},
    };
    // A new script and controller for each row, so that no log entry, token or stored value
    // carries over.
    for (const SignInCase& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        LoginScript script;
        script.tessiv = c.tessiv;
        script.site = c.site;
        script.captchaToken = c.captchaToken;
        LoginController controller(script.services(), clock);
        controller.setEmail(QStringLiteral("ann@x.io"));
        controller.setPassword(QStringLiteral("secret1"));
        testing::awaitTask(controller.login());
        EXPECT_EQ(script.log, c.expectedLog);
        EXPECT_EQ(script.sentToken, c.expectedToken);
        EXPECT_EQ(controller.errorMessage(), c.expectedError);
        // The running flag has to drop on the refused paths too, not just after a completed login.
        EXPECT_FALSE(controller.loginRunning());
        if (!c.expectedError) {
            EXPECT_EQ(script.written.value(QStringLiteral("email")), QStringLiteral("ann@x.io"));
            EXPECT_EQ(script.written.value(QStringLiteral("password")), QStringLiteral("secret1"));
        } else {
            // Credentials are saved after an accepted sign-in; a captcha that was not solved
            // leaves the store untouched.
            EXPECT_TRUE(script.written.isEmpty());
        }
    }
}

TEST(LoginController, FailuresShowInTheBanner)
{
    {
        SCOPED_TRACE("no API base and no host");
        ManualClock clock;
        LoginScript script;
        script.baseUrl = false;
        LoginController controller(script.services(), clock);
        controller.setEmail(QStringLiteral("a@b.c"));
        controller.setPassword(QStringLiteral("secret1"));
        testing::awaitTask(controller.login());
        // Without an API base the sign-in first tries one unforced check. It fails because the
        // answers are empty, so no login request follows.
        EXPECT_EQ(script.log, QStringList{"check"});
        EXPECT_EQ(controller.errorMessage(), texts().cannotConnectApiHost());
    }
    {
        SCOPED_TRACE("the panel refuses");
        ManualClock clock;
        LoginScript script;
        // The "Exception: " prefix is expected to be cut off before the text reaches the banner.
        script.loginFailure = QStringLiteral("Exception: Incorrect email or password");
        LoginController controller(script.services(), clock);
        controller.setEmail(QStringLiteral("a@b.c"));
        controller.setPassword(QStringLiteral("secret1"));
        testing::awaitTask(controller.login());
        EXPECT_EQ(controller.errorMessage(), QStringLiteral("Incorrect email or password"));
        EXPECT_FALSE(script.log.contains(QStringLiteral("complete")));
        EXPECT_FALSE(controller.loginRunning());
    }
}

// The configuration's host problem stays recorded while the sign-in fails for its own reason: the banner's icon and
// detail follow the message shown, not the recorded kind.
TEST(LoginController, TheBannerIconFitsTheMessageShown)
{
    struct Case {
        const char* name;
        std::function<void(LoginScript&)> arrange;
        ConfigErrorIcon icon;
        // Whether the banner should show the recorded host detail next to the message.
        bool hostDetail;
    };
    const Case cases[] = {
        {"wrong credentials", [](LoginScript& s) { s.loginFailure = QStringLiteral("Incorrect email or password"); },
         ConfigErrorIcon::lock, false},
        {"captcha not solved",
         [](LoginScript& s) {
             s.tessiv = true;
             s.site = Json{{"enable_login_turnstile", 1}, {"turnstile_site_key", "key1"}};
         },
         ConfigErrorIcon::lock, false},
        {"no answer", [](LoginScript& s) { s.loginUnanswered = true; }, ConfigErrorIcon::cloudOff, true},
        {"no host", [](LoginScript& s) { s.baseUrl = false; }, ConfigErrorIcon::cloudOff, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        LoginScript script;
        // Set for every case, so a banner that looked at the recorded kind alone would show the
        // cloud for wrong credentials as well.
        script.errorKind = panel::ConfigService::kApiHostError;
        script.hostDetail = QStringLiteral("a.example: timed out");
        // Runs after the common setup and before the controller exists, so a case adds its own
        // failure on top of the host problem.
        c.arrange(script);
        LoginController controller(script.services(), clock);
        controller.setEmail(QStringLiteral("a@b.c"));
        controller.setPassword(QStringLiteral("secret1"));
        testing::awaitTask(controller.login());
        ASSERT_TRUE(controller.errorMessage());
        EXPECT_EQ(controller.errorIcon(), c.icon);
        EXPECT_EQ(controller.bannerDetail().isEmpty(), !c.hostDetail);
        // A configuration message afterwards takes the kind's icon again.
        testing::awaitTask(controller.loadConfig(true));
        EXPECT_EQ(controller.errorMessage(),
                  texts().cannotConnectApiHost() + QStringLiteral("（a.example: timed out）"));
        EXPECT_EQ(controller.errorIcon(), ConfigErrorIcon::cloudOff);
        // The failed load has started a retry countdown, which is ended here before the case's
        // objects go away.
        controller.cancelAutoRetry();
    }
}

} // namespace
} // namespace korvel::account
