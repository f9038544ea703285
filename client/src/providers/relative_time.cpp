/*
 * Build returns the clock's time at once and keeps the handle of a repeating tick that then
 * replaces the state with a fresh reading.
 */
#include "providers/relative_time.h"

#include "providers/services.h"

namespace korvel::providers {

QDateTime RelativeTimeNow::build(state::Ref& ref)
{
    Clock* clock = ref.read(clockProvider);
    _tick = clock->every(kTickMs, [this, clock] { setState(clock->now()); });
    return clock->now();
}

const state::NotifierProvider<RelativeTimeNow> relativeTimeNowProvider{
    "relativeTimeNowProvider", [] { return std::make_unique<RelativeTimeNow>(); }, state::Lifetime::autoDispose};

} // namespace korvel::providers
