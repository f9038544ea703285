#pragma once

// Turns what the running core reports into application state, and state changes into core calls. It is the
// one listener of the core's event hub while it lives: log lines go to the log ring (errors also to the
// user), delay and provider results to the proxies, new connections to the connection ring in groups (every
// 300 ms or 100 entries), a crash ends the run, and geo data updates are shown. It is also the one watcher of
// the derived core parameters: a new profile is set up, changed live parameters go to the core (the container
// tells only real changes), and the log switch starts and stops the core's log events.

#include "async/clock.h"
#include "core/core_event_manager.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace korvel::actions {
class Actions;
}

namespace korvel::core {
class CoreController;
}

namespace korvel::state {
class Container;
}

namespace korvel::manager {

inline constexpr qint64 kRequestFlushMs = 300;
inline constexpr int kRequestFlushCount = 100;
inline constexpr qint64 kEventDebounceMs = 5'000;

class CoreManager : public QObject, public core::CoreEventListener {
    Q_OBJECT
public:
    // Whether the application is in the foreground.
    using ForegroundCheck = std::function<bool()>;

    // Registers with the hub and starts following the state; applies the openLogs switch once at once. The core,
    // the container, the debouncer and the clock are the actions' own.
    CoreManager(actions::Actions& actions, core::CoreEventManager& events, ForegroundCheck isForeground,
                QObject* parent = nullptr);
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
    void watchState();

    actions::Actions& _actions;
    core::CoreController& _core;
    state::Container& _container;
    core::CoreEventManager& _events;
    ForegroundCheck _isForeground;
    QList<TrackerInfo> _requestBuffer;
    std::unique_ptr<TimerHandle> _requestFlushTimer;
    // The watchers of the state are children of this one: gone with it, or before it when it closes.
    std::unique_ptr<QObject> _watchers;
};

} // namespace korvel::manager
