/*
 * Runs the registration controller against scripted services instead of a real panel, secure
 * storage or dialog. A submit test sets the answers in the script, builds the controller from
 * services(), awaits initConfig() so the site flags are loaded, fills the public form fields and
 * then awaits submit(). The callbacks read the script's answers when they are called and write
 * what they were given back into the same script, where the test compares it. Time comes from a
 * manual clock, so a delay ends when a test advances it. The flag parser and the invite link
 * parser are checked on their own first, without a controller.
 */
#include "pages/account/register_controller.h"

#include "async/clock.h"
#include "base/errors.h"
#include "l10n/app_localizations.h"
#include "panel/panel_error.h"
#include "support/event_wait.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace korvel::account {
namespace {

using l10n::texts;

// Every callback that needs state captures a pointer to this object, so it must stay in place and
// outlive the controller built from it. The tests declare it before the controller, which makes it
// be destroyed later.
struct RegisterScript {
    // Calls in the order they arrive. Comparing the whole list also shows that no other logged
    // call was made; storing credentials and showing a snack bar are not logged here but kept in
    // saved and snackBars.
    QStringList log;
    // An empty optional plays the case where no API host is known.
    std::optional<QString> baseUrl = QStringLiteral("https://panel.example/api/v1/");
    Json flags = Json::object();
    bool flagsFail = false;
    // Counts the captchas handed out, not the requests, so the first good one has the id "id1" and
    // a reload gives "id2".
    int captchaCount = 0;
    bool captchaFails = false;
    // Left empty, this is the answer of a dialog closed without a token.
    std::optional<QString> turnstileAnswer;
    std::optional<QString> registerFailure;
    bool loginFails = false;
    // Filled even when the registration is then refused, so a test that submits twice has to reset
    // it in between.
    std::optional<RegisterRequest> sent;
    QMap<QString, QString> saved;
    QStringList snackBars;

    RegisterServices services()
    {
        RegisterServices s;
        // The host is read at call time, so a test can still clear baseUrl after building the
        // script.
        s.apiBaseUrl = [this] { return baseUrl; };
        // Leaves baseUrl alone, so a missing host is still missing after the search. The co_return
        // makes the lambda a coroutine; without it the body would return no task.
        s.ensureOssConfigLoaded = [this]() -> QCoro::Task<> {
            log << QStringLiteral("ensure config");
            co_return;
        };
        s.lastHostSearchFailure = [] { return std::optional<QString>(); };
        s.fetchSiteFlags = [this]() -> QCoro::Task<Json> {
            log << QStringLiteral("flags");
            if (flagsFail) {
                // The "Exception: " prefix is there on purpose: the banner is expected to show the
                // message without it.
                throw panel::MessageError(QStringLiteral("Exception: flags unavailable"));
            }
            co_return flags;
        };
        s.fetchCaptcha = [this]() -> QCoro::Task<std::pair<QString, std::optional<QByteArray>>> {
            log << QStringLiteral("captcha");
            if (captchaFails) {
                throw panel::MessageError(QStringLiteral("captcha down"));
            }
            // Raised after the failure check, so a failed load uses up no id.
            ++captchaCount;
            co_return std::pair<QString, std::optional<QByteArray>>{QStringLiteral("id%1").arg(captchaCount),
                                                                    QByteArray("png")};
        };
        s.askTurnstile = [this](QString key) -> QCoro::Task<std::optional<QString>> {
            log << QStringLiteral("turnstile ") + key;
            co_return turnstileAnswer;
        };
        s.registerAccount = [this](RegisterRequest r) -> QCoro::Task<> {
            log << QStringLiteral("register ") + r.email;
            // Recorded before the failure is thrown, so the request of a refused registration can
            // still be inspected.
            sent = r;
            if (registerFailure) {
                throw panel::MessageError(*registerFailure);
            }
            co_return;
        };
        s.writeSecure = [this](QString k, QString v) -> QCoro::Task<> {
            // Kept out of the log, so a comparison of the log says nothing about when the
            // credentials are stored.
            saved[k] = v;
            co_return;
        };
        s.login = [this](QString e, QString p) -> QCoro::Task<> {
            // Address and password are both logged, which shows whether the sign-in used the full
            // address or just the typed user name.
            log << QStringLiteral("login %1/%2").arg(e, p);
            if (loginFails) {
                throw panel::MessageError(QStringLiteral("login refused"));
            }
            co_return;
        };
        s.completeLogin = [this]() -> QCoro::Task<> {
            log << QStringLiteral("complete");
            co_return;
        };
        s.sendEmailVerify = [this](QString e, bool reset) -> QCoro::Task<> {
            // The flag is formatted as a number, so false appears as 0 at the end of the entry.
            log << QStringLiteral("send code %1 %2").arg(e).arg(reset);
            co_return;
        };
        s.showSnackBar = [this](const QString& text) { snackBars << text; };
        return s;
    }
};

TEST(RegisterSiteFlags, OnlyOneOrTrueTurnsAFlagOn)
{
    // Each flag gets a different near miss: a plain false, the string "1" and the number 2. A
    // looser test for truth would let the last two through.
    const RegisterSiteFlags off = RegisterSiteFlags::fromJson(
        Json{{"is_email_verify", false}, {"is_invite_force", "1"}, {"enable_register_turnstile", 2}});
    EXPECT_FALSE(off.emailVerify);
    EXPECT_FALSE(off.inviteForce);
    EXPECT_FALSE(off.turnstile);
    // The panel client gives Tessiv's flags as booleans.
    EXPECT_TRUE(RegisterSiteFlags::fromJson(Json{{"is_email_verify", true}}).emailVerify);
    // Two different keys of the panel lead to the same pictureCaptcha flag, and either one is
    // enough.
    EXPECT_TRUE(RegisterSiteFlags::fromJson(Json{{"enable_register_captcha", 1}}).pictureCaptcha);
    EXPECT_TRUE(RegisterSiteFlags::fromJson(Json{{"enable_register_local_captcha", 1}}).pictureCaptcha);
    const RegisterSiteFlags on =
        RegisterSiteFlags::fromJson(Json{{"is_email_verify", 1},
                                         {"is_invite_force", 1},
                                         {"enable_register_turnstile", 1},
                                         {"turnstile_site_key", "key"},
                                         {"email_whitelist_suffix", Json::array({"@a.com", nullptr, ""})}});
    EXPECT_TRUE(on.emailVerify && on.inviteForce && on.turnstile);
    EXPECT_EQ(on.turnstileSiteKey, QStringLiteral("key"));
    // The null and the empty entry are dropped, so three entries leave one suffix. Kept, they
    // would be offered as choices that make no address.
    EXPECT_EQ(on.suffixes, QStringList{"@a.com"});
    // A bare string in place of an array counts as no whitelist at all; it is not taken as a list
    // of one.
    EXPECT_TRUE(RegisterSiteFlags::fromJson(Json{{"email_whitelist_suffix", "@a.com"}}).suffixes.isEmpty());
}

// The code may be named "code" or "invite" and may stand in the query of the address itself or in
// the one after the "#". Text without such a parameter gives nothing, even if it looks like a
// code, as "AB12" does.
TEST(RegisterInviteCode, FromSharedLinks)
{
    struct Case {
        const char* text;
        std::optional<QString> code;
    };
    const Case cases[] = {
        {"https://panel.example/#/register?code=AB12", QStringLiteral("AB12")},
        {"https://panel.example/#/register?invite=CD34", QStringLiteral("CD34")},
        {"https://panel.example/register?invite=AB12", QStringLiteral("AB12")},
        {"https://panel.example/register?code=a%2Bb", QStringLiteral("a+b")},
        {"https://panel.example/#/register?other=1", std::nullopt},
        {"AB12", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        // All cases share one expectation, so the trace tells which link failed.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(extractInviteCode(QString::fromUtf8(c.text)), c.code);
    }
}

// Without a whitelist the field holds a whole address; with one it holds the user name, and the
// chosen suffix completes it. The two controllers cover one mode each.
TEST(RegisterController, EmailRulesWithAndWithoutSuffixes)
{
    ManualClock clock;
    RegisterScript script;
    RegisterController plain(script.services(), clock);
    testing::awaitTask(plain.initConfig());
    EXPECT_EQ(plain.validateEmail(QString()), texts().emailInput());
    // The validator judges the text as typed: one leading space is enough to refuse an otherwise
    // good address.
    EXPECT_EQ(plain.validateEmail(QStringLiteral(" ann@example.com")), texts().pleaseInputEmail());
    EXPECT_EQ(plain.validateEmail(QStringLiteral("ann@example.com")), std::nullopt);

    // The flags are fetched in initConfig(), so this change reaches the second controller and
    // leaves the first as it was.
    script.flags = Json{{"email_whitelist_suffix", Json::array({"@a.com", "@b.org"})}};
    RegisterController whitelist(script.services(), clock);
    testing::awaitTask(whitelist.initConfig());
    // The first suffix of the list is preselected, so a user who picks none still gets a complete
    // address.
    EXPECT_EQ(whitelist.selectedSuffix, QStringLiteral("@a.com"));
    EXPECT_EQ(whitelist.validateEmail(QStringLiteral("  ")), texts().emailInput());
    // Nothing stands before the "@", so the user name is empty and the message is the one for an
    // empty field.
    EXPECT_EQ(whitelist.validateEmail(QStringLiteral("@x")), texts().emailInput());
    whitelist.email = QStringLiteral("  ann ");
    whitelist.selectedSuffix = QStringLiteral("@b.org");
    EXPECT_EQ(whitelist.resolvedEmail(), QStringLiteral("ann@b.org"));
    whitelist.email = QStringLiteral("ann@a.com");
    EXPECT_EQ(extractWhitelistUsername(whitelist.email, QStringLiteral("@a.com")), QStringLiteral("ann"));
    whitelist.email = QString();
    // An empty name resolves to an empty address and not to the bare suffix "@b.org", which is
    // still selected here.
    EXPECT_EQ(whitelist.resolvedEmail(), QString());
}

// Covers the whole path of a site that asks for neither captcha, token nor email code.
TEST(RegisterController, RegistersSavesSignsInAndCompletes)
{
    ManualClock clock;
    RegisterScript script;
    script.flags = Json{{"email_whitelist_suffix", Json::array({"@a.com"})}};
    RegisterController controller(script.services(), clock);
    testing::awaitTask(controller.initConfig());
    controller.email = QStringLiteral("ann");
    controller.password = QStringLiteral("12345678");
    controller.inviteCode = QStringLiteral(" inv ");
    testing::awaitTask(controller.submit());
    // The sign-in has to follow the registration, and completion has to follow the sign-in.
    // "ensure config" is absent because a host is already known, and "captcha" because the flags
    // do not ask for one.
    EXPECT_EQ(script.log, (QStringList{"flags", "register ann@a.com", "login ann@a.com/12345678", "complete"}));
    ASSERT_TRUE(script.sent);
    // The invite code goes out exactly as typed, spaces included, unlike the captcha text, which
    // is trimmed.
    EXPECT_EQ(script.sent->inviteCode, QStringLiteral(" inv "));
    // Fields the site does not ask for stay unset, which differs from sending empty strings.
    EXPECT_FALSE(script.sent->captcha);
    EXPECT_FALSE(script.sent->emailCode);
    EXPECT_FALSE(script.sent->cfToken);
    // The stored address is the resolved one that was registered, not the "ann" in the field.
    EXPECT_EQ(script.saved.value(QStringLiteral("email")), QStringLiteral("ann@a.com"));
    EXPECT_EQ(script.saved.value(QStringLiteral("password")), QStringLiteral("12345678"));
    EXPECT_FALSE(controller.submitting());
}

TEST(RegisterController, FormRulesStopBeforeAnyRequest)
{
    ManualClock clock;
    RegisterScript script;
    script.flags = Json{{"is_invite_force", 1}, {"is_email_verify", 1}};
    RegisterController controller(script.services(), clock);
    testing::awaitTask(controller.initConfig());
    controller.email = QStringLiteral("ann@example.com");
    // Seven characters, one short of the minimum of eight.
    controller.password = QStringLiteral("1234567");
    testing::awaitTask(controller.submit());
    // One submit reports all three faults together, so the checks must not stop at the first one.
    EXPECT_EQ(controller.passwordError(), texts().passwordInputMustBeAtLeast8Characters());
    EXPECT_EQ(controller.inviteError(), texts().inviteCodeInputRequiredDesc());
    EXPECT_EQ(controller.emailCodeError(), texts().pleaseInputEmailCode());
    // The only entry is the one from initConfig(), so the refused form caused no request.
    EXPECT_EQ(script.log, QStringList{"flags"});
    controller.password = QStringLiteral("12345678");
    controller.inviteCode = QStringLiteral("X");
    controller.emailCode = QStringLiteral("999");
    testing::awaitTask(controller.submit());
    // The error of the earlier attempt has to be cleared once the field passes, or it would stay
    // beside a valid password.
    EXPECT_TRUE(controller.passwordError().isEmpty());
    ASSERT_TRUE(script.sent);
    EXPECT_EQ(script.sent->emailCode, QStringLiteral("999"));
}

// After a refusal neither the captcha nor the token is used again. The controller loads a new
// captcha at once, while a new token is asked for at the next submit.
TEST(RegisterController, ARefusedRegistrationLoadsANewCaptchaAndForgetsTheToken)
{
    ManualClock clock;
    RegisterScript script;
    script.flags = Json{{"enable_register_captcha", 1}, {"enable_register_turnstile", 1}, {"turnstile_site_key", "k"}};
    script.registerFailure = QStringLiteral("Exception: Email already used");
    RegisterController controller(script.services(), clock);
    testing::awaitTask(controller.initConfig());
    EXPECT_EQ(controller.captchaId(), QStringLiteral("id1"));
    controller.email = QStringLiteral("ann@example.com");
    controller.password = QStringLiteral("12345678");
    controller.captcha = QStringLiteral(" abcd ");
    // A token from the inline view is already there, so submit() uses it and does not open the
    // dialog.
    controller.setTurnstileToken(QStringLiteral("inline-token"));
    testing::awaitTask(controller.submit());
    ASSERT_TRUE(script.sent);
    EXPECT_EQ(script.sent->captcha, QStringLiteral("abcd"));
    EXPECT_EQ(script.sent->captchaId, QStringLiteral("id1"));
    EXPECT_EQ(script.sent->cfToken, QStringLiteral("inline-token"));
    EXPECT_FALSE(script.log.contains(QStringLiteral("turnstile k")));
    EXPECT_EQ(controller.bannerError(), QStringLiteral("Email already used"));
    // The refusal triggered a second load, which moved the counter from 1 to 2.
    EXPECT_EQ(controller.captchaId(), QStringLiteral("id2"));
    EXPECT_FALSE(controller.turnstileToken());
    // Credentials are stored after the panel accepts the registration, so a refused one leaves
    // nothing behind.
    EXPECT_TRUE(script.saved.isEmpty());

    // The next attempt asks the dialog; closing it sends nothing.
    script.log.clear();
    // The first attempt filled this; without the reset the check below would find the old request.
    script.sent.reset();
    testing::awaitTask(controller.submit());
    // The dialog comes before the registration request, and closing it does not load yet another
    // captcha.
    EXPECT_EQ(script.log, QStringList{"turnstile k"});
    EXPECT_FALSE(script.sent);
    EXPECT_EQ(controller.bannerError(), texts().securityVerificationRequired());
    EXPECT_FALSE(controller.submitting());
}

TEST(RegisterController, MissingCaptchaAndFailedFlags)
{
    {
        SCOPED_TRACE("the captcha could not be loaded");
        ManualClock clock;
        RegisterScript script;
        script.flags = Json{{"enable_register_local_captcha", 1}};
        // The flags still load, so the site demands a captcha that the controller does not have.
        script.captchaFails = true;
        RegisterController controller(script.services(), clock);
        testing::awaitTask(controller.initConfig());
        EXPECT_EQ(controller.bannerError(), QStringLiteral("captcha down"));
        controller.email = QStringLiteral("ann@example.com");
        controller.password = QStringLiteral("12345678");
        // Typed text is not enough, because there is no captcha id it could belong to.
        controller.captcha = QStringLiteral("x");
        testing::awaitTask(controller.submit());
        EXPECT_EQ(controller.bannerError(), texts().captchaLoadFailedRefresh());
        EXPECT_FALSE(script.sent);
    }
    {
        SCOPED_TRACE("no API host");
        ManualClock clock;
        RegisterScript script;
        script.baseUrl.reset();
        RegisterController controller(script.services(), clock);
        testing::awaitTask(controller.initConfig());
        // With no host the controller tries the search and then stops: the flags are not
        // requested.
        EXPECT_EQ(script.log, QStringList{"ensure config"});
        EXPECT_EQ(controller.bannerError(), texts().cannotConnectApiHost());
        EXPECT_FALSE(controller.configLoading());
        // Nothing can be sent: the button is off and a submit by other means sends nothing and keeps the banner.
        EXPECT_TRUE(controller.hostMissing());
        EXPECT_FALSE(controller.canSubmit());
        // The form is made valid so that the missing host alone can be what stops the submit.
        controller.email = QStringLiteral("ann@example.com");
        controller.password = QStringLiteral("12345678");
        testing::awaitTask(controller.submit());
        EXPECT_FALSE(script.sent);
        EXPECT_EQ(controller.bannerError(), texts().cannotConnectApiHost());
    }
    {
        SCOPED_TRACE("flags refused");
        ManualClock clock;
        RegisterScript script;
        script.flagsFail = true;
        RegisterController controller(script.services(), clock);
        testing::awaitTask(controller.initConfig());
        EXPECT_EQ(controller.bannerError(), QStringLiteral("flags unavailable"));
        // A failed fetch leaves the flag at its default, so the form demands no picture captcha.
        EXPECT_FALSE(controller.flags().pictureCaptcha);
        // The host answered: a submit may still be tried.
        EXPECT_TRUE(controller.canSubmit());
    }
}

// The account exists once the registration succeeds, so a later sign-in error must not lose the
// stored credentials, and completion must not run.
TEST(RegisterController, LoginFailureAfterRegistrationKeepsTheAccount)
{
    ManualClock clock;
    RegisterScript script;
    script.loginFails = true;
    RegisterController controller(script.services(), clock);
    testing::awaitTask(controller.initConfig());
    controller.email = QStringLiteral("ann@example.com");
    controller.password = QStringLiteral("12345678");
    testing::awaitTask(controller.submit());
    EXPECT_EQ(controller.bannerError(), QStringLiteral("login refused"));
    // Both values are saved before the sign-in is tried, which is why they survive its failure.
    EXPECT_EQ(script.saved.value(QStringLiteral("email")), QStringLiteral("ann@example.com"));
    EXPECT_FALSE(script.log.contains(QStringLiteral("complete")));
    EXPECT_FALSE(controller.submitting());
}

TEST(RegisterController, ClipboardInviteFillsAnEmptyFieldAfterHalfASecond)
{
    ManualClock clock;
    RegisterScript script;
    RegisterController controller(script.services(), clock);
    // Started and not awaited, because the task waits on the manual clock and the test itself has
    // to advance it.
    auto pending = testing::start(
        controller.checkClipboardForInviteCode(QStringLiteral(" https://p.example/#/register?code=AB12 ")));
    // Lets the event loop run a little; the field stays empty because the clock has not moved.
    testing::settle(5);
    EXPECT_TRUE(controller.inviteCode.isEmpty());
    clock.advance(RegisterController::kClipboardDelayMs);
    ASSERT_TRUE(testing::waitUntil([&] { return pending->done; }));
    EXPECT_EQ(controller.inviteCode, QStringLiteral("AB12"));
    // The surrounding spaces of the clipboard text did not stop the link from being found, and the
    // message names the code that was filled in.
    EXPECT_EQ(script.snackBars, QStringList{texts().inviteCodeAutoFilled() + QStringLiteral(": AB12")});

    RegisterController filled(script.services(), clock);
    filled.inviteCode = QStringLiteral("MINE");
    // This link holds a valid code, so what keeps it out is the invite code already in the field.
    auto second = testing::start(filled.checkClipboardForInviteCode(QStringLiteral("https://p.example/?invite=ZZ")));
    clock.advance(RegisterController::kClipboardDelayMs);
    ASSERT_TRUE(testing::waitUntil([&] { return second->done; }));
    EXPECT_EQ(filled.inviteCode, QStringLiteral("MINE"));
    // Both controllers share the script, so the count is still the one message from the first of
    // them.
    EXPECT_EQ(script.snackBars.size(), 1);
}

TEST(RegisterController, EmailCodeGoesToTheResolvedAddress)
{
    ManualClock clock;
    RegisterScript script;
    RegisterController controller(script.services(), clock);
    // No address is set yet, so the request ends in a banner and starts nothing.
    testing::awaitTask(controller.sendEmailCode());
    EXPECT_EQ(controller.bannerError(), texts().emailInput());
    controller.email = QStringLiteral(" ann@example.com ");
    testing::awaitTask(controller.sendEmailCode());
    // The address is trimmed before it is sent, and the 0 says that the code is not for a password
    // reset.
    EXPECT_EQ(script.log.last(), QStringLiteral("send code ann@example.com 0"));
    EXPECT_TRUE(controller.countdown().isActive());
}

} // namespace
} // namespace korvel::account
