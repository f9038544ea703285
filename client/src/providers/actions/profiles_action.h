#pragma once

// The profile list's commands: download a profile again, update the due ones, delete one with its file and its
// traces in the core, store a new one, remove copies of the panel's own subscription, and repair the user's own
// proxy groups after a download. The list lives in the Profiles notifier; the current id in CurrentProfileId.

#include "async/lifetime.h"
#include "models/profile.h"

#include <QCoroTask>
#include <QString>

namespace korvel::actions {

class Actions;

// Whether url is the panel's own subscription link: the same host (any letter case) and path, any query.
bool isSameSubscriptionLink(const QString& url, const QString& subscriptionUrl);

// Whether an auto-updating profile is due at nowMs (never-updated ones are).
bool isProfileDue(const Profile& profile, const QDateTime& now);

class ProfilesAction {
public:
    explicit ProfilesAction(Actions& actions) : _actions(actions) {}
    ~ProfilesAction() { _lifetime.end(); }

    // Failures propagate, after the profile's updating flag is cleared.
    QCoro::Task<> updateProfile(Profile profile);
    // One after the other; never throws.
    QCoro::Task<> autoUpdateProfiles();
    QCoro::Task<> deleteProfile(qint64 id);
    QCoro::Task<> clearEffect(qint64 id);
    void putProfile(const Profile& profile);
    // Deletes, one after the other, the other profiles that hold the panel's subscription link; never throws.
    QCoro::Task<> cleanupDuplicateSubscriptionProfiles();
    // Never throws.
    QCoro::Task<> repairCustomProxyGroupsAfterUpdate(qint64 profileId);

private:
    Actions& _actions;
    Lifetime _lifetime;
};

} // namespace korvel::actions
