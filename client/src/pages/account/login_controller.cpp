/*
 * Drives the sign-in page: it finds out whether the panel can be reached, retries on a growing
 * countdown, and runs the sign-in itself. open starts the prefill and a silent load; loadConfig
 * joins or starts a load, loadConfigImpl turns the result into the banner state, and a failed load
 * that is not silent arms scheduleRetry, whose tick starts the next load. login does its own host
 * check, asks for a verification answer when the site demands one, then signs in, saves the
 * credentials and completes. Loads and sign-ins share the error message and icon.
 */
#include "pages/account/login_controller.h"

#include "app/application.h"
#include "l10n/app_localizations.h"
#include "models/constants.h"
#include "pages/account/login_completion.h"
#include "pages/account/panel_error_text.h"
#include "pages/screen/screen_context.h"
#include "panel/api_service.h"
#include "panel/config_service.h"
#include "panel/http_types.h"
#include "storage/secure_preferences.h"
#include "util/common_print.h"
#include "util/detached.h"

#include <QPointer>

#include <algorithm>

namespace korvel::account {
namespace {

// A request that got no answer (timeout, connection) rather than a refusal.
bool unanswered(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const panel::HttpFailure& e) {
        return !e.response().has_value();
    } catch (...) {
        return false;
    }
}

using l10n::texts;

// Reads a panel flag that may arrive as true, 1 or 1.0. Everything else counts as off: a missing
// key, a map that is not an object, 2, or the string "1".
bool equalsNumberOne(const Json& map, const char* key)
{
    if (!map.is_object() || !map.contains(key)) {
        return false;
    }
    const Json& value = map.at(key);
    // The panel client hands Tessiv's flags on as booleans.
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number_integer()) {
        return value.get<qint64>() == 1;
    }
    if (value.is_number_float()) {
        return value.get<double>() == 1.0;
    }
    return false;
}

QString textOf(const Json& map, const char* key)
{
    if (!map.is_object() || !map.contains(key)) {
        return {};
    }
    const Json& value = map.at(key);
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    if (value.is_null()) {
        return {};
    }
    return QString::fromStdString(value.dump());
}

QCoro::Task<> loginThrough(panel::ApiService* api, QString email, QString password, std::optional<QString> token)
{
    co_await api->login(std::move(email), std::move(password), std::move(token));
}

QCoro::Task<std::optional<QString>> readSecureEntry(storage::SecurePreferences* secure, QString key)
{
    co_return co_await secure->getString(std::move(key));
}

QCoro::Task<> writeSecureEntry(storage::SecurePreferences* secure, QString key, QString value)
{
    co_await secure->setString(std::move(key), std::move(value));
}

} // namespace

// Without an application every function stays empty, which is why the controller tests each one
// before calling it. askTurnstile is not set here either; while it is empty, a site that demands
// verification refuses the sign-in in login.
LoginServices LoginServices::fromContext(const screen::ScreenContext& context)
{
    LoginServices services;
    app::Application* application = context.application;
    if (!application) {
        return services;
    }
    panel::ConfigService* config = &application->configService();
    panel::ApiService* api = &application->api();
    storage::SecurePreferences* secure = &application->securePreferences();
    services.isHostReady = [config] { return config->isHostReady(); };
    services.checkAvailability = [config](bool force) { return config->checkAvailability(force); };
    services.availabilityError = [config] { return config->availabilityError(); };
    services.hostDetail = [config] { return config->lastHostProbeError(); };
    services.hasRemoteConfig = [config] { return config->currentConfig().has_value(); };
    services.remoteConfigDeclaresTessiv = [config] { return config->apiUsesTessivRoutes(); };
    services.hasApiBaseUrl = [] { return !currentApiBaseUrl().value_or(QString()).trimmed().isEmpty(); };
    services.fetchSiteConfig = [api] { return api->fetchEmailWhitelistConfig(); };
    services.login = [api](QString email, QString password, std::optional<QString> token) {
        return loginThrough(api, std::move(email), std::move(password), std::move(token));
    };
    services.readSecure = [secure](QString key) { return readSecureEntry(secure, std::move(key)); };
    services.writeSecure = [secure](QString key, QString value) {
        return writeSecureEntry(secure, std::move(key), std::move(value));
    };
    // The completion needs the page: the page gives it.
    return services;
}

LoginController::LoginController(LoginServices services, Clock& clock, QObject* parent)
    : QObject(parent), _services(std::move(services)), _clock(clock)
{
}

LoginController::~LoginController() = default;

void LoginController::open()
{
    syncFromService();
    detached(prefillSavedCredentials(), this);
    detached(loadConfig(false, true), this);
}

// Takes over only the good state: a host that is not ready changes nothing here, so a problem
// already shown stays until a load decides.
void LoginController::syncFromService()
{
    if (_services.isHostReady && _services.isHostReady()) {
        _configLoading = false;
        _configProblemShown = false;
        emit changed();
    }
}

void LoginController::remoteConfigChanged()
{
    if (_services.hasRemoteConfig && _services.hasRemoteConfig()) {
        syncFromService();
    }
}

QCoro::Task<> LoginController::prefillSavedCredentials()
{
    const QPointer self(this);
    if (!_services.readSecure) {
        co_return;
    }
    // A local copy, because the second read starts before self is checked and the controller may
    // have gone during the first.
    auto read = _services.readSecure;
    try {
        const std::optional<QString> email = co_await read(QStringLiteral("email"));
        const std::optional<QString> password = co_await read(QStringLiteral("password"));
        if (!self) {
            co_return;
        }
        const QString e = email.value_or(QString()).trimmed();
        const QString p = password.value_or(QString()).trimmed();
        if (!e.isEmpty()) {
            _email = e;
        }
        if (!p.isEmpty()) {
            _password = p;
        }
        emit fieldsPrefilled();
    } catch (...) {
        // A store that cannot be read leaves the fields as they are.
    }
}

// Automatic calls wait for a load that is already running, and their own silent flag then has no
// effect. A manual retry does not wait but starts another load beside it.
QCoro::Task<> LoginController::loadConfig(bool manualRetry, bool silent)
{
    const QPointer self(this);
    if (!manualRetry && _inFlight) {
        const Future<> running = *_inFlight;
        co_await running;
        co_return;
    }
    const Future<> load = startFuture(loadConfigImpl(manualRetry, silent));
    const quint64 serial = ++_loadSerial;
    _inFlight = load;
    co_await load;
    // A load overtaken by a manual retry must not clear the newer one: if load 1 ends after load 2
    // began, the serial is 2, and _inFlight stays for later callers to join.
    if (self && _loadSerial == serial) {
        _inFlight.reset();
    }
}

QCoro::Task<> LoginController::loadConfigImpl(bool manualRetry, bool silent)
{
    const QPointer self(this);
    if (manualRetry) {
        _autoRetryCount = 0;
        _autoRetryActive = false;
        setCountdown(std::nullopt);
    }
    // With a usable host a silent load ends here, without asking checkAvailability.
    if (silent && !manualRetry && _services.isHostReady && _services.isHostReady()) {
        _configLoading = false;
        _configProblemShown = false;
        emit changed();
        co_return;
    }
    _configLoading = true;
    if (!silent || manualRetry) {
        _errorMessage.reset();
        _signInIcon.reset();
    }
    if (manualRetry) {
        _configProblemShown = true;
    }
    emit changed();

    std::exception_ptr failure;
    bool available = false;
    try {
        if (_services.checkAvailability) {
            auto check = _services.checkAvailability;
            available = co_await check(manualRetry);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        if (!silent) {
            _errorMessage = formatPanelError(failure);
            _signInIcon.reset();
        }
        _configProblemShown = true;
        if (!silent) {
            scheduleRetry();
        }
    } else if (available) {
        setCountdown(std::nullopt);
        _configProblemShown = false;
        _autoRetryCount = 0;
        _autoRetryActive = false;
    } else {
        // A silent load keeps the message the user already sees.
        if (!silent) {
            _errorMessage = configErrorMessage();
            _signInIcon.reset();
        }
        _configProblemShown = true;
        // A silent load reports the problem but arms no countdown; only a load that is not silent
        // leads to automatic retries.
        if (!silent) {
            scheduleRetry();
        }
    }
    _configLoading = false;
    emit changed();
}

QString LoginController::configErrorMessage() const
{
    const std::optional<QString> kind = _services.availabilityError ? _services.availabilityError() : std::nullopt;
    if (kind == panel::ConfigService::kConfigError) {
        return texts().cannotGetConfig();
    }
    if (kind == panel::ConfigService::kApiHostError) {
        const QString detail = (_services.hostDetail ? _services.hostDetail() : std::nullopt).value_or(QString());
        if (!detail.trimmed().isEmpty()) {
            return texts().cannotConnectApiHost() + QStringLiteral("（") + detail + QStringLiteral("）");
        }
        return texts().cannotConnectApiHost();
    }
    return texts().cannotGetConfigError();
}

// An icon left by a sign-in attempt wins over the state of the configuration, because the message
// shown then belongs to that attempt.
ConfigErrorIcon LoginController::errorIcon() const
{
    if (_signInIcon) {
        return *_signInIcon;
    }
    const std::optional<QString> kind = _services.availabilityError ? _services.availabilityError() : std::nullopt;
    if (kind == panel::ConfigService::kConfigError) {
        return ConfigErrorIcon::settingsSuggest;
    }
    if (kind == panel::ConfigService::kApiHostError) {
        return ConfigErrorIcon::cloudOff;
    }
    return ConfigErrorIcon::errorOutline;
}

// Gives the probe detail only for a host problem, and not under a lock icon, where the message is
// about the sign-in rather than the host.
QString LoginController::bannerDetail() const
{
    const std::optional<QString> kind = _services.availabilityError ? _services.availabilityError() : std::nullopt;
    if (_signInIcon == ConfigErrorIcon::lock || kind != panel::ConfigService::kApiHostError || !_services.hostDetail) {
        return {};
    }
    return _services.hostDetail().value_or(QString()).trimmed();
}

void LoginController::scheduleRetry()
{
    _timer.reset();
    // The count is not reset here, so no new countdown starts until a load succeeds or the user
    // retries. The note goes on a second line below the message the failed load has just set.
    if (_autoRetryCount >= kMaxAutoRetries) {
        _autoRetryActive = false;
        _errorMessage =
            _errorMessage.value_or(texts().loadingFailed()) + QLatin1Char('\n') + texts().maxRetriesReached();
        setCountdown(std::nullopt);
        emit changed();
        return;
    }
    // A count of 0 gives 2 << 0 = 2, 1 gives 4 and 3 gives 16; from 4 on the wait stays at 32, as
    // far as kMaxAutoRetries lets the count go.
    const int delay = std::clamp(2 << _autoRetryCount, 2, 32);
    ++_autoRetryCount;
    _autoRetryActive = true;
    setCountdown(delay);
    emit changed();
    const QPointer self(this);
    _timer = _clock.every(kTickMs, [self] {
        if (self) {
            self->tick();
        }
    });
}

void LoginController::tick()
{
    // loadConfigImpl clears _autoRetryActive without dropping the timer, so a tick that is left
    // over ends it here and starts no load.
    if (!_autoRetryActive) {
        _timer.reset();
        return;
    }
    // A wait of 2 shows 2, then 1 after the first tick, and the second tick starts the load; 0 is
    // never shown.
    if (_countdown.value_or(0) <= 1) {
        _timer.reset();
        setCountdown(std::nullopt);
        detached(loadConfig(), this);
        return;
    }
    setCountdown(*_countdown - 1);
}

void LoginController::setCountdown(std::optional<int> value)
{
    if (_countdown == value) {
        return;
    }
    _countdown = value;
    emit countdownChanged();
}

void LoginController::cancelAutoRetry()
{
    _timer.reset();
    setCountdown(std::nullopt);
    _autoRetryActive = false;
    emit changed();
}

void LoginController::retryNow()
{
    // Ignored while a load runs, so repeated presses do not pile up manual loads, which would not
    // join one another.
    if (_configLoading) {
        return;
    }
    if (_autoRetryActive) {
        cancelAutoRetry();
    }
    detached(loadConfig(true), this);
}

bool LoginController::waitingForConfig() const
{
    return _configLoading && !(_services.hasApiBaseUrl && _services.hasApiBaseUrl());
}

// scheduleRetry has already raised the count, so the first wait, of 2, reads as retry 1. The text
// is empty while the retry itself runs, because tick has cleared the countdown.
QString LoginController::countdownText() const
{
    if (!_autoRetryActive || !_countdown) {
        return {};
    }
    return texts().pleaseWaitSeconds(*_countdown) + QStringLiteral(" · ")
           + texts().retryWithCount(_autoRetryCount, kMaxAutoRetries);
}

QString LoginController::retryTooltip() const
{
    return _autoRetryActive ? texts().cancelAutoRetryAndRetryNow() : texts().tryAgainGetConfig();
}

// Both fields are checked before the answer is given, so two errors can show at once.
bool LoginController::validate()
{
    _emailError = _email.isEmpty() ? texts().pleaseInputEmail() : QString();
    // No minimum length here: the panel client checks the length itself.
    _passwordError = _password.isEmpty() ? texts().pleaseInputPassword() : QString();
    emit changed();
    return _emailError.isEmpty() && _passwordError.isEmpty();
}

QCoro::Task<> LoginController::login()
{
    const QPointer self(this);
    if (_loginRunning || !validate()) {
        co_return;
    }
    _loginRunning = true;
    _errorMessage.reset();
    _signInIcon.reset();
    emit changed();

    const LoginServices services = _services;
    const QString email = _email;
    const QString password = _password;
    std::exception_ptr failure;
    bool ended = false;
    bool noHost = false;
    try {
        if (!(services.hasApiBaseUrl && services.hasApiBaseUrl())) {
            bool available = false;
            if (services.checkAvailability) {
                available = co_await services.checkAvailability(false);
            }
            if (!available) {
                // The thrown Error is no HttpFailure, so unanswered would be false and the icon a
                // lock; this flag picks cloudOff instead.
                noHost = true;
                throw Error(texts().cannotConnectApiHost());
            }
        }
        std::optional<QString> token;
        // Only a panel whose remote configuration declares the Tessiv routes is asked for its
        // verification setting; for others the token stays unset and login gets none.
        const bool tessiv = services.hasRemoteConfig && services.hasRemoteConfig()
                            && services.remoteConfigDeclaresTessiv && services.remoteConfigDeclaresTessiv();
        if (tessiv && services.fetchSiteConfig) {
            const Json site = co_await services.fetchSiteConfig();
            if (!self) {
                co_return;
            }
            const QString siteKey = textOf(site, "turnstile_site_key").trimmed();
            // The flag alone is not enough: without a site key there is nothing to ask, and the
            // sign-in goes on without a token.
            if (equalsNumberOne(site, "enable_login_turnstile") && !siteKey.isEmpty()) {
                std::optional<QString> answer;
                if (services.askTurnstile) {
                    answer = co_await services.askTurnstile(siteKey);
                }
                if (!self) {
                    co_return;
                }
                // A missing or empty answer ends the attempt before the login request. It is no
                // exception, so failure stays null and the message set here survives the end of
                // the method.
                if (!answer || answer->isEmpty()) {
                    _errorMessage = texts().securityVerificationRequired();
                    _signInIcon = ConfigErrorIcon::lock;
                    ended = true;
                } else {
                    token = answer;
                }
            }
        }
        if (!ended) {
            if (services.login) {
                co_await services.login(email, password, token);
            }
            co_await saveCredentials(email, password);
            if (!self) {
                co_return;
            }
            if (services.completeLogin) {
                co_await services.completeLogin();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        _errorMessage = formatPanelError(failure);
        // A time-out, which has no response, or a missing host shows cloudOff; a response such as
        // 401 and other exceptions show the lock.
        _signInIcon = noHost || unanswered(failure) ? ConfigErrorIcon::cloudOff : ConfigErrorIcon::lock;
    }
    _loginRunning = false;
    emit changed();
}

// Comes after the login call, so a refused password does not replace the stored one. The email
// goes first; if that write fails, the password is not written either.
QCoro::Task<> LoginController::saveCredentials(QString email, QString password)
{
    if (!_services.writeSecure) {
        co_return;
    }
    auto write = _services.writeSecure;
    try {
        co_await write(QStringLiteral("email"), email);
        co_await write(QStringLiteral("password"), password);
    } catch (...) {
        // Only the prefill of the next visit is lost.
        CommonPrint::logCaught(QStringLiteral("saving the sign-in credentials"));
    }
}

} // namespace korvel::account
