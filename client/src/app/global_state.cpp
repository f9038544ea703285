/*
 * Keeps the client's shared state and offers it to code outside the screens: the container is
 * built once, and everything that reads or logs through it goes by whether it exists yet. A start
 * splits the given tasks into a fast and a slow list, awaits one run of each list and then sets
 * its timer; the ticks run detached under the object's lifetime. Flags keep starts and slow runs
 * from overlapping, and stopping drops both timers and lists. Messages and dialogs pass through a
 * dialog service set from outside, so each entry point handles its absence. The User-Agent texts
 * are put together on demand from the current settings.
 */
#include "app/global_state.h"

#include "panel/remote_config_service.h"
#include "util/detached.h"
#include "util/user_agent.h"
#include "l10n/app_localizations.h"
#include "providers/loading.h"
#include "providers/runtime_providers.h"
#include "providers/setting_providers.h"

#include <QDialog>

namespace korvel::app {
namespace {

// Texts of failed profile applications that the setup already reports in its own way.
bool isEmptyProfileFailure(const QString& text)
{
    // Lower-cased because the patterns are in lower case; contains() also finds them behind a
    // prefix that an outer error put in front.
    const QString lower = text.toLower();
    return lower.contains(QLatin1String("getconfig has no proxies"))
           || lower.contains(QLatin1String("getconfig returned empty config"));
}

// Runs a task that nobody waits for; the frame keeps its own copy of the function, which the task refers to.
QCoro::Task<> runDetached(GlobalState::UpdateTask task)
{
    // stopUpdateTasks() may clear the list while this run is suspended; the copy in the frame
    // keeps the function's captures valid until the task ends.
    QCoro::Task<> running = task();
    co_await running;
}

// Starts every task without waiting for it; a failure is logged.
void startAll(const QList<GlobalState::UpdateTask>& tasks, const LifetimeWatch& owner)
{
    for (const auto& task : tasks) {
        detached(runDetached(task), owner, "GlobalState");
    }
}

} // namespace

GlobalState::GlobalState(Clock& clock) : _clock(clock) {}

GlobalState::~GlobalState()
{
    cancelTimers();
    // Detaches the sink only when this object attached it, so an instance that did not call
    // installLogSink() leaves another's sink in place.
    if (_logSinkInstalled) {
        CommonPrint::setSink(nullptr);
    }
}

// ---- state --------------------------------------------------------------------------------------------------

void GlobalState::initContainer(const AppState& appState, const Config& config, const QList<state::Override>& services)
{
    KORVEL_ASSERT(!_container, return );
    QList<state::Override> overrides = providers::buildAppStateOverrides(appState);
    overrides += providers::buildConfigOverrides(config);
    overrides += services;
    _container = std::make_unique<state::Container>(overrides);
}

// Throws StateError before initContainer(); code that may run that early asks hasContainer()
// first.
state::Container& GlobalState::container()
{
    if (!_container) {
        throw StateError(QStringLiteral("The state container is not made yet"));
    }
    return *_container;
}

void GlobalState::setPackageInfo(PackageInfo info)
{
    KORVEL_ASSERT(!_packageInfo, return );
    _packageInfo = std::move(info);
}

void GlobalState::addLog(const Log& entry)
{
    // Tests the pointer instead of calling container(), whose exception would turn an early log
    // line into an error for whoever logs.
    if (_container) {
        _container->notifier(providers::logsProvider).addLog(entry);
    }
}

void GlobalState::addAppLog(LogLevel logLevel, const QString& line)
{
    Log entry = Log::app(line);
    // Set after Log::app() has built the entry, so the caller's level is the one that counts.
    entry.logLevel = logLevel;
    addLog(entry);
}

void GlobalState::installLogSink()
{
    CommonPrint::setSink(this);
    _logSinkInstalled = true;
}

// ---- update timers ------------------------------------------------------------------------------------------

QCoro::Task<> GlobalState::handleStart(QList<UpdateTask> tasks)
{
    // A repeated start keeps the first time, so the run time goes on counting; handleStop() clears
    // it, and the next start takes a new one.
    if (!_runStartTime) {
        _runStartTime = _clock.now();
    }
    QCoro::Task<> starting = startUpdateTasks(std::move(tasks));
    co_await starting;
}

QCoro::Task<> GlobalState::handleStop()
{
    _runStartTime.reset();
    stopUpdateTasks();
    co_return;
}

QCoro::Task<> GlobalState::startUpdateTasks(std::optional<QList<UpdateTask>> tasks)
{
    // A start that comes while another is awaiting its first runs returns at once and leaves the
    // lists as they are, even when it was given tasks.
    if (_starting) {
        co_return;
    }
    _starting = true;
    if (tasks) {
        // Tasks [a, b, c] give the fast list [a] and the slow list [b, c]; a single task leaves
        // the slow list empty, and an empty list empties both.
        _fastTasks = tasks->mid(0, 1);
        _slowTasks = tasks->mid(1);
    }
    // The failure is held back until _starting is cleared; otherwise one failed task would make
    // later starts return at the guard above.
    std::exception_ptr failure;
    try {
        if (!_fastTasks.isEmpty() && !(_fastTimer && _fastTimer->isActive())) {
            _fastTimer.reset();
            // Iterates over a copy, since a task may stop or replace the lists while it is
            // awaited.
            const QList<UpdateTask> fast = _fastTasks;
            for (const auto& task : fast) {
                QCoro::Task<> running = task();
                co_await running;
            }
            // Created after the awaited run, so the first tick comes one period after it. A task
            // that throws skips this line and the slow part below.
            _fastTimer = _clock.every(fastPeriod(), [this] { startAll(_fastTasks, _lifetime.watch()); });
        }
        if (!_slowTasks.isEmpty() && !(_slowTimer && _slowTimer->isActive())) {
            _slowTimer.reset();
            QCoro::Task<> run = executorUpdateTask();
            co_await run;
            // Each tick reads the slow list anew through executorUpdateTask(), which also skips
            // the tick when the previous run is still going.
            _slowTimer = _clock.every(slowPeriod(),
                                      [this] { detached(executorUpdateTask(), _lifetime.watch(), "GlobalState"); });
        }
    } catch (...) {
        failure = std::current_exception();
    }
    _starting = false;
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> GlobalState::executorUpdateTask()
{
    if (_slowRunning) {
        co_return;
    }
    _slowRunning = true;
    std::exception_ptr failure;
    try {
        // The tasks run strictly in order on a copy of the list. If b of [a, b, c] throws, c is
        // left out of this run, and the next one begins with a again.
        const QList<UpdateTask> slow = _slowTasks;
        for (const auto& task : slow) {
            QCoro::Task<> running = task();
            co_await running;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    _slowRunning = false;
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void GlobalState::cancelTimers()
{
    // Clears both guards along with the timers, so a start right afterwards is not turned away.
    // The lists stay, which setLowPowerUpdateMode() relies on.
    _fastTimer.reset();
    _slowTimer.reset();
    _starting = false;
    _slowRunning = false;
}

void GlobalState::stopUpdateTasks()
{
    cancelTimers();
    // Without lists, neither resumeUpdateTasks() nor a change of power mode can start a timer
    // again.
    _fastTasks.clear();
    _slowTasks.clear();
}

void GlobalState::setLowPowerUpdateMode(bool on)
{
    if (on == _lowPowerMode) {
        return;
    }
    // Stored even when there are no tasks, because the next start takes its periods from it.
    _lowPowerMode = on;
    if (_fastTasks.isEmpty() && _slowTasks.isEmpty()) {
        return;
    }
    // The timers have to go first: startUpdateTasks() skips a list whose timer is active, and the
    // old period would stay. The restart also runs both lists once immediately.
    cancelTimers();
    startUpdateTasks();
}

// ---- the user -----------------------------------------------------------------------------------------------

void GlobalState::showNotifier(const QString& text, const std::optional<MessageActionState>& action, MessageTone tone)
{
    if (text.isEmpty()) {
        return;
    }
    // Checked before the window, so the debug line is written even when nothing could be shown.
    if (isEmptyProfileFailure(text)) {
        CommonPrint::log(QStringLiteral("suppressed empty-profile notifier: ") + text, LogLevel::debug);
        return;
    }
    if (!_dialogs || !_dialogs->hasRoot()) {
        return;
    }
    _dialogs->showNotifier(text, action, tone);
}

QCoro::Task<std::optional<int>> GlobalState::showCommonDialog(QDialog* dialog, QWidget* context, bool dismissible,
                                                              bool filter)
{
    if (!_dialogs) {
        // The dialog is handed over with the call, so it is deleted here when no service can take
        // it. This is a plain function, not a coroutine: the exception leaves at the call, not at
        // the await.
        delete dialog;
        throw StateError(QStringLiteral("No window to show a dialog over"));
    }
    return _dialogs->showCommonDialog(dialog, context, dismissible, filter);
}

QCoro::Task<std::optional<bool>> GlobalState::showMessage(const QString& message, const std::optional<QString>& title,
                                                          bool cancelable)
{
    // The reference parameters are read before the first suspension; nothing after the await uses
    // them, so a caller that does not wait may pass temporaries.
    const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
    QDialog* dialog =
        makeMessageDialog(title.value_or(texts.tip()), message, cancelable, texts.cancel(), texts.confirm());
    QCoro::Task<std::optional<int>> shown = showCommonDialog(dialog);
    const std::optional<int> code = co_await shown;
    if (!code) {
        co_return std::nullopt;
    }
    // Accepted is 1 and gives true; MessageDialog::kCancelCode is 2 and gives false. A dismissal
    // has returned none above, so callers can tell it from Cancel.
    co_return *code == QDialog::Accepted;
}

void GlobalState::reportFailure(const std::optional<QString>& title, const QString& error)
{
    // No stack trace: C++ exceptions do not carry one.
    CommonPrint::log(title.value_or(QStringLiteral("null")) + QStringLiteral(" ===> ") + error, LogLevel::warning);
}

std::function<void()> GlobalState::loadingSwitch(std::optional<LoadingTag> tag, bool on)
{
    // Without a tag the function is empty, and safeRun() skips empty hooks.
    if (!tag) {
        return {};
    }
    return [this, tag = *tag, on] {
        // The container is looked up when the switch is called, so making one does not need a
        // container yet.
        providers::Loading& loading = container().notifier(providers::loadingProvider(tag));
        on ? loading.start() : loading.stop();
    };
}

// ---- User-Agent texts ---------------------------------------------------------------------------------------

QString GlobalState::browserUserAgent() const
{
    // qVersion() gives the Qt version the program runs with, which may differ from the one it was
    // built against.
    QString agent = QStringLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64; QtNetwork/")
                    + QString::fromLatin1(qVersion()) + QStringLiteral(") Vantorix");
    if (!_extraUserAgentTag.isEmpty()) {
        agent += QLatin1Char(' ') + _extraUserAgentTag;
    }
    return agent;
}

QString GlobalState::ua() const
{
    if (_container) {
        const std::optional<QString> global = _container->read(providers::patchClashConfigProvider).globalUa;
        // A blank text counts as not set, so clearing the field with spaces falls through to the
        // remote value; "  Foo " gives "Foo".
        if (global && !global->trimmed().isEmpty()) {
            return global->trimmed();
        }
    }
    std::optional<QString> remote;
    if (_remoteConfig) {
        if (const std::optional<RemoteConfig> config = _remoteConfig->currentConfig()) {
            remote = config->subscriptionUserAgent;
        }
    }
    // Empty until setPackageInfo() has been called; the resolver is still asked then.
    const QString version = _packageInfo ? _packageInfo->version : QString();
    return resolveSubscriptionUserAgent(version, remote, _extraUserAgentTag);
}

} // namespace korvel::app
