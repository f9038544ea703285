#pragma once

// Starts and stops the proxy run (the core's listeners and the update timers), applies the current profile to
// the core, pushes changed core settings, switches the outbound mode and asks for the helper service when TUN
// is switched on.
//
// Order: every updateStatus call makes a new request token and supersedes the earlier ones; the start and stop
// steps share one serial scheduler and re-check their token before each stage. Profile applications run one at
// a time on another scheduler, in call order. The last applied set-up is recorded only once the core has
// accepted the configuration.

#include "async/lifetime.h"
#include "providers/actions/actions_shell.h"
#include "async/serial_queue.h"
#include "base/enumeration.h"
#include "base/json.h"
#include "models/app_state.h"
#include "models/core_params.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace korvel::actions {

class Actions;

KORVEL_ENUM(SetupTaskResult, completed, handoffToCoreRestart)

class SetupAction {
public:
    // Runs after the core has taken the configuration and the groups were refreshed.
    using PreloadStep = std::function<QCoro::Task<>()>;

    explicit SetupAction(Actions& actions);
    ~SetupAction();

    QCoro::Task<> updateStatus(bool isStart, bool isInit = false);
    QCoro::Task<> initStatus();
    QCoro::Task<> handleStop();
    QCoro::Task<bool> needSetup();
    void fullSetup();
    void updateConfigDebounce();
    void changeMode(Mode mode);
    // False: the helper service was just installed and the core must restart before the set-up goes on.
    QCoro::Task<bool> requestAdmin(bool enableTun);
    bool effectiveTunEnable(bool enable) const;
    QCoro::Task<> restartCoreAfterAuthorization();

    // True when the set-up completed or nothing had to be done; false without a current profile or after a
    // failure (shown as a message).
    QCoro::Task<bool> applyProfile(bool force, bool silence = false, PreloadStep preload = {});
    void applyProfileDebounce(bool force = false);
    // The final configuration for the profile of state.
    QCoro::Task<Json> getProfile(ClashConfig patch, SetupState state);
    SetupParams setupParams() const;
    QCoro::Task<> syncCoreTestUrl();
    void tryCheckIp();

private:
    struct RunRequest {};
    using Token = std::shared_ptr<const RunRequest>;

    static QCoro::Task<> startStep(SetupAction* self, Token token, LifetimeWatch alive);
    static QCoro::Task<> runStep(SetupAction* self, Token token, LifetimeWatch alive);
    static QCoro::Task<> stopStep(SetupAction* self, Token captured, LifetimeWatch alive);
    static QCoro::Task<std::optional<SetupTaskResult>> setupTask(SetupAction* self, bool silence, PreloadStep preload);
    QCoro::Task<> handleStart(Token token);
    QList<ActionsShell::UpdateTask> updateTasks();
    QCoro::Task<SetupTaskResult> setupConfig();
    QCoro::Task<> updateConfigNow();
    QCoro::Task<> ensureControllerSecret();
    // TUN cannot take effect: the switch goes off and the user is told why.
    void turnTunOff(bool notify = true);
    bool isCurrent(const Token& token) const { return _runRequest == token; }

    Actions& _actions;
    SerialTaskScheduler _setupScheduler;
    SerialTaskScheduler _runScheduler;
    Token _runRequest;
    Lifetime _lifetime;
};

} // namespace korvel::actions
