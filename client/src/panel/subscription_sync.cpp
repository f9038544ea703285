/*
 * Brings the subscription profile up to date: it readies the session and the core, fetches the
 * subscription address, downloads the profile from the first candidate address that works, then
 * stores and applies it. Most waits go through limited, which turns a slow step into a
 * SyncTimeout. The variant with fallback judges what went wrong: a lost session is passed on, a
 * time-out leads to a look at the nodes the core still has, and other failures lead to a second
 * try with the stored profile. Lifetime watches stop the work once its owner has gone.
 */
#include "panel/subscription_sync.h"

#include "models/constants.h"
#include "panel/panel_texts.h"
#include "panel/session_expiry.h"
#include "util/common_print.h"

#include <QUrl>

namespace korvel::panel {
namespace {

QString errorText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Error& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

bool isTimeout(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const SyncTimeout&) {
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Made outside the coroutine that hands it on: see the coroutine rules in DEVELOPING.md.
std::function<std::exception_ptr()> timeoutError(const char* what)
{
    // Only the pointer is captured, so what must outlive the returned function; the callers here
    // pass string literals.
    return [what] {
        return std::make_exception_ptr(SyncTimeout(QString::fromLatin1(what) + QStringLiteral(" timed out")));
    };
}

// The sync's owner went while it waited: nothing of the sync may be touched any more.
void throwIfEnded(const LifetimeWatch& alive)
{
    if (!alive) {
        throw StateError(QStringLiteral("The subscription sync has ended"));
    }
}

SyncOutcome failed(const QString& message)
{
    SyncOutcome outcome;
    outcome.errorMessage = message;
    return outcome;
}

// QUrl finds no host in an address without a scheme, so one is put in front before parsing.
QString hostOf(const QString& url)
{
    QString text = url.trimmed();
    if (!text.contains(QStringLiteral("://"))) {
        text.prepend(QStringLiteral("https://"));
    }
    return QUrl(text).host();
}

} // namespace

SubscriptionProfileSync::SubscriptionProfileSync(ApiService& api, SubscriptionSyncHost& host, Clock& clock)
    : _api(api), _host(host), _clock(clock)
{
}

// Starts the task and waits for its future for at most ms milliseconds; after that the caller gets
// a SyncTimeout that names the step in what.
template <class T>
QCoro::Task<T> SubscriptionProfileSync::limited(QCoro::Task<T> task, qint64 ms, const char* what)
{
    const Future<T> future = startFuture(std::move(task));
    const std::function<std::exception_ptr()> onTimeout = timeoutError(what);
    co_return co_await within(_clock, ms, future, onTimeout);
}

// The order is the order of trying: the primary address, the alternates, then the saved one. Blank
// and repeated entries fall out: primary "a", alternates "b" and " a" and saved "b" give "a", "b".
QStringList SubscriptionProfileSync::candidateSubscribeUrls(const QStringList& alternates, const QString& primary,
                                                            const std::optional<QString>& savedUrl)
{
    QStringList candidates;
    auto add = [&](const QString& entry) {
        const QString url = entry.trimmed();
        if (!url.isEmpty() && !candidates.contains(url)) {
            candidates << url;
        }
    };
    add(primary);
    for (const QString& alternate : alternates) {
        add(alternate);
    }
    add(savedUrl.value_or(QString()));
    return candidates;
}

QStringList SubscriptionProfileSync::tessivSubscribeUrlAlternates(const QString& primary) const
{
    const std::optional<RemoteConfig> config = _api.config().currentConfig();
    const QString base = currentApiBaseUrl().value_or(QString()).trimmed();
    // Without a remembered row there is nothing to build addresses from, and the row is
    // dereferenced below. A panel of the other kind gets no alternates.
    if (!_api.isTessiv() || !TessivHttp::lastUserSubscribeRow || base.isEmpty()) {
        return {};
    }
    const QStringList candidates = TessivAdapters::resolveSubscribeUrlCandidates(
        TessivAdapters::normalizeTessivApiBase(base),
        ossApiHostsForSubscribe(config ? std::optional(config->apiHosts) : std::nullopt),
        *TessivHttp::lastUserSubscribeRow, _api.config().tessivSiteData());
    QStringList alternates;
    for (const QString& candidate : candidates) {
        // The primary address is left out because candidateSubscribeUrls puts it first itself.
        if (candidate.trimmed() != primary.trimmed()) {
            alternates << candidate;
        }
    }
    return alternates;
}

bool SubscriptionProfileSync::shouldTryApiDomainSubscribeFallback(const QString& url) const
{
    const QString base = currentApiBaseUrl().value_or(QString()).trimmed();
    if (_api.isTessiv() || url.trimmed().isEmpty() || base.isEmpty()) {
        return false;
    }
    const QString subscriptionHost = QUrl(url.trimmed()).host();
    const QString apiHost = hostOf(base);
    // Moving to the API host makes sense only when the two hosts differ. A subscription address
    // without a scheme has no host here and gets no fallback, while the API base may lack one,
    // since hostOf adds it.
    return !subscriptionHost.isEmpty() && !apiHost.isEmpty() && subscriptionHost != apiHost;
}

QCoro::Task<> SubscriptionProfileSync::ensureSessionReady()
{
    const LifetimeWatch alive = _lifetime.watch();
    RemoteConfigService& config = _api.config();
    const std::optional<RemoteConfig> remote = config.currentConfig();
    // A configuration with a blank subscription User-Agent is treated like a missing one, as the
    // download takes its User-Agent from there.
    if (!remote || remote->subscriptionUserAgent.trimmed().isEmpty()) {
        co_await config.ensureOssConfigLoaded();
    }
    // The check can change the API base, so it has to finish before the session steps below send
    // requests to it.
    co_await config.awaitAvailabilityCheckIfInFlight();
    throwIfEnded(alive);
    co_await limited(_api.awaitStartupSessionReady(), kSessionStepLimitMs, "waiting for the start-up session");
    throwIfEnded(alive);
    co_await limited(_api.prepareSubscribeSession(), kSessionStepLimitMs, "preparing the subscribe session");
}

QCoro::Task<> SubscriptionProfileSync::ensureCoreReady()
{
    const LifetimeWatch alive = _lifetime.watch();
    const qint64 startedMs = _clock.nowMs();
    // A core that is already starting gets kCoreInitWaitMs to finish, looked at every kCorePollMs;
    // only after that is it started from here.
    while (!_host.isCoreInitialised() && _clock.nowMs() - startedMs < kCoreInitWaitMs) {
        co_await _clock.sleep(kCorePollMs);
        throwIfEnded(alive);
    }
    if (!_host.isCoreInitialised()) {
        co_await limited(_host.initCore(), kCoreInitLimitMs, "starting the core");
    }
}

QCoro::Task<SubscribeResponse> SubscriptionProfileSync::fetchSubscribeInfo(bool force)
{
    const LifetimeWatch alive = _lifetime.watch();
    co_await ensureSessionReady();
    throwIfEnded(alive);
    const SubscribeResponse response = co_await limited(_api.fetchSubscribeInfoResolvingUrl(force, true),
                                                        kFetchSubscribeLimitMs, "fetching the subscription");
    co_return response;
}

Profile SubscriptionProfileSync::readSubscriptionProfile() const
{
    for (const Profile& profile : _host.profiles()) {
        if (profile.id == kSubscriptionProfileId) {
            return profile;
        }
    }
    // No profile is stored under the id yet, so a new one is prepared that updates itself every
    // 86,400 s, which is 24 hours. It is not stored here; persistAndApply does that once a
    // download has worked.
    Profile fresh;
    fresh.id = kSubscriptionProfileId;
    fresh.autoUpdate = true;
    fresh.autoUpdateDuration = std::chrono::seconds(86'400);
    fresh.overwriteType = OverwriteType::standard;
    return fresh;
}

bool SubscriptionProfileSync::hasUrlProfile() const
{
    const QList<Profile> profiles = _host.profiles();
    // Any profile with an address counts, not just the subscription's own.
    return std::any_of(profiles.begin(), profiles.end(), [](const Profile& p) { return !p.url.isEmpty(); });
}

QCoro::Task<std::optional<Profile>> SubscriptionProfileSync::tryFetchProfileYamlForSubscribe(
    QString primary, Profile profile, std::optional<QString> savedUrl)
{
    // The alternates are worked out before the first wait, so they belong to the subscription row
    // that was current when the address came in.
    const QStringList alternates = tessivSubscribeUrlAlternates(primary);
    const std::optional<Profile> updated = co_await tryFetchProfileYaml(alternates, savedUrl, primary, profile);
    co_return updated;
}

QCoro::Task<std::optional<Profile>> SubscriptionProfileSync::tryFetchProfileYaml(QStringList alternates,
                                                                                 std::optional<QString> savedUrl,
                                                                                 QString primary, Profile profile)
{
    const LifetimeWatch alive = _lifetime.watch();
    const QStringList candidates = candidateSubscribeUrls(alternates, primary, savedUrl);
    QString lastError;
    for (const QString& candidate : candidates) {
        // Hosts only: the rest of a subscription address is the user's secret.
        if (candidate != primary.trimmed()) {
            CommonPrint::log(QStringLiteral("[订阅] 尝试备用订阅 URL host=") + hostOf(candidate));
        }
        // Each candidate starts from a fresh copy, so nothing of a failed attempt carries over to
        // the next.
        Profile attempt = profile;
        attempt.url = candidate;
        try {
            const Profile updated = co_await fetchProfileYaml(candidate, attempt);
            co_return updated;
        } catch (const std::exception&) {
            // Checked inside the handler because the failure may have come after the owner went;
            // the StateError thrown here leaves the loop instead of moving on to the next
            // candidate.
            throwIfEnded(alive);
            lastError = errorText(std::current_exception());
            CommonPrint::log(QStringLiteral("[订阅] 拉取节点配置失败 host=") + hostOf(candidate) + QStringLiteral(": ")
                                 + lastError,
                             LogLevel::warning);
        }
    }
    if (!candidates.isEmpty()) {
        CommonPrint::log(
            QStringLiteral("[订阅] 全部候选订阅 URL 均失败（共 %1 个）: %2").arg(candidates.size()).arg(lastError),
            LogLevel::warning);
    }
    // Failures of single candidates end in the log; the caller only learns that none worked and
    // chooses the message itself.
    co_return std::nullopt;
}

// Downloads from the given address and, if that fails, once more with the host replaced by the
// API's. Each attempt has the full kDownloadLimitMs, so one candidate can take twice that time.
QCoro::Task<Profile> SubscriptionProfileSync::fetchProfileYaml(QString url, Profile profile)
{
    const LifetimeWatch alive = _lifetime.watch();
    profile.url = url;
    std::exception_ptr first;
    try {
        const Profile updated = co_await limited(_host.updateProfile(profile), kDownloadLimitMs, "downloading");
        co_return updated;
    } catch (...) {
        first = std::current_exception(); // raised again below unless the API host answers instead
    }
    throwIfEnded(alive);
    if (shouldTryApiDomainSubscribeFallback(url)) {
        const QString moved = replaceSubscribeUrlDomain(url);
        // An empty or unchanged address offers nothing new to try, so the first failure stands.
        if (!moved.isEmpty() && moved != url) {
            CommonPrint::log(QStringLiteral("订阅 URL 拉取失败，尝试 API 域回退: ") + hostOf(url)
                             + QStringLiteral(" -> ") + hostOf(moved));
            profile.url = moved;
            // If this attempt fails as well, its failure reaches the caller and the first one is
            // dropped.
            const Profile updated = co_await limited(_host.updateProfile(profile), kDownloadLimitMs, "downloading");
            co_return updated;
        }
    }
    std::rethrow_exception(first);
}

QCoro::Task<Profile> SubscriptionProfileSync::persistAndApply(Profile profile)
{
    const LifetimeWatch alive = _lifetime.watch();
    // applyProfile is given no profile, only a flag, so the profile is made current and stored
    // before it is called.
    _host.setCurrentProfileId(kSubscriptionProfileId);
    co_await _host.putProfile(profile);
    throwIfEnded(alive);
    // Only a custom overwrite has its proxy groups repaired, and that happens before the profile
    // is applied.
    if (profile.overwriteType == OverwriteType::custom) {
        co_await _host.repairCustomProxyGroups(profile.id);
        throwIfEnded(alive);
    }
    co_await limited(_host.applyProfile(true), kApplyLimitMs, "applying the profile");
    co_return profile;
}

QCoro::Task<> SubscriptionProfileSync::applyCurrentProfile(bool force)
{
    co_await limited(_host.applyProfile(force), kApplyLimitMs, "applying the profile");
}

QCoro::Task<Profile> SubscriptionProfileSync::importOrUpdateNodes()
{
    // Fails before any step starts. isSessionInvalidApiError knows this text, so the variant with
    // fallback passes the failure on instead of trying the stored profile.
    if (!_api.getToken()) {
        throw StateError(texts().notLoggedInCannotGetSubscribe());
    }
    // A limit over the whole sequence, on top of the limits of its single steps.
    const Profile profile = co_await limited(importOrUpdateNodesBody(), kWholeSyncLimitMs, "updating the nodes");
    co_return profile;
}

QCoro::Task<Profile> SubscriptionProfileSync::importOrUpdateNodesBody()
{
    const LifetimeWatch alive = _lifetime.watch();
    co_await ensureSessionReady();
    throwIfEnded(alive);
    co_await ensureCoreReady();
    throwIfEnded(alive);
    // Forced, so that the address comes from a new fetch.
    const SubscribeResponse response = co_await fetchSubscribeInfo(true);
    throwIfEnded(alive);
    const QString url = response.data.subscribeUrl.value_or(QString()).trimmed();
    if (url.isEmpty()) {
        throw StateError(texts().noFoundSubscription());
    }
    Profile profile = readSubscriptionProfile();
    std::optional<QString> savedUrl;
    // A profile that already has an address keeps it as the last candidate, behind the one just
    // fetched and its alternates.
    if (profile.url.isEmpty()) {
        profile.url = url;
    } else {
        savedUrl = profile.url;
    }
    const std::optional<Profile> updated = co_await tryFetchProfileYamlForSubscribe(url, profile, savedUrl);
    throwIfEnded(alive);
    if (!updated) {
        throw Error(texts().cannotGetConfigError());
    }
    const Profile applied = co_await persistAndApply(*updated);
    co_return applied;
}

QCoro::Task<SyncOutcome> SubscriptionProfileSync::importOrUpdateNodesWithFallback()
{
    const LifetimeWatch alive = _lifetime.watch();
    std::exception_ptr failure;
    try {
        SyncOutcome outcome;
        outcome.profile = co_await importOrUpdateNodes();
        co_return outcome;
    } catch (...) {
        failure = std::current_exception(); // judged below
    }
    // An expired session is for the caller to handle, and no local retry would bring it back. With
    // the owner gone, no member may be touched, so that failure leaves here too.
    if (isSessionInvalidApiError(failure) || !alive) {
        std::rethrow_exception(failure);
    }
    const QString text = errorText(failure);
    // The core reports its own time-out as text rather than as a SyncTimeout, so both forms are
    // tested.
    const bool coreTimedOut = text.contains(kSetupConfigTimeout);
    if (!coreTimedOut && !isTimeout(failure)) {
        const SyncOutcome outcome = co_await localFallback(text);
        co_return outcome;
    }
    try {
        // The groups are read again so that the test below sees what the core holds now. A failure
        // here is only logged, because the groups known before still allow an answer.
        co_await limited(_host.updateGroups(), kGroupsLimitMs, "reading the proxy groups");
    } catch (const std::exception&) {
        CommonPrint::logCaught(QStringLiteral("reading the proxy groups after a time-out"));
    }
    throwIfEnded(alive);
    if (_host.hasProxyGroups()) {
        // Nothing was updated; say so, while the core goes on with the nodes it had.
        SyncOutcome outcome = failed(texts().subscribeNotUpdatedOldNodesKept());
        outcome.profile = readSubscriptionProfile();
        outcome.keptOldNodes = true;
        co_return outcome;
    }
    // The core's time-out is replaced by a translated text; a SyncTimeout keeps its own, such as
    // "applying the profile timed out".
    co_return failed(texts().getSubscribeInfoFailedWithError(coreTimedOut ? texts().coreApplyConfigTimeout() : text));
}

QCoro::Task<SyncOutcome> SubscriptionProfileSync::localFallback(QString reason)
{
    const LifetimeWatch alive = _lifetime.watch();
    const Profile stored = readSubscriptionProfile();
    // Without a stored address there is nothing to retry, so the original reason is reported.
    if (stored.url.isEmpty()) {
        co_return failed(texts().updateProfileFailed(reason));
    }
    CommonPrint::log(QStringLiteral("获取订阅信息失败，尝试使用本地配置更新: host=") + hostOf(stored.url));
    std::exception_ptr failure;
    try {
        // The stored address serves as both primary and saved one; as duplicates fall out, it is
        // tried once, followed by the alternates if there are any.
        const std::optional<Profile> updated = co_await tryFetchProfileYamlForSubscribe(stored.url, stored, stored.url);
        throwIfEnded(alive);
        if (!updated) {
            co_return failed(texts().updateProfileFailed(reason));
        }
        SyncOutcome outcome;
        outcome.profile = co_await persistAndApply(*updated);
        outcome.usedLocalFallback = true;
        co_return outcome;
    } catch (...) {
        failure = std::current_exception(); // its text goes into the message
    }
    // Reached when the retry itself threw, for instance while applying the profile; the message
    // then carries the first reason and this second failure.
    co_return failed(texts().getSubscribeFailedWithLocalUpdateFailed(reason, errorText(failure)));
}

} // namespace korvel::panel
