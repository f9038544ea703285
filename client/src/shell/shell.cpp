/*
 * Composes the client's user interface over the application and turns state changes, tray
 * commands, window events and system signals into calls on the application's objects. Construction
 * makes the style, tray, widgets and event hooks. start(), called once the container exists, binds
 * the state, opens the first route and queues firstFrame(), which attaches the global state and
 * arms the auto-update. _started separates the two phases: the window, focus and lifecycle
 * handlers leave the container alone until it is set. Coroutines are launched through detached(),
 * and those that use the shell after a wait check a QPointer to it first.
 */
#include "shell/shell.h"

#include "app/app_controller.h"
#include "app/application.h"
#include "app/global_state.h"
#include "app/startup.h"
#include "base/assert.h"
#include "app/system_action.h"
#include "core/core_controller.h"
#include "core/desktop_core.h"
#include "l10n/app_localization_delegate.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "navigation/overlay_dialog_service.h"
#include "navigation/status_manager.h"
#include "pages/screen/window_routes.h"
#include "pages/support/ticket_unread_state.h"
#include "panel/config_service.h"
#include "platform/auto_launch.h"
#include "platform/proxy_manager_state.h"
#include "providers/actions/actions.h"
#include "providers/actions/proxies_action.h"
#include "providers/actions/setup_action.h"
#include "providers/proxy_group_state.h"
#include "providers/core_derived_state.h"
#include "providers/network_detection.h"
#include "providers/runtime_providers.h"
#include "providers/screen_state.h"
#include "providers/setting_providers.h"
#include "shell/frame_pacing.h"
#include "shell/routes.h"
#include "shell/scroll_behaviors.h"
#include "shell/termination_signal.h"
#include "shell/tray.h"
#include "shell/window_header.h"
#include "state/container.h"
#include "storage/preferences.h"
#include "ui/material_style.h"
#include "ui/system_appearance.h"
#include "ui/theme.h"
#include "util/common_print.h"
#include "util/debouncer.h"
#include "util/detached.h"
#include "util/qt_messages.h"
#include "util/utils.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QSessionManager>
#include <QTimer>
#include <QVBoxLayout>

namespace korvel::shell {
namespace {

// The supported locale the window shows for the language setting (none: the system's locale).
utils::LocaleParts localeInEffect(const std::optional<QString>& setting)
{
    // A setting that gives no locale falls back to the system's. Both pass through resolve, so a
    // system language the client has no texts for still ends in a supported one.
    return l10n::AppLocalizationDelegate::resolve(
        utils::getLocaleForString(setting).value_or(l10n::localeOf(QLocale::system())));
}

// The navigator under the status messages' card, growing with the window; reports its size as the view size.
class RootContent : public QWidget {
public:
    // Empty until buildContent() sets it, and a resize before that reports nothing.
    std::function<void(QSize)> onResize;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (onResize) {
            onResize(size());
        }
    }
};

// A text scale setting outside 0.8..1.4 is clamped; off: the system's factor, clamped the same way.
double textScaleOf(const TextScale& setting) { return ui::clampTextScale(setting.enable ? setting.scale : 1.0); }

// Stops or starts the core's listener, then raises the IP check count. The count goes up only
// after the switch has finished, and not at all if the switch throws. Both the controller and the
// container are used after a wait, so they must outlive the coroutine.
QCoro::Task<> switchListener(core::CoreController& controller, bool suspend, state::Container* container)
{
    if (suspend) {
        co_await controller.stopListener();
    } else {
        co_await controller.startListener();
    }
    container->notifier(providers::checkIpNumProvider).add();
}

// Runs the exit sequence for finishExitBeforeSessionEnds() and reports its end in two ways: the
// shared flag and the loop's quit. The loop lives on the caller's stack, hence the QPointer, while
// the flag is shared so that either side may finish first.
QCoro::Task<> exitThenQuit(app::SystemAction& system, std::shared_ptr<bool> done, QPointer<QEventLoop> loop)
{
    // A failure is logged and swallowed here. If it escaped, neither the flag nor the quit below
    // would be reached and the caller would wait in its loop without end.
    try {
        co_await system.handleExit();
    } catch (...) {
        CommonPrint::log(QStringLiteral("exit at session end: ") + errorText(std::current_exception()),
                         LogLevel::error);
    }
    *done = true;
    // When the exit finishes without ever suspending, the loop is not running yet and quit() has
    // no effect on it. The flag set just before is what tells the caller not to enter the loop.
    if (loop) {
        loop->quit();
    }
}

// Used for the log alone. The switch has no default, so a value outside the four states falls
// through to "detached".
QString lifecycleName(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        return QStringLiteral("AppLifecycleState.resumed");
    case Qt::ApplicationInactive:
        return QStringLiteral("AppLifecycleState.inactive");
    case Qt::ApplicationHidden:
        return QStringLiteral("AppLifecycleState.hidden");
    case Qt::ApplicationSuspended:
        return QStringLiteral("AppLifecycleState.paused");
    }
    return QStringLiteral("AppLifecycleState.detached");
}

} // namespace

// The order of the body matters: the style comes before any control, the tray host before the
// tray, and buildContent() before the window is handed out and its events are connected.
Shell::Shell(app::Application& application, app::Startup& startup, ShellOptions options)
    : _application(application),
      _startup(startup),
      _options(std::move(options)),
      _screens(allScreens()),
      _clock(application.clock())
{
    utils::forwardQtWarningsToAppLog();
    // Qt's own controls (dialog buttons, check boxes, sliders) in the Material look, before any is made.
    if (!qobject_cast<ui::MaterialStyle*>(QApplication::style())) {
        // Installed only when the current style is not already this one, so a second shell in the
        // same process keeps the style that is there.
        ui::MaterialStyle::install();
    }
    // Lists follow a mouse drag; the filter goes with the shell.
    QApplication::instance()->installEventFilter(new ScrollBehaviors(this));
    // _trayHost is what the rest of the class uses. _ownTrayHost is filled only when the options
    // bring no host, so a given one is never deleted here.
    if (_options.trayHost) {
        _trayHost = _options.trayHost;
    } else {
        _ownTrayHost = std::make_unique<QtTrayHost>();
        _trayHost = _ownTrayHost.get();
    }
    // The texts come through a callback, not a stored reference, so the tray can ask again after a
    // change of language. Before any texts are loaded it gets US English.
    _tray = std::make_unique<Tray>(*_trayHost, []() -> const l10n::AppLocalizations& {
        if (const auto* texts = l10n::AppLocalizations::current()) {
            return *texts;
        }
        return l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, QStringLiteral("US")});
    });
    buildContent();
    _appearance = ui::SystemAppearance::create(this);

    app::SystemAction& system = _application.systemAction();
    // These are plain pointers to objects the shell owns; the destructor takes them back.
    system.setWindow(_window.get());
    system.setTray(_tray.get());
    _startup.setWindow(_window.get());
    bindTray();
    bindWindowEvents();
}

Shell::~Shell()
{
    // The application outlives the shell, so the pointers lent to it are cleared here. The
    // destructor's body runs before the members are destroyed, which means nobody is left holding
    // a window, tray or dialog service that is already gone.
    app::SystemAction& system = _application.systemAction();
    system.setWindow(nullptr);
    system.setTray(nullptr);
    _startup.setWindow(nullptr);
    _application.globalState().setDialogService(nullptr);
}

navigation::Navigator& Shell::navigator() const { return *_navigator; }

navigation::StatusManager& Shell::statusManager() const { return *_statusManager; }

void Shell::buildContent()
{
    auto* content = new RootContent;
    content->setObjectName(QStringLiteral("rootContent"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    // The widget tree owns the navigator and the status manager, so the shell holds both by
    // QPointer, which turns null when the content is deleted. firstFrame() relies on that to
    // notice a navigator that has gone.
    _navigator = new navigation::Navigator(content, _clock);
    _navigator->setObjectName(QStringLiteral("rootNavigator"));
    layout->addWidget(_navigator);
    // Kept out of the layout, so the navigator alone fills the window and the messages lie over it
    // without taking space from it.
    _statusManager = new navigation::StatusManager(content, _clock);
    _statusManager->setParent(content);
    _dialogs = std::make_unique<navigation::OverlayDialogService>(_navigator, _statusManager);
    _application.globalState().setDialogService(_dialogs.get());

    _mainWindow = std::make_unique<MainWindow>(content);
    l10n::AppLocalizations::installScope(_mainWindow.get());
    // The focus callback may run before the pacing object on the next line exists; setForeground()
    // checks for that, and for _started.
    _window = std::make_unique<Window>(*_mainWindow, [this](bool focused) { setForeground(focused); });
    _pacing = std::make_unique<FramePacing>(*_mainWindow, _clock, _application.throttler());
    content->onResize = [this](QSize size) {
        // The view size the layouts read (updateViewSize), reported only while the container exists.
        if (_started) {
            _application.globalState()
                .container()
                .notifier(providers::viewSizeProvider)
                .setState(Size{static_cast<double>(size.width()), static_cast<double>(size.height())});
        }
    };
}

void Shell::start()
{
    if (_started) {
        return;
    }
    // Set before anything below runs, so that resizes and window events caused by the set-up
    // already reach the container. It also makes a second call return at once; otherwise every
    // state binding would be made twice.
    _started = true;
    // Start-up loaded the setting's or the system's locale as it is; the window shows a supported one.
    l10n::AppLocalizations::load(
        localeInEffect(_application.globalState().container().read(providers::appSettingProvider).locale));
    // Comes before the first route is pushed, because it also applies the theme the pages are
    // drawn with.
    bindState();
    RouteContext context;
    context.container = &_application.globalState().container();
    context.hasSession = _options.hasSession;
    context.toPage = [this](PageLabel label) { _application.systemAction().toPage(label); };
    context.handleClose = [this] { return handleCloseEvent(this); };
    context.screen = screenContext();
    context.screens = _screens;
    // The table must be filled before pushNamed() looks up the initial route in it.
    defineRoutes(*_navigator, context);
    detached(_navigator->pushNamed(kInitialRoute), _navigator.data());
    QWidget* content = _mainWindow->content();
    // Sizes reported before _started were dropped by the resize callback, so the present one is
    // published by hand. Without this the layouts would work from the provider's old value until
    // the user next resized the window.
    _application.globalState()
        .container()
        .notifier(providers::viewSizeProvider)
        .setState(Size{static_cast<double>(content->width()), static_cast<double>(content->height())});
    // A zero timer lets start() return and the event loop turn before the global state is
    // attached. With the shell as its context, the call is dropped if the shell is destroyed
    // first.
    QTimer::singleShot(0, this, [this] { detached(firstFrame(), this); });
}

Brightness Shell::platformBrightness() const
{
    // Light is also the answer while no appearance object exists.
    return _appearance && _appearance->isDark() ? Brightness::dark : Brightness::light;
}

void Shell::openLogin()
{
    navigation::Navigator& nav = navigator();
    // The predicate refuses every route, so none stays beneath the login page. If the table has no
    // login route, nothing is pushed and the pages stay as they are.
    if (navigation::Route* login = nav.createNamed(screen::routes::login)) {
        detached(nav.pushAndRemoveUntil(login, [](const navigation::Route&) { return false; }), &nav);
    }
}

screen::ScreenContext Shell::screenContext() const
{
    // The options are copied as they are at this moment. A later setActions() or setSystem() does
    // not reach a context already handed out, only those made afterwards.
    screen::ScreenContext context;
    context.application = &_application;
    context.actions = _options.actions;
    context.system = _options.system;
    context.clearLocalPanelSession = _options.clearLocalPanelSession;
    context.container = &_application.globalState().container();
    // Captures the container and not the shell. While no ticket state exists the count is dropped.
    context.setPendingOrderCount = [container = context.container](int count) {
        if (support::TicketUnreadState* badges = container->read(support::ticketUnreadStateProvider)) {
            badges->setPendingOrderCount(count);
        }
    };
    context.toPage = [application = &_application](PageLabel label) { application->systemAction().toPage(label); };
    // The shell outlives every page that asks for a view.
    context.view = [this](screen::ViewName name, QWidget* parent) -> QWidget* {
        const screen::ScreenView* view = screen::findView(_screens, name);
        if (!view) {
            CommonPrint::log(QStringLiteral("no screens library builds the view ") + enumName(name), LogLevel::error);
        }
        KORVEL_ASSERT(view, return nullptr);
        // Each view gets a context made now, so it sees the actions and system services set since
        // the calling page was built.
        return view->build(screenContext(), parent);
    };
    return context;
}

QCoro::Task<> Shell::initWindow(WindowProps props)
{
    const QList<DisplayInfo> displays = _options.displays ? _options.displays() : systemDisplays();
    const QPoint cursor = _options.cursor ? _options.cursor() : QCursor::pos();
    co_await _window->init(std::move(props), displays, cursor);
}

QCoro::Task<> Shell::firstFrame()
{
    // Taken before the first wait, because the shell may be destroyed during it and no member may
    // be touched until this has been checked.
    const QPointer<Shell> self(this);
    if (!_navigator) {
        CommonPrint::log(QStringLiteral("the root navigator is gone before the first frame; ending"),
                         LogLevel::warning);
        QCoreApplication::exit(0);
        co_return;
    }
    // The exception is carried out of the handler so that the check on the shell comes before
    // anything else. A failed attachment is only logged: the steps below still run and attached()
    // is still emitted.
    std::exception_ptr failure;
    try {
        co_await _startup.attach();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        CommonPrint::log(QStringLiteral("attaching the global state failed: ") + errorText(failure), LogLevel::warning);
    }
    bindTestUrl();
    detached(_application.configService().ensureOssConfigLoaded(), this);
    armProfileAutoUpdate();
    emit attached();
}

void Shell::bindTestUrl()
{
    // Old delay results are pruned once for the URL in force now, and the subscription handles
    // later changes. The actions are looked up inside the callback, so ones set after this call
    // are used too. Both paths do nothing until initialisation is done.
    state::Container& container = _application.globalState().container();
    if (_options.actions && container.read(providers::initProvider)) {
        _options.actions->proxies().pruneStaleDelayCache();
    }
    container.changes(providers::effectiveTestUrlProvider, this, [this](const QString&) {
        if (_options.actions && _application.globalState().container().read(providers::initProvider)) {
            _options.actions->proxies().onEffectiveTestUrlChanged();
        }
    });
}

void Shell::bindConnectivity()
{
    // The connectivity manager keeps using the Wi-Fi manager, so this one is made first. It is
    // also declared first in the class, which means it is destroyed last; keep that order.
    _wifi = platform::platformWifiSsidManager();
    _connectivity = std::make_unique<platform::ConnectivityManager>(
        *_wifi,
        [this](std::optional<QString> ssid) {
            _application.globalState().container().notifier(providers::currentSSIDProvider).setState(ssid);
        },
        [this](const QList<platform::ConnectivityKind>& kinds) {
            QStringList names;
            for (const platform::ConnectivityKind kind : kinds) {
                names << enumName(kind);
            }
            CommonPrint::log(QStringLiteral("connectivityChanged [") + names.join(QStringLiteral(", "))
                             + QLatin1Char(']'));
            // The local address is refreshed on every reported change, while the public one is
            // checked only when the manager says this set of kinds calls for it.
            _application.systemAction().updateLocalIpDebounced();
            if (_connectivity->takePublicIpCheck(kinds)) {
                _application.globalState().container().notifier(providers::checkIpNumProvider).add();
            }
        });
    auto* events = new platform::ConnectivityEvents(this);
    connect(events, &platform::ConnectivityEvents::changed, this, &Shell::connectivityChanged);
    // The signal tells only of changes, so the connections already present are delivered by hand
    // along the same path.
    const QList<platform::ConnectivityKind> now = events->current();
    if (!now.isEmpty()) {
        connectivityChanged(now);
    } else {
        // A platform that reports no connectivity events (Linux without a network manager) still shows its
        // address once.
        _application.systemAction().updateLocalIpDebounced();
    }
}

void Shell::connectivityChanged(const QList<platform::ConnectivityKind>& kinds)
{
    // The manager is made in bindConnectivity(), and an event delivered before that is ignored.
    if (_connectivity) {
        _connectivity->deliver(kinds);
    }
}

void Shell::armProfileAutoUpdate()
{
    if (!_options.autoUpdateProfiles) {
        return;
    }
    // Arms a single run; runProfileAutoUpdate() arms the next once it has finished, so two runs
    // never overlap. The wait is 1200 * 1000 ms, or 20 minutes, counted from the end of a run: one
    // that takes 30 s puts the starts 1230 s apart.
    _autoUpdate = _clock.schedule(kProfileAutoUpdateMs, [this] { detached(runProfileAutoUpdate(this), this); });
}

QCoro::Task<> Shell::runProfileAutoUpdate(Shell* shell)
{
    // Static, with the shell passed in, so that each use after the wait visibly goes through the
    // guarded pointer. A failed run is logged and the timer armed again, so one failure does not
    // end the updates.
    const QPointer<Shell> self(shell);
    std::exception_ptr failure;
    try {
        co_await shell->_options.autoUpdateProfiles();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        CommonPrint::log(QStringLiteral("profile auto-update failed: ") + errorText(failure), LogLevel::warning);
    }
    self->armProfileAutoUpdate();
}

void Shell::bindTray()
{
    _trayHost->onClick = [this](TrayHost::Click click) {
        // The pacing hears of the press before the window is shown. Any click other than the left
        // one opens the menu.
        if (click == TrayHost::Click::left) {
            if (_pacing) {
                _pacing->trayPressed();
            }
            detached(_window->show(), this);
        } else {
            _trayHost->popUpMenu();
        }
    };
    _trayHost->onEntry = [this](const TrayMenuEntry& entry) { handleTrayEntry(entry); };
}

void Shell::handleTrayEntry(const TrayMenuEntry& entry)
{
    app::AppController& controller = _application.appController();
    switch (entry.command) {
    case TrayCommand::show:
        detached(_window->show(), this);
        break;
    case TrayCommand::tun:
        controller.updateTun();
        break;
    case TrayCommand::systemProxy:
        controller.updateSystemProxy();
        break;
    case TrayCommand::autoLaunch:
        controller.updateAutoLaunch();
        break;
    case TrayCommand::copyEnv:
        Tray::copyEnv(entry.port, entry.shell);
        break;
    case TrayCommand::exit:
        detached(controller.handleExit(), this);
        break;
    case TrayCommand::none:
        break;
    }
    // The hidden window's state catches up with what the entry did.
    if (_pacing) {
        _pacing->trayEntryRan();
    }
}

void Shell::bindWindowEvents()
{
    connect(_mainWindow.get(), &MainWindow::windowEvent, this, &Shell::onWindowEvent);
    // The header's button goes straight to handleClose(), while a close event of the window itself
    // arrives through onWindowEvent() and handleCloseEvent(), which also refreshes the tray.
    connect(_mainWindow->header(), &WindowHeader::closeRequested, this,
            [this] { detached(_application.systemAction().handleClose(), this); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &Shell::onLifecycle);
    // The direct connection makes the exit run inside Qt's request. A queued call would run only
    // after the request had returned, when the session may already be ending.
    connect(
        qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { finishExitBeforeSessionEnds(); },
        Qt::DirectConnection);
    if (_options.watchTermination) {
        auto* termination = new TerminationSignal(this);
        connect(termination, &TerminationSignal::shouldTerminate, this,
                [this] { detached(_application.systemAction().handleExit(), this); });
    }
}

void Shell::finishExitBeforeSessionEnds()
{
    // The exit sequence needs events to make progress, so a nested loop keeps them flowing while
    // this call blocks. The task stays in a local variable until the end, and the loop is entered
    // only if the sequence did not finish straight away.
    QEventLoop loop;
    auto done = std::make_shared<bool>(false);
    QCoro::Task<> exiting = exitThenQuit(_application.systemAction(), done, &loop);
    if (!*done) {
        loop.exec();
    }
}

void Shell::onWindowEvent(WindowEvent event)
{
    if (!_started) {
        return;
    }
    app::SystemAction& system = _application.systemAction();
    state::Container& container = _application.globalState().container();
    switch (event) {
    case WindowEvent::close:
        detached(handleCloseEvent(this), this);
        break;
    case WindowEvent::minimize:
        providers::savePreferencesDebounce(container, _application.preferences(), _application.debouncer());
        CommonPrint::log(QStringLiteral("minimize"));
        setForeground(false);
        // The tray is refreshed on the next turn of the event loop, and whether the client is
        // exiting is asked then, not now.
        QTimer::singleShot(0, this, [this] {
            if (!_application.systemAction().isExiting()) {
                detached(_application.systemAction().updateTray(), this);
            }
        });
        break;
    case WindowEvent::restore:
    case WindowEvent::focus:
        CommonPrint::log(event == WindowEvent::restore ? QStringLiteral("restore") : QStringLiteral("focus"));
        // Focus changes that the shutdown itself causes are ignored, so they do not alter the
        // focus state or the update mode.
        if (!system.isExiting()) {
            setForeground(true);
        }
        break;
    case WindowEvent::blur:
        CommonPrint::log(QStringLiteral("blur"));
        if (!system.isExiting()) {
            setForeground(false);
        }
        break;
    case WindowEvent::resized: {
        // Only the normal geometry is remembered. A window of 900 x 600 maximised to 1920 x 1040
        // keeps 900 and 600 in the settings. The props are copied and two fields replaced, so the
        // stored position is kept.
        if (_mainWindow->isMaximized() || _mainWindow->isMinimized()) {
            break;
        }
        auto& setting = container.notifier(providers::windowSettingProvider);
        WindowProps props = setting.state();
        props.width = _mainWindow->width();
        props.height = _mainWindow->height();
        setting.setState(std::move(props));
        break;
    }
    case WindowEvent::moved: {
        // Moves of a hidden window are ignored as well, so only a place the user could see is
        // remembered.
        if (_mainWindow->isMaximized() || _mainWindow->isMinimized() || !_mainWindow->isVisible()) {
            break;
        }
        auto& setting = container.notifier(providers::windowSettingProvider);
        WindowProps props = setting.state();
        props.left = _mainWindow->x();
        props.top = _mainWindow->y();
        setting.setState(std::move(props));
        break;
    }
    case WindowEvent::maximize:
    case WindowEvent::unmaximize:
        break;
    }
}

QCoro::Task<> Shell::handleCloseEvent(Shell* shell)
{
    // Everything needed after the wait is taken before it: the guarded pointer, the system action,
    // which belongs to the application and not the shell, and the setting as it was when the close
    // was asked for.
    const QPointer<Shell> self(shell);
    app::SystemAction& system = shell->_application.systemAction();
    const bool minimizeOnExit =
        shell->_application.globalState().container().read(providers::appSettingProvider).minimizeOnExit;
    co_await system.handleClose();
    if (!self || !minimizeOnExit || system.isExiting()) {
        co_return;
    }
    // An exit may begin between queuing and running, so it is asked about again. The shell is both
    // the timer's context and a guarded capture.
    QTimer::singleShot(0, self, [self] {
        if (self && !self->_application.systemAction().isExiting()) {
            detached(self->_application.systemAction().updateTray(), self.data());
        }
    });
}

void Shell::setForeground(bool foreground)
{
    // The pacing follows the focus even before start(); the container part below waits for
    // _started. Losing the foreground turns the low-power update mode on, gaining it turns the
    // mode off.
    if (_pacing) {
        _pacing->setForeground(foreground);
    }
    if (!_started) {
        return;
    }
    app::GlobalState& global = _application.globalState();
    global.container().notifier(providers::desktopWindowFocusedProvider).setFocused(foreground);
    global.setLowPowerUpdateMode(!foreground);
}

void Shell::onLifecycle(Qt::ApplicationState state)
{
    CommonPrint::log(lifecycleName(state));
    // Every state is logged, but only a return to the active state has work to do.
    if (state != Qt::ApplicationActive || !_started) {
        return;
    }
    if (_pacing) {
        _pacing->applicationResumed();
    }
    QTimer::singleShot(0, this, [this] {
        detached(_application.globalState().resumeUpdateTasks(), this);
        if (_options.actions) {
            _options.actions->setup().tryCheckIp();
        }
        detached(_application.systemAction().updateTray(), this);
    });
}

void Shell::bindState()
{
    state::Container& container = _application.globalState().container();

    // Every settings change ends in one save once the changes settle.
    container.changes(providers::configProvider, this, [this](const Config&) {
        providers::savePreferencesDebounce(_application.globalState().container(), _application.preferences(),
                                           _application.debouncer());
    });
    container.changes(providers::trayStateProvider, this,
                      [this](const TrayState&) { detached(_application.systemAction().updateTray(), this); });

    // The settings callback runs for a change of any setting, so the last launch and locale values
    // are kept to tell which one changed. Switching the launch option, for example, leaves the
    // locale equal and rebuilds no page. They are shared pointers because a lambda cannot assign
    // to its captured copies unless it is mutable.
    auto lastAutoLaunch = std::make_shared<bool>(container.read(providers::appSettingProvider).autoLaunch);
    auto lastLocale = std::make_shared<std::optional<QString>>(container.read(providers::appSettingProvider).locale);
    container.changes(providers::appSettingProvider, this,
                      [this, lastAutoLaunch, lastLocale](const AppSettingProps& s) {
                          if (s.autoLaunch != *lastAutoLaunch) {
                              *lastAutoLaunch = s.autoLaunch;
                              const bool wanted = s.autoLaunch;
                              _application.debouncer().call(FunctionTag::autoLaunch, [this, wanted] {
                                  if (_options.autoLaunch) {
                                      detached(_options.autoLaunch->updateStatus(wanted), this);
                                  }
                              });
                          }
                          if (s.locale != *lastLocale) {
                              *lastLocale = s.locale;
                              // The texts are loaded first, since the tray and the pages made anew
                              // below read them as they are built.
                              l10n::AppLocalizations::load(localeInEffect(s.locale));
                              detached(_application.systemAction().updateTray(), this);
                              rebuildPages();
                          }
                      });

    container.changes(providers::checkIpProvider, this, [this](const VM3<bool, qint64, bool>& value) {
        if (value.a && value.c) {
            _application.globalState().container().notifier(providers::networkDetectionProvider).startCheck();
        }
    });
    container.changes(providers::needUpdateGroupsProvider, this, [this](const VM3<bool, qint64, ProxiesSortType>&) {
        if (_options.actions) {
            _options.actions->proxies().updateGroupsDebounce();
        }
    });
    container.changes(providers::suspendProvider, this, [this](bool suspend) {
        state::Container& c = _application.globalState().container();
        // While the client is not started there is no listener to switch.
        if (!c.read(providers::isStartProvider)) {
            return;
        }
        _application.debouncer().call(FunctionTag::suspend, [this, suspend] {
            detached(switchListener(_application.core().controller(), suspend, &_application.globalState().container()),
                     this);
        });
    });

    // The present offset is set by hand and the subscription follows later ones. Offsets are
    // rounded to whole pixels: 56.6 becomes 57.
    _statusManager->setTopOffset(qRound(container.read(providers::overlayTopOffsetProvider)));
    container.changes(providers::overlayTopOffsetProvider, this,
                      [this](double offset) { _statusManager->setTopOffset(qRound(offset)); });
    container.changes(providers::themeSettingProvider, this, [this](const ThemeProps&) { applyTheme(); });
    container.changes(providers::effectivePrimaryColorProvider, this,
                      [this](const std::optional<qint64>&) { applyTheme(); });
    connect(_appearance.get(), &ui::SystemAppearance::changed, this, [this] {
        // The brightness is published before the theme is applied, so whoever reads the provider
        // while restyling finds the new value.
        _application.globalState()
            .container()
            .notifier(providers::systemBrightnessProvider)
            .setState(_appearance->isDark() ? Brightness::dark : Brightness::light);
        applyTheme();
    });
    applyTheme();

    connect(&_application.configService(), &panel::ConfigService::remoteConfigChanged, this,
            &Shell::onRemoteConfigChanged);

    bindConnectivity();

    _proxyManager = std::make_unique<platform::ProxyManagerState>(_application.networkCleanup(), _clock);
    container.value(providers::proxyStateProvider, this,
                    [this](const ProxyState& value) { _proxyManager->proxyStateChanged(value); });
    container.value(providers::proxyGuardParamsProvider, this,
                    [this](const std::optional<providers::ProxyGuardParams>& value) {
                        // The provider's and the platform's parameters are separate types with the
                        // same three fields, so they are copied across. No value is passed on as
                        // no value.
                        std::optional<platform::ProxyGuardParams> params;
                        if (value) {
                            params = platform::ProxyGuardParams{value->port, value->bypassDomain, value->interval};
                        }
                        _proxyManager->guardParamsChanged(params);
                    });
}

void Shell::rebuildPages()
{
    const std::vector<navigation::Route*>& routes = _navigator->routes();
    if (routes.empty()) {
        return;
    }
    // The signed-in home or the sign-in page; the gate decides on its own.
    const navigation::RouteName first = routes.front()->name();
    // Any other bottom route is left alone. The new page takes the old one's name, so a signed-in
    // user stays on home and a signed-out one on login.
    if (first != screen::routes::home && first != screen::routes::login) {
        return;
    }
    navigation::Route* fresh = _navigator->createNamed(first);
    detached(_navigator->pushAndRemoveUntil(fresh, {}), _navigator.data());
}

void Shell::applyTheme()
{
    state::Container& container = _application.globalState().container();
    // Reads all its inputs afresh, so each of the callbacks that lead here can call it without
    // passing what changed.
    const ThemeProps theme = container.read(providers::themeSettingProvider);
    const std::optional<qint64> primary = container.read(providers::effectivePrimaryColorProvider);
    ui::ThemeSettings settings;
    // Without a primary colour in effect, the accent colour held by the global state is the seed.
    settings.seed = static_cast<material::Argb>(primary.value_or(_application.globalState().accentColor()));
    // Converted by number, so both enums must list their variants in the same order; adding one to
    // either means changing the other.
    settings.variant = static_cast<material::Variant>(static_cast<int>(theme.schemeVariant));
    switch (theme.themeMode) {
    case AppThemeMode::system:
        settings.dark = _appearance->isDark();
        break;
    case AppThemeMode::light:
        settings.dark = false;
        break;
    case AppThemeMode::dark:
        settings.dark = true;
        break;
    }
    settings.pureBlack = theme.pureBlack;
    settings.textScale = textScaleOf(theme.textScale);
    ui::Theme::app().apply(settings);
}

void Shell::onRemoteConfigChanged()
{
    state::Container& container = _application.globalState().container();
    // Both values are dropped before the read below, so that it is computed from the new
    // configuration and not taken from the old result.
    container.invalidate(providers::remoteConfigProvider);
    container.invalidate(providers::effectivePrimaryColorProvider);
    const std::optional<RemoteConfig> config = container.read(providers::remoteConfigProvider);
    // Leaving here does not record the User-Agent, so the next notice after initialisation still
    // sees it as new.
    if (!container.read(providers::initProvider) || !config) {
        return;
    }
    // Trimmed before comparing, so a change in surrounding spaces alone applies nothing. The
    // remembered value starts out unset, which differs even from an empty string: the first
    // configuration that gets this far always applies the profile once.
    const QString userAgent = config->subscriptionUserAgent.trimmed();
    if (_lastSubscriptionUserAgent != userAgent) {
        _lastSubscriptionUserAgent = userAgent;
        if (_options.applyProfileDebounce) {
            _options.applyProfileDebounce();
        }
    }
}

} // namespace korvel::shell
