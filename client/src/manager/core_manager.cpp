#include "manager/core_manager.h"

#include "util/common_print.h"
#include "util/detached.h"
#include "util/masking.h"
#include "l10n/app_localizations.h"

#include <QPointer>
#include <QTimer>

namespace korvel::manager {

namespace {

// The core complaining about a configuration file that the client has not written yet.
bool isMissingConfigNoise(const QString& text)
{
    const QString lower = text.toLower();
    if (lower.contains(u"configuration file") && lower.contains(u"is empty")) {
        return true;
    }
    return lower.contains(u"stat ") && lower.contains(u"no such file")
           && (lower.contains(u"config.yaml") || lower.contains(u".config/mihomo"));
}

} // namespace

CoreManager::CoreManager(CoreManagerHost& host, core::CoreController& core, core::CoreEventManager& events,
                         Debouncer& debouncer, Clock& clock, QObject* parent)
    : QObject(parent),
      _host(host),
      _core(core),
      _events(events),
      _debouncer(debouncer),
      _clock(clock),
      _updateParams(host.updateParams())
{
    _events.addListener(this);
    _subscriptions.add(_host.watchProfileId(this, [this](std::optional<qint64>) {
        // After the next frame, and only while this manager still exists.
        QTimer::singleShot(0, this, [this] { _host.fullSetup(); });
    }));
    _subscriptions.add(_host.watchUpdateParams(this, [this](const UpdateParams& params) {
        if (params == _updateParams) {
            return;
        }
        _updateParams = params;
        _host.updateConfigDebounce();
    }));
    _subscriptions.add(_host.watchOpenLogs(this, [this](bool open) { applyOpenLogs(open); }));
    applyOpenLogs(_host.openLogs());
}

CoreManager::~CoreManager()
{
    _subscriptions.reset();
    _requestFlushTimer.reset();
    _requestBuffer.clear();
    _events.removeListener(this);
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
    Log masked = log;
    masked.payload = utils::filterSensitiveDomains(log.payload);
    _host.addLog(masked);
    // Looked for in the line as the core wrote it: the masking hides file names such as config.yaml.
    if (log.logLevel == LogLevel::error && !isMissingConfigNoise(log.payload)) {
        _host.showNotifier(masked.payload);
    }
}

void CoreManager::onDelay(const Delay& delay)
{
    _host.setDelay(delay);
    _debouncer.call(
        FunctionTag::updateDelay, [&host = _host] { host.updateGroupsDebounce(); }, kEventDebounceMs);
}

void CoreManager::onLoaded(const QString& providerName) { detached(loadProvider(providerName), this); }

QCoro::Task<> CoreManager::loadProvider(QString providerName)
{
    const QPointer<CoreManager> self(this);
    try {
        const std::optional<ExternalProvider> provider = co_await _core.getExternalProvider(providerName);
        if (!self) {
            co_return;
        }
        if (provider) {
            _host.setProvider(*provider);
        }
        auto updateGroups = [&host = _host] { host.updateGroupsDebounce(); };
        _debouncer.call(FunctionTag::loadedProvider, updateGroups, kEventDebounceMs);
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
    if (_requestBuffer.size() >= kRequestFlushCount) {
        _requestFlushTimer.reset();
        flushRequests();
    } else if (!_requestFlushTimer || !_requestFlushTimer->isActive()) {
        _requestFlushTimer = _clock.schedule(kRequestFlushMs, [this] { flushRequests(); });
    }
}

void CoreManager::flushRequests()
{
    const QList<TrackerInfo> batch = std::exchange(_requestBuffer, {});
    for (const TrackerInfo& connection : batch) {
        _host.addRequest(connection);
    }
}

void CoreManager::onCrash(const QString& message)
{
    if (_host.coreStatus() == CoreStatus::connected) {
        detached(endRun(message), this);
    }
}

QCoro::Task<> CoreManager::endRun(QString message)
{
    const QPointer<CoreManager> self(this);
    CoreManagerHost& host = _host;
    core::CoreController& core = _core;
    host.setCoreStatus(CoreStatus::disconnected);
    co_await host.handleStop();
    host.clearRunTime();
    if (self && host.isForeground()) {
        host.showScreenNotifier(message);
    }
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
    _host.showNotifier(updating ? texts.geoUpdating(name) : skipped ? texts.geoSkipped(name) : texts.geoUpdated(name));
    _host.setUpdating(geoResourceUpdatingKey(resource), updating);
    if (!updating && error && !error->isEmpty()) {
        _host.showNotifier(*error);
    }
}

} // namespace korvel::manager
