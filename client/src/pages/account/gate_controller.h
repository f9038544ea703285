#pragma once

// GateController runs the client's start-up sequence for the gate screen: the preference store, the encrypted
// entries, the platform probe, the cached remote configuration, the saved API base and token and, with a token,
// the cached account records. Its outcome is whether a session was restored. The session warm-up (availability
// check, start-up re-login, start-up signal) starts in the background and never delays the outcome.

#include "async/clock.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace korvel::screen {
struct ScreenContext;
}

namespace korvel::account {

// The services the sequence calls, one hook each; a missing hook is skipped.
struct GateSteps {
    std::function<QCoro::Task<>()> waitPreferencesLoaded;
    std::function<QCoro::Task<>()> migrateLegacyPlaintext;
    std::function<QCoro::Task<>()> initPlatformKind;
    std::function<void(const QString&)> setExtraUserAgentTag;
    std::function<QCoro::Task<>()> loadCachedRemoteConfig;
    std::function<QCoro::Task<>()> loadSavedApiBaseUrl;
    std::function<QCoro::Task<>()> loadSavedToken;
    std::function<bool()> hasToken;
    std::function<QCoro::Task<>()> restoreUserInfoFromCache;
    std::function<QCoro::Task<>()> restoreSubscribeInfoFromCache;
    std::function<QCoro::Task<bool>()> checkAvailability;
    std::function<QCoro::Task<bool>()> refreshTokenOnAppStartup;
    std::function<void()> notifyStartupSessionReady;

    // The application's services behind the hooks.
    static GateSteps fromContext(const screen::ScreenContext& context);
};

class GateController : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kPreferencesWaitMs = 5'000;

    GateController(GateSteps steps, Clock& clock, QObject* parent = nullptr);

    // Starts the sequence once; later calls do nothing.
    void start();
    // Unset while the sequence runs.
    std::optional<bool> outcome() const { return _outcome; }
    // The warm-up started by the sequence, for tests: it may outlive the controller.
    bool warmUpStarted() const { return _warmUpStarted; }

signals:
    void resolved(bool session);

private:
    QCoro::Task<> resolve();
    QCoro::Task<> runSequence();
    void finish(bool session);

    GateSteps _steps;
    Clock& _clock;
    std::optional<bool> _outcome;
    bool _started = false;
    bool _warmUpStarted = false;
};

// The warm-up on its own: the availability check, then with a token the start-up re-login (only after a check
// that answered true) and the start-up signal. Never fails.
QCoro::Task<> warmUpSession(GateSteps steps);

} // namespace korvel::account
