#pragma once

// LoginController: the sign-in screen without pixels. It prepares the remote configuration and an API host (a
// silent first load, automatic retries after 2, 4, 8, 16 and 32 s with a visible countdown, a manual retry), asks
// for a captcha token when the Tessiv panel's site configuration wants one, signs in, keeps the credentials in
// the encrypted preferences and hands over to the login completion. Every text it shows comes from here.

#include "async/clock.h"
#include "async/completion.h"
#include "base/json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace korvel::screen {
struct ScreenContext;
}

namespace korvel::account {

// What the screen calls; fromContext fills them from the application, the screen adds what needs its widgets.
struct LoginServices {
    std::function<bool()> isHostReady;
    std::function<QCoro::Task<bool>(bool forceRefresh)> checkAvailability;
    // The kind the last availability check recorded ("CONFIG_ERROR", "API_HOST_ERROR", ...), none when none.
    std::function<std::optional<QString>()> availabilityError;
    // The detail of the last failed host search.
    std::function<std::optional<QString>()> hostDetail;
    std::function<bool()> hasRemoteConfig;
    std::function<bool()> remoteConfigDeclaresTessiv;
    std::function<bool()> hasApiBaseUrl;
    std::function<QCoro::Task<Json>()> fetchSiteConfig;
    // The captcha dialog for the site key; the token or none.
    std::function<QCoro::Task<std::optional<QString>>(QString siteKey)> askTurnstile;
    std::function<QCoro::Task<>(QString email, QString password, std::optional<QString> cfToken)> login;
    std::function<QCoro::Task<std::optional<QString>>(QString key)> readSecure;
    std::function<QCoro::Task<>(QString key, QString value)> writeSecure;
    // The login completion with the default navigation (the login screen is replaced by the home screen).
    std::function<QCoro::Task<>()> completeLogin;

    static LoginServices fromContext(const screen::ScreenContext& context);
};

// The error banner's icon: by the configuration error's kind, or a lock for a refused sign-in.
enum class ConfigErrorIcon { settingsSuggest, cloudOff, errorOutline, lock };

class LoginController : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxAutoRetries = 5;
    static constexpr qint64 kTickMs = 1'000;

    LoginController(LoginServices services, Clock& clock, QObject* parent = nullptr);
    ~LoginController() override;

    // The screen opened: prefill and the silent first load.
    void open();

    // --- the form ------------------------------------------------------------------------------------------
    QString email() const { return _email; }
    QString password() const { return _password; }
    void setEmail(const QString& text) { _email = text; }
    void setPassword(const QString& text) { _password = text; }
    // Set by the last submit; empty when the field is valid.
    QString emailError() const { return _emailError; }
    QString passwordError() const { return _passwordError; }

    // --- state ---------------------------------------------------------------------------------------------
    bool loginRunning() const { return _loginRunning; }
    bool configLoading() const { return _configLoading; }
    bool configProblemShown() const { return _configProblemShown; }
    std::optional<QString> errorMessage() const { return _errorMessage; }
    ConfigErrorIcon errorIcon() const;
    // The host search's detail the banner offers in a dialog: only for an API-host failure.
    QString bannerDetail() const;
    int autoRetryCount() const { return _autoRetryCount; }
    bool autoRetryActive() const { return _autoRetryActive; }
    std::optional<int> countdown() const { return _countdown; }
    // The login button waits for the configuration: loading and no API base yet.
    bool waitingForConfig() const;
    // The texts of the configuration status corner.
    QString countdownText() const;
    QString retryTooltip() const;

    // --- commands ------------------------------------------------------------------------------------------
    QCoro::Task<> loadConfig(bool manualRetry = false, bool silent = false);
    // The retry button: ends an automatic series and retries at once.
    void retryNow();
    QCoro::Task<> login();
    void cancelAutoRetry();
    // The remote configuration changed.
    void remoteConfigChanged();

    // The message for the recorded configuration error kind.
    QString configErrorMessage() const;

signals:
    void changed();
    // Only the countdown: the chip repaints alone.
    void countdownChanged();
    void fieldsPrefilled();

private:
    QCoro::Task<> loadConfigImpl(bool manualRetry, bool silent);
    QCoro::Task<> prefillSavedCredentials();
    QCoro::Task<> saveCredentials(QString email, QString password);
    void syncFromService();
    void scheduleRetry();
    void tick();
    void setCountdown(std::optional<int> value);
    bool validate();

    LoginServices _services;
    Clock& _clock;

    QString _email;
    QString _password;
    QString _emailError;
    QString _passwordError;

    bool _loginRunning = false;
    bool _configLoading = false;
    bool _configProblemShown = false;
    std::optional<QString> _errorMessage;
    // The icon of a message the sign-in itself gave; none while the message is the configuration's.
    std::optional<ConfigErrorIcon> _signInIcon;
    int _autoRetryCount = 0;
    bool _autoRetryActive = false;
    std::optional<int> _countdown;
    std::unique_ptr<TimerHandle> _timer;
    std::optional<Future<>> _inFlight;
    quint64 _loadSerial = 0;
};

} // namespace korvel::account
