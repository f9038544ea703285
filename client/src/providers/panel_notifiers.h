#pragma once

// What the client knows of the signed-in panel account, carried across restarts: the account, the subscription,
// the currency symbol, whether the subscription is usable, the notices, and the signal that asks screens to
// reload panel data. Fetches are throttled and single-flight; the last good account and subscription are cached
// in encrypted preference entries, the currency symbol in a plain one. A fetch that returns after sign-out or an
// account switch changes neither the state nor the caches.

#include "async/clock.h"
#include "async/lifetime.h"
#include "async/completion.h"
#include "base/enumeration.h"
#include "base/json.h"
#include "base/record.h"
#include "models/panel_account.h"
#include "state/container.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace korvel::storage {
class Preferences;
class SecurePreferences;
} // namespace korvel::storage

namespace korvel::providers {

// The panel client's operations the panel notifiers and the panel action use. The composition root fills it
// from the panel client and the shell (the move to the login screen lives above this library).
struct PanelCalls {
    // The panel token; none when signed out.
    std::function<std::optional<QString>()> token;
    // The current API base URL; none or empty before a host is chosen.
    std::function<std::optional<QString>()> apiBaseUrl;
    std::function<QCoro::Task<UserInfo>()> fetchUserInfo;
    // Retries while the reply has no subscription URL.
    std::function<QCoro::Task<SubscribeInfo>(bool forceRefresh)> fetchSubscribeInfo;
    // The withdraw configuration ("currency_symbol" among its values).
    std::function<QCoro::Task<Json>()> fetchWithdrawConfig;
    // The notices for this client, newest first.
    std::function<QCoro::Task<QList<Json>>(bool forceRefresh)> fetchNotices;
    std::function<QCoro::Task<std::optional<QList<qint64>>>()> fetchUserStat;
    // The ticket badge.
    std::function<void(const QList<qint64>& stat)> updateTicketUnread;
    // The failure means the session ended.
    std::function<bool(std::exception_ptr)> isSessionInvalid;
    std::function<QCoro::Task<>()> navigateToLoginAfterSessionExpired;
    // Waits for a start-up re-login that runs, at most timeoutMs; never fails.
    std::function<QCoro::Task<>(qint64 timeoutMs)> awaitStartupSessionReady;
    // The newer version's update information, none when there is none.
    std::function<QCoro::Task<std::optional<Json>>()> checkForUpdate;
};

// Kept alive; reading them fails until they are given.
extern const state::Provider<PanelCalls> panelCallsProvider;
extern const state::Provider<storage::Preferences*> panelPreferencesProvider;
extern const state::Provider<storage::SecurePreferences*> panelSecurePreferencesProvider;

// What a panel notifier shares: the calls, the stores, the clock, and the session its fetch began in.
class PanelState {
protected:
    void attach(state::Ref& ref);
    bool signedIn() const;
    qint64 nowMs() const;
    // The session a fetch begins in; sameSession() after every wait.
    struct Session {
        std::optional<QString> token;
        quint64 generation = 0;
    };
    Session session() const { return {_calls.token(), _generation}; }
    bool sameSession(const Session& s) const { return _calls.token() == s.token && _generation == s.generation; }
    // A clear: fetches begun before it write nothing.
    void endSession() { ++_generation; }
    bool sessionEnded(const Session& s) const { return _generation != s.generation; }
    // Runs the move to the login screen when the failure means the session ended; its own failure is logged.
    static QCoro::Task<> reactToSessionFailure(PanelCalls calls, std::exception_ptr failure);

    PanelCalls _calls;
    storage::Preferences* _plain = nullptr;
    storage::SecurePreferences* _secure = nullptr;
    Clock* _clock = nullptr;
    Lifetime _lifetime;

private:
    quint64 _generation = 0;
};

class UserInfoState : public state::Notifier<std::optional<UserInfo>>, protected PanelState {
public:
    static constexpr qint64 kFreshMs = 300'000;

    std::optional<UserInfo> build(state::Ref& ref) override;

    QCoro::Task<> fetchUserInfo();
    // Only when the last fetch is older than 300 s; a second caller returns at once.
    QCoro::Task<> fetchUserInfoIfNeeded();
    void updateUserInfo(UserInfo info);
    void clearUserInfo();
    QCoro::Task<> restoreUserInfoFromCache();

private:
    void writeCache(const UserInfo& info);

    std::optional<qint64> _lastFetchMs;
    bool _conditionalRunning = false;
};

class SubscribeInfoState : public state::Notifier<std::optional<SubscribeInfo>>, protected PanelState {
public:
    static constexpr qint64 kFreshMs = 300'000;
    // A forced fetch after a fetch it waited for goes on only when that one succeeded longer ago.
    static constexpr qint64 kForcedRepeatMs = 2'000;

    std::optional<SubscribeInfo> build(state::Ref& ref) override;

    QCoro::Task<> fetchSubscribeInfo(bool forceRefresh = false);
    QCoro::Task<> fetchSubscribeInfoIfNeeded(bool force = false);
    void updateSubscribeInfo(SubscribeInfo info);
    void clearSubscribeInfo();
    QCoro::Task<> restoreSubscribeInfoFromCache();

    // The cached form: the record's keys in order, the plan as id, name and month price.
    static Json cacheJson(const SubscribeInfo& info);

private:
    QCoro::Task<> writeCache(SubscribeInfo info);

    std::optional<qint64> _lastFetchMs;
    std::optional<Future<>> _running;
    quint64 _runs = 0;
};

class CurrencySymbolState : public state::Notifier<QString>, protected PanelState {
public:
    static constexpr qint64 kRefreshEveryMs = 600'000;
    static constexpr qint64 kRequestLimitMs = 5'000;
    static const QString kDefaultSymbol;

    QString build(state::Ref& ref) override;

    // At most every 600 s unless forced; a running refresh is shared.
    QCoro::Task<> refresh(bool force = false);
    QCoro::Task<> clear();
    QCoro::Task<> restoreFromCache();

private:
    void setSymbol(QString symbol, bool persist = false);
    QCoro::Task<> runRefresh();

    std::optional<qint64> _lastRefreshMs;
    std::optional<Future<>> _running;
    quint64 _runs = 0;
};

struct SubscriptionStatus {
    bool isValid = false;
    // The text to show, if any.
    std::optional<QString> message;
};
KORVEL_RECORD(SubscriptionStatus, KORVEL_FIELD(isValid), KORVEL_FIELD(message))

// Every newly set status tells its watchers, except the plain valid status set again.
class SubscriptionStatusNotifier : public state::Notifier<SubscriptionStatus> {
public:
    SubscriptionStatus build(state::Ref&) override { return {}; }
    bool updateShouldNotify(const SubscriptionStatus& previous, const SubscriptionStatus& next) const override;
};

// Valid when the subscription has a plan and has not expired; otherwise the expired or the no-plan text.
SubscriptionStatus subscriptionStatusFromInfo(const SubscribeInfo& info, const QString& noPlanText,
                                              const QString& expiredText, const QDateTime& now);
// Sets the status of the subscription with the current texts of noPlan and planExpired.
void syncSubscriptionStatus(state::Container& container, const SubscribeInfo& info);

class ClientNotices : public state::Notifier<state::AsyncValue<QList<Json>>>, protected PanelState {
public:
    using Value = state::AsyncValue<QList<Json>>;

    // Loads at the first read; a session failure gives an empty list.
    Value build(state::Ref& ref) override;
    // Reloads past the panel client's kept list; signed out it clears.
    QCoro::Task<> refresh();
    void clear();

private:
    QCoro::Task<> load(bool forceRefresh, bool sessionFailureEmpties);

    // The newest load: only it asks again when the token changed under it.
    quint64 _loads = 0;
};

KORVEL_ENUM(PanelRefreshKind, startup, login, payment)

struct PanelRefreshSignalState {
    PanelRefreshKind kind = PanelRefreshKind::login;
    qint64 tick = 0;
};
KORVEL_RECORD(PanelRefreshSignalState, KORVEL_FIELD(kind), KORVEL_FIELD(tick))

// Each notification raises the tick, so two of one kind in a row both reach the watchers.
class PanelRefreshSignal : public state::Notifier<PanelRefreshSignalState> {
public:
    PanelRefreshSignalState build(state::Ref&) override { return {}; }
    void notifyStartupSessionReady() { notify(PanelRefreshKind::startup); }
    void notifyLoginSuccess() { notify(PanelRefreshKind::login); }
    void notifyPaymentSuccess() { notify(PanelRefreshKind::payment); }

private:
    void notify(PanelRefreshKind kind) { setState({kind, state().tick + 1}); }
};

extern const state::NotifierProvider<UserInfoState> userInfoStateProvider;
extern const state::NotifierProvider<UserInfoState>& userInfoProvider;
extern const state::NotifierProvider<SubscribeInfoState> subscribeInfoStateProvider;
extern const state::NotifierProvider<SubscribeInfoState>& subscribeInfoProvider;
extern const state::NotifierProvider<CurrencySymbolState> currencySymbolStateProvider;
extern const state::NotifierProvider<CurrencySymbolState>& currencySymbolProvider;
extern const state::NotifierProvider<ClientNotices> clientNoticesProvider;
extern const state::NotifierProvider<PanelRefreshSignal> panelRefreshSignalProvider;
extern const state::NotifierProvider<SubscriptionStatusNotifier> subscriptionStatusProvider;

} // namespace korvel::providers
