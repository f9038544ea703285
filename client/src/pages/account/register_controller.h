#pragma once

// RegisterController: the registration screen without pixels. It reads the panel's public site flags and shapes
// the form after them (e-mail domain whitelist, required invite code, picture captcha, Turnstile, e-mail code),
// registers, keeps the credentials for the start-up re-login, signs in and hands over to the login completion.

#include "async/clock.h"
#include "base/json.h"
#include "pages/account/email_code.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace korvel::screen {
struct ScreenContext;
}

namespace korvel::panel {
class ApiService;
class RemoteConfigService;
} // namespace korvel::panel

namespace korvel::account {

// What the panel's site flags turn on; every flag counts only as the number 1.
struct RegisterSiteFlags {
    bool emailVerify = false;
    bool inviteForce = false;
    bool pictureCaptcha = false;
    bool turnstile = false;
    QString turnstileSiteKey;
    QStringList suffixes;

    static RegisterSiteFlags fromJson(const Json& flags);
};

struct RegisterRequest {
    std::optional<QString> captcha;
    std::optional<QString> captchaId;
    std::optional<QString> cfToken;
    QString email;
    std::optional<QString> emailCode;
    QString inviteCode;
    QString password;
};

struct RegisterServices {
    std::function<std::optional<QString>()> apiBaseUrl;
    std::function<QCoro::Task<>()> ensureOssConfigLoaded;
    std::function<std::optional<QString>()> lastHostSearchFailure;
    std::function<QCoro::Task<Json>()> fetchSiteFlags;
    // The captcha id and the picture's bytes, if any.
    std::function<QCoro::Task<std::pair<QString, std::optional<QByteArray>>>()> fetchCaptcha;
    std::function<QCoro::Task<std::optional<QString>>(QString siteKey)> askTurnstile;
    std::function<QCoro::Task<>(RegisterRequest request)> registerAccount;
    std::function<QCoro::Task<>(QString key, QString value)> writeSecure;
    std::function<QCoro::Task<>(QString email, QString password)> login;
    // The login completion that leaves only the home screen.
    std::function<QCoro::Task<>()> completeLogin;
    std::function<QCoro::Task<>(QString email, bool forPasswordReset)> sendEmailVerify;
    std::function<void(const QString& message)> showSnackBar;

    static RegisterServices fromContext(const screen::ScreenContext& context);
    // The panel calls alone, over one panel client and its configuration service (neither owned).
    static RegisterServices fromPanel(panel::ApiService& api, panel::RemoteConfigService& config);
};

// The invite code of a shared link: "code", else "invite", from the fragment's query or the link's own query.
std::optional<QString> extractInviteCode(const QString& text);
// The name part of a whitelist address: trimmed, the initial suffix cut off, only what precedes an "@".
QString extractWhitelistUsername(const QString& value, const std::optional<QString>& initialSuffix);

class RegisterController : public QObject {
    Q_OBJECT

public:
    static constexpr int kMinPasswordLength = 8;
    static constexpr qint64 kClipboardDelayMs = 500;

    RegisterController(RegisterServices services, Clock& clock, QObject* parent = nullptr);

    // --- form values -----------------------------------------------------------------------------------------
    QString email; // the whole address, or the name part with suffixes
    QString password;
    QString inviteCode;
    QString emailCode;
    QString captcha;
    // The suffix chosen in the picker (with suffixes).
    QString selectedSuffix;

    // --- state -----------------------------------------------------------------------------------------------
    bool configLoading() const { return _configLoading; }
    const RegisterSiteFlags& flags() const { return _flags; }
    std::optional<QString> bannerError() const { return _bannerError; }
    bool submitting() const { return _submitting; }
    // No API host was found when the page opened: nothing can be sent, and the banner says why.
    bool hostMissing() const { return _hostMissing; }
    bool canSubmit() const { return !_configLoading && !_submitting && !_hostMissing; }
    bool codeSending() const { return _codeSending; }
    std::optional<QString> captchaId() const { return _captchaId; }
    std::optional<QByteArray> captchaImage() const { return _captchaImage; }
    std::optional<QString> turnstileToken() const { return _turnstileToken; }
    EmailCountdownController& countdown() { return _countdown; }
    QString emailError() const { return _emailError; }
    QString passwordError() const { return _passwordError; }
    QString inviteError() const { return _inviteError; }
    QString captchaError() const { return _captchaError; }
    QString emailCodeError() const { return _emailCodeError; }

    // The address to register.
    QString resolvedEmail() const;
    std::optional<QString> validateEmail(const QString& value) const;

    // --- commands --------------------------------------------------------------------------------------------
    QCoro::Task<> initConfig();
    QCoro::Task<> loadCaptcha();
    QCoro::Task<> submit();
    QCoro::Task<> sendEmailCode();
    void setTurnstileToken(const QString& token);
    // The clipboard's text at start: an invite link fills the empty invite field after 500 ms.
    QCoro::Task<> checkClipboardForInviteCode(QString clipboard);

signals:
    void changed();
    void inviteCodeFilled(const QString& code);

private:
    bool validate();
    QCoro::Task<> loginAfterRegister(QString email, QString password);

    RegisterServices _services;
    Clock& _clock;
    EmailCountdownController _countdown;
    bool _configLoading = true;
    RegisterSiteFlags _flags;
    std::optional<QString> _bannerError;
    bool _submitting = false;
    bool _hostMissing = false;
    bool _codeSending = false;
    std::optional<QString> _captchaId;
    std::optional<QByteArray> _captchaImage;
    std::optional<QString> _turnstileToken;
    QString _emailError;
    QString _passwordError;
    QString _inviteError;
    QString _captchaError;
    QString _emailCodeError;
};

} // namespace korvel::account
