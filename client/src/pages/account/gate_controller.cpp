/*
 * Runs the start-up steps in a fixed order, reports whether a token was found, and leaves a
 * session warm-up running in the background. start() launches resolve(), which wraps runSequence()
 * and turns an exception into the outcome false; finish() records the outcome and announces it.
 * The services are reached through GateSteps, whose hooks are copied into the coroutines so that
 * they can go on after the controller is deleted.
 */
#include "pages/account/gate_controller.h"

#include "app/application.h"
#include "app/global_state.h"
#include "async/completion.h"
#include "pages/screen/screen_context.h"
#include "panel/api_service.h"
#include "panel/config_service.h"
#include "platform/system_services.h"
#include "providers/panel_notifiers.h"
#include "state/container.h"
#include "storage/preferences.h"
#include "storage/secure_preferences.h"
#include "util/common_print.h"
#include "util/detached.h"

#include <QPointer>

namespace korvel::account {
namespace {

QCoro::Task<> awaitPreferences(storage::Preferences* preferences) { co_await preferences->isInit(); }

// Turns a failed check into false. The function is taken by value, so the coroutine frame keeps it
// alive across the await.
QCoro::Task<bool> checkAvailabilityQuietly(std::function<QCoro::Task<bool>()> check)
{
    try {
        co_return co_await check();
    } catch (...) {
        co_return false;
    }
}

// A missing hook counts as no token. The warm-up asks again after its waits, because the token may
// be gone by then.
bool holdsToken(const GateSteps& steps) { return steps.hasToken && steps.hasToken(); }

} // namespace

// The hooks capture plain pointers, so the services must outlive both the sequence and the
// warm-up. Without an application the hooks stay empty, and the sequence then resolves to false.
GateSteps GateSteps::fromContext(const screen::ScreenContext& context)
{
    GateSteps steps;
    app::Application* application = context.application;
    if (!application) {
        return steps;
    }
    state::Container* container = context.container;
    panel::ApiService* api = &application->api();
    panel::ConfigService* config = &application->configService();
    storage::Preferences* preferences = &application->preferences();
    storage::SecurePreferences* secure = &application->securePreferences();
    app::GlobalState* global = &application->globalState();
    steps.waitPreferencesLoaded = [preferences] { return awaitPreferences(preferences); };
    steps.migrateLegacyPlaintext = [secure] { return secure->migrateLegacyPlaintext(); };
    // Without the system services (tests, tools) the probe is skipped; the client always has them.
    if (platform::System* system = context.system) {
        steps.initPlatformKind = [system] { return system->initPlatformKind(); };
    }
    steps.setExtraUserAgentTag = [global](const QString& tag) { global->setExtraUserAgentTag(tag); };
    // This lambda is itself a coroutine, and its capture lives in the closure, not in the
    // coroutine frame. The GateSteps holding it must therefore stay alive until the task ends,
    // which the local copy in runSequence() ensures.
    steps.loadCachedRemoteConfig = [config]() -> QCoro::Task<> { co_await config->loadCachedRemoteConfig(); };
    steps.loadSavedApiBaseUrl = [api] { return api->loadSavedApiBaseUrl(); };
    steps.loadSavedToken = [api] { return api->loadSavedToken(); };
    steps.hasToken = [api] { return api->getToken().has_value(); };
    steps.checkAvailability = [config] { return config->checkAvailability(false); };
    steps.refreshTokenOnAppStartup = [api] { return api->refreshTokenOnAppStartup(); };
    if (container) {
        steps.restoreUserInfoFromCache = [container] {
            return container->notifier(providers::userInfoStateProvider).restoreUserInfoFromCache();
        };
        steps.restoreSubscribeInfoFromCache = [container] {
            return container->notifier(providers::subscribeInfoStateProvider).restoreSubscribeInfoFromCache();
        };
    }
    // The start-up signal goes through the global state's container, which outlives any screen.
    steps.notifyStartupSessionReady = [global] {
        if (global->hasContainer()) {
            global->container().notifier(providers::panelRefreshSignalProvider).notifyStartupSessionReady();
        }
    };
    return steps;
}

GateController::GateController(GateSteps steps, Clock& clock, QObject* parent)
    : QObject(parent), _steps(std::move(steps)), _clock(clock)
{
}

void GateController::start()
{
    if (_started) {
        return;
    }
    _started = true;
    detached(resolve(), this);
}

QCoro::Task<> GateController::resolve()
{
    const QPointer self(this);
    bool failed = false;
    try {
        co_await runSequence();
    } catch (...) {
        // Neither shown nor logged: the user simply signs in.
        failed = true;
    }
    if (!self) {
        co_return;
    }
    // On success runSequence() has already called finish().
    if (failed) {
        finish(false);
    }
}

QCoro::Task<> GateController::runSequence()
{
    const QPointer self(this);
    // The members are gone if the controller is deleted during an await. The remaining steps then
    // still run, on this copy and on the clock, which must outlive them.
    GateSteps steps = _steps;
    Clock& clock = _clock;
    if (steps.waitPreferencesLoaded) {
        // After 5 s the sequence goes on; later reads wait for the store themselves.
        const Future<> loaded = startFuture(steps.waitPreferencesLoaded());
        co_await loaded.wait(clock, kPreferencesWaitMs);
    }
    if (steps.migrateLegacyPlaintext) {
        co_await steps.migrateLegacyPlaintext();
    }
    if (steps.initPlatformKind) {
        co_await steps.initPlatformKind();
    }
    if (steps.setExtraUserAgentTag) {
        steps.setExtraUserAgentTag(QString());
    }
    if (steps.loadCachedRemoteConfig) {
        co_await steps.loadCachedRemoteConfig();
    }
    if (steps.loadSavedApiBaseUrl) {
        co_await steps.loadSavedApiBaseUrl();
    }
    if (steps.loadSavedToken) {
        co_await steps.loadSavedToken();
    }
    // Asked after loadSavedToken has ended, since a token restored from storage is not there
    // earlier.
    const bool session = steps.hasToken && steps.hasToken();
    if (session) {
        // Both restores are started before either is awaited, so they overlap instead of adding
        // up.
        std::optional<Future<>> user;
        std::optional<Future<>> subscribe;
        if (steps.restoreUserInfoFromCache) {
            user = startFuture(steps.restoreUserInfoFromCache());
        }
        if (steps.restoreSubscribeInfoFromCache) {
            subscribe = startFuture(steps.restoreSubscribeInfoFromCache());
        }
        if (user) {
            co_await *user;
        }
        if (subscribe) {
            co_await *subscribe;
        }
    }
    // The warm-up may outlive the gate: it holds only copies of the hooks.
    if (self) {
        self->_warmUpStarted = true;
    }
    // Never fails; runs on by itself.
    (void)startFuture(warmUpSession(steps));
    if (!self) {
        co_return;
    }
    finish(session);
}

void GateController::finish(bool session)
{
    // The first outcome stands, so resolved is emitted at most once.
    if (_outcome) {
        return;
    }
    // Set before the signal: GatePage's slot reads outcome() and would do nothing while it is
    // unset.
    _outcome = session;
    emit resolved(session);
}

QCoro::Task<> warmUpSession(GateSteps steps)
{
    std::optional<Future<bool>> check;
    if (steps.checkAvailability) {
        check = startFuture(checkAvailabilityQuietly(steps.checkAvailability));
    }
    // Without a token the check is still awaited, but its answer goes unused and neither re-login
    // nor signal follows.
    if (!holdsToken(steps)) {
        if (check) {
            co_await check->wait(Clock::system());
        }
        co_return;
    }
    bool available = false;
    if (check) {
        co_await check->wait(Clock::system());
        // An unfinished check, an error and the answer false all count as unavailable, which skips
        // the re-login but not the start-up signal.
        available = check->isReady() && !check->error() && check->result();
    }
    if (!holdsToken(steps)) {
        co_return;
    }
    if (available && steps.refreshTokenOnAppStartup) {
        // A failed re-login is logged and its bool answer is not read; what decides about the
        // signal is whether a token is still held afterwards.
        try {
            co_await steps.refreshTokenOnAppStartup();
        } catch (...) {
            CommonPrint::logCaught(QStringLiteral("start-up re-login"));
        }
    }
    if (holdsToken(steps) && steps.notifyStartupSessionReady) {
        steps.notifyStartupSessionReady();
    }
}

} // namespace korvel::account
