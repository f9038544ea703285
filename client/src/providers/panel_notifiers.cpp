/*
 * Holds the signed-in user's panel data, each kind in a notifier that fetches it, publishes it as
 * state and, apart from notices and status, keeps a copy in local storage for the next start.
 * attach() hands the shared calls, stores and clock to the fetching notifiers at build time. A
 * fetch notes the session before it waits and drops its answer when the session changed or the
 * notifier went; the clear methods end the session so that late answers do not bring old data
 * back. Session failures of account and subscription fetches lead to the login screen, while
 * currency and notices handle theirs within their own state.
 */
#include "providers/panel_notifiers.h"

#include "util/common_print.h"
#include "util/detached.h"
#include "l10n/app_localizations.h"
#include "profile/tasks.h"
#include "providers/services.h"
#include "storage/preferences.h"
#include "storage/secure_preferences.h"

#include <QTimer>

namespace korvel::providers {
namespace {

// Reading, writing and removing share these keys; a changed key leaves the entries already stored
// unread.
const QString kCachedUserInfoKey = QStringLiteral("cached_user_info");
const QString kCachedSubscribeInfoKey = QStringLiteral("cached_subscribe_info");
const QString kCachedCurrencySymbolKey = QStringLiteral("cached_currency_symbol");

template <class T>
T notGiven(const char* what)
{
    throw StateError(QStringLiteral("The state container was given no ") + QLatin1String(what));
}

// The cached record, when the entry holds a JSON object that reads as one; anything else is none.
template <class T>
QCoro::Task<std::optional<T>> readCached(storage::SecurePreferences* secure, QString key)
{
    if (!secure) {
        co_return std::nullopt;
    }
    std::optional<T> out;
    try {
        QCoro::Task<std::optional<QString>> reading = secure->getString(key);
        const std::optional<QString> text = co_await reading;
        if (text && !text->isEmpty()) {
            // Text that is no JSON makes parse() throw, which the catch below turns into none; a
            // JSON array or number parses but is passed over.
            const Json json = Json::parse(text->toStdString());
            if (json.is_object()) {
                const Json map = profile::normalizeStringKeyMap(json);
                // A type's own fromJson() wins over readRecord(); the check is made at compile
                // time, so each type needs only one of them.
                if constexpr (requires { T::fromJson(map); }) {
                    out = T::fromJson(map);
                } else {
                    out = readRecord<T>(map);
                }
            }
        }
    } catch (...) {
        // A damaged cache only costs the start-up values.
        CommonPrint::logCaught(QStringLiteral("Reading the cached panel entry ") + key, LogLevel::debug);
    }
    co_return out;
}

// Key and JSON come by value, since some callers detach the write and their own copies end before
// it does.
QCoro::Task<> writeCached(storage::SecurePreferences* secure, QString key, Json json)
{
    if (!secure) {
        co_return;
    }
    QCoro::Task<bool> writing = secure->setString(key, QString::fromStdString(json.dump()));
    const bool written = co_await writing;
    if (!written) {
        CommonPrint::log(QStringLiteral("Writing the cached panel entry failed"), LogLevel::debug);
    }
}

QCoro::Task<> removeCached(storage::SecurePreferences* secure, QString key)
{
    if (secure) {
        QCoro::Task<bool> removing = secure->remove(key);
        co_await removing;
    }
}

QCoro::Task<> writePlain(storage::Preferences* plain, QString key, QString value)
{
    if (plain) {
        QCoro::Task<bool> writing = plain->setString(key, value);
        co_await writing;
    }
}

} // namespace

// The values must be given from outside before a panel notifier is built: attach() reads all three
// providers, and each throws until then. A null store is accepted as a value; the helpers above
// then skip the storage.
const state::Provider<PanelCalls> panelCallsProvider{
    "panelCallsProvider", [](state::Ref&) { return notGiven<PanelCalls>("panel calls"); }, state::Lifetime::keepAlive};
const state::Provider<storage::Preferences*> panelPreferencesProvider{
    "panelPreferencesProvider", [](state::Ref&) { return notGiven<storage::Preferences*>("preference store"); },
    state::Lifetime::keepAlive};
const state::Provider<storage::SecurePreferences*> panelSecurePreferencesProvider{
    "panelSecurePreferencesProvider",
    [](state::Ref&) { return notGiven<storage::SecurePreferences*>("encrypted preference entries"); },
    state::Lifetime::keepAlive};

// ---- PanelState ---------------------------------------------------------------------------------------------

void PanelState::attach(state::Ref& ref)
{
    // Must come first in build(), since nowMs() and the timed waits use _clock without a test.
    _calls = ref.read(panelCallsProvider);
    _plain = ref.read(panelPreferencesProvider);
    _secure = ref.read(panelSecurePreferencesProvider);
    _clock = ref.read(clockProvider);
}

bool PanelState::signedIn() const { return _calls.token && _calls.token().has_value(); }

qint64 PanelState::nowMs() const { return _clock->nowMs(); }

QCoro::Task<> PanelState::reactToSessionFailure(PanelCalls calls, std::exception_ptr failure)
{
    // Another kind of failure ends here without a trace, so callers that return afterwards, such
    // as fetchUserInfo(), complete normally. Only the arguments are used, so this may run after
    // the notifier went.
    if (!calls.isSessionInvalid(failure)) {
        co_return;
    }
    std::exception_ptr navigationFailure;
    try {
        QCoro::Task<> navigating = calls.navigateToLoginAfterSessionExpired();
        co_await navigating;
    } catch (...) {
        navigationFailure = std::current_exception();
    }
    if (navigationFailure) {
        CommonPrint::log(QStringLiteral("navigateToLoginAfterSessionExpired failed: ") + errorText(navigationFailure),
                         LogLevel::warning);
    }
}

// ---- UserInfoState ------------------------------------------------------------------------------------------

std::optional<UserInfo> UserInfoState::build(state::Ref& ref)
{
    attach(ref);
    return std::nullopt;
}

// Callers do not learn of a failed fetch: the state and _lastFetchMs stay as they were, so the
// next conditional fetch tries again.
QCoro::Task<> UserInfoState::fetchUserInfo()
{
    if (!signedIn()) {
        co_return;
    }
    const PanelCalls calls = _calls;
    const LifetimeWatch alive = _lifetime.watch();
    const Session began = session();
    std::optional<UserInfo> info;
    std::exception_ptr failure;
    try {
        QCoro::Task<UserInfo> fetching = calls.fetchUserInfo();
        info = co_await fetching;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        QCoro::Task<> reacting = reactToSessionFailure(calls, failure);
        co_await reacting;
        co_return;
    }
    if (!alive || !sameSession(began)) {
        co_return;
    }
    setState(info);
    _lastFetchMs = nowMs();
    writeCache(*info);
}

QCoro::Task<> UserInfoState::fetchUserInfoIfNeeded()
{
    // A second conditional call returns at once without waiting for the first. Its caller may
    // therefore still see the old state.
    if (!signedIn() || _conditionalRunning) {
        co_return;
    }
    // An age of exactly kFreshMs still counts as fresh. Direct fetchUserInfo() calls set the time
    // too, so they also spare this request.
    if (_lastFetchMs && nowMs() - *_lastFetchMs <= kFreshMs) {
        co_return;
    }
    const LifetimeWatch alive = _lifetime.watch();
    _conditionalRunning = true;
    std::exception_ptr failure;
    try {
        QCoro::Task<> fetching = fetchUserInfo();
        co_await fetching;
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared on failure as well, or no conditional fetch would ever run again; untouched when the
    // notifier went, as the member is gone with it.
    if (alive) {
        _conditionalRunning = false;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Leaves _lastFetchMs alone, so a value put in from outside does not put off the next fetch.
void UserInfoState::updateUserInfo(UserInfo info)
{
    setState(info);
    writeCache(info);
}

void UserInfoState::clearUserInfo()
{
    // Ended first, so a fetch still waiting finds another session and does not fill the cleared
    // state.
    endSession();
    setState(std::nullopt);
    _lastFetchMs.reset();
    detached(removeCached(_secure, kCachedUserInfoKey), _lifetime.watch(), "clearUserInfo");
}

QCoro::Task<> UserInfoState::restoreUserInfoFromCache()
{
    const LifetimeWatch alive = _lifetime.watch();
    QCoro::Task<std::optional<UserInfo>> reading = readCached<UserInfo>(_secure, kCachedUserInfoKey);
    const std::optional<UserInfo> cached = co_await reading;
    // _lastFetchMs is not set: cached data does not count as fresh, and the next conditional fetch
    // still asks the panel.
    if (alive && cached) {
        setState(cached);
    }
}

void UserInfoState::writeCache(const UserInfo& info)
{
    detached(writeCached(_secure, kCachedUserInfoKey, toJson(info)), _lifetime.watch(), "cached_user_info write");
}

// ---- SubscribeInfoState -------------------------------------------------------------------------------------

std::optional<SubscribeInfo> SubscribeInfoState::build(state::Ref& ref)
{
    attach(ref);
    return std::nullopt;
}

Json SubscribeInfoState::cacheJson(const SubscribeInfo& info) { return toJson(info); }

QCoro::Task<> SubscribeInfoState::fetchSubscribeInfo(bool forceRefresh)
{
    if (!signedIn()) {
        co_return;
    }
    const PanelCalls calls = _calls;
    const LifetimeWatch alive = _lifetime.watch();
    const Session began = session();
    std::optional<SubscribeInfo> info;
    std::exception_ptr failure;
    try {
        QCoro::Task<SubscribeInfo> fetching = calls.fetchSubscribeInfo(forceRefresh);
        info = co_await fetching;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        QCoro::Task<> reacting = reactToSessionFailure(calls, failure);
        co_await reacting;
        co_return;
    }
    if (!alive || !sameSession(began)) {
        co_return;
    }
    setState(info);
    _lastFetchMs = nowMs();
    // Awaited, unlike the account's cache write, so a fetch that completes has also finished
    // storing.
    QCoro::Task<> caching = writeCache(*info);
    co_await caching;
}

// Lets callers share one run and then decides who still needs another. An unforced caller takes
// whatever the awaited run brought. A forced one skips its own fetch only if a fetch brought data
// less than kForcedRepeatMs ago; a failed run leaves _lastFetchMs old, so the forced caller goes
// on.
QCoro::Task<> SubscribeInfoState::fetchSubscribeInfoIfNeeded(bool force)
{
    if (!signedIn()) {
        co_return;
    }
    const LifetimeWatch alive = _lifetime.watch();
    const bool wasRunning = _running.has_value();
    if (wasRunning) {
        const Future<> running = *_running;
        co_await running.wait(*_clock);
        if (!alive || !force) {
            co_return;
        }
        if (_lastFetchMs && nowMs() - *_lastFetchMs < kForcedRepeatMs) {
            co_return;
        }
    } else if (!force && _lastFetchMs && nowMs() - *_lastFetchMs <= kFreshMs) {
        co_return;
    }
    // If three forced callers waited on a run that failed, the first to resume starts one new
    // fetch and the other two join it here, so one more request follows instead of three.
    if (_running) {
        // Another caller started one meanwhile: that one serves.
        const Future<> other = *_running;
        co_await other.wait(*_clock);
        co_return;
    }
    const quint64 run = ++_runs;
    const Future<> started = startFuture(fetchSubscribeInfo(force));
    _running = started;
    std::exception_ptr failure;
    try {
        co_await started;
    } catch (...) {
        failure = std::current_exception();
    }
    // Only the latest run may clear _running; an earlier one would take away the entry later
    // callers wait on.
    if (alive && _runs == run) {
        _running.reset();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void SubscribeInfoState::updateSubscribeInfo(SubscribeInfo info)
{
    setState(info);
    detached(writeCache(info), _lifetime.watch(), "cached_subscribe_info write");
}

void SubscribeInfoState::clearSubscribeInfo()
{
    endSession();
    setState(std::nullopt);
    _lastFetchMs.reset();
    detached(removeCached(_secure, kCachedSubscribeInfoKey), _lifetime.watch(), "clearSubscribeInfo");
}

QCoro::Task<> SubscribeInfoState::restoreSubscribeInfoFromCache()
{
    const LifetimeWatch alive = _lifetime.watch();
    QCoro::Task<std::optional<SubscribeInfo>> reading = readCached<SubscribeInfo>(_secure, kCachedSubscribeInfoKey);
    const std::optional<SubscribeInfo> cached = co_await reading;
    if (alive && cached) {
        setState(cached);
    }
}

QCoro::Task<> SubscribeInfoState::writeCache(SubscribeInfo info)
{
    // No coroutine: the JSON is made before the call returns, so nothing of info is needed while
    // the write runs.
    return writeCached(_secure, kCachedSubscribeInfoKey, cacheJson(info));
}

// ---- CurrencySymbolState ------------------------------------------------------------------------------------

const QString CurrencySymbolState::kDefaultSymbol = QStringLiteral("¥");

QString CurrencySymbolState::build(state::Ref& ref)
{
    attach(ref);
    return kDefaultSymbol;
}

void CurrencySymbolState::setSymbol(QString symbol, bool persist)
{
    if (symbol.isEmpty()) {
        symbol = kDefaultSymbol;
    }
    setState(symbol);
    if (persist) {
        detached(writePlain(_plain, kCachedCurrencySymbolKey, symbol), _lifetime.watch(),
                 "cached_currency_symbol write");
    }
}

QCoro::Task<> CurrencySymbolState::refresh(bool force)
{
    if (!signedIn()) {
        co_return;
    }
    // A forced refresh passes the throttle but still joins a run under way, below.
    if (!force && _lastRefreshMs && nowMs() - *_lastRefreshMs < kRefreshEveryMs) {
        co_return;
    }
    if (_running) {
        const Future<> running = *_running;
        co_await running;
        co_return;
    }
    const LifetimeWatch alive = _lifetime.watch();
    const quint64 run = ++_runs;
    const Future<> started = startFuture(runRefresh());
    _running = started;
    std::exception_ptr failure;
    try {
        co_await started;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive && _runs == run) {
        _running.reset();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> CurrencySymbolState::runRefresh()
{
    const PanelCalls calls = _calls;
    Clock& clock = *_clock;
    const LifetimeWatch alive = _lifetime.watch();
    const Session began = session();
    std::optional<Json> config;
    std::exception_ptr failure;
    try {
        const Future<Json> fetching = startFuture(calls.fetchWithdrawConfig());
        // The limit turns an unanswered request into an ordinary failure, which keeps the present
        // symbol.
        std::function<std::exception_ptr()> onTimeout = [] {
            return std::make_exception_ptr(StateError(QStringLiteral("currency symbol request timed out")));
        };
        QCoro::Task<Json> limited = within(clock, kRequestLimitMs, fetching, onTimeout);
        config = co_await limited;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) {
        co_return;
    }
    // _lastRefreshMs is not moved, so the next refresh may try again at once. A session failure
    // does not lead to the login screen from here.
    if (failure) {
        CommonPrint::log(QStringLiteral("刷新货币符号失败: ") + errorText(failure), LogLevel::warning);
        if (state().isEmpty()) {
            setSymbol(kDefaultSymbol);
        }
        co_return;
    }
    if (!sameSession(began)) {
        co_return;
    }
    // With currency_symbol set to "$" the symbol becomes $. A missing, empty or non-text entry, or
    // a config that is no object, keeps the present symbol, which is then stored and timed like a
    // new one.
    const auto found = config->is_object() ? config->find("currency_symbol") : config->end();
    const bool hasSymbol = found != config->end() && found->is_string() && !found->get<std::string>().empty();
    setSymbol(hasSymbol ? QString::fromStdString(found->get<std::string>()) : state(), true);
    _lastRefreshMs = nowMs();
}

QCoro::Task<> CurrencySymbolState::clear()
{
    endSession();
    _lastRefreshMs.reset();
    // The state is back at the default before the wait below, so watchers do not keep the old
    // symbol while the entry is removed.
    setSymbol(kDefaultSymbol);
    storage::Preferences* plain = _plain;
    if (plain) {
        QCoro::Task<bool> removing = plain->remove(kCachedCurrencySymbolKey);
        co_await removing;
    }
}

QCoro::Task<> CurrencySymbolState::restoreFromCache()
{
    if (!_plain) {
        co_return;
    }
    const LifetimeWatch alive = _lifetime.watch();
    QCoro::Task<std::optional<QString>> reading = _plain->getString(kCachedCurrencySymbolKey);
    const std::optional<QString> cached = co_await reading;
    if (alive && cached && !cached->isEmpty()) {
        setSymbol(*cached);
    }
}

// ---- SubscriptionStatus -------------------------------------------------------------------------------------

bool SubscriptionStatusNotifier::updateShouldNotify(const SubscriptionStatus& previous,
                                                    const SubscriptionStatus& next) const
{
    // Nobody is told when a valid status without message follows another. Any other pair notifies,
    // even two equal ones: syncing an expired subscription twice tells watchers twice.
    const auto plainValid = [](const SubscriptionStatus& s) { return s.isValid && !s.message; };
    return !(plainValid(previous) && plainValid(next));
}

SubscriptionStatus subscriptionStatusFromInfo(const SubscribeInfo& info, const QString& noPlanText,
                                              const QString& expiredText, const QDateTime& now)
{
    // Expiry wins over a missing plan: an expired subscription with plan id 0 gets expiredText,
    // not noPlanText.
    const bool expired = info.isExpired(now);
    if (info.plan.id != 0 && !expired) {
        return SubscriptionStatus{true, std::nullopt};
    }
    return SubscriptionStatus{false, expired ? expiredText : noPlanText};
}

void syncSubscriptionStatus(state::Container& container, const SubscribeInfo& info)
{
    const l10n::AppLocalizationTexts texts;
    const QDateTime now = container.read(clockProvider)->now();
    container.notifier(subscriptionStatusProvider)
        .setState(subscriptionStatusFromInfo(info, texts.noPlan(), texts.planExpired(), now));
}

// ---- ClientNotices ------------------------------------------------------------------------------------------

ClientNotices::Value ClientNotices::build(state::Ref& ref)
{
    attach(ref);
    if (!signedIn()) {
        // Signed out there is nothing to load, so the state starts as an empty list and not as
        // loading.
        return Value::data({});
    }
    // On the next turn: the load may settle at once, and the state cannot change while it is being built.
    const LifetimeWatch alive = _lifetime.watch();
    QTimer::singleShot(0, [this, alive] {
        if (alive) {
            // This first load treats a session failure as an empty list; refresh() passes false
            // and shows it as an error.
            detached(load(false, true), _lifetime.watch(), "ClientNotices");
        }
    });
    return Value::loading();
}

QCoro::Task<> ClientNotices::refresh()
{
    if (!signedIn()) {
        clear();
        co_return;
    }
    setState(Value::loading(state().valueOrNull()));
    QCoro::Task<> loading = load(true, false);
    co_await loading;
}

void ClientNotices::clear()
{
    // Marks running loads as ended, so load() neither publishes them nor asks again.
    endSession();
    setState(Value::data({}));
}

QCoro::Task<> ClientNotices::load(bool forceRefresh, bool sessionFailureEmpties)
{
    const PanelCalls calls = _calls;
    const LifetimeWatch alive = _lifetime.watch();
    const Session began = session();
    // Several loads may find the token renewed; only the one with the latest ticket asks again, so
    // one request follows and not several.
    const quint64 ticket = ++_loads;
    QList<Json> notices;
    std::exception_ptr failure;
    try {
        QCoro::Task<QList<Json>> fetching = calls.fetchNotices(forceRefresh);
        notices = co_await fetching;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) {
        co_return;
    }
    if (!sameSession(began)) {
        // The token was renewed while the request ran (the re-login at start-up): nothing else asks again, so ask
        // under the new one rather than stay loading. A session that ended was cleared already.
        if (ticket == _loads && !sessionEnded(began) && signedIn()) {
            // The new load is detached, so the completion refresh() waits for can come before its
            // answer.
            detached(load(forceRefresh, sessionFailureEmpties), _lifetime.watch(), "ClientNotices");
        }
        co_return;
    }
    if (!failure) {
        setState(Value::data(std::move(notices)));
    } else if (sessionFailureEmpties && calls.isSessionInvalid(failure)) {
        setState(Value::data({}));
    } else {
        setState(Value::failed(failure, state().valueOrNull()));
    }
}

// ---- entries ------------------------------------------------------------------------------------------------

const state::NotifierProvider<UserInfoState> userInfoStateProvider{"userInfoStateProvider"};
// A second name for the same provider object, not a copy, so both names lead to one state; the two
// pairs below work alike.
const state::NotifierProvider<UserInfoState>& userInfoProvider = userInfoStateProvider;
const state::NotifierProvider<SubscribeInfoState> subscribeInfoStateProvider{"subscribeInfoStateProvider"};
const state::NotifierProvider<SubscribeInfoState>& subscribeInfoProvider = subscribeInfoStateProvider;
const state::NotifierProvider<CurrencySymbolState> currencySymbolStateProvider{"currencySymbolStateProvider"};
const state::NotifierProvider<CurrencySymbolState>& currencySymbolProvider = currencySymbolStateProvider;
const state::NotifierProvider<ClientNotices> clientNoticesProvider{"clientNoticesProvider"};
const state::NotifierProvider<PanelRefreshSignal> panelRefreshSignalProvider{"panelRefreshSignalProvider"};
const state::NotifierProvider<SubscriptionStatusNotifier> subscriptionStatusProvider{"subscriptionStatusProvider"};

KORVEL_RECORD_DEFINE(SubscriptionStatus)
KORVEL_RECORD_DEFINE(PanelRefreshSignalState)

} // namespace korvel::providers
