/*
 * Runs the profile commands against three stores: the profiles notifier, the database and the
 * core. updateProfile is the shared download path, which autoUpdateProfiles calls for each due
 * profile, and it repairs custom groups before the profile is applied. deleteProfile is the shared
 * removal path, which the duplicate cleanup reuses. Lists are walked as local copies while the
 * notifier changes, and the lifetime is tested after waits before services are used again.
 */
#include "providers/actions/profiles_action.h"

#include "util/app_path.h"
#include "util/common_print.h"
#include "util/detached.h"
#include "util/file_ext.h"
#include "core/core_controller.h"
#include "database/database.h"
#include "profile/profile_sanitizer.h"
#include "providers/actions/actions.h"
#include "providers/actions/setup_action.h"
#include "providers/database_providers.h"
#include "providers/runtime_providers.h"
#include "providers/setting_providers.h"

#include <QFile>
#include <QUrl>

namespace korvel::actions {
namespace {

using namespace korvel::providers;

// Removes all trailing slashes, so "/sub//" becomes "/sub" and "/" becomes empty, which makes a
// bare host equal to one with a slash.
QString trimmedPath(const QString& path)
{
    QString p = path;
    while (p.endsWith(QLatin1Char('/'))) {
        p.chop(1);
    }
    return p;
}

} // namespace

bool isSameSubscriptionLink(const QString& url, const QString& subscriptionUrl)
{
    const QUrl a(url.trimmed());
    const QUrl b(subscriptionUrl.trimmed());
    // The host must be present, or two relative links with equal paths would match on their empty
    // hosts.
    if (!a.isValid() || !b.isValid() || a.host().isEmpty()) {
        return false;
    }
    return a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && trimmedPath(a.path()) == trimmedPath(b.path());
}

bool isProfileDue(const Profile& profile, const QDateTime& now)
{
    if (!profile.lastUpdateDate) {
        return true;
    }
    // The count is divided by 1000 to get milliseconds, so 3600000000 becomes 3600000, one hour.
    // The comparison is strict: at exactly one hour the profile is not yet due.
    const qint64 durationMs = profile.autoUpdateDuration.count() / 1000;
    return profile.lastUpdateDate->addMSecs(durationMs) < now;
}

QCoro::Task<> ProfilesAction::updateProfile(Profile profile)
{
    const ActionServices& s = _actions.services();
    if (!s.container.read(initProvider)) {
        co_return;
    }
    const LifetimeWatch alive = _lifetime.watch();
    std::exception_ptr failure;
    try {
        const Profile updated = co_await s.profileFiles.update(profile);
        if (!alive) {
            co_return;
        }
        // The download is stored first, then custom groups are repaired against it, and only then
        // is the profile applied, so the apply comes after the repaired groups are in the
        // database.
        co_await s.container.notifier(profilesProvider).put(updated);
        if (alive && updated.overwriteType == OverwriteType::custom) {
            co_await repairCustomProxyGroupsAfterUpdate(updated.id);
        }
        // The current id is read after the waits, since the user may have switched profiles during
        // the download.
        if (alive && s.container.read(currentProfileIdProvider) == updated.id) {
            _actions.setup().applyProfileDebounce();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached after success and failure alike; rethrowing earlier would leave the profile marked
    // as updating.
    if (alive) {
        s.container.notifier(isUpdatingProvider(profile.updatingKey())).setState(false);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> ProfilesAction::autoUpdateProfiles()
{
    const ActionServices& s = _actions.services();
    if (!s.container.read(initProvider)) {
        co_return;
    }
    const LifetimeWatch alive = _lifetime.watch();
    const QList<Profile> profiles = s.container.read(profilesProvider);
    for (const Profile& profile : profiles) {
        if (!alive) {
            co_return;
        }
        // Skips the account profile, profiles without automatic updates, those not yet due and
        // those with no URL to load from. The clock is read anew for each profile, as earlier
        // downloads take time.
        if (profile.id == Profile::accountProfileId || !profile.autoUpdate || !isProfileDue(profile, s.clock.now())
            || profile.url.isEmpty()) {
            continue;
        }
        // Caught per profile, so one failed download does not stop the ones after it.
        try {
            co_await updateProfile(profile);
        } catch (...) {
            CommonPrint::log(QStringLiteral("auto update profile failed: ") + errorText(std::current_exception()),
                             LogLevel::warning);
        }
    }
}

QCoro::Task<> ProfilesAction::deleteProfile(qint64 id)
{
    const ActionServices& s = _actions.services();
    const LifetimeWatch alive = _lifetime.watch();
    // Read before the deletion, because the current id may change while it is awaited.
    const bool wasCurrent = s.container.read(currentProfileIdProvider) == id;
    co_await s.container.notifier(profilesProvider).del(id);
    if (!alive) {
        co_return;
    }
    co_await clearEffect(id);
    if (!alive || !wasCurrent) {
        co_return;
    }
    // The stored list, not the notifier's: a list read back after an earlier write can still be on its way and
    // would bring back the profile just deleted.
    QCoro::Task<QList<Profile>> reading = s.database.profilesDao().all().get();
    const QList<Profile> remaining = co_await reading;
    if (!alive) {
        co_return;
    }
    if (!remaining.isEmpty()) {
        // The first remaining profile takes over as current, and the run status is left alone.
        s.container.notifier(currentProfileIdProvider).setState(remaining.first().id);
        co_return;
    }
    // With no profile left there is nothing to run, so the current id is cleared before the status
    // is switched off.
    s.container.notifier(currentProfileIdProvider).setState(std::nullopt);
    co_await _actions.setup().updateStatus(false);
}

// Removes the profile's file, then has the core drop its traces. A non-empty answer is a complaint
// from the core; it is logged and not thrown, so deleteProfile carries on to choose a new current
// profile.
QCoro::Task<> ProfilesAction::clearEffect(qint64 id)
{
    const ActionServices& s = _actions.services();
    const QString path = s.paths.getProfilePath(id);
    if (QFile::exists(path)) {
        file_ext::safeDelete(path);
    }
    const QString answer = co_await s.core.clearEffect(id);
    if (!answer.isEmpty()) {
        CommonPrint::log(QStringLiteral("clearEffect: ") + answer, LogLevel::warning);
    }
}

// Returns without waiting for the write. The profile becomes current only when none is, so adding
// one never takes the place of the user's choice.
void ProfilesAction::putProfile(const Profile& profile)
{
    const ActionServices& s = _actions.services();
    detached(s.container.notifier(profilesProvider).put(profile), _lifetime.watch(), "ProfilesAction put");
    if (!s.container.read(currentProfileIdProvider)) {
        s.container.notifier(currentProfileIdProvider).setState(profile.id);
    }
}

QCoro::Task<> ProfilesAction::cleanupDuplicateSubscriptionProfiles()
{
    const ActionServices& s = _actions.services();
    const LifetimeWatch alive = _lifetime.watch();
    try {
        const QList<Profile> profiles = s.container.read(profilesProvider);
        const std::optional<Profile> subscription = getProfile(profiles, Profile::accountProfileId);
        // Without a stored account profile that has a URL there is nothing to compare with, and
        // nothing is deleted.
        if (!subscription || subscription->url.isEmpty()) {
            co_return;
        }
        // One after the other: each deletion may move the current profile, and must see the others' outcome.
        for (const Profile& profile : profiles) {
            if (!alive) {
                co_return;
            }
            // The account profile matches its own link, so it has to be excluded by id or it would
            // be deleted with its copies.
            if (profile.id == Profile::accountProfileId || profile.url.isEmpty()
                || !isSameSubscriptionLink(profile.url, subscription->url)) {
                continue;
            }
            CommonPrint::log(QStringLiteral("清理重复的订阅配置: id=") + QString::number(profile.id)
                             + QStringLiteral(", url=") + profile.url);
            co_await deleteProfile(profile.id);
        }
    } catch (...) {
        CommonPrint::log(QStringLiteral("清理重复订阅配置失败: ") + errorText(std::current_exception()),
                         LogLevel::warning);
    }
}

// Checks the user's stored groups against the config the core returns for the freshly downloaded
// profile, and writes them back only if the sanitizer dropped something.
QCoro::Task<> ProfilesAction::repairCustomProxyGroupsAfterUpdate(qint64 profileId)
{
    const ActionServices& s = _actions.services();
    const LifetimeWatch alive = _lifetime.watch();
    try {
        QCoro::Task<QList<ProxyGroup>> reading = s.database.proxyGroupsDao().query(profileId).get();
        const QList<ProxyGroup> groups = co_await reading;
        if (!alive || groups.isEmpty()) {
            co_return;
        }
        const Json raw = co_await s.core.getConfig(profileId);
        if (!alive) {
            co_return;
        }
        const profile::SanitizedProxyGroups sanitized = profile::sanitizeCustomProxyGroups(groups, raw);
        // With dropped 0 and retained 2 only a log line is written; with dropped 1 the whole set
        // is replaced by the sanitized groups.
        if (sanitized.dropped == 0) {
            if (sanitized.retainedSubscriptionGroups > 0) {
                CommonPrint::log(QStringLiteral("custom proxy-groups will retain ")
                                 + QString::number(sanitized.retainedSubscriptionGroups)
                                 + QStringLiteral(" subscription group(s) for profile ") + QString::number(profileId));
            }
            co_return;
        }
        database::Batch batch;
        s.database.proxyGroupsDao().setAllWithBatch(profileId, batch, sanitized.groups);
        co_await s.database.batch(std::move(batch));
        CommonPrint::log(QStringLiteral("repaired custom proxy-groups for profile ") + QString::number(profileId)
                             + QStringLiteral(" (dropped=") + QString::number(sanitized.dropped)
                             + QStringLiteral(", retainedSubGroups=")
                             + QString::number(sanitized.retainedSubscriptionGroups) + QStringLiteral(")"),
                         LogLevel::warning);
    } catch (...) {
        // Only logged, so updateProfile still goes on to apply the profile when the repair fails.
        CommonPrint::log(QStringLiteral("repair custom proxy-groups failed: ") + errorText(std::current_exception()),
                         LogLevel::warning);
    }
}

} // namespace korvel::actions
