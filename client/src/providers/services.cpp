/*
 * Defines the entries through which notifiers reach the database, the clock, the debouncer and the
 * public-address check. Only the clock has a working default; the builders of the other three
 * throw StateError, so a container needs overrides for them before their first read.
 */
#include "providers/services.h"

namespace korvel::providers {
namespace {

// Never returns; T only gives the calling lambda the return type its provider expects.
template <class T>
T notGiven(const char* what)
{
    throw StateError(QStringLiteral("The state container was given no ") + QLatin1String(what));
}

} // namespace

const state::Provider<database::Database*> databaseProvider{
    "databaseProvider", [](state::Ref&) { return notGiven<database::Database*>("database"); },
    state::Lifetime::keepAlive};

const state::Provider<Clock*> clockProvider{"clockProvider", [](state::Ref&) { return &Clock::system(); },
                                            state::Lifetime::keepAlive};

const state::Provider<Debouncer*> debouncerProvider{
    "debouncerProvider", [](state::Ref&) { return notGiven<Debouncer*>("debouncer"); }, state::Lifetime::keepAlive};

const state::Provider<IpCheck> ipCheckProvider{"ipCheckProvider",
                                               [](state::Ref&) { return notGiven<IpCheck>("public-address check"); },
                                               state::Lifetime::keepAlive};

} // namespace korvel::providers
