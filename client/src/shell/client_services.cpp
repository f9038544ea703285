#include "shell/client_services.h"

#include "app/app_controller.h"
#include "app/application.h"
#include "app/dialog_service.h"
#include "app/global_state.h"
#include "app/system_action.h"
#include "core/core_controller.h"
#include "core/desktop/windows_helper_client.h"
#include "core/desktop_core.h"
#include "l10n/app_localizations.h"
#include "manager/core_manager.h"
#include "models/profile.h"
#include "navigation/navigator.h"
#include "navigation/status_manager.h"
#include "pages/screen/window_routes.h"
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
#include "shell/shell.h"
#include "storage/config_encrypt.h"
#include "util/common_print.h"
#include "util/detached.h"

#include <QDesktopServices>
#include <QDialog>
#include <QGuiApplication>
#include <QTimer>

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

ProfileServices profileServices(app::Application& application)
{
    app::Application* app = &application;
    ProfileServices services;
    services.profilePath = [app](const QString& id) { return app->paths().getProfilePath(id.toLongLong()); };
    services.hasSubscriptionUserAgent = [app] {
        const std::optional<RemoteConfig> config = app->configService().currentConfig();
        return config && !config->subscriptionUserAgent.trimmed().isEmpty();
    };
    services.ensureOssConfigLoaded = [app] { return app->configService().ensureOssConfigLoaded(); };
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

// Links from the panel open only on the web.
bool isWebLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

ClientServices::ClientServices(app::Application& application)
    : _application(application),
      _windows(makeWindows(application)),
      _system(std::make_unique<platform::System>(*_windows, platform::platformDeviceVersion)),
      _fileDialogs(std::make_unique<richtext::QtFileDialogs>()),
      _picker(std::make_unique<richtext::Picker>(*_fileDialogs, application.paths().downloadDirPath())),
      _profileFiles(std::make_unique<ProfileFiles>(profileServices(application), application.clock())),
      _panelWiring(std::make_unique<app::PanelWiring>(application, *this)),
      _accentColor(app::GlobalState::kDefaultAccentColor)
{
}

ClientServices::~ClientServices()
{
    // The core manager and the actions reach the container and each other; they go first, in reverse.
    _coreManager.reset();
    _actions.reset();
}

QList<state::Override> ClientServices::overrides()
{
    QList<state::Override> entries = _panelWiring->overrides();
    entries << support::ticketUnreadStateProvider.overrideWithValue(&_ticketUnread);
    panel::Request* request = &_application.request();
    entries << providers::ipCheckProvider.overrideWithValue(
        providers::IpCheck([request](std::shared_ptr<panel::CancelToken> cancel) { return request->checkIp(cancel); }));
    return entries;
}

state::Container& ClientServices::container() const { return _application.globalState().container(); }

void ClientServices::start()
{
    if (_actions) {
        return;
    }
    // What the web engine wrote for a chat session after an earlier sign-out dropped it goes before any chat.
    support::sweepChatwootProfiles(_application.paths().homeDirPath());
    app::Application& app = _application;
    actions::ActionServices services{container(),
                                     app.core().controller(),
                                     *_profileFiles,
                                     app.preferences(),
                                     app.securePreferences(),
                                     app.database(),
                                     app.paths(),
                                     app.debouncer(),
                                     app.clock(),
                                     *this,
                                     []() -> const l10n::AppLocalizations& { return l10n::currentAppLocalizations(); },
                                     QCoreApplication::applicationVersion(),
                                     &app.fallbackProxy()};
    _actions = std::make_unique<actions::Actions>(services);
    _coreManager =
        std::make_unique<manager::CoreManager>(*_actions, app.core().events(), [this] { return isAppInForeground(); });
}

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
            container().notifier(providers::panelActionProvider).refreshPanelDataInBackground();
        }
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

// ---- actions::ActionsShell ------------------------------------------------------------------------------------

std::optional<QDateTime> ClientServices::runStartTime() const { return _application.globalState().runStartTime(); }

bool ClientServices::startupStatus() const { return _application.globalState().startupStatus(); }

void ClientServices::setStartupStatus(bool on) { _application.globalState().setStartupStatus(on); }

std::optional<SetupState> ClientServices::lastSetupState() const { return _application.globalState().lastSetupState(); }

void ClientServices::setLastSetupState(std::optional<SetupState> state)
{
    _application.globalState().setLastSetupState(std::move(state));
}

QCoro::Task<> ClientServices::handleStart(QList<UpdateTask> tasks)
{
    return _application.globalState().handleStart(std::move(tasks));
}

QCoro::Task<> ClientServices::handleStop() { return _application.globalState().handleStop(); }

void ClientServices::showNotifier(const QString& text) { _application.globalState().showNotifier(text); }

void ClientServices::showError(const QString& text)
{
    _application.globalState().showNotifier(text, std::nullopt, app::MessageTone::error);
}

QCoro::Task<> ClientServices::showMessage(QString text) { co_await _application.globalState().showMessage(text); }

QCoro::Task<AuthorizeCode> ClientServices::authorizeCore() { return _system->authorizeCore(); }

QCoro::Task<> ClientServices::handleExit() { return _application.systemAction().handleExit(); }

QCoro::Task<std::optional<QString>> ClientServices::saveFileWithPath(QString suggestedName, QString filePath)
{
    return _picker->saveFileWithPath(std::move(suggestedName), std::move(filePath));
}

void ClientServices::afterFrame(std::function<void()> fn)
{
    const LifetimeWatch alive = _lifetime.watch();
    QTimer::singleShot(0, [alive, fn = std::move(fn)] {
        if (alive) {
            fn();
        }
    });
}

Brightness ClientServices::platformBrightness() const
{
    return _shell ? _shell->platformBrightness() : Brightness::light;
}

// ---- app::PanelShell ------------------------------------------------------------------------------------------

void ClientServices::showMessage(const QString& title, const QString& text)
{
    detached(_application.globalState().showMessage(text, title, false), _shell.data());
}

QCoro::Task<bool> ClientServices::askToUpdate(providers::UpdateOffer offer)
{
    const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
    QString text = offer.version + QStringLiteral("\nWindows");
    if (!offer.body.trimmed().isEmpty()) {
        text += QStringLiteral("\n\n") + offer.body.trimmed();
    }
    QDialog* dialog =
        app::makeMessageDialog(texts.discoverNewVersion(), text, !offer.forced, texts.cancel(), texts.goDownload());
    const std::optional<int> code =
        co_await _application.globalState().showCommonDialog(dialog, nullptr, !offer.forced);
    co_return code&&* code == QDialog::Accepted;
}

void ClientServices::showSnackBar(const QString& text)
{
    if (_shell) {
        _shell->statusManager().message(text);
    }
}

bool ClientServices::openUrl(const QUrl& url)
{
    if (!isWebLink(url)) {
        CommonPrint::log(QStringLiteral("refused to open a link that is not http or https"), LogLevel::warning);
        return false;
    }
    return QDesktopServices::openUrl(url);
}

bool ClientServices::isAppInForeground() const { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

void ClientServices::resetSignInPrompts()
{
    // Every sign-out passes here (log out, password changed, session ended): the chat's stored session of the
    // account that left goes too.
    support::clearChatwootProfiles(_application.paths().homeDirPath());
    if (_signInPromptsReset) {
        _signInPromptsReset();
    }
}

QCoro::Task<> ClientServices::clearLocalPanelSession()
{
    const LifetimeWatch alive = _lifetime.watch();
    co_await _panelWiring->sessionExpiry().clearLocalPanelSession();
    if (alive) {
        _ticketUnread.reset();
    }
}

void ClientServices::openLogin()
{
    if (!_shell) {
        return;
    }
    navigation::Navigator& navigator = _shell->navigator();
    if (navigation::Route* login = navigator.createNamed(screen::routes::login)) {
        detached(navigator.pushAndRemoveUntil(login, [](const navigation::Route&) { return false; }), &navigator);
    }
}

QCoro::Task<> ClientServices::deleteProfile(qint64 id)
{
    if (_actions) {
        co_await _actions->profiles().deleteProfile(id);
    }
}

void ClientServices::updateTicketUnread(const QList<qint64>& stat) { _ticketUnread.updateFromStat(stat); }

QList<NavigationItem> ClientServices::navigationItems(bool openLogs, bool hasMore, bool hasStore) const
{
    return _navigationItems ? _navigationItems(openLogs, hasMore, hasStore) : QList<NavigationItem>();
}

qint64 ClientServices::accentColor() const { return _accentColor; }

} // namespace korvel::shell
