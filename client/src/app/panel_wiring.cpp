/*
 * Connects the panel client to the state container and the shell. It hands the container overrides
 * whose closures reach the services and the shell, and follows the client's signals to refresh
 * account data in the container. The closures may outlive the wiring, so they carry a lifetime
 * watch and check it before they touch a pointer; ending that lifetime is the first step of the
 * teardown. When a session expires, its hooks lead back here to clear the account state and the
 * subscription profile. A separate host gives the subscription sync its access to profiles, core
 * state and actions.
 */
#include "app/panel_wiring.h"

#include "app/application.h"
#include "app/global_state.h"
#include "base/errors.h"
#include "models/constants.h"
#include "panel/api_service.h"
#include "panel/config_service.h"
#include "panel/notice_client.h"
#include "panel/remote_config_service.h"
#include "panel/request.h"
#include "providers/core_derived_state.h"
#include "providers/database_providers.h"
#include "providers/runtime_providers.h"
#include "providers/setting_providers.h"
#include "providers/screen_state.h"
#include "providers/services.h"
#include "util/common_print.h"
#include "util/detached.h"

namespace korvel::app {
namespace {

// What a call through a wiring that is already gone fails with; the token reads as signed out before that.
[[noreturn]] void wiringGone() { throw StateError(QStringLiteral("The panel wiring is gone")); }

// Takes the task by value, so the coroutine's frame owns the running request until the response
// has arrived.
QCoro::Task<UserInfo> userInfoOf(QCoro::Task<UserInfoResponse> fetching)
{
    const UserInfoResponse response = co_await std::move(fetching);
    co_return response.data;
}

QCoro::Task<SubscribeInfo> subscribeInfoOf(QCoro::Task<SubscribeResponse> fetching)
{
    const SubscribeResponse response = co_await std::move(fetching);
    co_return response.data;
}

// The panel keeps notices for every client; the notifiers show this client's, newest first.
QCoro::Task<QList<Json>> noticesForThisClient(QCoro::Task<QList<Json>> fetching)
{
    const QList<Json> notices = co_await std::move(fetching);
    co_return panel::filterNoticesForCurrentClient(notices);
}

} // namespace

PanelWiring::PanelWiring(PanelServices services, PanelShell& shell, ContainerAccess container)
    : _services(services), _shell(shell), _container(std::move(container))
{
    // The client gets plain pointers to the two stores; the destructor takes them back.
    _services.api.setSessionStores(&_services.securePreferences, &_services.preferences);
    _sessionExpiry = std::make_unique<panel::SessionExpiry>(_services.api, sessionHooks());
    followPanelChanges();
}

void PanelWiring::followPanelChanges()
{
    // The client itself is the context object of these connections, so they would not end with the
    // wiring. They are collected for the destructor to cut, because the slots use this.
    panel::ApiService* api = &_services.api;
    // A new or cancelled order moves the count of unpaid orders the account tab's badge shows.
    _apiConnections << QObject::connect(api, &panel::ApiService::ordersChanged, api, [this] {
        // The container is asked for at each signal and not kept, so connecting does not need one
        // to exist.
        detached(_container().notifier(providers::panelActionProvider).refreshUserStatSilently(true), _lifetime.watch(),
                 "the unpaid orders' count after an order changed");
    });
    // Commission moved to the balance or withdrawn: the account record holds both figures.
    _apiConnections << QObject::connect(api, &panel::ApiService::balancesChanged, api, [this] {
        detached(_container().notifier(providers::userInfoStateProvider).fetchUserInfo(), _lifetime.watch(),
                 "the account's balances after commission moved");
    });
}

// Takes the services from the application and delegates to the constructor above. The container is
// passed as a function because GlobalState::container() throws until initContainer() has run, and
// the overrides made here are meant to go into that very call.
PanelWiring::PanelWiring(Application& app, PanelShell& shell)
    : PanelWiring(PanelServices{app.api(), app.request(), app.configService(), app.preferences(),
                                app.securePreferences(), app.clock()},
                  shell, [&globalState = app.globalState()]() -> state::Container& { return globalState.container(); })
{
    panel::ConfigService& config = app.configService();
    panel::ApiService& api = app.api();
    // Host selection and resets go through the panel client, which saves the base and drops the Tessiv caches.
    config.setBaseUrlUpdater([&api](const std::optional<QString>& url) { api.updateBaseUrl(url); });
    // Set by this constructor alone; with the other one it stays empty, and the destructor has no
    // updater to remove.
    _unhook = [&config] { config.setBaseUrlUpdater(nullptr); };
}

PanelWiring::~PanelWiring()
{
    // Ended first, so closures still held by the container already see the wiring as gone while
    // the connections, the updater and the stores are taken away below.
    _lifetime.end();
    for (const QMetaObject::Connection& connection : _apiConnections) {
        QObject::disconnect(connection);
    }
    if (_unhook) {
        _unhook();
    }
    _services.api.setSessionStores(nullptr, nullptr);
}

QList<state::Override> PanelWiring::overrides() const
{
    // The closures capture this pointer and the watch instead of this, since the container keeps
    // them and may call them after the wiring has gone.
    PanelShell* shell = &_shell;
    const LifetimeWatch alive = _lifetime.watch();
    providers::NavigationItemsSource navigation = [shell, alive](bool openLogs, bool hasMore, bool hasStore) {
        // Fails loudly, unlike the accent colour below, which has a default to fall back on.
        if (!alive) {
            wiringGone();
        }
        return shell->navigationItems(openLogs, hasMore, hasStore);
    };
    return {
        providers::panelCallsProvider.overrideWithValue(panelCalls()),
        providers::panelActionUiProvider.overrideWithValue(panelActionUi()),
        providers::panelPreferencesProvider.overrideWithValue(&_services.preferences),
        providers::panelSecurePreferencesProvider.overrideWithValue(&_services.securePreferences),
        providers::navigationItemsSourceProvider.overrideWithValue(navigation),
        // Read once, when first needed: the shell reads the accent before it builds the first window.
        providers::accentColorProvider.overrideWith(
            [shell, alive](state::Ref&) { return alive ? shell->accentColor() : GlobalState::kDefaultAccentColor; }),
        providers::remoteConfigServiceProvider.overrideWithValue(&_services.config),
        providers::clockProvider.overrideWithValue(&_services.clock),
    };
}

providers::PanelCalls PanelWiring::panelCalls() const
{
    // The members of _services are references, so this is the address of the service itself and
    // does not depend on the wiring's own storage.
    panel::ApiService* api = &_services.api;
    panel::Request* request = &_services.request;
    // Owned by the wiring and destroyed with it; the check before its use is what keeps this
    // pointer from being followed too late.
    panel::SessionExpiry* expiry = _sessionExpiry.get();
    PanelShell* shell = &_shell;
    const LifetimeWatch alive = _lifetime.watch();
    // Every call looks at the wiring first: the container may outlive it by a little at shut-down.
    const auto check = [alive] {
        if (!alive) {
            wiringGone();
        }
    };

    providers::PanelCalls calls;
    // Gives no token instead of throwing, so code that just asks whether someone is signed in gets
    // a plain no during shut-down.
    calls.token = [api, alive]() -> std::optional<QString> { return alive ? api->getToken() : std::nullopt; };
    calls.apiBaseUrl = [] { return currentApiBaseUrl(); };
    // The request closures are plain functions that return a task, not coroutines: the check
    // throws at the call, before a request starts, and the returned task does not depend on the
    // closure's captures.
    calls.fetchUserInfo = [api, check] {
        check();
        return userInfoOf(api->fetchUserInfo());
    };
    calls.fetchSubscribeInfo = [api, check](bool forceRefresh) {
        check();
        return subscribeInfoOf(api->fetchSubscribeInfoResolvingUrl(forceRefresh));
    };
    calls.fetchWithdrawConfig = [api, check] {
        check();
        return api->fetchWithdrawConfig();
    };
    calls.fetchNotices = [api, check](bool forceRefresh) {
        check();
        // The filter runs on each answer, so a forced refresh is narrowed to this client's notices
        // in the same way.
        return noticesForThisClient(api->fetchNotices(forceRefresh));
    };
    calls.fetchUserStat = [api, check] {
        check();
        return api->fetchUserStat();
    };
    calls.updateTicketUnread = [shell, alive](const QList<qint64>& stat) {
        // A late badge update is dropped silently; there is no result that a caller could miss.
        if (alive) {
            shell->updateTicketUnread(stat);
        }
    };
    calls.isSessionInvalid = [](std::exception_ptr failure) { return panel::isSessionInvalidApiError(failure); };
    calls.navigateToLoginAfterSessionExpired = [expiry, check] {
        check();
        return expiry->navigateToLoginAfterSessionExpired();
    };
    calls.awaitStartupSessionReady = [api, check](qint64 timeoutMs) {
        check();
        return api->awaitStartupSessionReady(timeoutMs);
    };
    calls.checkForUpdate = [api, request, check] {
        check();
        return request->checkForUpdate(*api);
    };
    return calls;
}

providers::PanelActionUi PanelWiring::panelActionUi() const
{
    PanelShell* shell = &_shell;
    const LifetimeWatch alive = _lifetime.watch();
    providers::PanelActionUi ui;
    ui.showMessage = [shell, alive](const QString& title, const QString& text) {
        if (alive) {
            shell->showMessage(title, text);
        }
    };
    // The caller waits for an answer here, so a wiring that is gone is an error, while the message
    // and the snack bar are simply left out.
    ui.askToUpdate = [shell, alive](providers::UpdateOffer offer) {
        if (!alive) {
            wiringGone();
        }
        return shell->askToUpdate(std::move(offer));
    };
    ui.showSnackBar = [shell, alive](const QString& text) {
        if (alive) {
            shell->showSnackBar(text);
        }
    };
    // The watch is tested first, so the shell is not touched once the wiring is gone; the caller
    // then gets false, as for a link that did not open.
    ui.openUrl = [shell, alive](const QUrl& url) { return alive && shell->openUrl(url); };
    return ui;
}

panel::SessionExpiry::Hooks PanelWiring::sessionHooks()
{
    panel::SessionExpiry::Hooks hooks;
    // These hooks capture this without a watch, because the SessionExpiry that receives them is
    // owned by the wiring.
    hooks.isAppInForeground = [this] { return _shell.isAppInForeground(); };
    hooks.clearAccountState = [this] { return clearAccountState(); };
    hooks.resetSignInPrompts = [this] { _shell.resetSignInPrompts(); };
    hooks.clearSubscriptionProfile = [this] { return clearSubscriptionProfile(); };
    hooks.openLogin = [this] { _shell.openLogin(); };
    return hooks;
}

QCoro::Task<> PanelWiring::clearAccountState()
{
    // Taken before the first suspension: after it the wiring may be gone, and its members could no
    // longer be asked. The watch lives in the coroutine's frame.
    const LifetimeWatch alive = _lifetime.watch();
    QCoro::Task<> clearing = _container().notifier(providers::currencySymbolStateProvider).clear();
    co_await clearing;
    if (!alive) {
        co_return;
    }
    // Looked up again after the wait: notifier references are not kept across one.
    state::Container& container = _container();
    // There is no suspension from here to the end, so the one check above covers all four calls.
    container.notifier(providers::userInfoStateProvider).clearUserInfo();
    container.notifier(providers::subscribeInfoStateProvider).clearSubscribeInfo();
    container.notifier(providers::clientNoticesProvider).clear();
    container.notifier(providers::panelActionProvider).resetRefreshThrottle();
}

QCoro::Task<> PanelWiring::clearSubscriptionProfile()
{
    std::exception_ptr failure;
    try {
        // A copy of the list in the frame, so the iterator found below stays valid whatever the
        // deletion does to the provider's own list.
        const QList<Profile> profiles = _container().read(providers::profilesProvider);
        const auto found = std::find_if(profiles.begin(), profiles.end(), [](const Profile& p) {
            return p.id == panel::SubscriptionProfileSync::kSubscriptionProfileId;
        });
        // Without a subscription profile there is nothing to delete, and the task ends quietly, so
        // a repeated call does no harm.
        if (found != profiles.end()) {
            // Goes through the shell, since deleting a profile is an action the composition root
            // supplies; PanelHost does nothing while its hook is empty.
            QCoro::Task<> deleting = _shell.deleteProfile(found->id);
            co_await deleting;
            CommonPrint::log(QStringLiteral("已清除订阅配置文件"));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Logged and not passed on, so the caller's remaining sign-out steps are not cut short by it.
    // Nothing after the await touches a member.
    if (failure) {
        CommonPrint::log(QStringLiteral("clearSubscriptionProfile failed: ") + errorText(failure), LogLevel::warning);
    }
}

void PanelWiring::openCustomerService(panel::CustomerServicePresenter& presenter)
{
    state::Container& container = _container();
    // The account and subscription are read at the moment of the call; later changes in the
    // providers are not followed from here.
    panel::openCustomerService(_services.config, presenter, container.read(providers::userInfoStateProvider),
                               container.read(providers::subscribeInfoStateProvider));
}

// ---- StateSyncHost ------------------------------------------------------------------------------------------

StateSyncHost::StateSyncHost(std::function<state::Container&()> container, SubscriptionSyncActions& actions)
    : _container(std::move(container)), _actions(actions)
{
}

// The container is looked up anew in every method that needs it, so the host can be made before
// the container exists.
QList<Profile> StateSyncHost::profiles() const { return _container().read(providers::profilesProvider); }

void StateSyncHost::setCurrentProfileId(qint64 id)
{
    _container().notifier(providers::currentProfileIdProvider).setState(id);
}

QCoro::Task<> StateSyncHost::putProfile(Profile profile)
{
    // The profile is a by-value parameter and so lives in this coroutine's frame until put() has
    // finished.
    QCoro::Task<> putting = _container().notifier(providers::profilesProvider).put(profile);
    co_await putting;
}

QCoro::Task<> StateSyncHost::repairCustomProxyGroups(qint64 profileId)
{
    // Hands the action's task straight to the caller, as the other forwarding methods below do, so
    // failures arrive there unchanged. The actions are held by reference and must outlive this
    // host.
    return _actions.repairCustomProxyGroups(profileId);
}

QCoro::Task<bool> StateSyncHost::applyProfile(bool force) { return _actions.applyProfile(force); }

bool StateSyncHost::isCoreInitialised() const { return _container().read(providers::initProvider); }

QCoro::Task<> StateSyncHost::initCore() { return _actions.initCore(); }

QCoro::Task<> StateSyncHost::updateGroups() { return _actions.updateGroups(); }

// Reports the groups already in the state and does not ask the core; updateGroups() is the call
// that goes to the actions.
bool StateSyncHost::hasProxyGroups() const { return !_container().read(providers::groupsProvider).isEmpty(); }

QCoro::Task<Profile> StateSyncHost::updateProfile(Profile profile)
{
    return _actions.updateProfile(std::move(profile));
}

} // namespace korvel::app
