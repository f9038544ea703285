/*
 * Refreshes the tray, flips settings, publishes the local address and runs the exit steps, with
 * app state read and written through the providers in the global container. handleExit() hands the
 * steps to a SystemExitCoordinator, and the slow calls they await go through exitStep() with a
 * limit each. handleClose() and the local address update may resume after the object has gone, so
 * they check a watch of _lifetime before using members again.
 */
#include "app/system_action.h"

#include "app/desktop_hosts.h"
#include "app/global_state.h"
#include "core/core_controller.h"
#include "core/core_event_manager.h"
#include "core/network_cleanup.h"
#include "providers/runtime_providers.h"
#include "providers/screen_state.h"
#include "providers/services.h"
#include "providers/setting_providers.h"
#include "storage/preferences.h"
#include "util/common_print.h"
#include "util/debouncer.h"
#include "util/detached.h"
#include "util/utils.h"

namespace korvel::app {
namespace {

// An exception ends here as a log entry, so a failed proxy clear cannot keep exitApplication()
// from reaching forceExit. The bool result is dropped.
QCoro::Task<> ignoreFailure(QCoro::Task<bool> task)
{
    try {
        co_await task;
    } catch (...) {
        CommonPrint::logCaught(QStringLiteral("clearing the system proxy at exit"));
    }
}

// Only drops the result to give exitStep() a Task<>; unlike ignoreFailure(), it lets an exception
// through.
QCoro::Task<> voidOf(QCoro::Task<bool> task) { co_await task; }

// The config is taken by value so the coroutine keeps its own copy while it waits; preferences is
// a reference and must outlive the save.
QCoro::Task<> saveSettings(storage::Preferences& preferences, Config config)
{
    const bool saved = co_await preferences.saveConfig(config);
    if (!saved) {
        CommonPrint::log(QStringLiteral("saving the settings at exit failed"), LogLevel::warning);
    }
}

} // namespace

// A null clock selects Clock::system(). _clock is bound from _parts because the parameter has been
// moved from, which relies on _parts being declared before it.
SystemAction::SystemAction(SystemActionParts parts)
    : _parts(std::move(parts)),
      _clock(_parts.clock ? *_parts.clock : Clock::system()),
      _localIpLookup(&utils::getLocalIpAddress)
{
}

// _lifetime is the last member and so the first destroyed: every watch reads false before the
// other members go.
SystemAction::~SystemAction() = default;

QCoro::Task<> SystemAction::updateTray()
{
    if (!_tray || !_parts.globalState->hasContainer()) {
        co_return;
    }
    const TrayState state = _parts.globalState->container().read(providers::trayStateProvider);
    co_await _tray->update(state);
}

QCoro::Task<> SystemAction::handleClose()
{
    state::Container& container = _parts.globalState->container();
    const AppSettingProps settings = container.read(providers::appSettingProvider);
    if (settings.minimizeOnExit) {
        const Config config = container.read(providers::configProvider);
        // Taken before the await, since back() reads _window. A save that returns false does not
        // stop the window from being hidden.
        const LifetimeWatch alive = _lifetime.watch();
        co_await _parts.preferences->saveConfig(config);
        if (!alive) {
            co_return;
        }
        co_await back();
        co_return;
    }
    co_await handleExit();
}

QCoro::Task<> SystemAction::handleExit()
{
    // Built on the first exit and then kept, so later calls reach the same coordinator and
    // isExiting() can ask it.
    if (!_coordinator) {
        // The explicit this-> is needed: inside its own initializer the plain name would mean the
        // local variable, not the method.
        auto closeWindow = [this] { return this->closeWindow(); };
        auto closeCore = [this] { return this->closeCore(); };
        auto exitApplication = [this] { return this->exitApplication(); };
        _coordinator = std::make_unique<SystemExitCoordinator>(_clock, closeWindow, closeCore, exitApplication);
    }
    auto cleanup = [this] { return cleanupExitResources(); };
    const Future<> running = _coordinator->exit(cleanup);
    co_await running;
}

QCoro::Task<> SystemAction::cleanupExitResources()
{
    // Hiding the window and removing the tray icon are started but not awaited, so a slow desktop
    // call does not hold up the save and the proxy clear below.
    if (_window) {
        detached(_window->hide(), _lifetime.watch(), "hiding the window at exit");
    }
    if (_tray) {
        detached(exitStep(_clock, _tray->destroy(), kTrayDestroyLimitMs), _lifetime.watch(),
                 "removing the tray icon at exit");
    }
    if (_parts.coreEvents) {
        _parts.coreEvents->dispose();
    }
    // A setting changed in the last moments is still waiting for its debounced save.
    if (_parts.preferences && _parts.globalState->hasContainer()) {
        co_await exitStep(
            _clock, saveSettings(*_parts.preferences, _parts.globalState->container().read(providers::configProvider)),
            kSettingsSaveLimitMs);
    }
    co_await exitStep(_clock, voidOf(stopSystemProxy()), kProxyClearLimitMs);
}

// Nothing is left to do in this step, as cleanupExitResources() already hides the window.
QCoro::Task<> SystemAction::closeWindow() { co_return; }

QCoro::Task<> SystemAction::closeCore()
{
    if (_parts.coreController) {
        co_await exitStep(_clock, _parts.coreController->close(), kCoreCloseLimitMs);
    }
    CommonPrint::log(QStringLiteral("exit"));
}

QCoro::Task<> SystemAction::exitApplication()
{
    // Clears the proxy again even if the cleanup step did so. forceExit must stay last, because
    // nothing after it runs when it succeeds.
    co_await exitStep(_clock, ignoreFailure(stopSystemProxy()), kFinalProxyClearLimitMs);
    if (_parts.forceExit) {
        _parts.forceExit();
    }
}

// False means either that there is no cleanup object or that the clear reported failure. Without a
// container the port is passed as 0.
QCoro::Task<bool> SystemAction::stopSystemProxy()
{
    if (!_parts.networkCleanup) {
        co_return false;
    }
    int port = 0;
    if (_parts.globalState->hasContainer()) {
        port = static_cast<int>(_parts.globalState->container().read(providers::patchClashConfigProvider).mixedPort);
    }
    const bool cleared = co_await _parts.networkCleanup->stopSystemProxy(true, port);
    co_return cleared;
}

QCoro::Task<> SystemAction::back()
{
    if (_window) {
        co_await _window->hide();
    }
}

void SystemAction::updateAutoLaunch()
{
    auto& setting = _parts.globalState->container().notifier(providers::appSettingProvider);
    AppSettingProps next = setting.state();
    next.autoLaunch = !next.autoLaunch;
    setting.setState(std::move(next));
}

void SystemAction::updateSystemProxy()
{
    auto& setting = _parts.globalState->container().notifier(providers::networkSettingProvider);
    NetworkProps next = setting.state();
    next.systemProxy = !next.systemProxy;
    setting.setState(std::move(next));
}

void SystemAction::updateTun()
{
    // The flag is nested, so the whole ClashConfig is copied, changed in one place and set back;
    // the other fields keep their values.
    auto& setting = _parts.globalState->container().notifier(providers::patchClashConfigProvider);
    ClashConfig next = setting.state();
    next.tun.enable = !next.tun.enable;
    setting.setState(std::move(next));
}

void SystemAction::toPage(PageLabel page)
{
    _parts.globalState->container().notifier(providers::currentPageLabelProvider).setState(page);
}

void SystemAction::updateLocalIpDebounced()
{
    Debouncer& debouncer = *_parts.globalState->container().read(providers::debouncerProvider);
    // The debouncer belongs to the container and may call back after this object has gone, hence
    // the watch beside the raw this.
    debouncer.call(FunctionTag::updateLocalIp, [this, alive = _lifetime.watch()] {
        if (alive) {
            detached(updateLocalIp(), alive, "updating the local address");
        }
    });
}

QCoro::Task<> SystemAction::updateLocalIp()
{
    // Numbers the calls so that only the newest one publishes. With calls at 0 and 100 ms, the
    // first wakes at 300, finds 2 instead of its own 1 and stops; the second publishes at 400.
    const qint64 request = ++_localIpRequest;
    _parts.globalState->container().notifier(providers::localIpProvider).setState(std::nullopt);
    const LifetimeWatch alive = _lifetime.watch();
    co_await _clock.sleep(kLocalIpDelayMs);
    // The watch must be tested first, because _localIpRequest is itself a member.
    if (!alive || request != _localIpRequest) {
        co_return;
    }
    _parts.globalState->container().notifier(providers::localIpProvider).setState(_localIpLookup());
}

} // namespace korvel::app
