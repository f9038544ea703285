/*
 * Passes each step of the subscription sync on to the action object that performs it. The tasks
 * are returned as they are, without a coroutine in between, so results and exceptions are those of
 * the action.
 */
#include "app/subscription_sync_steps.h"

#include "models/profile.h"
#include "providers/actions/actions.h"
#include "providers/actions/core_action.h"
#include "providers/actions/profiles_action.h"
#include "providers/actions/proxies_action.h"
#include "providers/actions/setup_action.h"

namespace korvel::app {

QCoro::Task<> SubscriptionSyncSteps::repairCustomProxyGroups(qint64 profileId)
{
    return _actions.profiles().repairCustomProxyGroupsAfterUpdate(profileId);
}

QCoro::Task<bool> SubscriptionSyncSteps::applyProfile(bool force) { return _actions.setup().applyProfile(force); }

QCoro::Task<> SubscriptionSyncSteps::initCore() { return _actions.core().initCore(); }

QCoro::Task<> SubscriptionSyncSteps::updateGroups() { return _actions.proxies().updateGroups(); }

QCoro::Task<Profile> SubscriptionSyncSteps::updateProfile(Profile profile)
{
    // The profile is moved on; callers continue with the one the task returns.
    return _actions.services().profileFiles.update(std::move(profile));
}

} // namespace korvel::app
