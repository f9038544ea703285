#pragma once

// The subscription sync's steps done by the action objects: repairing the profile's custom groups, applying the
// profile, starting the core, reading its groups and downloading the profile again.

#include "app/panel_wiring.h"

namespace korvel::actions {
class Actions;
}

namespace korvel::app {

class SubscriptionSyncSteps : public SubscriptionSyncActions {
public:
    // The actions must outlive the steps.
    explicit SubscriptionSyncSteps(actions::Actions& actions) : _actions(actions) {}

    QCoro::Task<> repairCustomProxyGroups(qint64 profileId) override;
    QCoro::Task<bool> applyProfile(bool force) override;
    QCoro::Task<> initCore() override;
    QCoro::Task<> updateGroups() override;
    QCoro::Task<Profile> updateProfile(Profile profile) override;

private:
    actions::Actions& _actions;
};

} // namespace korvel::app
