/*
 * Keeps the panel data current by driving the other panel notifiers and the calls handed in
 * through panelCallsProvider. A refresh passes three gates, being signed in, a run already under
 * way and a throttle time, before it starts a shared run that later callers join; inside, it waits
 * for the session, then loads account and currency side by side, then the subscription and last
 * the statistics. Failures that mean an invalid session lead to the login screen, others are
 * logged, rethrown or dropped. Since the notifier can go during a wait, the coroutines copy what
 * they need and test a lifetime watch before touching members again.
 */
#include "providers/panel_action.h"

#include "util/common_print.h"
#include "util/detached.h"
#include "l10n/app_localizations.h"
#include "providers/services.h"
#include "providers/setting_providers.h"

#include <QHostAddress>

namespace korvel::providers {
namespace {

template <class T>
T notGiven(const char* what)
{
    throw StateError(QStringLiteral("The state container was given no ") + QLatin1String(what));
}

// The value as text: a string as it is, another value in its JSON form; none when absent or null.
std::optional<QString> textOf(const Json& map, const char* key)
{
    const auto found = map.find(key);
    if (found == map.end() || found->is_null()) {
        return std::nullopt;
    }
    if (found->is_string()) {
        return QString::fromStdString(found->get<std::string>());
    }
    return QString::fromStdString(found->dump());
}

// The number 1 and the text "1" force the update. A JSON true becomes the text "true" and 1.0 the
// text "1.0"; neither reads as an integer, so both leave it optional.
bool isForced(const Json& map)
{
    const auto found = map.find("forceUpdate");
    if (found == map.end()) {
        return false;
    }
    if (found->is_number_integer()) {
        return found->get<qint64>() == 1;
    }
    bool isInteger = false;
    const qint64 value = textOf(map, "forceUpdate").value_or(QString()).toLongLong(&isInteger);
    return isInteger && value == 1;
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

const state::Provider<PanelActionUi> panelActionUiProvider{
    "panelActionUiProvider", [](state::Ref&) { return notGiven<PanelActionUi>("panel action shell"); },
    state::Lifetime::keepAlive};

bool isSafeDownloadUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    return scheme == u"https" || (scheme == u"http" && isLoopbackHost(url.host()));
}

bool PanelAction::build(state::Ref& ref)
{
    _calls = ref.read(panelCallsProvider);
    _ui = ref.read(panelActionUiProvider);
    _clock = ref.read(clockProvider);
    return false;
}

// Tests the function itself first, since calling an empty one would throw.
bool PanelAction::signedIn() const { return _calls.token && _calls.token().has_value(); }

void PanelAction::resetRefreshThrottle()
{
    _lastPanelRefreshMs.reset();
    _lastUserStatMs.reset();
}

// A forced caller that finds a run under way waits for it and then starts over, since that run may
// have been unforced or have left parts out; an unforced caller is content with the result. The
// fresh call repeats the sign-in check, as the user may have left during the wait.
QCoro::Task<> PanelAction::refreshPanelDataSilently(bool force, bool includeSubscribe, bool includeCurrency,
                                                    bool swallowErrors)
{
    const std::optional<QString> base = _calls.apiBaseUrl ? _calls.apiBaseUrl() : std::nullopt;
    if (!signedIn() || !base || base->isEmpty()) {
        co_return;
    }
    const LifetimeWatch alive = _lifetime.watch();
    if (_panelRefresh) {
        const Future<> running = *_panelRefresh;
        co_await running;
        if (!alive || !force) {
            co_return;
        }
        QCoro::Task<> again = refreshPanelDataSilently(force, includeSubscribe, includeCurrency, swallowErrors);
        co_await again;
        co_return;
    }
    // With the last refresh at 100,000 ms, a call at 129,999 is skipped and one at 130,000 goes
    // through.
    if (!force && _lastPanelRefreshMs && _clock->nowMs() - *_lastPanelRefreshMs < kPanelThrottleMs) {
        co_return;
    }
    const quint64 run = ++_panelRuns;
    const Future<> started = startFuture(runPanelDataRefresh(force, includeCurrency, includeSubscribe, swallowErrors));
    _panelRefresh = started;
    // The failure is held back so that _panelRefresh is cleared first; left in place, it would
    // make later callers wait on a finished run.
    std::exception_ptr failure;
    try {
        co_await started;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) {
        co_return;
    }
    if (!failure && !force) {
        // A forced refresh neither honours nor moves the throttle.
        _lastPanelRefreshMs = _clock->nowMs();
    }
    if (_panelRuns == run) {
        _panelRefresh.reset();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// The two include flags stand in the opposite order to refreshPanelDataSilently(). All four
// parameters are bool, so the compiler accepts a swapped call.
QCoro::Task<> PanelAction::runPanelDataRefresh(bool force, bool includeCurrency, bool includeSubscribe,
                                               bool swallowErrors)
{
    const PanelCalls calls = _calls;
    const LifetimeWatch alive = _lifetime.watch();
    // C++ allows no co_await inside a catch block, so the error is carried out of it and handled
    // below.
    std::exception_ptr failure;
    try {
        QCoro::Task<> sessionReady = calls.awaitStartupSessionReady(force ? kForcedSessionWaitMs : kSessionWaitMs);
        co_await sessionReady;
        // The token may have gone during the session wait, so it is tested again.
        if (!alive || !signedIn()) {
            co_return;
        }
        state::Container& states = container();
        auto& userInfo = states.notifier(userInfoStateProvider);
        // Both requests are started before either is awaited, so they overlap. The currency keeps
        // its own throttle even in a forced refresh, as it gets false.
        const Future<> user = startFuture(force ? userInfo.fetchUserInfo() : userInfo.fetchUserInfoIfNeeded());
        std::optional<Future<>> currency;
        if (includeCurrency) {
            currency = startFuture(states.notifier(currencySymbolStateProvider).refresh(false));
        }
        co_await user;
        if (currency) {
            const Future<> symbol = *currency;
            co_await symbol;
        }
        if (!alive) {
            co_return;
        }
        if (includeSubscribe) {
            QCoro::Task<> subscription =
                container().notifier(subscribeInfoStateProvider).fetchSubscribeInfoIfNeeded(force);
            co_await subscription;
            if (!alive) {
                co_return;
            }
        }
        QCoro::Task<> stat = refreshUserStatSilently(force);
        co_await stat;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    // A session failure is not rethrown even with swallowErrors off; it becomes the move to the
    // login screen.
    if (calls.isSessionInvalid(failure)) {
        if (alive) {
            QCoro::Task<> reacting = reactToSessionExpiredError(failure);
            co_await reacting;
        }
        co_return;
    }
    if (!swallowErrors) {
        std::rethrow_exception(failure);
    }
    CommonPrint::log(QStringLiteral("refreshPanelDataSilently: ") + errorText(failure), LogLevel::debug);
}

QCoro::Task<> PanelAction::refreshUserStatSilently(bool force)
{
    if (!signedIn()) {
        co_return;
    }
    // Unlike the panel refresh, a forced call is content with the run under way.
    if (_userStatRefresh) {
        const Future<> running = *_userStatRefresh;
        co_await running;
        co_return;
    }
    if (!force && _lastUserStatMs && _clock->nowMs() - *_lastUserStatMs < kUserStatThrottleMs) {
        co_return;
    }
    const LifetimeWatch alive = _lifetime.watch();
    const quint64 run = ++_userStatRuns;
    const Future<> started = startFuture(runUserStatRefresh());
    _userStatRefresh = started;
    co_await started;
    if (alive && _userStatRuns == run) {
        _userStatRefresh.reset();
    }
}

QCoro::Task<> PanelAction::runUserStatRefresh()
{
    const PanelCalls calls = _calls;
    const LifetimeWatch alive = _lifetime.watch();
    // The token function is called untested, so callers must have passed signedIn() first; its
    // value is kept to recognise a change of user after the wait.
    const std::optional<QString> token = calls.token();
    std::optional<QList<qint64>> stat;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<QList<qint64>>> fetching = calls.fetchUserStat();
        stat = co_await fetching;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (calls.isSessionInvalid(failure)) {
            QCoro::Task<> navigating = calls.navigateToLoginAfterSessionExpired();
            co_await navigating;
        }
        // The throttle time stays as it was, so the next call may try again at once.
        co_return;
    }
    // The previous user's badge must not reach the next one.
    if (!alive || calls.token() != token) {
        co_return;
    }
    if (stat) {
        calls.updateTicketUnread(*stat);
    }
    // Also set by a forced run and when no figures came; both hold back unforced calls for 300 s.
    _lastUserStatMs = _clock->nowMs();
}

QCoro::Task<> PanelAction::reactToSessionExpiredError(std::exception_ptr error)
{
    const PanelCalls calls = _calls;
    if (calls.isSessionInvalid(error)) {
        QCoro::Task<> navigating = calls.navigateToLoginAfterSessionExpired();
        co_await navigating;
    }
}

namespace {

QCoro::Task<> refreshInBackground(QCoro::Task<> refresh, PanelCalls calls)
{
    std::exception_ptr failure;
    try {
        co_await refresh;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && calls.isSessionInvalid(failure)) {
        QCoro::Task<> navigating = calls.navigateToLoginAfterSessionExpired();
        co_await navigating;
    } else if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace

void PanelAction::refreshPanelDataInBackground()
{
    // swallowErrors keeps its default of true, so a failure of this run other than the session's
    // is only logged.
    detached(refreshInBackground(refreshPanelDataSilently(true, false, true), _calls), _lifetime.watch(),
             "refreshPanelDataInBackground");
}

QCoro::Task<> PanelAction::restorePanelCache()
{
    const LifetimeWatch alive = _lifetime.watch();
    std::exception_ptr failure;
    try {
        auto& userInfo = container().notifier(userInfoStateProvider);
        // The cache fills only an empty state, so it does not replace an account already fetched.
        if (!userInfo.state()) {
            QCoro::Task<> restoring = userInfo.restoreUserInfoFromCache();
            co_await restoring;
        }
        if (!alive) {
            co_return;
        }
        auto& subscribeInfo = container().notifier(subscribeInfoStateProvider);
        if (!subscribeInfo.state()) {
            QCoro::Task<> restoring = subscribeInfo.restoreSubscribeInfoFromCache();
            co_await restoring;
        }
        if (!alive) {
            co_return;
        }
        // Read again rather than taken from the cache, so the status also follows a subscription
        // that was already there.
        const std::optional<SubscribeInfo> known = container().read(subscribeInfoStateProvider);
        if (known) {
            syncSubscriptionStatus(container(), *known);
        }
        QCoro::Task<> currency = container().notifier(currencySymbolStateProvider).restoreFromCache();
        co_await currency;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        CommonPrint::log(QStringLiteral("restorePanelCache failed: ") + errorText(failure), LogLevel::warning);
    }
}

QCoro::Task<> PanelAction::scheduleAutoCheckUpdateAfterUiReady()
{
    const LifetimeWatch alive = _lifetime.watch();
    QCoro::Task<> delay = _clock->sleep(kAutoUpdateCheckDelayMs);
    co_await delay;
    if (!alive || !container().read(appSettingProvider).autoCheckUpdate) {
        co_return;
    }
    QCoro::Task<std::optional<Json>> checking = _calls.checkForUpdate();
    const std::optional<Json> result = co_await checking;
    if (!alive) {
        co_return;
    }
    QCoro::Task<> handling = checkUpdateResultHandle(result, false);
    co_await handling;
}

// An automatic check fails quietly; only one the user asked for shows a message.
QCoro::Task<> PanelAction::checkUpdateResultHandle(std::optional<Json> result, bool isUser)
{
    const PanelActionUi ui = _ui;
    const l10n::AppLocalizationTexts texts;
    if (!result) {
        if (isUser) {
            ui.showMessage(texts.checkUpdate(), texts.checkUpdateError());
        }
        co_return;
    }
    std::exception_ptr failure;
    try {
        QCoro::Task<> handling = handleUpdate(*result);
        co_await handling;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        CommonPrint::log(QStringLiteral("处理更新信息失败: ") + errorText(failure), LogLevel::warning);
        if (isUser) {
            ui.showMessage(texts.checkUpdate(), texts.updateInfoFailed(errorText(failure)));
        }
    }
}

QCoro::Task<> PanelAction::handleUpdate(Json result)
{
    const PanelActionUi ui = _ui;
    const l10n::AppLocalizationTexts texts;
    if (!result.is_object()) {
        throw FormatError(QStringLiteral("The update information is no map"));
    }
    UpdateOffer offer;
    // Only an absent or null entry gets the default text; an empty string is passed on as it is.
    offer.version = textOf(result, "version").value_or(texts.newVersion());
    offer.body = textOf(result, "body").value_or(texts.newVersionAvailable());
    offer.forced = isForced(result);
    const std::optional<QString> link = textOf(result, "download_url");
    QCoro::Task<bool> asking = ui.askToUpdate(offer);
    const bool accepted = co_await asking;
    if (!accepted) {
        co_return;
    }
    // The link is judged only after the user accepted, so an offer without a usable one still
    // appears.
    if (!link || link->isEmpty()) {
        ui.showSnackBar(texts.updateApiNoDownloadLink());
        co_return;
    }
    // Strict parsing makes a malformed link invalid instead of repairing it, and the test below
    // then refuses it.
    const QUrl url(*link, QUrl::StrictMode);
    if (!isSafeDownloadUrl(url)) {
        CommonPrint::log(QStringLiteral("Refused an update link that is not https"), LogLevel::warning);
        ui.showSnackBar(texts.unableToOpenLink());
        co_return;
    }
    if (!ui.openUrl(url)) {
        ui.showSnackBar(texts.unableToOpenLink());
    }
}

const state::NotifierProvider<PanelAction> panelActionProvider{"panelActionProvider"};

} // namespace korvel::providers
