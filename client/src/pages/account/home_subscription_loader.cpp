/*
 * Loads the account's subscription for the home screen: it gets the subscription record, checks
 * its validity, then downloads the profile or applies the stored one. Panel signals and direct
 * calls meet in checkAndLoad(), which lets one load run at a time, limits the wait and controls
 * the loading overlay. The work happens in runCheckAndLoad() and the coroutines under it, with
 * fallbacks to the stored profile when the panel or a download fails. As the loader can be
 * destroyed during an await, the coroutines check a lifetime watch before touching members again.
 */
#include "pages/account/home_subscription_loader.h"

#include "async/completion.h"
#include "base/errors.h"
#include "l10n/app_localizations.h"
#include "util/common_print.h"

namespace korvel::account {
namespace {

using l10n::texts;

const QString kTag = QStringLiteral("[订阅更新] ");

QString textOf(const std::exception_ptr& error) { return errorText(error); }

} // namespace

// Host and clock are kept by reference and must outlive the loader.
HomeSubscriptionLoader::HomeSubscriptionLoader(SubscriptionLoaderHost& host, Clock& clock,
                                               std::function<bool()> isOwnerActive,
                                               std::function<void(bool)> setLoading)
    : _host(host), _clock(clock), _isOwnerActive(std::move(isOwnerActive)), _setLoading(std::move(setLoading))
{
}

HomeSubscriptionLoader::~HomeSubscriptionLoader() = default;

// Builds the profile in memory; it reaches persistAndApply() only if the first download succeeds.
Profile HomeSubscriptionLoader::newSubscriptionProfile(const QString& url)
{
    Profile profile;
    profile.id = Profile::accountProfileId;
    profile.label = QString();
    profile.url = url;
    profile.autoUpdate = true;
    profile.autoUpdateDuration = std::chrono::seconds(kAutoUpdateSeconds);
    profile.overwriteType = OverwriteType::standard;
    return profile;
}

// Decides whether a stored profile is fetched again. The tests run from strongest to weakest: a
// forced load, a panel signal, missing data, and last the profile's own update interval.
bool HomeSubscriptionLoader::shouldDownloadNodes(const Profile& profile, bool force,
                                                 const providers::PanelRefreshSignalState& signal, bool groupsEmpty,
                                                 const QDateTime& now)
{
    if (force) {
        return true;
    }
    // The signal keeps its last value: after any of these every later load downloads.
    if (signal.kind == providers::PanelRefreshKind::startup || signal.kind == providers::PanelRefreshKind::payment
        || (signal.kind == providers::PanelRefreshKind::login && signal.tick >= 1)) {
        return true;
    }
    // Without a URL, groups or an earlier update there is nothing usable to keep, so this comes
    // before the autoUpdate switch.
    if (profile.url.isEmpty() || groupsEmpty || !profile.lastUpdateDate) {
        return true;
    }
    if (!profile.autoUpdate) {
        return false;
    }
    const qint64 intervalMs = std::chrono::duration_cast<std::chrono::milliseconds>(profile.autoUpdateDuration).count();
    // An interval of zero or less means always due. Without this test a last update dated in the
    // future would still block the download.
    if (intervalMs <= 0) {
        return true;
    }
    // With a duration of 3600 s, an update 59 minutes old gives 3,540,000 of 3,600,000 ms and is
    // kept; at 60 minutes it is fetched. A future date gives a negative distance and no download.
    return profile.lastUpdateDate->msecsTo(now) >= intervalMs;
}

// Starts loads without waiting for them. Login and startup force a load and allow a new delay
// test; payment leaves a running load or an already loaded subscription alone.
void HomeSubscriptionLoader::handlePanelRefresh(const providers::PanelRefreshSignalState& signal)
{
    switch (signal.kind) {
    case providers::PanelRefreshKind::login:
        if (signal.tick < 1) {
            return;
        }
        _delayTestDone = false;
        (void)startFuture(checkAndLoad(true));
        return;
    case providers::PanelRefreshKind::startup:
        _loadedWithGroups = false;
        _delayTestDone = false;
        (void)startFuture(checkAndLoad(true));
        return;
    case providers::PanelRefreshKind::payment: {
        // Empty groups turn into a forced load, which is needed to pass the _loadedWithGroups test
        // in checkAndLoad().
        const bool groupsEmpty = _host.groupsEmpty();
        if (_loading || (_loadedWithGroups && !groupsEmpty)) {
            return;
        }
        (void)startFuture(checkAndLoad(groupsEmpty));
        return;
    }
    }
}

QCoro::Task<> HomeSubscriptionLoader::checkAndLoad(bool force)
{
    const LifetimeWatch alive = _lifetime.watch();
    // Forced requests during a load collapse into one rerun afterwards; unforced ones are dropped.
    if (_loading) {
        if (force) {
            _pendingForcedReload = true;
        }
        co_return;
    }
    if (!force && _loadedWithGroups) {
        co_return;
    }
    if (!active()) {
        co_return;
    }
    // Set before the first await, so that a call arriving meanwhile sees the load as running.
    _loading = true;
    // The overlay is for an empty screen: with a stored URL profile or existing groups the load
    // runs silently.
    const bool overlay = !_host.hasUrlProfile() && _host.groupsEmpty();
    _setLoading(overlay);
    if (overlay) {
        // Hides the overlay of a slow load without ending it; _loading stays true and further
        // calls are still held back.
        _safetyTimer = _clock.schedule(kOverlayLimitMs, [this, alive] {
            if (alive && active()) {
                CommonPrint::log(kTag + QStringLiteral("加载遮罩超时，自动关闭"), LogLevel::warning);
                _setLoading(false);
            }
        });
    }

    // The limit does not cancel the work: a late load may still apply a profile.
    const Future<> run = startFuture(runCheckAndLoad(force));
    const bool settled = co_await run.wait(_clock, kLoadLimitMs);
    if (!alive) {
        co_return;
    }
    bool succeeded = false;
    if (!settled) {
        const QString error = QStringLiteral("TimeoutException after 0:01:30.000000: Future not completed");
        CommonPrint::log(kTag + QStringLiteral("静默加载超时: ") + error + QLatin1Char('\n'), LogLevel::error);
        notifyLoadFailure(texts().updateProfileFailed(error));
    } else if (run.error()) {
        CommonPrint::log(kTag + QStringLiteral("检查订阅状态失败: ") + textOf(run.error()) + QLatin1Char('\n'),
                         LogLevel::error);
        notifyLoadFailure(texts().updateProfileFailed(textOf(run.error())));
    } else {
        succeeded = true;
    }
    _safetyTimer.reset();
    // Must be cleared before the rerun below, which would otherwise just queue itself again.
    _loading = false;
    if (active()) {
        _setLoading(false);
        // A failed load or one without groups does not set the flag, so a later unforced call can
        // try again.
        if (succeeded && !_host.groupsEmpty()) {
            _loadedWithGroups = true;
        }
        if (succeeded && _host.loggedIn()) {
            queueAutoDelayTest();
        }
        if (_pendingForcedReload) {
            _pendingForcedReload = false;
            (void)startFuture(checkAndLoad(true));
        }
    } else {
        // With the owner inactive, a queued reload is dropped and not kept for later.
        _pendingForcedReload = false;
    }
}

// Does one load without a time limit of its own. The local host reference stays usable after the
// loader is gone, whereas _host must not be read then.
QCoro::Task<> HomeSubscriptionLoader::runCheckAndLoad(bool force)
{
    const LifetimeWatch alive = _lifetime.watch();
    SubscriptionLoaderHost& host = _host;
    if (!host.loggedIn()) {
        host.setStatus({false, texts().pleaseLogin()});
        co_return;
    }
    // Both are started first so that they overlap; the login is tested again below because it can
    // end during the wait.
    const Future<> core = startFuture(host.ensureCoreReady());
    const Future<> session = startFuture(host.ensureSessionReady());
    co_await core;
    co_await session;
    if (!alive || !active() || !host.loggedIn()) {
        co_return;
    }
    const std::optional<SubscribeInfo> info = co_await resolveSubscribeInfo(force);
    if (!alive || !active()) {
        co_return;
    }
    // Covers a failed request as well as an answer without a record.
    if (!info) {
        co_await handleSubscribeApiFailure(force);
        co_return;
    }
    const bool valid = persistSubscribeInfo(*info);
    if (active() && valid) {
        // A URL of blanks counts as missing, and the trimmed form is what syncProfileNodes()
        // compares and downloads.
        const QString url = info->subscribeUrl.value_or(QString()).trimmed();
        if (!url.isEmpty()) {
            co_await syncProfileNodes(force, url);
        } else {
            co_await handleMissingSubscribeUrl(force);
        }
    }
    if (!alive) {
        co_return;
    }
    if (!valid && host.hasUrlProfile()) {
        co_await host.deleteSubscriptionProfile();
    }
}

// Answers from the cache for an unforced load outside start-up, else asks the panel. A failed
// request is logged and becomes an empty result, after the move to the login page if the session
// has expired.
QCoro::Task<std::optional<SubscribeInfo>> HomeSubscriptionLoader::resolveSubscribeInfo(bool force)
{
    const LifetimeWatch alive = _lifetime.watch();
    SubscriptionLoaderHost& host = _host;
    if (!force && host.refreshSignal().kind != providers::PanelRefreshKind::startup) {
        const std::optional<SubscribeInfo> cached = host.cachedSubscribeInfo();
        // A cached record without a URL could not lead to a download, so the panel is asked
        // instead.
        if (cached && !cached->subscribeUrl.value_or(QString()).trimmed().isEmpty()) {
            co_return cached;
        }
    }
    // The error is carried out of the handler because C++ does not allow co_await inside a catch
    // block.
    std::exception_ptr failure;
    std::optional<SubscribeInfo> answer;
    try {
        answer = co_await host.fetchSubscribeInfo(force);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return answer;
    }
    CommonPrint::log(kTag + QStringLiteral("fetchSubscribeInfo 失败: ") + textOf(failure), LogLevel::warning);
    if (alive && host.isSessionInvalid(failure) && active()) {
        co_await host.navigateToLoginAfterSessionExpired();
    }
    co_return std::nullopt;
}

// False when the host does not take the record or when its status is not valid; runCheckAndLoad()
// then deletes the stored URL profile.
bool HomeSubscriptionLoader::persistSubscribeInfo(const SubscribeInfo& info)
{
    if (!_host.updateSubscribeInfo(info)) {
        return false;
    }
    const providers::SubscriptionStatus status = _host.statusOf(info);
    // A failure to show the status is logged and does not change the answer.
    try {
        _host.setStatus(status);
    } catch (...) {
        CommonPrint::logCaught(QStringLiteral("setting the subscription status"));
    }
    return status.isValid;
}

// Creates the profile if none has a URL, applies the stored one if no download is due, and
// otherwise updates it. A failed download is handled here and not passed on, so checkAndLoad()
// counts the load as succeeded unless a fallback throws.
QCoro::Task<> HomeSubscriptionLoader::syncProfileNodes(bool force, QString url)
{
    const LifetimeWatch alive = _lifetime.watch();
    SubscriptionLoaderHost& host = _host;
    const Profile profile = host.readSubscriptionProfile();
    std::exception_ptr failure;
    if (profile.url.isEmpty()) {
        try {
            co_await createSubscriptionProfile(url);
            if (alive) {
                tryDismissLoading();
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && alive) {
            CommonPrint::log(kTag + QStringLiteral("订阅配置加载失败: ") + textOf(failure), LogLevel::error);
            // Creation can also fail inside persistAndApply(), so a URL profile may exist by now
            // and is applied.
            if (host.hasUrlProfile()) {
                co_await host.applyCurrentProfile(false);
            }
            if (alive) {
                notifyLoadFailure(texts().updateProfileFailed(textOf(failure)));
            }
        }
        co_return;
    }
    // A changed URL forces a download whatever the interval says. Both sides are trimmed, so "abc
    // " and "abc" are the same.
    const bool changedUrl = profile.url.trimmed() != url;
    const bool download =
        changedUrl || shouldDownloadNodes(profile, force, host.refreshSignal(), host.groupsEmpty(), _clock.now());
    if (!download) {
        co_await host.applyCurrentProfile(true);
        if (alive) {
            tryDismissLoading();
        }
        co_return;
    }
    try {
        co_await updateSubscriptionProfile(profile, url);
        if (alive) {
            tryDismissLoading();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && alive) {
        const QString message =
            changedUrl
                ? QStringLiteral("订阅链接已变化但更新失败: ") + textOf(failure) + QStringLiteral("，回退现有配置")
                : QStringLiteral("更新订阅配置失败: ") + textOf(failure) + QStringLiteral("，使用现有配置");
        CommonPrint::log(kTag + message, LogLevel::error);
        // The user keeps the profile stored so far; the failure goes to the log and not to the
        // status.
        co_await host.applyCurrentProfile(true);
    }
}

// Fetches, stores and applies, in that order, so a fetch without a result leaves the stored
// profile as it was. It throws in that case and leaves the fallback to the caller.
QCoro::Task<> HomeSubscriptionLoader::updateSubscriptionProfile(Profile profile, QString url)
{
    const LifetimeWatch alive = _lifetime.watch();
    SubscriptionLoaderHost& host = _host;
    const QString saved = profile.url.trimmed();
    const std::optional<QString> savedUrl = saved.isEmpty() ? std::nullopt : std::optional<QString>(saved);
    const std::optional<Profile> updated = co_await host.tryFetchProfileYaml(url, profile, savedUrl);
    if (!updated) {
        throw Error(texts().cannotGetConfigError());
    }
    co_await host.persistAndApply(*updated);
    // The refresh is a member coroutine and must not start on a destroyed loader.
    if (alive) {
        co_await refreshCampusHosts();
    }
}

QCoro::Task<> HomeSubscriptionLoader::createSubscriptionProfile(QString url)
{
    const LifetimeWatch alive = _lifetime.watch();
    SubscriptionLoaderHost& host = _host;
    const std::optional<Profile> updated =
        co_await host.tryFetchProfileYaml(url, newSubscriptionProfile(url), std::nullopt);
    if (!updated) {
        throw Error(texts().cannotGetConfigError());
    }
    co_await host.persistAndApply(*updated);
    if (alive) {
        co_await refreshCampusHosts();
    }
}

// A slow or failed refresh is only logged, as the profile has already been applied. After the wait
// just locals and constants are used, so no lifetime watch is needed.
QCoro::Task<> HomeSubscriptionLoader::refreshCampusHosts()
{
    const Future<> refresh = startFuture(_host.refreshCampusHosts());
    const bool settled = co_await refresh.wait(_clock, kCampusLimitMs);
    if (!settled || refresh.error()) {
        const QString error = settled ? textOf(refresh.error()) : QStringLiteral("TimeoutException after 0:00:25");
        CommonPrint::log(kTag + QStringLiteral("穿透模式 hosts 刷新失败: ") + error, LogLevel::warning);
    }
}

// Falls back on the URL in the stored profile when the panel gave no record, and on the stored
// profile itself when that brings nothing. Without a URL profile it returns and leaves the status
// alone.
QCoro::Task<> HomeSubscriptionLoader::handleSubscribeApiFailure(bool force)
{
    const LifetimeWatch alive = _lifetime.watch();
    SubscriptionLoaderHost& host = _host;
    if (!host.hasUrlProfile() || !active()) {
        co_return;
    }
    CommonPrint::log(kTag + QStringLiteral("API 不可达，尝试用本地订阅链更新节点"), LogLevel::warning);
    const bool updated = co_await tryLocalProfileUrl(force);
    if (!alive) {
        co_return;
    }
    if (!updated) {
        co_await host.applyCurrentProfile(true);
    }
    if (!alive) {
        co_return;
    }
    // Both branches report the subscription as valid; the error text is added only if there are
    // still no groups.
    if (host.groupsEmpty()) {
        host.setStatus({true, texts().cannotGetConfigError()});
    } else {
        host.setStatus({true, std::nullopt});
    }
}

// Downloads from the stored URL and answers whether a new profile was applied. False covers a
// download that was not needed, a blank URL and a failure alike; both callers then apply the
// current profile.
QCoro::Task<bool> HomeSubscriptionLoader::tryLocalProfileUrl(bool force)
{
    if (!force && !_host.groupsEmpty()) {
        co_return false;
    }
    const Profile profile = _host.readSubscriptionProfile();
    const QString url = profile.url.trimmed();
    if (url.isEmpty()) {
        co_return false;
    }
    std::exception_ptr failure;
    try {
        co_await updateSubscriptionProfile(profile, url);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        CommonPrint::log(kTag + QStringLiteral("本地订阅链更新节点失败: ") + textOf(failure), LogLevel::warning);
        co_return false;
    }
    co_return true;
}

// Handles a valid subscription that came without a URL: the message is logged at once, but shown
// only if the fallback leaves no groups.
QCoro::Task<> HomeSubscriptionLoader::handleMissingSubscribeUrl(bool force)
{
    const LifetimeWatch alive = _lifetime.watch();
    SubscriptionLoaderHost& host = _host;
    const QString message = host.remoteConfigDeclaresTessiv() ? texts().subscribeValidButSubscribeUrlBuildFailed()
                                                              : texts().subscribeValidButNoSubscribeUrlFromApi();
    CommonPrint::log(kTag + texts().subscribeUpdateCannotFetchNodes(message), LogLevel::warning);
    if (!host.hasUrlProfile()) {
        co_return;
    }
    const bool updated = co_await tryLocalProfileUrl(force);
    if (!alive) {
        co_return;
    }
    if (!updated) {
        co_await host.applyCurrentProfile(true);
    }
    if (alive && host.groupsEmpty()) {
        notifyLoadFailure(message);
    }
}

// Replaces the message and keeps the validity: valid without groups becomes {true, message},
// invalid becomes {false, message}.
void HomeSubscriptionLoader::notifyLoadFailure(const QString& message)
{
    if (!active()) {
        return;
    }
    const providers::SubscriptionStatus status = _host.status();
    // A working subscription with groups is never overwritten by a failure.
    if (status.isValid && !_host.groupsEmpty()) {
        return;
    }
    _host.setStatus({status.isValid, message});
}

// Hides the overlay as soon as there is something to show, before checkAndLoad() has finished.
void HomeSubscriptionLoader::tryDismissLoading()
{
    if (active() && (_host.hasUrlProfile() || !_host.groupsEmpty())) {
        _setLoading(false);
    }
}

void HomeSubscriptionLoader::queueAutoDelayTest()
{
    // One flag stops overlapping tests, the other stops a repeat after a later load.
    if (_delayTestDone || _delayTestRunning) {
        return;
    }
    _delayTestRunning = true;
    (void)startFuture(runAutoDelayTest());
}

QCoro::Task<> HomeSubscriptionLoader::runAutoDelayTest()
{
    const LifetimeWatch alive = _lifetime.watch();
    SubscriptionLoaderHost& host = _host;
    // If a condition fails, _delayTestDone stays false and the next successful load tries again.
    if (active() && host.loggedIn() && host.isInitialised() && host.status().isValid) {
        // Marked before the run: at most one test between two login or start-up signals.
        _delayTestDone = true;
        std::exception_ptr failure;
        try {
            const bool ran = co_await host.runDelayTest();
            // A test that did not run is unmarked so that it can be repeated; one that threw stays
            // marked.
            if (!ran && alive) {
                _delayTestDone = false;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            CommonPrint::log(QStringLiteral("延迟测试失败: ") + textOf(failure));
        }
    }
    if (alive) {
        _delayTestRunning = false;
    }
}

} // namespace korvel::account
