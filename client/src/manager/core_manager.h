#pragma once

// Turns what the running core reports into application state, and state changes into core calls. It is the
// one listener of the core's event hub while it lives: log lines go to the log ring (errors also to the
// user), delay and provider results to the proxies, new connections to the connection ring in groups (every
// 300 ms or 100 entries), a crash ends the run, and geo data updates are shown.

#include "async/clock.h"
#include "util/debouncer.h"
#include "async/completion.h"
#include "core/core_controller.h"
#include "core/core_event_manager.h"

#include <QObject>
#include <optional>

namespace korvel::manager {

inline constexpr qint64 kRequestFlushMs = 300;
inline constexpr int kRequestFlushCount = 100;
inline constexpr qint64 kEventDebounceMs = 5'000;

// What the core manager reads and changes of the application (the state container and the action objects).
class CoreManagerHost {
public:
    virtual ~CoreManagerHost() = default;

    // The log ring.
    virtual void addLog(const Log& log) = 0;
    // The connection ring: one entry more, the oldest falling out.
    virtual void addRequest(const TrackerInfo& connection) = 0;
    // ProxiesAction.setDelay and updateGroupsDebounce.
    virtual void setDelay(const Delay& delay) = 0;
    virtual void updateGroupsDebounce() = 0;
    // Providers.setProvider: replaces the provider of that name.
    virtual void setProvider(const ExternalProvider& provider) = 0;
    virtual CoreStatus coreStatus() const = 0;
    virtual void setCoreStatus(CoreStatus status) = 0;
    // GlobalState.handleStop: stops the update timers and clears the run's start time.
    virtual QCoro::Task<> handleStop() = 0;
    virtual void clearRunTime() = 0;
    // GlobalState.showNotifier.
    virtual void showNotifier(const QString& text) = 0;
    // A notifier shown in the screen tree, and whether the application is in the foreground.
    virtual void showScreenNotifier(const QString& text) = 0;
    virtual bool isForeground() const = 0;
    // The IsUpdating flag under a key.
    virtual void setUpdating(const QString& key, bool updating) = 0;
    // SetupAction.fullSetup and updateConfigDebounce.
    virtual void fullSetup() = 0;
    virtual void updateConfigDebounce() = 0;

    // The profile id of the current setup state; onChange gets only its changes, while context lives.
    virtual QMetaObject::Connection watchProfileId(QObject* context,
                                                   std::function<void(std::optional<qint64>)> onChange) = 0;
    virtual UpdateParams updateParams() const = 0;
    virtual QMetaObject::Connection watchUpdateParams(QObject* context,
                                                      std::function<void(const UpdateParams&)> onChange) = 0;
    virtual bool openLogs() const = 0;
    virtual QMetaObject::Connection watchOpenLogs(QObject* context, std::function<void(bool)> onChange) = 0;
};

class CoreManager : public QObject, public core::CoreEventListener {
    Q_OBJECT
public:
    // Registers with the hub and starts following the state; applies the openLogs switch once at once.
    CoreManager(CoreManagerHost& host, core::CoreController& core, core::CoreEventManager& events, Debouncer& debouncer,
                Clock& clock = Clock::system(), QObject* parent = nullptr);
    // Unregisters and drops the connections not yet flushed.
    ~CoreManager() override;

    void onLog(const Log& log) override;
    void onDelay(const Delay& delay) override;
    void onRequest(const TrackerInfo& connection) override;
    void onLoaded(const QString& providerName) override;
    void onCrash(const QString& message) override;
    void onGeoUpdate(const QString& type, bool updating, bool skipped, const std::optional<QString>& error) override;

private:
    QCoro::Task<> loadProvider(QString providerName);
    QCoro::Task<> endRun(QString message);
    void scheduleRequestFlush();
    void flushRequests();
    void applyOpenLogs(bool open);

    CoreManagerHost& _host;
    core::CoreController& _core;
    core::CoreEventManager& _events;
    Debouncer& _debouncer;
    Clock& _clock;
    QList<TrackerInfo> _requestBuffer;
    std::unique_ptr<TimerHandle> _requestFlushTimer;
    UpdateParams _updateParams;
    ScopedConnections _subscriptions;
};

} // namespace korvel::manager
