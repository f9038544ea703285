#pragma once

// SubscriptionProfileSync turns the signed-in account's subscription into the local subscription profile (id
// 999999) that the core runs: session ready, subscription fetched, its configuration downloaded from the first
// candidate address that works, stored and applied. The profile list, the core and the download live above the
// panel client and come in through SubscriptionSyncHost, which the application implements.

#include "async/clock.h"
#include "async/lifetime.h"
#include "base/errors.h"
#include "models/profile.h"
#include "panel/api_service.h"

#include <QCoroTask>
#include <QStringList>

#include <optional>

namespace korvel::panel {

// A time limit of the sync ran out.
class SyncTimeout : public Error {
public:
    using Error::Error;
};

class SubscriptionSyncHost {
public:
    virtual ~SubscriptionSyncHost() = default;
    virtual QList<Profile> profiles() const = 0;
    virtual void setCurrentProfileId(qint64 id) = 0;
    virtual QCoro::Task<> putProfile(Profile profile) = 0;
    virtual QCoro::Task<> repairCustomProxyGroups(qint64 profileId) = 0;
    // Applies the current profile to the core; whether it completed.
    virtual QCoro::Task<bool> applyProfile(bool force) = 0;
    virtual bool isCoreInitialised() const = 0;
    virtual QCoro::Task<> initCore() = 0;
    virtual QCoro::Task<> updateGroups() = 0;
    virtual bool hasProxyGroups() const = 0;
    // Downloads the profile's URL and stores its configuration; the updated profile.
    virtual QCoro::Task<Profile> updateProfile(Profile profile) = 0;
};

struct SyncOutcome {
    // The text to show when the sync failed or did not update.
    std::optional<QString> errorMessage;
    std::optional<Profile> profile;
    // Updated from the locally saved subscription address, not from a fresh panel answer.
    bool usedLocalFallback = false;
    // Nothing was updated, but the core still runs the nodes it had.
    bool keptOldNodes = false;
};

class SubscriptionProfileSync {
public:
    static constexpr qint64 kSubscriptionProfileId = 999999;
    static constexpr qint64 kSessionStepLimitMs = 35'000;
    static constexpr qint64 kCoreInitWaitMs = 15'000;
    static constexpr qint64 kCorePollMs = 100;
    static constexpr qint64 kCoreInitLimitMs = 35'000;
    static constexpr qint64 kFetchSubscribeLimitMs = 50'000;
    static constexpr qint64 kDownloadLimitMs = 40'000;
    static constexpr qint64 kApplyLimitMs = 55'000;
    static constexpr qint64 kWholeSyncLimitMs = 90'000;
    static constexpr qint64 kGroupsLimitMs = 5'000;
    static inline const QString kSetupConfigTimeout = QStringLiteral("setupConfig timeout");

    // None is owned; all must outlive the sync. A run still waiting when the sync goes fails at its next step.
    SubscriptionProfileSync(ApiService& api, SubscriptionSyncHost& host, Clock& clock = Clock::system());

    // The primary address, the alternates, then the saved one: trimmed, non-empty, each once.
    static QStringList candidateSubscribeUrls(const QStringList& alternates, const QString& primary,
                                              const std::optional<QString>& savedUrl);
    QStringList tessivSubscribeUrlAlternates(const QString& primary) const;
    bool shouldTryApiDomainSubscribeFallback(const QString& url) const;

    QCoro::Task<> ensureSessionReady();
    QCoro::Task<> ensureCoreReady();
    QCoro::Task<SubscribeResponse> fetchSubscribeInfo(bool force);
    Profile readSubscriptionProfile() const;
    bool hasUrlProfile() const;
    QCoro::Task<std::optional<Profile>> tryFetchProfileYamlForSubscribe(QString primary, Profile profile,
                                                                        std::optional<QString> savedUrl = std::nullopt);
    QCoro::Task<std::optional<Profile>> tryFetchProfileYaml(QStringList alternates, std::optional<QString> savedUrl,
                                                            QString primary, Profile profile);
    QCoro::Task<Profile> fetchProfileYaml(QString url, Profile profile);
    QCoro::Task<Profile> persistAndApply(Profile profile);
    QCoro::Task<> applyCurrentProfile(bool force = true);
    QCoro::Task<Profile> importOrUpdateNodes();
    // Fails only when the session has ended (the caller returns to the login screen).
    QCoro::Task<SyncOutcome> importOrUpdateNodesWithFallback();

private:
    template <class T>
    QCoro::Task<T> limited(QCoro::Task<T> task, qint64 ms, const char* what);
    QCoro::Task<Profile> importOrUpdateNodesBody();
    QCoro::Task<SyncOutcome> localFallback(QString errorText);

    ApiService& _api;
    SubscriptionSyncHost& _host;
    Clock& _clock;
    Lifetime _lifetime;
};

} // namespace korvel::panel
