#pragma once

// PanelWiring connects the panel client to the state container and to the shell: it gives the container the
// panel calls the account notifiers and the panel action make (backed by ApiService and Request), the stores,
// the clock and the remote configuration, and owns the session expiry that returns to the login screen. What only
// the application and the window can do (dialogs, navigation, the window's state, deleting a profile) comes through
// PanelShell, which PanelHost implements.

#include "async/clock.h"
#include "async/lifetime.h"
#include "models/panel_account.h"
#include "models/shared_records.h"
#include "panel/customer_service.h"
#include "panel/session_expiry.h"
#include "panel/subscription_sync.h"
#include "providers/panel_action.h"
#include "providers/panel_notifiers.h"
#include "state/container.h"

#include <QCoroTask>
#include <QList>
#include <QUrl>

#include <functional>
#include <memory>

namespace korvel::storage {
class Preferences;
class SecurePreferences;
} // namespace korvel::storage

namespace korvel::panel {
class ApiService;
class RemoteConfigService;
class Request;
} // namespace korvel::panel

namespace korvel::app {

class Application;

// The application's side of the panel wiring; it outlives the wiring.
class PanelShell {
public:
    virtual ~PanelShell() = default;

    // The message dialog.
    virtual void showMessage(const QString& title, const QString& text) = 0;
    // The update dialog; true for "Go to download".
    virtual QCoro::Task<bool> askToUpdate(providers::UpdateOffer offer) = 0;
    // A snack bar of 3 s through the root navigator, when it is mounted.
    virtual void showSnackBar(const QString& text) = 0;
    // Opens the link with the system; false when it cannot.
    virtual bool openUrl(const QUrl& url) = 0;

    // Whether the application is in the foreground (life-cycle state not reported yet, or resumed).
    virtual bool isAppInForeground() const = 0;
    // Lets the once-per-sign-in prompts (check-in, notice pop-up) show again.
    virtual void resetSignInPrompts() = 0;
    // Opens the login screen with nothing beneath it.
    virtual void openLogin() = 0;
    // Deletes a profile with everything it owns (the profiles action).
    virtual QCoro::Task<> deleteProfile(qint64 id) = 0;

    // The ticket badge from the user's counters.
    virtual void updateTicketUnread(const QList<qint64>& stat) = 0;
    // The top-level pages with the layouts each is offered in.
    virtual QList<NavigationItem> navigationItems(bool openLogs, bool hasMore, bool hasStore) const = 0;
    // The system's accent colour read at start-up (ARGB).
    virtual qint64 accentColor() const = 0;
};

// The services the wiring uses; none is owned and all must outlive it.
struct PanelServices {
    panel::ApiService& api;
    panel::Request& request;
    panel::RemoteConfigService& config;
    storage::Preferences& preferences;
    storage::SecurePreferences& securePreferences;
    Clock& clock;
};

// The steps of the subscription sync that the profile, setup and core action objects perform.
class SubscriptionSyncActions {
public:
    virtual ~SubscriptionSyncActions() = default;
    virtual QCoro::Task<> repairCustomProxyGroups(qint64 profileId) = 0;
    // Applies the current profile to the core; whether it completed.
    virtual QCoro::Task<bool> applyProfile(bool force) = 0;
    virtual QCoro::Task<> initCore() = 0;
    virtual QCoro::Task<> updateGroups() = 0;
    // Downloads the profile's URL and stores its configuration; the updated profile.
    virtual QCoro::Task<Profile> updateProfile(Profile profile) = 0;
};

// The subscription sync's host: the profile list, the current profile, the core's readiness and its groups from
// the state container; the rest from the action objects.
class StateSyncHost : public panel::SubscriptionSyncHost {
public:
    // The container and the actions must outlive the host.
    StateSyncHost(std::function<state::Container&()> container, SubscriptionSyncActions& actions);

    QList<Profile> profiles() const override;
    void setCurrentProfileId(qint64 id) override;
    QCoro::Task<> putProfile(Profile profile) override;
    QCoro::Task<> repairCustomProxyGroups(qint64 profileId) override;
    QCoro::Task<bool> applyProfile(bool force) override;
    bool isCoreInitialised() const override;
    QCoro::Task<> initCore() override;
    QCoro::Task<> updateGroups() override;
    bool hasProxyGroups() const override;
    QCoro::Task<Profile> updateProfile(Profile profile) override;

private:
    std::function<state::Container&()> _container;
    SubscriptionSyncActions& _actions;
};

class PanelWiring {
public:
    // The state container, once it exists; the wiring reaches it only when a hook runs.
    using ContainerAccess = std::function<state::Container&()>;

    // Gives the panel client the session stores. The shell and the container must outlive the wiring.
    PanelWiring(PanelServices services, PanelShell& shell, ContainerAccess container);
    // The same over the application's services and its global state's container; also routes the configuration
    // service's base-URL changes through the panel client (saved session, Tessiv root).
    PanelWiring(Application& app, PanelShell& shell);
    ~PanelWiring();
    PanelWiring(const PanelWiring&) = delete;
    PanelWiring& operator=(const PanelWiring&) = delete;

    // The container entries the panel notifiers, the panel action and the screen state read, for the container's
    // construction: panel calls, panel action shell, both stores, navigation items, accent colour, remote
    // configuration service, clock.
    QList<state::Override> overrides() const;

    // The panel calls as the container receives them: ApiService and Request behind the notifiers' seam.
    providers::PanelCalls panelCalls() const;

    panel::SessionExpiry& sessionExpiry() { return *_sessionExpiry; }

    // The customer-service chat of the configuration in force, with the account records the container holds.
    void openCustomerService(panel::CustomerServicePresenter& presenter);

private:
    providers::PanelActionUi panelActionUi() const;
    panel::SessionExpiry::Hooks sessionHooks();
    // Logout's clean-up of the account notifiers, in the order the panel expects.
    QCoro::Task<> clearAccountState();
    // Deletes the subscription profile (id 999999) when the list holds it; logs its own failure.
    QCoro::Task<> clearSubscriptionProfile();

    // What this client changed at the panel reaches the figures other screens show (the orders badge, the
    // balances): the panel client's signals start the refetches.
    void followPanelChanges();

    PanelServices _services;
    PanelShell& _shell;
    ContainerAccess _container;
    std::function<void()> _unhook;
    QList<QMetaObject::Connection> _apiConnections;
    std::unique_ptr<panel::SessionExpiry> _sessionExpiry;
    Lifetime _lifetime;
};

} // namespace korvel::app
