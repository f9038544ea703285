/*
 * Drives the proxy run and feeds the current profile to the core. updateStatus marks its request
 * as the newest with a token and queues a start or stop step; applyProfile queues setupTask, which
 * builds the configuration, writes it to disk, has the core take it and refreshes the groups. On
 * an initial start the start step travels as the preload of the set-up, so the listeners come up
 * after the configuration. The object can go away while a coroutine is suspended, so the
 * coroutines hold a watch on _lifetime and test it after a co_await before they touch members
 * again.
 */
#include "providers/actions/setup_action.h"

#include "base/errors.h"
#include "util/common_print.h"
#include "util/detached.h"
#include "util/script_runner.h"
#include "util/user_agent.h"
#include "core/core_controller.h"
#include "core/embedded_proxy_service.h"
#include "l10n/app_localizations.h"
#include "profile/real_profile.h"
#include "profile/tasks.h"
#include "providers/actions/actions.h"
#include "providers/actions/common_action.h"
#include "providers/actions/core_action.h"
#include "providers/actions/proxies_action.h"
#include "providers/actions/setup_rules.h"
#include "providers/core_derived_state.h"
#include "providers/database_providers.h"
#include "providers/proxy_group_state.h"
#include "providers/runtime_providers.h"
#include "providers/setting_providers.h"
#include "storage/config_encrypt.h"
#include "storage/secure_preferences.h"

namespace korvel::actions {
namespace {

using namespace korvel::providers;

const QString kGlobal = QStringLiteral("GLOBAL");

// Gives the queued job in applyProfile a task of the right type to return once the object has
// gone, so that lambda need not be a coroutine itself.
QCoro::Task<std::optional<SetupTaskResult>> noSetupResult() { co_return std::nullopt; }

// The bind failure as the core reports it on Linux and on Windows.
bool isPortTaken(const QString& error)
{
    // The result only picks the message in runStep; an error with other wording still counts as a
    // failed start and gets the general text.
    return error.contains(QStringLiteral("address already in use"), Qt::CaseInsensitive)
           || error.contains(QStringLiteral("only one usage of each socket address"), Qt::CaseInsensitive);
}

// The jobs handed to the schedulers are built here, outside the coroutines (DEVELOPING.md).
std::function<QCoro::Task<std::optional<SetupTaskResult>>()> makeSetupJob(
    std::function<QCoro::Task<std::optional<SetupTaskResult>>(bool, SetupAction::PreloadStep)> task, bool silence,
    SetupAction::PreloadStep preload)
{
    // The returned lambda is a plain function that passes its captures on as arguments, so the
    // coroutine it starts owns its copies and does not depend on the closure staying alive.
    return [task = std::move(task), silence, preload = std::move(preload)] { return task(silence, preload); };
}

} // namespace

SetupAction::SetupAction(Actions& actions) : _actions(actions) {}

// Ending the lifetime turns the watches held by suspended coroutines and pending debounced calls
// to false, which makes them return instead of using a destroyed object.
SetupAction::~SetupAction() { _lifetime.end(); }

// ---- the run ------------------------------------------------------------------------------------------------

QCoro::Task<> SetupAction::updateStatus(bool isStart, bool isInit)
{
    const ActionServices& s = _actions.services();
    const LifetimeWatch alive = _lifetime.watch();
    const Token token = std::make_shared<const RunRequest>();
    // Stored before the first co_await, so steps of an earlier request that are still queued or
    // suspended fail isCurrent from here on.
    _runRequest = token;
    if (!isStart) {
        // A set-up still waiting from the last start would otherwise reach the core after the
        // stop.
        s.debouncer.cancel(FunctionTag::applyProfile);
        co_await handleStop();
        // If a new start came in while the stop was waiting, the counters and the run time belong
        // to that run and must not be cleared here.
        if (alive && isCurrent(token)) {
            s.core.resetTraffic();
            s.container.notifier(trafficsProvider).clear();
            s.container.notifier(totalTrafficProvider).setState(Traffic{});
            s.container.notifier(runTimeProvider).setState(std::nullopt);
            s.container.notifier(checkIpNumProvider).add();
        }
        co_return;
    }
    if (isInit) {
        // initStatus returns early when the startup status is false, so the automatic start is
        // used up at this point.
        s.shell.setStartupStatus(false);
        // The lambda hands its captures to a static coroutine as parameters. Were it a coroutine
        // itself, it would read them from a closure that may be gone when it resumes.
        PreloadStep preload = [this, token, alive]() -> QCoro::Task<> { return startStep(this, token, alive); };
        const bool applied = co_await applyProfile(true, false, preload);
        // A failed set-up skips the group refresh inside setupTask, and a completed one can still
        // leave the list empty; in both cases the groups are asked for once more, unless a newer
        // request has taken over.
        if (alive && isCurrent(token) && (!applied || s.container.read(groupsProvider).isEmpty())) {
            co_await _actions.proxies().updateGroups();
        }
        co_return;
    }
    // When tryStartCore reports a restart, this call starts no listeners itself; the same holds
    // before the app is initialised.
    const bool restarted = co_await _actions.core().tryStartCore();
    if (alive && !restarted && isCurrent(token) && s.container.read(initProvider)) {
        co_await handleStart(token);
        if (alive && isCurrent(token)) {
            // Forced, so the profile is sent even if its set-up state has not changed since the
            // last accepted one. The listeners are already up by now, unlike in the initial start
            // above.
            applyProfileDebounce(true);
        }
    }
}

// Static with self as a parameter, so that the watch can be tested before the object is touched.
// The set-up that runs this as its preload may take long, hence the second look at the token.
QCoro::Task<> SetupAction::startStep(SetupAction* self, Token token, LifetimeWatch alive)
{
    if (alive && self->isCurrent(token)) {
        co_await self->handleStart(token);
    }
}

QCoro::Task<> SetupAction::handleStop()
{
    const LifetimeWatch alive = _lifetime.watch();
    // Empty when no updateStatus call has been made yet; stopStep then lets the stop through.
    const Token captured = _runRequest;
    auto job = [this, captured, alive] { return stopStep(this, captured, alive); };
    co_await _runScheduler.run(job);
}

QCoro::Task<> SetupAction::stopStep(SetupAction* self, Token captured, LifetimeWatch alive)
{
    // A stop that waited in the queue behind other steps is dropped if a newer request replaced
    // its token meanwhile. Without a token there is nothing to compare, and the stop runs.
    if (!alive || (captured && !self->isCurrent(captured))) {
        co_return;
    }
    const ActionServices& s = self->_actions.services();
    // The listeners close first, and the shell's own stop follows once that call has returned.
    co_await s.core.stopListener();
    if (alive) {
        co_await s.shell.handleStop();
    }
}

// Shares _runScheduler with handleStop, so a start cannot overlap a stop that is still closing the
// listeners.
QCoro::Task<> SetupAction::handleStart(Token token)
{
    const LifetimeWatch alive = _lifetime.watch();
    auto job = [this, token, alive] { return runStep(this, token, alive); };
    co_await _runScheduler.run(job);
}

QList<ActionsShell::UpdateTask> SetupAction::updateTasks()
{
    // The tasks capture the CommonAction pointer and carry no watch, so they are valid only while
    // the actions exist.
    CommonAction* common = &_actions.common();
    QList<ActionsShell::UpdateTask> tasks;
    tasks.append([common] { return common->updateRunTimeTask(); });
    tasks.append([common] { return common->updateTraffic(); });
    return tasks;
}

// Starts the listeners, then hands the update tasks to the shell. The token is tested before and
// after the slow call, so a superseded start ends quietly and leaves the state to the newer
// request.
QCoro::Task<> SetupAction::runStep(SetupAction* self, Token token, LifetimeWatch alive)
{
    if (!alive || !self->isCurrent(token)) {
        co_return;
    }
    const ActionServices& s = self->_actions.services();
    // While suspended the listeners stay down, but the shell is still started with its update
    // tasks.
    if (!s.container.read(suspendProvider)) {
        // A core that fails the call (its port taken, say) has not started either.
        bool started = false;
        bool portTaken = false;
        try {
            QCoro::Task<bool> starting = s.core.startListener();
            started = co_await starting;
        } catch (...) {
            CommonPrint::logCaught(QStringLiteral("starting the listeners"));
            // The exception goes no further: started stays false, so a throw and a plain false
            // from the core take the same failure path below.
            portTaken = isPortTaken(errorText(std::current_exception()));
        }
        if (!alive || !self->isCurrent(token)) {
            co_return;
        }
        if (!started) {
            // Undo the run on the shell's side before the message, so that no run time goes on
            // counting for listeners that are not up.
            co_await s.shell.handleStop();
            if (!alive) {
                co_return;
            }
            s.container.notifier(runTimeProvider).setState(std::nullopt);
            // A taken port is the user's to fix: name it and where to change it.
            const int port = s.container.read(patchClashConfigProvider).mixedPort;
            s.shell.showError(portTaken ? s.texts().proxyPortInUse(port) : s.texts().proxyStartFailed());
            co_return;
        }
    }
    if (!alive || !self->isCurrent(token)) {
        co_return;
    }
    const QList<ActionsShell::UpdateTask> tasks = self->updateTasks();
    co_await s.shell.handleStart(tasks);
}

// Decides at app start between resuming or starting the run and merely loading the profile, so
// that the groups can be shown while the proxy is off.
QCoro::Task<> SetupAction::initStatus()
{
    const ActionServices& s = _actions.services();
    if (!s.shell.startupStatus()) {
        CommonPrint::log(QStringLiteral("init status cancel"));
        co_return;
    }
    CommonPrint::log(QStringLiteral("init status"));
    const std::optional<QDateTime> start = s.shell.runStartTime();
    // A start time in the past means a run is already going: with a start at 10:00 and a clock at
    // 10:05 it is taken up again, even when autoRun is off. No start time, or one in the future,
    // leaves the choice to autoRun.
    const bool running = start && *start < s.clock.now();
    if (!running && !s.container.read(appSettingProvider).autoRun) {
        co_await applyProfile(true);
        co_return;
    }
    co_await updateStatus(true, true);
}

// Compares the present set-up state with the one setupConfig recorded when the core last accepted
// a configuration. Without a current profile there is nothing to set up and the answer is false.
QCoro::Task<bool> SetupAction::needSetup()
{
    const ActionServices& s = _actions.services();
    const std::optional<qint64> id = s.container.read(currentProfileIdProvider);
    if (!id) {
        co_return false;
    }
    const LifetimeWatch alive = _lifetime.watch();
    const SetupState state = co_await s.container.future(setupStateProvider(id));
    // The watch comes first in the condition, so the shell is not read once the object has gone.
    co_return alive&& state.needSetup(s.shell.lastSetupState());
}

void SetupAction::fullSetup()
{
    const ActionServices& s = _actions.services();
    if (!s.container.read(initProvider)) {
        return;
    }
    // Earlier delay results are dropped before the set-up begins; the set-up itself is detached,
    // so the logs and requests below are replaced without waiting for it to finish.
    s.container.notifier(delayDataSourceProvider).setState(DelayMap());
    detached(applyProfile(true), _lifetime.watch(), "SetupAction fullSetup");
    s.container.notifier(logsProvider).setState(FixedList<Log>(500));
    s.container.notifier(requestsProvider).setState(FixedList<TrackerInfo>(500));
}

// ---- core settings ------------------------------------------------------------------------------------------

void SetupAction::updateConfigDebounce()
{
    const LifetimeWatch alive = _lifetime.watch();
    _actions.services().debouncer.call(FunctionTag::updateConfig, [this, alive] {
        // The debouncer can fire after this object has gone, so the watch is tested before a
        // member is called.
        if (alive) {
            detached(updateConfigNow(), alive, "SetupAction updateConfig");
        }
    });
}

// Sends the changed settings straight to the core without rebuilding the profile. Failures end
// here as a log line and a message, since the caller is detached and could not handle them.
QCoro::Task<> SetupAction::updateConfigNow()
{
    const ActionServices& s = _actions.services();
    const LifetimeWatch alive = _lifetime.watch();
    // Three outcomes: empty after a failure, false once the core has taken the settings, true when
    // the core has to restart first.
    std::optional<bool> restart;
    try {
        UpdateParams params = s.container.read(updateParamsProvider);
        const bool admitted = co_await requestAdmin(params.tun.enable);
        if (!alive) {
            co_return;
        }
        if (!admitted) {
            restart = true;
        } else {
            // requestAdmin also admits when authorization was refused, so TUN is worked out again.
            // With TUN wanted but refused, the state is no longer authorized and the core gets
            // false.
            params.tun.enable = effectiveTunEnable(params.tun.enable);
            const QString answer = co_await s.core.updateConfig(params);
            if (!alive) {
                co_return;
            }
            s.container.notifier(checkIpNumProvider).add();
            // A non-empty answer is the core's error text; throwing it sends it through the same
            // handling as a failed call.
            if (!answer.isEmpty()) {
                throw Error(answer);
            }
            restart = false;
        }
    } catch (...) {
        const QString error = errorText(std::current_exception());
        CommonPrint::log(QStringLiteral("updateConfig ===> ") + error, LogLevel::warning);
        if (!alive) {
            co_return;
        }
        s.shell.showNotifier(error);
    }
    // An empty optional does not equal true, so a failed update does not restart the core.
    if (restart == true) {
        co_await restartCoreAfterAuthorization();
    }
}

// Returns true when the caller may go on, with or without TUN, so callers must still pass the
// switch through effectiveTunEnable. Authorization is asked for only in the state none; later
// calls pass straight through.
QCoro::Task<bool> SetupAction::requestAdmin(bool enableTun)
{
    const ActionServices& s = _actions.services();
    if (!enableTun || s.container.read(authorizedTunEnableProvider) != TunAuthorizationState::none) {
        co_return true;
    }
    // Set before the wait, so a second call made while the prompt is open does not prompt again.
    // It goes on with TUN ineffective, because the state is not yet authorized.
    s.container.notifier(authorizedTunEnableProvider).setState(TunAuthorizationState::unauthorized);
    const LifetimeWatch alive = _lifetime.watch();
    AuthorizeCode code = AuthorizeCode::error;
    std::exception_ptr refusal;
    try {
        QCoro::Task<AuthorizeCode> authorizing = s.shell.authorizeCore();
        code = co_await authorizing;
    } catch (...) {
        refusal = std::current_exception();
    }
    if (!alive) {
        co_return false;
    }
    // A refusal with its own reason (the helper's folder or port) asks the user to act: TUN goes off, the reason
    // stays on screen until it is closed (a passing message would cut it short), and the set-up goes on without TUN.
    if (refusal) {
        turnTunOff(false);
        const QString reason = errorText(refusal);
        QCoro::Task<> shown = s.shell.showMessage(reason);
        detached(std::move(shown), alive, "SetupAction helper refusal");
        co_return true;
    }
    switch (code) {
    // Both none and success count as authorized. They differ in the result: none lets the caller
    // continue with the running core, success makes it restart the core first.
    case AuthorizeCode::none:
        s.container.notifier(authorizedTunEnableProvider).setState(TunAuthorizationState::authorized);
        co_return true;
    case AuthorizeCode::success:
        s.container.notifier(authorizedTunEnableProvider).setState(TunAuthorizationState::authorized);
        co_return false;
    case AuthorizeCode::error:
        break;
    }
    turnTunOff();
    co_return true;
}

// Resets the authorization state and switches TUN off in the stored settings. Pass false for
// notify when the caller shows a reason of its own, as requestAdmin does for a refusal.
void SetupAction::turnTunOff(bool notify)
{
    const ActionServices& s = _actions.services();
    // Asked again only when the user switches TUN on again.
    s.container.notifier(authorizedTunEnableProvider).setState(TunAuthorizationState::none);
    ClashConfig patch = s.container.read(patchClashConfigProvider);
    if (patch.tun.enable) {
        patch.tun.enable = false;
        s.container.notifier(patchClashConfigProvider).setState(patch);
    }
    if (notify) {
        s.shell.showNotifier(s.texts().tunAuthorizationFailed());
    }
}

// Needs requestAdmin to have run before: in the states none and unauthorized the result is false
// even with the switch on.
bool SetupAction::effectiveTunEnable(bool enable) const
{
    return enable
           && _actions.services().container.read(authorizedTunEnableProvider) == TunAuthorizationState::authorized;
}

// Keeps a failed restart from reaching the callers. TUN is switched off then, so that the next
// set-up does not depend on the authorization that led to the restart.
QCoro::Task<> SetupAction::restartCoreAfterAuthorization()
{
    const LifetimeWatch alive = _lifetime.watch();
    std::exception_ptr failure;
    try {
        const Future<> restart = _actions.core().restartCore();
        co_await restart;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && alive) {
        CommonPrint::log(QStringLiteral("restart after authorization failed: ") + errorText(failure),
                         LogLevel::warning);
        turnTunOff();
    }
}

void SetupAction::changeMode(Mode mode)
{
    const ActionServices& s = _actions.services();
    ClashConfig patch = s.container.read(patchClashConfigProvider);
    patch.mode = mode;
    s.container.notifier(patchClashConfigProvider).setState(patch);
    if (mode != Mode::global) {
        return;
    }
    // Read before fixGlobalGroupProxySelection, which may store another name; read afterwards, the
    // comparison below could no longer show a change.
    const std::optional<QString> selection = s.container.read(getProxyNameProvider(kGlobal));
    ProxiesAction& proxies = _actions.proxies();
    const std::optional<QString> fixed = proxies.fixGlobalGroupProxySelection();
    proxies.updateCurrentGroupName(kGlobal);
    // The core is told only about a real change during a run. If nothing was chosen before and the
    // fix stores a name, the two differ and the name is sent, with the open connections left
    // alone.
    if (s.container.read(isStartProvider) && fixed && !fixed->isEmpty() && fixed != selection) {
        detached(proxies.changeProxy(kGlobal, *fixed, false), _lifetime.watch(), "SetupAction changeMode");
    }
}

// ---- applying the profile -----------------------------------------------------------------------------------

QCoro::Task<bool> SetupAction::applyProfile(bool force, bool silence, PreloadStep preload)
{
    const ActionServices& s = _actions.services();
    const LifetimeWatch alive = _lifetime.watch();
    if (!force) {
        const bool need = co_await needSetup();
        if (!alive) {
            co_return false;
        }
        if (!need) {
            co_return true;
        }
    }
    if (!s.container.read(currentProfileIdProvider)) {
        co_return false;
    }
    // The queue outlives this object: a job that comes round after it is gone does nothing.
    std::function<QCoro::Task<std::optional<SetupTaskResult>>(bool, PreloadStep)> task =
        [this, alive](bool quiet, PreloadStep step) {
            return alive ? setupTask(this, quiet, std::move(step)) : noSetupResult();
        };
    auto job = makeSetupJob(std::move(task), silence, std::move(preload));
    const std::optional<SetupTaskResult> result = co_await _setupScheduler.run(job);
    if (!alive) {
        co_return false;
    }
    // The restart runs after the job has left the serial queue. Inside the job, any set-up asked
    // for during the restart would have to wait behind it.
    if (result == SetupTaskResult::handoffToCoreRestart) {
        co_await restartCoreAfterAuthorization();
        co_return true;
    }
    // An empty result, from a failed set-up or one dropped because the object has gone, compares
    // unequal and gives false.
    co_return result == SetupTaskResult::completed;
}

// Does the queued work and keeps exceptions inside, so a failure comes back as an empty result.
// The order is configuration, groups, providers, preload.
QCoro::Task<std::optional<SetupTaskResult>> SetupAction::setupTask(SetupAction* self, bool silence, PreloadStep preload)
{
    const ActionServices& s = self->_actions.services();
    const LifetimeWatch alive = self->_lifetime.watch();
    const auto indicator = loadingProvider(LoadingTag::proxies);
    if (!silence) {
        s.container.notifier(indicator).start();
    }
    std::optional<SetupTaskResult> result;
    std::exception_ptr failure;
    try {
        const SetupTaskResult step = co_await self->setupConfig();
        if (!alive) {
            co_return std::nullopt;
        }
        // The configuration has not been sent in this case, so refreshing the groups or starting
        // the listeners would work with the old one.
        if (step == SetupTaskResult::handoffToCoreRestart) {
            result = step;
        } else {
            co_await self->_actions.proxies().updateGroups();
            if (!alive) {
                co_return std::nullopt;
            }
            co_await self->_actions.proxies().updateProviders();
            // The preload brings the listeners up on an initial start. The result is set after it,
            // so a throw from it also counts as a failed set-up.
            if (preload && alive) {
                co_await preload();
            }
            result = SetupTaskResult::completed;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) {
        co_return std::nullopt;
    }
    // Reached after a failure too, because the catch above does not rethrow; otherwise the
    // indicator would stay on.
    if (!silence) {
        s.container.notifier(indicator).stop();
    }
    // silence hides the loading indicator only; a failure is shown in either case.
    if (failure) {
        const QString error = errorText(failure);
        CommonPrint::log(QStringLiteral("applyProfile ===> ") + error, LogLevel::warning);
        s.shell.showNotifier(error);
    }
    co_return result;
}

// Runs silently, without the loading indicator. Stopping the run cancels a waiting call through
// the same tag.
void SetupAction::applyProfileDebounce(bool force)
{
    const LifetimeWatch alive = _lifetime.watch();
    _actions.services().debouncer.call(FunctionTag::applyProfile, [this, alive, force] {
        if (alive) {
            detached(applyProfile(force, true), alive, "SetupAction applyProfile");
        }
    });
}

// Fills in the controller secret when the settings have none; one that is already there is kept.
QCoro::Task<> SetupAction::ensureControllerSecret()
{
    const ActionServices& s = _actions.services();
    if (!s.container.read(patchClashConfigProvider).secret.isEmpty()) {
        co_return;
    }
    const LifetimeWatch alive = _lifetime.watch();
    const QString secret = co_await s.securePreferences.controllerSecret();
    if (!alive) {
        co_return;
    }
    // The settings are read again after the wait, since setState replaces them whole: writing back
    // an older copy would undo changes made meanwhile, including a secret set by the user.
    ClashConfig patch = s.container.read(patchClashConfigProvider);
    if (patch.secret.isEmpty()) {
        patch.secret = secret;
        s.container.notifier(patchClashConfigProvider).setState(patch);
    }
}

// Builds the configuration file and has the core take it. A refusal by the core is thrown with its
// answer as the text. Completed is also returned without a profile and when the object has gone.
QCoro::Task<SetupTaskResult> SetupAction::setupConfig()
{
    const ActionServices& s = _actions.services();
    const std::optional<qint64> id = s.container.read(currentProfileIdProvider);
    if (!id) {
        co_return SetupTaskResult::completed;
    }
    CommonPrint::log(QStringLiteral("setup ===>"));
    // Each step below reads the actions again; when they went away meanwhile, the caller drops the result.
    const LifetimeWatch alive = _lifetime.watch();
    co_await _actions.core().ensureConnectedAndInitialized();
    if (!alive) {
        co_return SetupTaskResult::completed;
    }

    const std::optional<Profile> profile = s.container.read(currentProfileProvider);
    // The account profile is left out of this file check and download; for others a fresh download
    // is stored before the set-up state is read below.
    if (profile && profile->id != Profile::accountProfileId) {
        const std::optional<Profile> downloaded = co_await s.profileFiles.checkAndUpdateAndCopy(*profile);
        if (downloaded && alive) {
            co_await s.container.notifier(profilesProvider).put(*downloaded);
        }
    }
    if (!alive) {
        co_return SetupTaskResult::completed;
    }

    co_await ensureControllerSecret();
    if (!alive) {
        co_return SetupTaskResult::completed;
    }
    // Read after ensureControllerSecret, so that this copy already holds the secret.
    ClashConfig patch = s.container.read(patchClashConfigProvider);
    const bool admitted = co_await requestAdmin(patch.tun.enable);
    if (!alive) {
        co_return SetupTaskResult::completed;
    }
    // Leaves before the file is written, so the previous configuration stays in place for the
    // restart.
    if (!admitted) {
        co_return SetupTaskResult::handoffToCoreRestart;
    }
    // Changes this copy alone; the stored switch is handled by turnTunOff.
    patch.tun.enable = effectiveTunEnable(patch.tun.enable);

    // The same state builds the configuration and is recorded on success. A change made during the
    // set-up therefore still differs from the recorded one, and the next non-forced apply picks it
    // up.
    const SetupState state = co_await s.container.future(setupStateProvider(id));
    if (!alive) {
        co_return SetupTaskResult::completed;
    }
    const Json config = co_await getProfile(patch, state);
    if (!alive) {
        co_return SetupTaskResult::completed;
    }
    const QString yaml = co_await profile::encodeYamlTask(config);
    if (!alive) {
        co_return SetupTaskResult::completed;
    }
    // The core call below carries just the choices and the test URL, so the file must be fully
    // written before it is made.
    co_await storage::writeEncryptedConfigFile(s.paths.configFilePath(), yaml);
    if (!alive) {
        co_return SetupTaskResult::completed;
    }

    QString answer = co_await s.core.setupConfig(setupParams());
    // One retry after initialising the core, with parameters read afresh. If the core still
    // reports that it is not initialized, the switch below lets the answer be thrown.
    if (alive && classifySetupAnswer(answer) == SetupAnswer::notInitialized) {
        co_await _actions.core().initCore();
        if (alive) {
            answer = co_await s.core.setupConfig(setupParams());
        }
    }
    if (!alive) {
        co_return SetupTaskResult::completed;
    }
    switch (classifySetupAnswer(answer)) {
    case SetupAnswer::accepted:
        // Only now does it count as applied: a failed set-up is tried again by the next non-forced apply.
        s.shell.setLastSetupState(state);
        if (s.fallbackProxy) {
            s.fallbackProxy->mainConfigurationApplied();
        }
        s.container.notifier(checkIpNumProvider).add();
        co_return SetupTaskResult::completed;
    case SetupAnswer::missingFile:
        // Before initialisation a missing file is logged without a message to the user. The state
        // is not recorded here, so a later non-forced apply tries again.
        if (!s.container.read(initProvider)) {
            CommonPrint::log(QStringLiteral("配置文件尚未就绪（init 前静默）: ") + answer, LogLevel::warning);
            co_return SetupTaskResult::completed;
        }
        break;
    case SetupAnswer::notInitialized:
    case SetupAnswer::fatal:
        break;
    }
    throw Error(answer);
}

// Takes the raw configuration from the core and passes it through the script, the landing proxy
// and makeRealProfileTask, in that order. Proxies added by the script are thus in the list when
// the landing proxy is chained to it.
QCoro::Task<Json> SetupAction::getProfile(ClashConfig patch, SetupState state)
{
    const ActionServices& s = _actions.services();
    if (!state.profileId) {
        co_return Json::object();
    }
    const qint64 profileId = *state.profileId;
    const std::optional<RemoteConfig> remote = s.container.read(remoteConfigProvider);
    const std::optional<QString> remoteUa =
        remote ? std::optional<QString>(remote->subscriptionUserAgent) : std::optional<QString>();
    const QString userAgent = resolveSubscriptionUserAgent(s.appVersion, remoteUa);
    const NetworkProps network = s.container.read(networkSettingProvider);
    const bool overrideDns = s.container.read(overrideDnsProvider);

    const LifetimeWatch alive = _lifetime.watch();
    Json raw = co_await s.core.getConfig(profileId);
    if (!alive) {
        co_return Json();
    }

    std::optional<QString> script;
    QList<Rule> addedRules;
    QList<ProxyGroup> proxyGroups;
    QList<Rule> rules;
    // Just one kind of override is filled in, by the profile's overwrite type; the inputs of the
    // other kinds stay empty.
    switch (state.overwriteType) {
    case OverwriteType::script:
        if (state.script) {
            const ScriptFiles files(
                [&s](const QString& scriptId) { return s.paths.getScriptPath(scriptId.toLongLong()); });
            script = files.content(*state.script);
        }
        break;
    case OverwriteType::standard:
        addedRules = state.addedRules;
        break;
    case OverwriteType::custom:
        proxyGroups = state.proxyGroups;
        rules = state.rules;
        break;
    }
    // patch is a copy, so the TUN values derived for the route mode do not end up in the stored
    // settings.
    patch.tun = patch.tun.getRealTun(network.routeMode);

    // An exception from the script is not caught here and fails the whole set-up, unlike a landing
    // proxy error below.
    if (script && !script->isEmpty()) {
        raw = co_await handleEvaluate(*script, std::move(raw));
        if (!alive) {
            co_return Json();
        }
    }
    const std::optional<QString> landing = co_await s.securePreferences.getString(kLandingProxyKey);
    if (!alive) {
        co_return Json();
    }
    if (landing && !landing->isEmpty()) {
        try {
            // raw is passed as a copy and assigned only on success, so after an error the set-up
            // goes on with the configuration as it was before this step.
            raw = injectLandingProxy(raw, *landing, s.texts().landingProxyDefaultLabel(), s.securePreferences.cipher());
        } catch (...) {
            CommonPrint::log(QStringLiteral("landing proxy inject error: ") + errorText(std::current_exception()),
                             LogLevel::warning);
        }
    }
    MakeRealProfileState input;
    input.profilesPath = s.paths.profilesPath();
    input.profileId = profileId;
    input.rawConfig = std::move(raw);
    input.realPatchConfig = std::move(patch);
    input.overrideDns = overrideDns;
    input.appendSystemDns = network.appendSystemDns;
    input.proxyGroups = std::move(proxyGroups);
    input.rules = std::move(rules);
    input.addedRules = std::move(addedRules);
    input.defaultUA = userAgent;
    const Json real = co_await profile::makeRealProfileTask(std::move(input));
    co_return real;
}

// Read anew for each call to the core, so a choice or test URL changed during a long set-up is
// still included.
SetupParams SetupAction::setupParams() const
{
    const ActionServices& s = _actions.services();
    SetupParams params;
    params.selectedMap = s.container.read(selectedMapProvider);
    params.testUrl = s.container.read(effectiveTestUrlProvider);
    return params;
}

QCoro::Task<> SetupAction::syncCoreTestUrl()
{
    const ActionServices& s = _actions.services();
    // Without an accepted set-up there is nothing to bring up to date; the next full set-up
    // carries the test URL anyway.
    if (!s.container.read(initProvider) || !s.shell.lastSetupState()) {
        co_return;
    }
    const LifetimeWatch alive = _lifetime.watch();
    co_await _actions.core().ensureConnectedAndInitialized();
    if (!alive) {
        co_return;
    }
    // Repeats the set-up call without writing the file again. An error answer is only logged, and
    // the recorded set-up state stays as it is.
    const QString answer = co_await s.core.setupConfig(setupParams());
    if (!answer.isEmpty()) {
        CommonPrint::log(QStringLiteral("syncCoreTestUrl: ") + answer, LogLevel::warning);
    }
}

void SetupAction::tryCheckIp()
{
    const ActionServices& s = _actions.services();
    const NetworkDetectionState detection = s.container.read(networkDetectionProvider);
    // Asks for a new check only when there is no result and none is under way, so repeated calls
    // do not pile up checks.
    if (!detection.ipInfo && !detection.isLoading) {
        s.container.notifier(checkIpNumProvider).add();
    }
}

} // namespace korvel::actions
