/*
 * Brings the client up inside its constructor and leaves the outcome in a state the caller reads.
 * The instance gate comes first; only the first instance goes on to start(), which builds the
 * application, services, start-up sequence and shell, then blocks until the sequence has settled.
 * A gate that fails, or an exception on the way, ends in fail(), which releases the shell,
 * services and application and shows the error screen. Callbacks handed out during start() hold
 * pointers to these members, so the order in which they are made and released matters.
 */
#include "shell/client.h"

#include "app/app_environment.h"
#include "app/global_state.h"
#include "app/startup.h"
#include "app/system_action.h"
#include "async/completion.h"
#include "core/desktop_core.h"
#include "l10n/app_localizations.h"
#include "l10n/localization.h"
#include "navigation/status_manager.h"
#include "panel/api_service.h"
#include "providers/actions/actions.h"
#include "providers/actions/profiles_action.h"
#include "providers/actions/setup_action.h"
#include "platform/auto_launch.h"
#include "platform/instance_channel.h"
#include "platform/single_instance_gate.h"
#include "pages/dashboard/startup_popups.h"
#include "pages/support/chat_pages.h"
#include "platform/system_services.h"
#include "platform/user_data.h"
#include "plugins/vyre_api/vyre_api.h"
#include "providers/screen_state.h"
#include "shell/client_services.h"
#include "shell/init_error_screen.h"
#include "shell/navigation_items.h"
#include "shell/placeholder_page.h"
#include "shell/shell.h"
#include "ui/system_appearance.h"
#include "ui/theme.h"
#include "util/common_print.h"

#include <QCoreApplication>
#include <QPixmapCache>
#include <QPointer>
#include <QSysInfo>

#include <QCoroTask>

#include <cstdio>
#include <cstdlib>

namespace korvel::shell {
namespace {

// Qt counts the pixmap cache limit in kilobytes, so this is 64 MiB.
constexpr int kImageCacheKb = 64 * 1024;

// The pointer is a parameter, so it is copied into the coroutine frame and stays readable after
// the wait, even if the lambda that made the call is gone.
QCoro::Task<bool> storedSession(panel::ApiService* api)
{
    co_await api->loadSavedToken();
    co_return api->getToken().has_value();
}

} // namespace

Client::Client(ClientOptions options)
    : _localization(std::make_unique<l10n::Localization>()), _theme(std::make_unique<ui::AppTheme>())
{
    if (QCoreApplication::applicationVersion().isEmpty()) {
        QCoreApplication::setApplicationVersion(QStringLiteral(KORVEL_VERSION));
    }
    // Carries the exception out of the handler, so that fail(), which destroys members and opens a
    // window, runs after the handling has ended.
    std::exception_ptr failure;
    // Names the stage for the error screen. It changes only once the gate has answered first, so a
    // failure to prepare or check the home folder is also reported under the gate.
    const char* where = "the single-instance gate";
    try {
        const AppPath paths(options.application.dirs);
        // A new installation has no data folder yet, and the lock file lives in it; it holds the user's secrets.
        paths.prepareHome();
        platform::checkHomeAccess(paths.homeDirPath());
        _gate = std::make_unique<platform::SingleInstanceGate>(platform::platformInstanceChannel(options.instanceName),
                                                               paths.lockFilePath());
        switch (_gate->ensure(options.arguments)) {
        case platform::InstanceRole::second:
            CommonPrint::log(QStringLiteral("another instance runs; it was handed this launch's arguments"));
            _state = ClientState::secondInstance;
            return;
        case platform::InstanceRole::failed:
            fail(_gate->failureText(), QString::fromLatin1(where));
            return;
        case platform::InstanceRole::first:
            break;
        }
        where = "the start-up sequence";
        start(options);
        return;
    } catch (...) {
        failure = std::current_exception();
    }
    fail(errorText(failure), QString::fromLatin1(where));
}

void Client::start(ClientOptions& options)
{
    platform::SingleInstanceGate* gate = _gate.get();
    if (!options.application.forceExit) {
        // _Exit() runs no destructors or exit handlers and need not flush open streams, so the
        // lock is released and the output flushed by hand first. The gate is declared before the
        // application and fail() keeps it, so the plain pointer outlasts the application.
        options.application.forceExit = [gate] {
            gate->lock().releaseSync();
            std::fflush(nullptr);
            std::_Exit(0);
        };
    }
    _application = std::make_unique<app::Application>(std::move(options.application));
    app::Application& application = *_application;

    if (options.initBridge) {
        options.initBridge();
    } else {
        application.core().bridge().initApp();
    }
    QPixmapCache::setCacheLimit(kImageCacheKb);
    const int version =
        platform::platformDeviceVersion().value_or(platform::System::versionFromText(QSysInfo::prettyProductName()));
    _autoLaunch = std::make_unique<platform::AutoLaunch>(platform::platformAutoLaunchRegistry(),
                                                         QCoreApplication::applicationFilePath());

    _services = std::make_unique<ClientServices>(application);
    ClientServices* services = _services.get();

    app::StartupHooks hooks;
    services->fillHooks(hooks);
    platform::AutoLaunch* autoLaunch = _autoLaunch.get();
    hooks.updateAutoLaunchStatus = [autoLaunch](bool wanted) { return autoLaunch->updateStatus(wanted); };
    // The shell needs the Startup made just below, so it cannot exist yet. The hook looks _shell
    // up when it runs, and init() is called only after the shell is made.
    hooks.initWindow = [this](WindowProps props) { return _shell->initWindow(std::move(props)); };
    _startup = std::make_unique<app::Startup>(application, application.systemAction(), hooks);

    ShellOptions shellOptions;
    shellOptions.trayHost = options.trayHost;
    shellOptions.autoLaunch = autoLaunch;
    panel::ApiService* api = &application.api();
    shellOptions.hasSession = [api] { return storedSession(api); };
    shellOptions.displays = options.displays;
    shellOptions.cursor = options.cursor;
    shellOptions.watchTermination = options.watchTermination;
    // This hook and the debounce below ask for the actions on each call: they are null until
    // services->start(), and a call before that does nothing.
    shellOptions.autoUpdateProfiles = [services]() -> QCoro::Task<> {
        if (actions::Actions* actions = services->actions()) {
            co_await actions->profiles().autoUpdateProfiles();
        }
    };
    shellOptions.applyProfileDebounce = [services] {
        if (actions::Actions* actions = services->actions()) {
            actions->setup().applyProfileDebounce();
        }
    };
    _shell = std::make_unique<Shell>(application, *_startup, shellOptions);
    // The gate outlives the window, also when fail() drops the shell. Qt removes the connection
    // with its receiver, so a later launch finds no dangling window.
    QObject::connect(_gate.get(), &platform::SingleInstanceGate::secondInstance, &_shell->window(),
                     &Window::enqueueOsSecondInstance);

    const auto appearance = ui::SystemAppearance::create();
    app::StartupEnvironment environment;
    environment.version = version;
    environment.brightness = appearance->isDark() ? Brightness::dark : Brightness::light;
    if (const auto accent = appearance->accentColor()) {
        environment.accentColor = static_cast<qint64>(*accent);
    }
    environment.platformLocale = QLocale::system().name();
    Shell* shell = _shell.get();
    // The panel and actions hosts belong to the services, which outlive the shell. Their hooks can
    // therefore be called after it has gone, when this pointer reads null.
    const QPointer<Shell> shellAlive(shell);
    app::PanelHost::Hooks& panel = services->panelHost().hooks();
    panel.navigationItems = navigationItemsSource([shell](PageLabel label, QWidget* parent) -> QWidget* {
        if (const screen::TabPage* tab = screen::findTab(shell->screens(), label)) {
            return tab->build(shell->screenContext(), parent);
        }
        return new PlaceholderPage(enumName(label), parent);
    });
    panel.showSnackBar = [shellAlive](const QString& text) {
        if (shellAlive) {
            shellAlive->statusManager().message(text);
        }
    };
    panel.openLogin = [shellAlive] {
        if (shellAlive) {
            shellAlive->openLogin();
        }
    };
    // Every sign-out passes here (log out, password changed, session ended): the chat's stored session of the
    // account that left goes too, and the notice and check-in pop-ups show again for the next account.
    panel.resetSignInPrompts = [home = application.paths().homeDirPath()] {
        support::clearChatwootProfiles(home);
        dashboard::resetStartupPopupFlags();
    };
    services->panelHost().setAccentColor(environment.accentColor.value_or(app::GlobalState::kDefaultAccentColor));
    services->actionsHost().setPlatformBrightness(
        [shellAlive] { return shellAlive ? shellAlive->platformBrightness() : Brightness::light; });
    // The panel wiring's entries go last: they name the navigation items and the accent colour.
    environment.services = services->overrides();
    // QCoro::waitFor never returns from a task that throws: wait for the outcome, which cannot fail, then take it.
    const Future<> initialised = startFuture(_startup->init(environment));
    QCoro::waitFor(firstSettled(nullptr, 0, initialised));
    initialised.result();
    // The actions are built on the container, so this follows init(). actions() is null before it,
    // so the shell is given them only afterwards, and starts last with everything handed over.
    services->start();
    shell->setActions(services->actions());
    shell->setSystem(&services->system());
    shell->setClearLocalPanelSession([services] { return services->clearLocalPanelSession(); });
    _shell->start();
}

void Client::fail(const QString& error, const QString& where)
{
    CommonPrint::log(QStringLiteral("start-up failed in ") + where + QStringLiteral(": ") + error, LogLevel::error);
    _state = ClientState::failed;
    // Users go before what they use: the shell first, the application last. Resetting an empty
    // pointer does nothing, so this also serves a failure at the gate, when none of the four
    // exists.
    _shell.reset();
    _startup.reset();
    _services.reset();
    _application.reset();
    _errorScreen = std::make_unique<InitErrorScreen>(error, QStringLiteral("during ") + where);
    _errorScreen->show();
}

// Defined here because unique_ptr needs the complete member types to delete them, and the header
// only declares them.
Client::~Client() = default;

} // namespace korvel::shell
