#pragma once

// HomeSubscriptionLoader turns the signed-in account's panel subscription into the local subscription profile
// (id 999999) and keeps it current: one load at a time (a forced request during a load runs once right after
// it), the home screen's loading overlay for at most 90 s, fallbacks to the saved link or the configuration on
// disk when the panel or the link fails, and one automatic delay test after a successful load. The home screen
// owns it, forwards the panel refresh signal and tells it when the owner goes.

#include "async/clock.h"
#include "async/lifetime.h"
#include "models/panel_account.h"
#include "models/profile.h"
#include "providers/panel_notifiers.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace korvel::account {

// What the loader reads and calls; the home screen gives one over the panel client, the subscription sync, the
// notifiers and the action objects.
class SubscriptionLoaderHost {
public:
    virtual ~SubscriptionLoaderHost() = default;

    virtual bool loggedIn() const = 0;
    virtual bool groupsEmpty() const = 0;
    virtual bool hasUrlProfile() const = 0;
    virtual providers::SubscriptionStatus status() const = 0;
    virtual void setStatus(providers::SubscriptionStatus status) = 0;
    virtual providers::PanelRefreshSignalState refreshSignal() const = 0;
    virtual std::optional<SubscribeInfo> cachedSubscribeInfo() const = 0;
    virtual bool remoteConfigDeclaresTessiv() const = 0;

    virtual QCoro::Task<> ensureCoreReady() = 0;
    virtual QCoro::Task<> ensureSessionReady() = 0;
    virtual QCoro::Task<SubscribeInfo> fetchSubscribeInfo(bool force) = 0;
    virtual bool isSessionInvalid(const std::exception_ptr& error) const = 0;
    virtual QCoro::Task<> navigateToLoginAfterSessionExpired() = 0;
    // Sets the notifier and its encrypted cache; false when that failed.
    virtual bool updateSubscribeInfo(const SubscribeInfo& info) = 0;
    // The status of the record (valid, or the expired or no-plan text).
    virtual providers::SubscriptionStatus statusOf(const SubscribeInfo& info) const = 0;
    virtual Profile readSubscriptionProfile() const = 0;
    virtual QCoro::Task<std::optional<Profile>> tryFetchProfileYaml(QString url, Profile profile,
                                                                    std::optional<QString> savedUrl) = 0;
    virtual QCoro::Task<> persistAndApply(Profile profile) = 0;
    virtual QCoro::Task<> applyCurrentProfile(bool force) = 0;
    virtual QCoro::Task<> refreshCampusHosts() = 0;
    virtual QCoro::Task<> deleteSubscriptionProfile() = 0;
    // The automatic delay test on the current group; false when nothing could be tested.
    virtual QCoro::Task<bool> runDelayTest() = 0;
    virtual bool isInitialised() const = 0;
};

class HomeSubscriptionLoader {
public:
    static constexpr qint64 kLoadLimitMs = 90'000;
    static constexpr qint64 kOverlayLimitMs = 90'000;
    static constexpr qint64 kCampusLimitMs = 25'000;
    static constexpr qint64 kAutoUpdateSeconds = 86'400;

    // None is owned; host and clock must outlive the loader.
    HomeSubscriptionLoader(SubscriptionLoaderHost& host, Clock& clock, std::function<bool()> isOwnerActive,
                           std::function<void(bool)> setLoading);
    ~HomeSubscriptionLoader();

    void handlePanelRefresh(const providers::PanelRefreshSignalState& signal);
    // Never fails.
    QCoro::Task<> checkAndLoad(bool force);
    // Hides the overlay once a URL profile or groups exist.
    void tryDismissLoading();

    bool loading() const { return _loading; }
    bool loadedWithGroups() const { return _loadedWithGroups; }
    bool delayTestDone() const { return _delayTestDone; }

    // The profile a new subscription gets.
    static Profile newSubscriptionProfile(const QString& url);
    // Whether the nodes are downloaded for this load.
    static bool shouldDownloadNodes(const Profile& profile, bool force,
                                    const providers::PanelRefreshSignalState& signal, bool groupsEmpty,
                                    const QDateTime& now);

private:
    QCoro::Task<> runCheckAndLoad(bool force);
    QCoro::Task<std::optional<SubscribeInfo>> resolveSubscribeInfo(bool force);
    bool persistSubscribeInfo(const SubscribeInfo& info);
    QCoro::Task<> syncProfileNodes(bool force, QString url);
    QCoro::Task<> updateSubscriptionProfile(Profile profile, QString url);
    QCoro::Task<> createSubscriptionProfile(QString url);
    QCoro::Task<> refreshCampusHosts();
    QCoro::Task<> handleSubscribeApiFailure(bool force);
    QCoro::Task<bool> tryLocalProfileUrl(bool force);
    QCoro::Task<> handleMissingSubscribeUrl(bool force);
    void notifyLoadFailure(const QString& message);
    void queueAutoDelayTest();
    QCoro::Task<> runAutoDelayTest();
    bool active() const { return _isOwnerActive && _isOwnerActive(); }

    SubscriptionLoaderHost& _host;
    Clock& _clock;
    std::function<bool()> _isOwnerActive;
    std::function<void(bool)> _setLoading;
    bool _loadedWithGroups = false;
    bool _loading = false;
    bool _pendingForcedReload = false;
    bool _delayTestRunning = false;
    bool _delayTestDone = false;
    std::unique_ptr<TimerHandle> _safetyTimer;
    // Steps that end after the loader went touch nothing.
    Lifetime _lifetime;
};

} // namespace korvel::account
