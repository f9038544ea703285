/*
 * Carries core events into the state container and the shell's notices, and carries state changes
 * back as set-up calls and log switching. Log lines and geo updates are handled on the spot, delay
 * and provider results end in a debounced group refresh, and connections wait in a buffer for a
 * count or a timer. Provider loading and crash handling are coroutines started detached, which can
 * outlive the manager, so they guard their use of it after each wait that matters. Members are
 * bound to the services owned by the actions, which must therefore outlive this object.
 */
#include "manager/core_manager.h"

#include "core/core_controller.h"
#include "l10n/app_localizations.h"
#include "providers/actions/actions.h"
#include "providers/actions/proxies_action.h"
#include "providers/actions/setup_action.h"
#include "providers/core_derived_state.h"
#include "providers/runtime_providers.h"
#include "providers/setting_providers.h"
#include "util/common_print.h"
#include "util/detached.h"
#include "util/masking.h"

#include <QPointer>
#include <QTimer>

namespace korvel::manager {

namespace {

// The core complaining about a configuration file that the client has not written yet.
bool isMissingConfigNoise(const QString& text)
{
    // Lower case makes the match ignore case. A line such as "stat /x/config.yaml: no such file or
    // directory" matches the second test; the same line about another path does not, and is still
    // shown as an error.
    const QString lower = text.toLower();
    if (lower.contains(u"configuration file") && lower.contains(u"is empty")) {
        return true;
    }
    return lower.contains(u"stat ") && lower.contains(u"no such file")
           && (lower.contains(u"config.yaml") || lower.contains(u".config/mihomo"));
}

} // namespace

CoreManager::CoreManager(actions::Actions& actions, core::CoreEventManager& events, ForegroundCheck isForeground,
                         QObject* parent)
    : QObject(parent),
      _actions(actions),
      _core(actions.services().core),
      _container(actions.services().container),
      _events(events),
      _isForeground(std::move(isForeground)),
      _watchers(std::make_unique<QObject>())
{
    _events.addListener(this);
    watchState();
    // The watcher reacts only to a switch that differs from its starting value, so that value has
    // to be applied here.
    applyOpenLogs(_container.read(providers::appSettingProvider).openLogs);
}

CoreManager::~CoreManager()
{
    // The state callbacks capture this; destroying their parent object ends them before the rest
    // is taken down.
    _watchers.reset();
    _requestFlushTimer.reset();
    _requestBuffer.clear();
    _events.removeListener(this);
}

void CoreManager::watchState()
{
    // Only the profile id's changes, not those of the rest of the set-up state.
    auto lastProfileId = std::make_shared<std::optional<qint64>>(
        _container.read(providers::currentSetupStateProvider).value_or(SetupState()).profileId);
    _container.changes(providers::currentSetupStateProvider, _watchers.get(),
                       [this, lastProfileId](const std::optional<SetupState>& state) {
                           // No set-up state and a state without a profile both give nullopt, so
                           // passing between those two starts nothing, while going from a profile
                           // to none does run a set-up.
                           const std::optional<qint64> id = state ? state->profileId : std::nullopt;
                           if (*lastProfileId == id) {
                               return;
                           }
                           *lastProfileId = id;
                           // After the next frame, and only while this manager still exists.
                           QTimer::singleShot(0, this, [this] { _actions.setup().fullSetup(); });
                       });
    // The container tells a derived value only when it differs from the one before.
    _container.changes(providers::updateParamsProvider, _watchers.get(),
                       [this](const UpdateParams&) { _actions.setup().updateConfigDebounce(); });
    // Seeded with the current value, so a change to some other setting does not start or stop the
    // log again.
    auto lastOpenLogs = std::make_shared<bool>(_container.read(providers::appSettingProvider).openLogs);
    _container.changes(providers::appSettingProvider, _watchers.get(),
                       [this, lastOpenLogs](const AppSettingProps& props) {
                           if (props.openLogs != *lastOpenLogs) {
                               *lastOpenLogs = props.openLogs;
                               applyOpenLogs(props.openLogs);
                           }
                       });
}

void CoreManager::applyOpenLogs(bool open)
{
    if (open) {
        _core.startLog();
    } else {
        _core.stopLog();
    }
}

void CoreManager::onLog(const Log& log)
{
    // What is stored or shown comes from this masked copy; the original serves only the noise test
    // below.
    Log masked = log;
    masked.payload = utils::filterSensitiveDomains(log.payload);
    _container.notifier(providers::logsProvider).addLog(masked);
    // Looked for in the line as the core wrote it: the masking hides file names such as config.yaml.
    if (log.logLevel == LogLevel::error && !isMissingConfigNoise(log.payload)) {
        _actions.services().shell.showNotifier(masked.payload);
    }
}

void CoreManager::onDelay(const Delay& delay)
{
    _actions.proxies().setDelay(delay);
    // Each delay is recorded at once, but the group refresh goes through the debouncer. Its
    // callback captures the actions and not this, so it does not depend on the manager still
    // existing.
    _actions.services().debouncer.call(
        FunctionTag::updateDelay, [&actions = _actions] { actions.proxies().updateGroupsDebounce(); },
        kEventDebounceMs);
}

void CoreManager::onLoaded(const QString& providerName) { detached(loadProvider(providerName), this); }

// The name is taken by value so that the coroutine owns a copy across the wait, when the caller's
// reference may be gone.
QCoro::Task<> CoreManager::loadProvider(QString providerName)
{
    const QPointer<CoreManager> self(this);
    try {
        const std::optional<ExternalProvider> provider = co_await _core.getExternalProvider(providerName);
        // The manager may have been destroyed during the wait, and then no member, _container
        // included, may be touched.
        if (!self) {
            co_return;
        }
        // Without a provider the list is left alone, yet the group refresh below is still
        // requested.
        if (provider) {
            _container.notifier(providers::providersProvider).setProvider(*provider);
        }
        auto updateGroups = [&actions = _actions] { actions.proxies().updateGroupsDebounce(); };
        _actions.services().debouncer.call(FunctionTag::loadedProvider, updateGroups, kEventDebounceMs);
    } catch (...) {
        // the provider list stays as it is
        CommonPrint::logCaught(QStringLiteral("Loading a provider"));
    }
}

void CoreManager::onRequest(const TrackerInfo& connection)
{
    _requestBuffer.append(connection);
    scheduleRequestFlush();
}

void CoreManager::scheduleRequestFlush()
{
    // The hundredth waiting connection flushes at once. Below that, a timer is started only when
    // none is active, so the first entry sets the deadline: entries at 0, 100 and 250 ms all go
    // out at about 300 ms instead of each pushing it back.
    if (_requestBuffer.size() >= kRequestFlushCount) {
        _requestFlushTimer.reset();
        flushRequests();
    } else if (!_requestFlushTimer || !_requestFlushTimer->isActive()) {
        _requestFlushTimer = _actions.services().clock.schedule(kRequestFlushMs, [this] { flushRequests(); });
    }
}

void CoreManager::flushRequests()
{
    // The buffer is emptied before the loop, so a connection that arrives while the state is being
    // set joins the next batch and does not disturb this one.
    const QList<TrackerInfo> batch = std::exchange(_requestBuffer, {});
    for (const TrackerInfo& connection : batch) {
        // One entry more, the oldest falling out.
        auto& requests = _container.notifier(providers::requestsProvider);
        // The entry is added to a copy and handed over through setState, once per connection and
        // not once per batch.
        FixedList<TrackerInfo> next = requests.state().copyWith();
        next.add(connection);
        requests.setState(next);
    }
}

void CoreManager::onCrash(const QString& message)
{
    // endRun sets the status to disconnected before its first wait, so a second crash report
    // during the shutdown is ignored.
    if (_container.read(providers::coreStatusProvider) == CoreStatus::connected) {
        detached(endRun(message), this);
    }
}

QCoro::Task<> CoreManager::endRun(QString message)
{
    const QPointer<CoreManager> self(this);
    // These references are taken before the first wait so that the shutdown can finish without the
    // manager; after it, members are used only behind the self check.
    state::Container& container = _container;
    actions::ActionsShell& shell = _actions.services().shell;
    core::CoreController& core = _core;
    container.notifier(providers::coreStatusProvider).setState(CoreStatus::disconnected);
    co_await shell.handleStop();
    container.notifier(providers::runTimeProvider).setState(std::nullopt);
    if (self && _isForeground && _isForeground()) {
        shell.showNotifier(message);
    }
    // Each stop has its own try block, so a failure to stop the listener does not keep the core
    // from being stopped.
    try {
        co_await core.stopListener();
    } catch (...) {
        CommonPrint::logCaught(QStringLiteral("Stopping the core's listener"));
    }
    try {
        co_await core.stop();
    } catch (...) {
        CommonPrint::logCaught(QStringLiteral("Stopping the core"));
    }
}

void CoreManager::onGeoUpdate(const QString& type, bool updating, bool skipped, const std::optional<QString>& error)
{
    const GeoResource resource = geoResourceFromJson(type.toLower());
    const QString name = enumName(resource);
    const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
    actions::ActionsShell& shell = _actions.services().shell;
    // updating is tested first, so skipped counts only once the update is over.
    shell.showNotifier(updating ? texts.geoUpdating(name) : skipped ? texts.geoSkipped(name) : texts.geoUpdated(name));
    _container.notifier(providers::isUpdatingProvider(geoResourceUpdatingKey(resource))).setState(updating);
    if (!updating && error && !error->isEmpty()) {
        shell.showNotifier(*error);
    }
}

} // namespace korvel::manager
