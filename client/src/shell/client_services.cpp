/*
 * Connects the profile files, the actions and the panel wiring to the application, largely through
 * callbacks. The constructor makes what can exist without the state container, overrides()
 * supplies entries for that container, and start() then builds the actions and the core manager on
 * it. The hooks from fillHooks() may be handed out before start(), because they look for the
 * actions only when they run. A lifetime watch tells hooks and waiting coroutines whether the
 * services still exist.
 */
#include "shell/client_services.h"

#include "app/app_controller.h"
#include "app/application.h"
#include "app/global_state.h"
#include "app/system_action.h"
#include "core/core_controller.h"
#include "core/desktop/windows_helper_client.h"
#include "core/desktop_core.h"
#include "l10n/app_localizations.h"
#include "manager/core_manager.h"
#include "models/profile.h"
#include "pages/support/chat_pages.h"
#include "panel/config_service.h"
#include "panel/request.h"
#include "platform/system_services.h"
#include "providers/actions/actions.h"
#include "providers/actions/core_action.h"
#include "providers/actions/profiles_action.h"
#include "providers/actions/setup_action.h"
#include "providers/panel_action.h"
#include "providers/services.h"
#include "richtext/picker.h"
#include "storage/config_encrypt.h"

#include <QCoreApplication>

namespace korvel::shell {
namespace {

std::unique_ptr<platform::Windows> makeWindows(app::Application& application)
{
    core::WindowsHelperClient* helper = &application.core().helperClient();
    return std::make_unique<platform::Windows>(
        platform::platformElevation(), application.core().helperGuard(), application.paths().helperPath(),
        [helper](std::optional<qint64> timeoutMs, bool logFailure) { return helper->readiness(timeoutMs, logFailure); },
        application.clock());
}

// All callbacks but the last keep a plain pointer to the application, so the result must not be
// used after the application has gone.
ProfileServices profileServices(app::Application& application)
{
    app::Application* app = &application;
    ProfileServices services;
    // toLongLong() gives 0 for text that is not a number: "42" asks for the path of profile 42,
    // "abc" for that of profile 0.
    services.profilePath = [app](const QString& id) { return app->paths().getProfilePath(id.toLongLong()); };
    services.hasSubscriptionUserAgent = [app] {
        const std::optional<RemoteConfig> config = app->configService().currentConfig();
        return config && !config->subscriptionUserAgent.trimmed().isEmpty();
    };
    services.ensureOssConfigLoaded = [app] { return app->configService().ensureOssConfigLoaded(); };
    // A coroutine keeps a reference parameter as a reference, so url is used only to make the
    // request and is not read after the wait.
    services.getFileResponseForUrl = [app](const QString& url) -> QCoro::Task<FileResponse> {
        const panel::HttpResponse answer = co_await app->request().getFileResponseForUrl(url);
        FileResponse response;
        response.statusCode = answer.statusCode;
        response.headers = answer.headers.entries();
        response.body = answer.body;
        co_return response;
    };
    services.resolveCachedUserUuid = [app] { return storage::resolveCachedUserUuid(app->securePreferences()); };
    services.decryptConfigBytes = [app](const QByteArray& bytes, const std::optional<QString>& uuid) {
        return storage::decryptConfigBytes(bytes, uuid, app->clock());
    };
    services.validateConfigBytes = [app](const QByteArray& plain) {
        return app->core().controller().validateConfigBytes(plain);
    };
    services.writeEncryptedConfigFile = [](const QString& path, const QString& text) {
        return storage::writeEncryptedConfigFile(path, text);
    };
    return services;
}

} // namespace

// Members are made in the order the header declares them, whatever the order written here, and
// several take an earlier one: the system needs the windows, the picker the file dialogs, the
// actions host the system and the picker, the panel wiring the panel host. Moving a declaration
// can hand out a member that is not made yet.
ClientServices::ClientServices(app::Application& application)
    : _application(application),
      _windows(makeWindows(application)),
      _system(std::make_unique<platform::System>(*_windows, platform::platformDeviceVersion)),
      _fileDialogs(std::make_unique<richtext::QtFileDialogs>()),
      _picker(std::make_unique<richtext::Picker>(*_fileDialogs, application.paths().downloadDirPath())),
      _profileFiles(std::make_unique<ProfileFiles>(profileServices(application), application.clock())),
      _actionsHost(application.globalState(), application.systemAction(), *_system,
                   [picker = _picker.get()](QString suggestedName, QString filePath) {
                       return picker->saveFileWithPath(std::move(suggestedName), std::move(filePath));
                   }),
      _panelHost(application.globalState()),
      _panelWiring(std::make_unique<app::PanelWiring>(application, _panelHost))
{
    app::PanelHost::Hooks& hooks = _panelHost.hooks();
    support::TicketUnreadState* ticketUnread = &_ticketUnread;
    hooks.updateTicketUnread = [ticketUnread](const QList<qint64>& stat) { ticketUnread->updateFromStat(stat); };
    hooks.deleteProfile = [this](qint64 id) -> QCoro::Task<> {
        if (_actions) {
            co_await _actions->profiles().deleteProfile(id);
        }
    };
}

ClientServices::~ClientServices()
{
    // The core manager and the actions reach the container and each other; they go first, in reverse.
    _coreManager.reset();
    // reset() clears the pointer before it deletes the object. A hook that runs during the
    // teardown still finds the lifetime alive, but sees no actions and does nothing.
    _actions.reset();
}

QList<state::Override> ClientServices::overrides()
{
    QList<state::Override> entries = _panelWiring->overrides();
    // The entry holds the address, not a copy, so the container gives out the same badge state
    // that the updateTicketUnread hook changes.
    entries << support::ticketUnreadStateProvider.overrideWithValue(&_ticketUnread);
    panel::Request* request = &_application.request();
    entries << providers::ipCheckProvider.overrideWithValue(
        providers::IpCheck([request](std::shared_ptr<panel::CancelToken> cancel) { return request->checkIp(cancel); }));
    return entries;
}

// Asked for on each call instead of being kept, since the services are made before the container
// exists.
state::Container& ClientServices::container() const { return _application.globalState().container(); }

void ClientServices::start()
{
    // The actions mark the services as started, so a second call changes nothing.
    if (_actions) {
        return;
    }
    // What the web engine wrote for a chat session after an earlier sign-out dropped it goes before any chat.
    support::sweepChatwootProfiles(_application.paths().homeDirPath());
    app::Application& app = _application;
    // The values are matched by position, so their order must follow ActionServices. The
    // localizations are passed as a function, and each call gets those current at that moment; the
    // version is read once, here, and must be set by then.
    actions::ActionServices services{container(),
                                     app.core().controller(),
                                     *_profileFiles,
                                     app.preferences(),
                                     app.securePreferences(),
                                     app.database(),
                                     app.paths(),
                                     app.debouncer(),
                                     app.clock(),
                                     _actionsHost,
                                     []() -> const l10n::AppLocalizations& { return l10n::currentAppLocalizations(); },
                                     QCoreApplication::applicationVersion(),
                                     &app.fallbackProxy()};
    _actions = std::make_unique<actions::Actions>(services);
    // Takes a reference to the actions, so it is made after them and released before them.
    _coreManager = std::make_unique<manager::CoreManager>(*_actions, app.core().events(),
                                                          [] { return app::PanelHost::appInForeground(); });
}

// The hooks capture this object and the watch. They test the watch first, because a member such as
// _actions may be read only while the services live; before start() the action steps find no
// actions and finish at once.
void ClientServices::fillHooks(app::StartupHooks& hooks)
{
    const LifetimeWatch alive = _lifetime.watch();
    // Each step finds the services gone when the client is ending; it then does nothing.
    const auto step = [this, alive](auto run) -> app::StartupHooks::Step {
        return [this, alive, run]() -> QCoro::Task<> {
            if (!alive || !_actions) {
                co_return;
            }
            co_await run(*_actions);
        };
    };
    hooks.restorePanelCache = [this, alive]() -> QCoro::Task<> {
        if (alive) {
            co_await container().notifier(providers::panelActionProvider).restorePanelCache();
        }
    };
    hooks.refreshPanelDataInBackground = [this, alive]() -> QCoro::Task<> {
        if (alive) {
            // The refresh is started but not awaited, so the step does not hold up its caller.
            container().notifier(providers::panelActionProvider).refreshPanelDataInBackground();
        }
        // This makes the lambda a coroutine. Without it the body would reach its end without
        // returning a task.
        co_return;
    };
    hooks.scheduleAutoCheckUpdate = [this, alive]() -> QCoro::Task<> {
        if (alive) {
            co_await container().notifier(providers::panelActionProvider).scheduleAutoCheckUpdateAfterUiReady();
        }
    };
    hooks.cleanupDuplicateSubscriptionProfiles =
        step([](actions::Actions& a) { return a.profiles().cleanupDuplicateSubscriptionProfiles(); });
    hooks.connectCore = step([](actions::Actions& a) { return a.core().connectCore(); });
    hooks.initStatus = step([](actions::Actions& a) { return a.setup().initStatus(); });
    hooks.ensureConnectedAndInitialized =
        step([](actions::Actions& a) { return a.core().ensureConnectedAndInitialized(); });
    hooks.autoUpdateProfiles = step([](actions::Actions& a) { return a.profiles().autoUpdateProfiles(); });
}

// The services can go while the session is being cleared, so the watch is taken before the wait
// and tested after it, before the badge is touched.
QCoro::Task<> ClientServices::clearLocalPanelSession()
{
    const LifetimeWatch alive = _lifetime.watch();
    co_await _panelWiring->sessionExpiry().clearLocalPanelSession();
    if (alive) {
        _ticketUnread.reset();
    }
}

} // namespace korvel::shell
