#include "providers/panel_notifiers.h"

namespace korvel::providers {

const state::NotifierProvider<SubscriptionStatusNotifier> subscriptionStatusProvider{"subscriptionStatusProvider"};

} // namespace korvel::providers
