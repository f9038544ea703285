#pragma once

// The subscription loader's host in the running client: the panel client and the subscription sync for the
// panel's side, the state container for the account records, the status, the signal and the core's groups, and
// the action objects for the profile list. The home screen makes one with its loader.

#include "pages/account/home_subscription_loader.h"
#include "pages/screen/screen_context.h"

#include <memory>

namespace korvel::app {
class SubscriptionSyncSteps;
class StateSyncHost;
} // namespace korvel::app

namespace korvel::panel {
class SubscriptionProfileSync;
}

namespace korvel::account {

class AppSubscriptionLoaderHost : public SubscriptionLoaderHost {
public:
    // The context's application, actions and container must be set and outlive the host.
    explicit AppSubscriptionLoaderHost(const screen::ScreenContext& context);
    ~AppSubscriptionLoaderHost() override;

    bool loggedIn() const override;
    bool groupsEmpty() const override;
    bool hasUrlProfile() const override;
    providers::SubscriptionStatus status() const override;
    void setStatus(providers::SubscriptionStatus status) override;
    providers::PanelRefreshSignalState refreshSignal() const override;
    std::optional<SubscribeInfo> cachedSubscribeInfo() const override;
    bool remoteConfigDeclaresTessiv() const override;
    QCoro::Task<> ensureCoreReady() override;
    QCoro::Task<> ensureSessionReady() override;
    QCoro::Task<SubscribeInfo> fetchSubscribeInfo(bool force) override;
    bool isSessionInvalid(const std::exception_ptr& error) const override;
    QCoro::Task<> navigateToLoginAfterSessionExpired() override;
    bool updateSubscribeInfo(const SubscribeInfo& info) override;
    providers::SubscriptionStatus statusOf(const SubscribeInfo& info) const override;
    Profile readSubscriptionProfile() const override;
    QCoro::Task<std::optional<Profile>> tryFetchProfileYaml(QString url, Profile profile,
                                                            std::optional<QString> savedUrl) override;
    QCoro::Task<> persistAndApply(Profile profile) override;
    QCoro::Task<> applyCurrentProfile(bool force) override;
    // The campus-network hosts belong to the dashboard; the home screen may give the refresh.
    QCoro::Task<> refreshCampusHosts() override;
    QCoro::Task<> deleteSubscriptionProfile() override;
    // The delay test on the current group belongs to the proxies view; the home screen may give it.
    QCoro::Task<bool> runDelayTest() override;
    bool isInitialised() const override;

    std::function<QCoro::Task<>()> campusHostsRefresh;
    std::function<QCoro::Task<bool>()> delayTest;

private:
    screen::ScreenContext _context;
    std::unique_ptr<app::SubscriptionSyncSteps> _steps;
    std::unique_ptr<app::StateSyncHost> _syncHost;
    std::unique_ptr<panel::SubscriptionProfileSync> _sync;
};

} // namespace korvel::account
