#pragma once

// The object through which code outside the screen tree reaches the shared state and the user:
// the state container, the package information, the accent colour, the two periodic update timers with their
// task lists and low-power mode, the run start time, the start-up flags, the last setup handed to the core, the
// dialog and message entry points, guarded asynchronous runs and the client's two User-Agent texts. It is also
// the log facility's sink: once attached, the client's own log lines go to the in-app log.
//
// Update timers: handleStart(tasks) runs the first task once at once and then every second (the fast list), the
// others once at once and then every 2 s one after another (the slow list); both every 5 s in low-power mode.
// A slow tick that finds the previous run still going is skipped; fast ticks do not wait for their tasks.

#include "app/dialog_service.h"
#include "async/clock.h"
#include "async/lifetime.h"
#include "util/common_print.h"
#include "enum/enum.h"
#include "models/app_state.h"
#include "models/config.h"
#include "state/container.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace korvel::panel {
class RemoteConfigService;
}

namespace korvel::app {

struct PackageInfo {
    QString appName;
    QString version;
    QString buildNumber;
};

struct SafeRunOptions {
    // Show a failure as a transient message (true) or as a message dialog (false).
    bool silence = true;
    // Put before the failure in the log line; "null" when none.
    std::optional<QString> title;
    std::function<void()> onStart;
    std::function<void()> onEnd;
};

// What a guarded run gives: the task's value, none after a failure (for a task without value: whether it
// succeeded).
template <class T>
using SafeRunResult = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

class GlobalState : public AppLogSink {
public:
    using UpdateTask = std::function<QCoro::Task<>()>;

    static constexpr qint64 kDefaultAccentColor = 0xFF1976D2;
    static constexpr qint64 kFastPeriodMs = 1000;
    static constexpr qint64 kSlowPeriodMs = 2000;
    static constexpr qint64 kLowPowerPeriodMs = 5000;

    explicit GlobalState(Clock& clock = Clock::system());
    ~GlobalState() override;
    GlobalState(const GlobalState&) = delete;
    GlobalState& operator=(const GlobalState&) = delete;

    // ---- state ----------------------------------------------------------------------------------------------

    // Creates the container once: the runtime notifiers seeded from appState, the setting notifiers from config,
    // then the services (database, clock, ...) the composition root gives.
    void initContainer(const AppState& appState, const Config& config, const QList<state::Override>& services);
    bool hasContainer() const { return _container != nullptr; }
    state::Container& container();

    bool isPreRelease() const { return _preRelease; }
    void clearPreRelease() { _preRelease = false; }
    const std::optional<PackageInfo>& packageInfo() const { return _packageInfo; }
    void setPackageInfo(PackageInfo info);
    qint64 accentColor() const { return _accentColor; }
    void setAccentColor(qint64 color) { _accentColor = color; }
    // Set until the start-up status has been applied.
    bool startupStatus() const { return _startupStatus; }
    void setStartupStatus(bool on) { _startupStatus = on; }
    const std::optional<QDateTime>& runStartTime() const { return _runStartTime; }
    const std::optional<SetupState>& lastSetupState() const { return _lastSetupState; }
    void setLastSetupState(std::optional<SetupState> setup) { _lastSetupState = std::move(setup); }
    const QString& extraUserAgentTag() const { return _extraUserAgentTag; }
    void setExtraUserAgentTag(QString tag) { _extraUserAgentTag = std::move(tag); }

    // The first attachment has finished; stays set.
    bool isAttached() const override { return _attached; }
    void setAttached() { _attached = true; }
    // Masks and appends a line to the in-app log; nothing before the container exists.
    void addLog(const Log& entry);
    void addAppLog(LogLevel logLevel, const QString& line) override;
    // Makes this object the log facility's sink until it goes (the application root does at its creation).
    void installLogSink();

    // ---- update timers --------------------------------------------------------------------------------------

    QCoro::Task<> handleStart(QList<UpdateTask> tasks);
    QCoro::Task<> handleStop();
    // With tasks: the first becomes the fast list, the rest the slow list; without: the lists stay. Starts the
    // timers that are not running, each after one awaited run of its list. A task's failure reaches the caller.
    QCoro::Task<> startUpdateTasks(std::optional<QList<UpdateTask>> tasks = std::nullopt);
    // One run of the slow list, unless one is going.
    QCoro::Task<> executorUpdateTask();
    void stopUpdateTasks();
    // Restarts running timers with the other period.
    void setLowPowerUpdateMode(bool on);
    bool lowPowerMode() const { return _lowPowerMode; }
    QCoro::Task<> resumeUpdateTasks() { return startUpdateTasks(); }

    // ---- the user -------------------------------------------------------------------------------------------

    // Not owned; null until the root window exists.
    void setDialogService(DialogService* dialogs) { _dialogs = dialogs; }
    // Not owned; the remote configuration of ua().
    void setRemoteConfigService(const panel::RemoteConfigService* config) { _remoteConfig = config; }

    // A transient message; an empty text, and the core's "empty profile" failures (only logged), show nothing.
    void showNotifier(const QString& text, const std::optional<MessageActionState>& action = std::nullopt,
                      MessageTone tone = MessageTone::normal);
    // The code the dialog finished with; none when dismissed. Fails without a root window.
    QCoro::Task<std::optional<int>> showCommonDialog(QDialog* dialog, QWidget* context = nullptr,
                                                     bool dismissible = true, bool filter = true);
    // True for Confirm, false for Cancel, none when dismissed. The title defaults to the "tip" text.
    QCoro::Task<std::optional<bool>> showMessage(const QString& message,
                                                 const std::optional<QString>& title = std::nullopt,
                                                 bool cancelable = true);

    // Runs the task; a failure is logged ("<title> ===> <error>") and shown, and gives none. onEnd runs in every
    // case, also when showing the failure fails (that failure then reaches the caller).
    template <class T>
    QCoro::Task<SafeRunResult<T>> safeRun(std::function<QCoro::Task<T>()> task, SafeRunOptions options = {});
    // safeRun with the loading indicator of tag on while it runs, failures shown as a message dialog by default.
    template <class T>
    QCoro::Task<SafeRunResult<T>> loadingRun(std::function<QCoro::Task<T>()> task,
                                             std::optional<LoadingTag> tag = std::nullopt, bool silence = false);

    // ---- User-Agent texts -----------------------------------------------------------------------------------

    // "Mozilla/5.0 (...; QtNetwork/<version>) Vantorix", then the extra tag when set.
    QString browserUserAgent() const;
    // The subscription User-Agent: the global one of the user's core patch when not blank, else the one the
    // remote configuration and the app version give.
    QString ua() const;

private:
    void reportFailure(const std::optional<QString>& title, const QString& error);
    std::function<void()> loadingSwitch(std::optional<LoadingTag> tag, bool on);
    qint64 fastPeriod() const { return _lowPowerMode ? kLowPowerPeriodMs : kFastPeriodMs; }
    qint64 slowPeriod() const { return _lowPowerMode ? kLowPowerPeriodMs : kSlowPeriodMs; }
    void cancelTimers();

    Clock& _clock;
    std::unique_ptr<state::Container> _container;
    DialogService* _dialogs = nullptr;
    const panel::RemoteConfigService* _remoteConfig = nullptr;
    bool _logSinkInstalled = false;

    bool _preRelease = true;
    std::optional<PackageInfo> _packageInfo;
    qint64 _accentColor = kDefaultAccentColor;
    bool _startupStatus = true;
    std::optional<QDateTime> _runStartTime;
    std::optional<SetupState> _lastSetupState;
    std::atomic<bool> _attached = false; // asked by threads that log
    Lifetime _lifetime;                  // the context of the update tasks nobody waits for
    QString _extraUserAgentTag;

    std::unique_ptr<TimerHandle> _slowTimer;
    std::unique_ptr<TimerHandle> _fastTimer;
    QList<UpdateTask> _fastTasks;
    QList<UpdateTask> _slowTasks;
    bool _starting = false;
    bool _slowRunning = false;
    bool _lowPowerMode = false;
};

// ---- templates ----------------------------------------------------------------------------------------------

template <class T>
QCoro::Task<SafeRunResult<T>> GlobalState::safeRun(std::function<QCoro::Task<T>()> task, SafeRunOptions options)
{
    if (options.onStart) {
        options.onStart();
    }
    std::exception_ptr failure;
    SafeRunResult<T> result{};
    try {
        QCoro::Task<T> running = task();
        if constexpr (std::is_void_v<T>) {
            co_await running;
            result = true;
        } else {
            result = co_await running;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (options.onEnd) {
            options.onEnd();
        }
        co_return result;
    }
    std::exception_ptr showFailure;
    try {
        const QString error = errorText(failure);
        reportFailure(options.title, error);
        if (options.silence) {
            showNotifier(error);
        } else {
            QCoro::Task<std::optional<bool>> shown = showMessage(error);
            co_await shown;
        }
    } catch (...) {
        showFailure = std::current_exception();
    }
    if (options.onEnd) {
        options.onEnd();
    }
    if (showFailure) {
        std::rethrow_exception(showFailure);
    }
    co_return SafeRunResult<T>{};
}

template <class T>
QCoro::Task<SafeRunResult<T>> GlobalState::loadingRun(std::function<QCoro::Task<T>()> task,
                                                      std::optional<LoadingTag> tag, bool silence)
{
    SafeRunOptions options;
    options.silence = silence;
    options.onStart = loadingSwitch(tag, true);
    options.onEnd = loadingSwitch(tag, false);
    return safeRun<T>(std::move(task), std::move(options));
}

} // namespace korvel::app
