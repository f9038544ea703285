// The account screens over stand-in services: the gate's splash, sign-in with its toolbar (ready, an empty form
// submitted, refused by the panel, a failed configuration load counting down, signing in), registration (every site
// flag but the web captcha, the e-mail suffix picker, no API host, loading), password reset (empty, code sent) and
// change (form errors, submitting).

#include "gallery.h"

#include "async/clock.h"
#include "pages/account/auth_widgets.h"
#include "pages/account/change_password_page.h"
#include "pages/account/gate_controller.h"
#include "pages/account/gate_page.h"
#include "pages/account/login_controller.h"
#include "pages/account/login_page.h"
#include "pages/account/login_toolbar.h"
#include "pages/account/password_controllers.h"
#include "pages/account/register_controller.h"
#include "pages/account/register_page.h"
#include "pages/account/reset_password_page.h"
#include "panel/config_service.h"
#include "state/container.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace korvel::gallery {
namespace {

using namespace korvel::account;

// Never advanced: countdowns stay where a picture finds them.
ManualClock& frozenClock()
{
    // A function-local static lives until the process ends, so a controller may go on using the
    // clock after its factory has returned.
    static ManualClock clock;
    return clock;
}

LoginServices loginServices(bool hostReady, bool available)
{
    LoginServices s;
    s.isHostReady = [hostReady] { return hostReady; };
    // The flag is captured by value because the lambda outlives this function's parameters. The
    // coroutine never suspends, so it reads the capture and finishes within the call.
    s.checkAvailability = [available](bool) -> QCoro::Task<bool> { co_return available; };
    s.availabilityError = [] { return std::optional<QString>(panel::ConfigService::kApiHostError); };
    s.hostDetail = [] { return std::optional<QString>(QStringLiteral("api.example.net: connection timed out")); };
    s.hasRemoteConfig = [] { return true; };
    s.remoteConfigDeclaresTessiv = [] { return false; };
    s.hasApiBaseUrl = [hostReady] { return hostReady; };
    return s;
}

// The toolbar over default settings (the system's language and theme).
void addToolbar(LoginPage* page, PageContext& ctx)
{
    // One container serves every toolbar made in this file and outlives the pages, since the
    // controllers are handed a bare pointer to it.
    static state::Container settings;
    auto* controller = new LoginToolbarController(&settings, [] { return true; });
    auto* toolbar = new LoginPageToolbar(controller, !ctx.isMobile());
    controller->setParent(toolbar);
    page->setToolbar(toolbar);
}

// Only the e-mail is filled in and no controller action is started, so the page shows its resting
// state.
QWidget* loginReady(PageContext& ctx)
{
    auto* page = new LoginPage(new LoginController(loginServices(true, true), frozenClock()), ctx.isMobile());
    addToolbar(page, ctx);
    page->emailField()->setText(QStringLiteral("ann@example.com"));
    return page;
}

// Signing in runs against a service that always fails, so the page shows the controller's handling
// of a refusal. The fields are filled before login() is called, because it takes no arguments and
// works from what has been entered.
QWidget* loginRefused(PageContext& ctx)
{
    LoginServices s = loginServices(true, true);
    // The co_return is never reached, but it makes the lambda a coroutine. The exception is then
    // stored in the task and rethrown where the task is awaited; without it the throw would leave
    // the call itself.
    s.login = [](QString, QString, std::optional<QString>) -> QCoro::Task<> {
        throw std::runtime_error("Exception: Incorrect email or password");
        co_return;
    };
    auto* controller = new LoginController(s, frozenClock());
    auto* page = new LoginPage(controller, ctx.isMobile());
    addToolbar(page, ctx);
    page->emailField()->setText(QStringLiteral("ann@example.com"));
    page->passwordField()->setText(QStringLiteral("wrong12"));
    (void)controller->login();
    return page;
}

// The click goes through the real button, so the page's own handler runs as it would for a user,
// with both fields still empty.
QWidget* loginEmptyForm(PageContext& ctx)
{
    auto* controller = new LoginController(loginServices(true, true), frozenClock());
    auto* page = new LoginPage(controller, ctx.isMobile());
    addToolbar(page, ctx);
    // Login pressed on the untouched form: only now do the fields say what they miss.
    page->loginButton()->click();
    return page;
}

QWidget* loginRetrying(PageContext& ctx)
{
    auto* controller = new LoginController(loginServices(false, false), frozenClock());
    auto* page = new LoginPage(controller, ctx.isMobile());
    addToolbar(page, ctx);
    // A failed manual load: the banner, the countdown chip and the retry button.
    (void)controller->loadConfig(true);
    return page;
}

QWidget* loginSigningIn(PageContext& ctx)
{
    LoginServices s = loginServices(true, true);
    s.login = [](QString, QString, std::optional<QString>) -> QCoro::Task<> {
        // Nothing completes this, so the coroutine stays suspended at the co_await and the page
        // remains in its busy state for as long as it is shown. Being static, the completer is not
        // destroyed with a coroutine frame and is shared by all shots of the page.
        static Completer<> never;
        const Future<> wait = never.future();
        co_await wait;
    };
    auto* controller = new LoginController(s, frozenClock());
    auto* page = new LoginPage(controller, ctx.isMobile());
    addToolbar(page, ctx);
    page->emailField()->setText(QStringLiteral("ann@example.com"));
    page->passwordField()->setText(QStringLiteral("secret12"));
    (void)controller->login();
    return page;
}

// Draws a 208 by 88 picture with fixed text and returns it as PNG bytes, the encoded form the
// captcha service delivers. Drawing text needs the running QApplication, so this is called from
// the service and not at registration.
QByteArray captchaPicture()
{
    QImage image(208, 88, QImage::Format_RGB32);
    image.fill(QColor(0xF2, 0xF4, 0xF8));
    QPainter painter(&image);
    QFont font;
    font.setPixelSize(44);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0x33, 0x44, 0x88));
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("7 K 3 P"));
    // Painting is ended before the image is encoded, so the saved picture holds the finished text.
    painter.end();
    QByteArray bytes;
    // The buffer writes straight into bytes, so no copy out of it is needed after saving.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QWidget* registerForm(PageContext& ctx)
{
    RegisterServices s;
    s.apiBaseUrl = [] { return std::optional<QString>(QStringLiteral("https://panel.example/api/v1/")); };
    s.fetchSiteFlags = []() -> QCoro::Task<Json> {
        // Switches are given as the number 1, and the suffix list as an array of strings that each
        // begin with the at sign.
        co_return Json{{"is_email_verify", 1},
                       {"is_invite_force", 1},
                       {"enable_register_captcha", 1},
                       {"email_whitelist_suffix", Json::array({"@gmail.com", "@outlook.com"})}};
    };
    // The pair holds the captcha's id and its picture; the picture is optional in the service's
    // type but always present here.
    s.fetchCaptcha = []() -> QCoro::Task<std::pair<QString, std::optional<QByteArray>>> {
        co_return std::pair<QString, std::optional<QByteArray>>{QStringLiteral("c1"), captchaPicture()};
    };
    auto* controller = new RegisterController(s, frozenClock());
    auto* page = new RegisterPage(controller, ctx.isMobile());
    (void)controller->initConfig();
    return page;
}

// initConfig() is deliberately not called, so the page stays in the state it has before any flags
// arrive, and empty services are enough.
QWidget* registerLoading(PageContext& ctx)
{
    return new RegisterPage(new RegisterController(RegisterServices{}, frozenClock()), ctx.isMobile());
}

// The address service returns an empty optional. The other services stay unset, so this scene
// depends on initConfig() stopping at the missing address.
QWidget* registerNoHost(PageContext& ctx)
{
    RegisterServices s;
    s.apiBaseUrl = [] { return std::optional<QString>(); };
    auto* controller = new RegisterController(s, frozenClock());
    auto* page = new RegisterPage(controller, ctx.isMobile());
    (void)controller->initConfig();
    return page;
}

// No controller action is started, so the services can stay empty and the fields show no input.
QWidget* resetPasswordForm(PageContext& ctx)
{
    return new ResetPasswordPage(new ResetPasswordController(ResetPasswordServices{}, frozenClock()), ctx.isMobile());
}

QWidget* resetPassword(PageContext& ctx)
{
    ResetPasswordServices s;
    // Completes at once without sending anything, which the controller sees as a code that was
    // sent. The e-mail is entered before sendCode() because the address is not passed to it.
    s.sendEmailVerify = [](QString, bool) -> QCoro::Task<> { co_return; };
    auto* controller = new ResetPasswordController(s, frozenClock());
    auto* page = new ResetPasswordPage(controller, ctx.isMobile());
    page->emailField()->setText(QStringLiteral("ann@example.com"));
    (void)controller->sendCode();
    return page;
}

// The current password is left empty, the new one has five characters and the confirmation has
// six, so the two do not match. No service is given, so the scene depends on submit() stopping at
// these errors.
QWidget* changePassword(PageContext&)
{
    auto* controller = new ChangePasswordController(ChangePasswordServices{});
    auto* page = new ChangePasswordPage(controller);
    page->newField()->setText(QStringLiteral("12345"));
    page->confirmField()->setText(QStringLiteral("123456"));
    (void)controller->submit();
    return page;
}

// Here all three fields are filled and the new password equals its confirmation, so the form's
// input gives submit() no mismatch to stop at and it can reach the service.
QWidget* changePasswordSubmitting(PageContext&)
{
    ChangePasswordServices s;
    s.changePassword = [](QString, QString) -> QCoro::Task<bool> {
        // Never completed, so the service call stays pending and neither success nor failure is
        // ever reported to the controller.
        static Completer<bool> never;
        const Future<bool> wait = never.future();
        co_return co_await wait;
    };
    auto* controller = new ChangePasswordController(s);
    auto* page = new ChangePasswordPage(controller);
    page->currentField()->setText(QStringLiteral("secret12"));
    page->newField()->setText(QStringLiteral("secret34"));
    page->confirmField()->setText(QStringLiteral("secret34"));
    (void)controller->submit();
    return page;
}

// Only the preferences step is supplied, and its task never finishes, so a gate waiting for it
// stays on the splash.
QWidget* gate(PageContext&)
{
    GateSteps steps;
    steps.waitPreferencesLoaded = []() -> QCoro::Task<> {
        static Completer<> never;
        const Future<> wait = never.future();
        co_await wait;
    };
    return new GatePage(new GateController(steps, frozenClock()));
}

} // namespace

// The order of these lines does not matter, as pages are listed by name. The first argument
// becomes the start of the file name: the dark 420x720 shot of this page is
// account-gate-dark-420x720.png. Renaming a page therefore renames its pictures and changes which
// filters match it.
KORVEL_GALLERY_PAGE("account-gate", "Gate splash", gate);
KORVEL_GALLERY_PAGE("account-login-ready", "Sign-in", loginReady);
KORVEL_GALLERY_PAGE("account-login-retrying", "Sign-in: configuration failed, retrying", loginRetrying);
KORVEL_GALLERY_PAGE("account-login-signing-in", "Sign-in: signing in", loginSigningIn);
KORVEL_GALLERY_PAGE("account-login-refused", "Sign-in: refused by the panel", loginRefused);
KORVEL_GALLERY_PAGE("account-login-empty", "Sign-in: empty form submitted", loginEmptyForm);
KORVEL_GALLERY_PAGE("account-register", "Registration with every site flag", registerForm);
KORVEL_GALLERY_PAGE("account-register-no-host", "Registration: no API host", registerNoHost);
KORVEL_GALLERY_PAGE("account-reset-password-form", "Password reset: empty form", resetPasswordForm);
KORVEL_GALLERY_PAGE("account-change-password-submitting", "Password change: submitting", changePasswordSubmitting);
KORVEL_GALLERY_PAGE("account-register-loading", "Registration: loading the site flags", registerLoading);
KORVEL_GALLERY_PAGE("account-reset-password", "Password reset: code sent", resetPassword);
KORVEL_GALLERY_PAGE("account-change-password", "Password change: form errors", changePassword);

} // namespace korvel::gallery
