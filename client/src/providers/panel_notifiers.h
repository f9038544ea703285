#pragma once

// What the client knows of the signed-in panel account: whether the subscription is usable.

#include "base/record.h"
#include "state/container.h"

#include <QString>

#include <optional>

namespace korvel::providers {

struct SubscriptionStatus {
    bool isValid = false;
    // The text to show, if any.
    std::optional<QString> message;
};
KORVEL_RECORD(SubscriptionStatus, KORVEL_FIELD(isValid), KORVEL_FIELD(message))

class SubscriptionStatusNotifier : public state::Notifier<SubscriptionStatus> {
public:
    SubscriptionStatus build(state::Ref&) override { return {}; }
};

extern const state::NotifierProvider<SubscriptionStatusNotifier> subscriptionStatusProvider;

} // namespace korvel::providers
