/*
 * Runs the registration form: it loads the site's rules, checks the fields against them, registers
 * the account and signs in with it. initConfig is to run first, since the flags it stores decide
 * which fields validate requires, how the e-mail address is put together and whether submit needs
 * a picture captcha or a Turnstile token. Panel, storage and screen actions come in as function
 * objects in RegisterServices, which the coroutines copy before awaiting them. The controller can
 * be destroyed during an await, so a QPointer is checked before its members are used again.
 * Failures end up in the banner text, and changed tells the view to read the state anew.
 */
#include "pages/account/register_controller.h"

#include "app/application.h"
#include "l10n/app_localizations.h"
#include "models/constants.h"
#include "pages/account/login_completion.h"
#include "pages/account/panel_error_text.h"
#include "pages/screen/screen_context.h"
#include "panel/api_service.h"
#include "panel/config_service.h"
#include "storage/secure_preferences.h"
#include "util/common_print.h"

#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace korvel::account {
namespace {

using l10n::texts;

// The number 1, or true: the panel client hands Tessiv's flags on as booleans. A text never counts.
bool isNumberOne(const Json& map, const char* key)
{
    if (!map.is_object() || !map.contains(key)) {
        return false;
    }
    const Json& v = map.at(key);
    if (v.is_boolean()) {
        return v.get<bool>();
    }
    // Holds for signed and unsigned JSON integers alike; 2 or 0 gives false.
    if (v.is_number_integer()) {
        return v.get<qint64>() == 1;
    }
    // A flag written as 1.0 counts as well; null, texts, arrays and objects end here as false.
    return v.is_number_float() && v.get<double>() == 1.0;
}

QString textForm(const Json& value)
{
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    if (value.is_null()) {
        return {};
    }
    // Other values are written as JSON, so a number 42 becomes "42".
    return QString::fromStdString(value.dump());
}

std::optional<QString> codeFrom(const QUrlQuery& query)
{
    // "code" wins over "invite", and an empty value counts as absent: "code=&invite=AB12" gives
    // "AB12".
    for (const char* key : {"code", "invite"}) {
        const QString value = query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
        if (!value.isEmpty()) {
            return value;
        }
    }
    return std::nullopt;
}

// The request is taken by value so that it stays in the coroutine frame while the call is pending.
// The arguments are passed by position, so their order has to match registerAccount.
QCoro::Task<> registerThrough(panel::ApiService* api, RegisterRequest r)
{
    co_await api->registerAccount(r.captcha, r.captchaId, r.cfToken, r.email, r.emailCode, r.inviteCode, r.password);
}

QCoro::Task<> loginThrough(panel::ApiService* api, QString email, QString password)
{
    co_await api->login(std::move(email), std::move(password));
}

QCoro::Task<std::pair<QString, std::optional<QByteArray>>> captchaThrough(panel::ApiService* api)
{
    const auto pair = co_await api->fetchTessivCaptchaGenerate();
    // The id goes first and the image second, the order in which loadCaptcha reads them.
    co_return std::pair<QString, std::optional<QByteArray>>{pair.id, pair.image};
}

QCoro::Task<> writeThrough(storage::SecurePreferences* secure, QString key, QString value)
{
    co_await secure->setString(std::move(key), std::move(value));
}

QCoro::Task<> sendCodeThrough(panel::ApiService* api, QString email, bool reset)
{
    co_await api->sendEmailVerify(std::move(email), reset);
}

} // namespace

// A reply that is not an object gives a form with every check off and no suffixes.
RegisterSiteFlags RegisterSiteFlags::fromJson(const Json& flags)
{
    RegisterSiteFlags out;
    out.emailVerify = isNumberOne(flags, "is_email_verify");
    out.inviteForce = isNumberOne(flags, "is_invite_force");
    // Either key turns on the same picture captcha.
    out.pictureCaptcha =
        isNumberOne(flags, "enable_register_local_captcha") || isNumberOne(flags, "enable_register_captcha");
    out.turnstile = isNumberOne(flags, "enable_register_turnstile");
    if (flags.is_object() && flags.contains("turnstile_site_key")) {
        out.turnstileSiteKey = textForm(flags.at("turnstile_site_key"));
    }
    if (flags.is_object() && flags.contains("email_whitelist_suffix")
        && flags.at("email_whitelist_suffix").is_array()) {
        for (const Json& entry : flags.at("email_whitelist_suffix")) {
            const QString text = textForm(entry);
            // Null entries become empty texts and are dropped with them. The order is kept,
            // because the first suffix is the default choice and the one cut from typed addresses.
            if (!text.isEmpty()) {
                out.suffixes << text;
            }
        }
    }
    return out;
}

std::optional<QString> extractInviteCode(const QString& text)
{
    try {
        // Handles links whose route and query stand after the "#", where QUrl would see only a
        // fragment. "#/register?code=AB12" splits into "" and "/register?code=AB12", and the part
        // after "?" gives "AB12". When no code is found there, the ordinary query is tried below.
        if (text.contains(QLatin1Char('#'))) {
            const QStringList parts = text.split(QLatin1Char('#'));
            if (parts.size() >= 2 && parts[1].contains(QLatin1Char('?'))) {
                const QStringList pieces = parts[1].split(QLatin1Char('?'));
                QString query = pieces.value(1);
                // QUrlQuery leaves "+" as it is, so it is turned into a blank here. This is done
                // before decoding, so a "+" written as %2B survives.
                query.replace(QLatin1Char('+'), QLatin1Char(' '));
                if (const std::optional<QString> code = codeFrom(QUrlQuery(query))) {
                    return code;
                }
            }
        }
        const QUrl url(text, QUrl::StrictMode);
        if (!url.isValid()) {
            return std::nullopt;
        }
        // Plain words can be a valid relative URL too; having no query, they give no code.
        return codeFrom(QUrlQuery(url));
    } catch (...) {
        return std::nullopt;
    }
}

QString extractWhitelistUsername(const QString& value, const std::optional<QString>& initialSuffix)
{
    QString name = value.trimmed();
    if (initialSuffix && !initialSuffix->isEmpty() && name.endsWith(*initialSuffix)) {
        name.chop(initialSuffix->size());
    }
    const qsizetype at = name.indexOf(QLatin1Char('@'));
    if (at >= 0) {
        name = name.left(at);
    }
    return name.trimmed();
}

// The lambdas hold plain pointers to api and config, so both must outlive the services and every
// task started through them. The functions not set here stay empty, and the controller skips an
// empty one when its turn comes.
RegisterServices RegisterServices::fromPanel(panel::ApiService& api, panel::RemoteConfigService& config)
{
    RegisterServices services;
    panel::ApiService* client = &api;
    panel::RemoteConfigService* remote = &config;
    services.apiBaseUrl = [] { return currentApiBaseUrl(); };
    services.ensureOssConfigLoaded = [remote] { return remote->ensureOssConfigLoaded(); };
    services.fetchSiteFlags = [client] { return client->fetchEmailWhitelistConfig(); };
    services.fetchCaptcha = [client] { return captchaThrough(client); };
    services.registerAccount = [client](RegisterRequest r) { return registerThrough(client, std::move(r)); };
    services.login = [client](QString e, QString p) { return loginThrough(client, std::move(e), std::move(p)); };
    services.sendEmailVerify = [client](QString e, bool reset) { return sendCodeThrough(client, std::move(e), reset); };
    return services;
}

RegisterServices RegisterServices::fromContext(const screen::ScreenContext& context)
{
    app::Application* application = context.application;
    if (!application) {
        return {};
    }
    panel::ConfigService* config = &application->configService();
    storage::SecurePreferences* secure = &application->securePreferences();
    // Builds on the panel functions and adds the two that need the application: the reason for a
    // failed host search and the secure storage.
    RegisterServices services = fromPanel(application->api(), *config);
    services.lastHostSearchFailure = [config] { return config->lastHostProbeError(); };
    services.writeSecure = [secure](QString k, QString v) { return writeThrough(secure, std::move(k), std::move(v)); };
    return services;
}

RegisterController::RegisterController(RegisterServices services, Clock& clock, QObject* parent)
    : QObject(parent), _services(std::move(services)), _clock(clock), _countdown(clock)
{
    connect(&_countdown, &EmailCountdownController::activeChanged, this, &RegisterController::changed);
}

// Finds the panel's address, fetches the site's rules and then the captcha picture if the rules
// ask for one. A missing address sets _hostMissing, which makes submit return at once; other
// failures show only in the banner.
QCoro::Task<> RegisterController::initConfig()
{
    const QPointer self(this);
    const RegisterServices services = _services;
    try {
        bool haveHost = true;
        // Asks the service anew on each call, so the second test below sees an address that
        // ensureOssConfigLoaded has just found.
        const auto baseUrl = [&services] {
            return services.apiBaseUrl ? services.apiBaseUrl().value_or(QString()) : QString();
        };
        if (baseUrl().isEmpty()) {
            if (services.ensureOssConfigLoaded) {
                co_await services.ensureOssConfigLoaded();
            }
            if (baseUrl().isEmpty()) {
                haveHost = false;
                if (self) {
                    _hostMissing = true;
                    const std::optional<QString> failure =
                        services.lastHostSearchFailure ? services.lastHostSearchFailure() : std::nullopt;
                    // The search's own reason is preferred; the general text stands in when there
                    // is none or it is empty.
                    _bannerError = failure && !failure->isEmpty() ? *failure : texts().cannotConnectApiHost();
                }
            }
        }
        if (haveHost && services.fetchSiteFlags) {
            const Json flags = co_await services.fetchSiteFlags();
            if (self) {
                _flags = RegisterSiteFlags::fromJson(flags);
                // A token obtained under the earlier rules is dropped along with them.
                _turnstileToken.reset();
                // value(0) gives an empty text for an empty list, where first() would not be
                // allowed.
                selectedSuffix = _flags.suffixes.value(0);
            }
        }
    } catch (...) {
        if (self) {
            _bannerError = formatPanelError(std::current_exception());
        }
    }
    if (!self) {
        co_return;
    }
    // Reached after success and failure alike, so the form stops loading in both cases, and it
    // does so before the picture is fetched.
    _configLoading = false;
    emit changed();
    if (_flags.pictureCaptcha) {
        co_await loadCaptcha();
    }
}

QCoro::Task<> RegisterController::loadCaptcha()
{
    const QPointer self(this);
    if (!_flags.pictureCaptcha || !_services.fetchCaptcha) {
        co_return;
    }
    // Copied so that the function outlives the controller if the screen closes during the fetch.
    auto fetch = _services.fetchCaptcha;
    try {
        const auto answer = co_await fetch();
        if (!self) {
            co_return;
        }
        _captchaId = answer.first;
        _captchaImage = answer.second;
    } catch (...) {
        if (!self) {
            co_return;
        }
        // The id and picture from an earlier fetch stay as they were; if there was none, submit
        // refuses because the id is missing.
        _bannerError = formatPanelError(std::current_exception());
    }
    emit changed();
}

QString RegisterController::resolvedEmail() const
{
    if (!_flags.suffixes.isEmpty()) {
        const QString name = extractWhitelistUsername(email, _flags.suffixes.value(0));
        if (name.isEmpty()) {
            return {};
        }
        return name + (selectedSuffix.isEmpty() ? _flags.suffixes.first() : selectedSuffix);
    }
    return email.trimmed();
}

std::optional<QString> RegisterController::validateEmail(const QString& value) const
{
    if (value.isEmpty()) {
        return texts().emailInput();
    }
    if (_flags.suffixes.isEmpty()) {
        static const QRegularExpression pattern(QStringLiteral("^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}$"));
        if (!pattern.match(value).hasMatch()) {
            return texts().pleaseInputEmail();
        }
        return std::nullopt;
    }
    // With a suffix list only the name matters, since resolvedEmail supplies the domain.
    if (extractWhitelistUsername(value, _flags.suffixes.value(0)).isEmpty()) {
        return texts().emailInput();
    }
    return std::nullopt;
}

// Sets or clears every field's error before deciding, so the user sees all the problems at once.
// The invite code, captcha and e-mailed code are required only when the site's flags ask for them.
bool RegisterController::validate()
{
    _emailError = validateEmail(email).value_or(QString());
    if (password.isEmpty()) {
        _passwordError = texts().pleaseInputPassword();
    } else if (password.size() < kMinPasswordLength) {
        _passwordError = texts().passwordInputMustBeAtLeast8Characters();
    } else {
        _passwordError.clear();
    }
    _inviteError = _flags.inviteForce && inviteCode.isEmpty() ? texts().inviteCodeInputRequiredDesc() : QString();
    _captchaError =
        _flags.pictureCaptcha && captcha.trimmed().isEmpty() ? texts().pleaseInputRegisterCaptcha() : QString();
    _emailCodeError = _flags.emailVerify && emailCode.isEmpty() ? texts().pleaseInputEmailCode() : QString();
    emit changed();
    return _emailError.isEmpty() && _passwordError.isEmpty() && _inviteError.isEmpty() && _captchaError.isEmpty()
           && _emailCodeError.isEmpty();
}

// Keeps a token for the next submit, which then does not ask for one unless it is blank. A failed
// registration or newly loaded flags drop it.
void RegisterController::setTurnstileToken(const QString& token)
{
    _turnstileToken = token;
    emit changed();
}

// Sends one registration and, on success, signs in. _submitting is set before the first await and
// cleared only at the end or when verification is given up, so a second call in between returns at
// once, during the sign-in as well.
QCoro::Task<> RegisterController::submit()
{
    const QPointer self(this);
    if (_submitting || _hostMissing || !validate()) {
        co_return;
    }
    const auto stop = [this](const QString& message) {
        _bannerError = message;
        emit changed();
    };
    if (_flags.emailVerify && emailCode.isEmpty()) {
        stop(texts().pleaseInputEmailCode());
        co_return;
    }
    if (_flags.inviteForce && inviteCode.isEmpty()) {
        stop(texts().inviteCodeInputRequiredDesc());
        co_return;
    }
    if (_flags.pictureCaptcha && captcha.trimmed().isEmpty()) {
        stop(texts().pleaseInputRegisterCaptcha());
        co_return;
    }
    // validate checks only the typed answer; the panel also needs the id of the picture it belongs
    // to, which is missing until a fetch has succeeded.
    if (_flags.pictureCaptcha && !_captchaId) {
        stop(texts().captchaLoadFailedRefresh());
        co_return;
    }
    _submitting = true;
    _bannerError.reset();
    emit changed();

    const RegisterServices services = _services;
    // Fixed for the whole attempt, so the steps after a failure follow the same rules as the
    // request even if the flags are replaced meanwhile.
    const RegisterSiteFlags flags = _flags;
    RegisterRequest request;
    if (flags.pictureCaptcha) {
        request.captcha = captcha.trimmed();
        request.captchaId = _captchaId;
    }
    // The request takes the fields as they are now; edits made during the awaits reach neither the
    // registration nor the sign-in that follows.
    request.email = resolvedEmail();
    request.emailCode = flags.emailVerify ? std::optional<QString>(emailCode) : std::nullopt;
    // Sent even when the site does not require it, and then possibly empty.
    request.inviteCode = inviteCode;
    request.password = password;
    std::optional<QString> token = _turnstileToken ? std::optional<QString>(_turnstileToken->trimmed()) : std::nullopt;
    std::exception_ptr failure;
    bool registered = false;
    try {
        const QString siteKey = flags.turnstileSiteKey.trimmed();
        // Asks only when the flag is on, a site key is set and no usable token is held.
        if (flags.turnstile && !siteKey.isEmpty() && (!token || token->isEmpty())) {
            std::optional<QString> answer;
            if (services.askTurnstile) {
                answer = co_await services.askTurnstile(siteKey);
            }
            // Returning here, before registerAccount, means that no account is created once the
            // screen has closed.
            if (!self) {
                co_return;
            }
            if (!answer || answer->isEmpty()) {
                // This path leaves before the common end, so the flag has to be cleared here or
                // the form would stay blocked.
                _submitting = false;
                stop(texts().securityVerificationRequired());
                co_return;
            }
            token = answer;
            _turnstileToken = answer;
        }
        request.cfToken = token;
        if (services.registerAccount) {
            co_await services.registerAccount(request);
        }
        // Stored before the sign-in, so the credentials are kept even if signing in fails.
        if (services.writeSecure) {
            co_await services.writeSecure(QStringLiteral("email"), request.email);
            co_await services.writeSecure(QStringLiteral("password"), request.password);
        }
        registered = true;
    } catch (...) {
        // co_await is not allowed inside a catch handler, so the failure is carried out and the
        // captcha is reloaded below.
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (registered) {
        co_await loginAfterRegister(request.email, request.password);
    } else if (failure) {
        _bannerError = formatPanelError(failure);
        emit changed();
        // After a failed attempt a new picture is fetched and the token dropped, so the next
        // attempt does not reuse them.
        if (flags.pictureCaptcha) {
            co_await loadCaptcha();
        }
        if (!self) {
            co_return;
        }
        if (flags.turnstile) {
            _turnstileToken.reset();
        }
    }
    // Needed after both branches, since each awaits; a completed sign-in may also have closed this
    // screen.
    if (!self) {
        co_return;
    }
    _submitting = false;
    emit changed();
}

// Catches its own failures and turns them into the banner text, so submit always goes on to its
// end. Both texts are taken by value and stay valid across the awaits.
QCoro::Task<> RegisterController::loginAfterRegister(QString email, QString password)
{
    const QPointer self(this);
    const RegisterServices services = _services;
    try {
        if (services.login) {
            co_await services.login(email, password);
        }
        if (!self) {
            co_return;
        }
        if (services.completeLogin) {
            co_await services.completeLogin();
        }
    } catch (...) {
        // The account exists and its credentials are kept; the user may sign in from the login screen.
        if (self) {
            _bannerError = formatPanelError(std::current_exception());
        }
    }
}

QCoro::Task<> RegisterController::sendEmailCode()
{
    const QPointer self(this);
    EmailCodeCallbacks callbacks;
    callbacks.onError = [self](const std::optional<QString>& error) {
        if (self) {
            self->_bannerError = error;
            emit self->changed();
        }
    };
    callbacks.onSending = [self](bool sending) {
        if (self) {
            self->_codeSending = sending;
            emit self->changed();
        }
    };
    // Copied into the callbacks, so the message can still be shown without reaching into the
    // controller.
    callbacks.onSent = _services.showSnackBar;
    co_await sendAuthEmailVerificationCode(QPointer<QObject>(this), &_countdown, resolvedEmail(), callbacks,
                                           _services.sendEmailVerify, texts().emailInput(), false);
}

// Offers an invite code found in the clipboard text. The text is parsed first, so the delay is
// spent only when there is a code to fill in.
QCoro::Task<> RegisterController::checkClipboardForInviteCode(QString clipboard)
{
    const QPointer self(this);
    const QString text = clipboard.trimmed();
    if (text.isEmpty()) {
        co_return;
    }
    const std::optional<QString> code = extractInviteCode(text);
    if (!code || code->isEmpty()) {
        co_return;
    }
    Clock& clock = _clock;
    co_await clock.sleep(kClipboardDelayMs);
    if (!self) {
        co_return;
    }
    // Tested after the delay, so a code the user typed meanwhile is not overwritten.
    if (inviteCode.trimmed().isEmpty()) {
        inviteCode = *code;
        emit inviteCodeFilled(*code);
        if (_services.showSnackBar) {
            _services.showSnackBar(texts().inviteCodeAutoFilled() + QStringLiteral(": ") + *code);
        }
        emit changed();
    }
}

} // namespace korvel::account
