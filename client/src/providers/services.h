#pragma once

// The services the notifiers call, as entries: the composition root gives the real ones through overrides, a
// test gives its own. Kept alive; none is ever watched for changes.

#include "async/clock.h"
#include "util/debouncer.h"
#include "panel/http_types.h"
#include "models/shared_records.h"
#include "state/entries.h"

#include <functional>
#include <memory>

namespace korvel::database {
class Database;
}

namespace korvel::providers {

// The client's database. Reading it fails until one is given.
extern const state::Provider<database::Database*> databaseProvider;
// The system clock unless another is given.
extern const state::Provider<Clock*> clockProvider;
// The application's debouncer. Reading it fails until one is given.
extern const state::Provider<Debouncer*> debouncerProvider;

// Asks the public IP-information services (the downloader's checkIp); cancelling the token stops it.
using IpCheck = std::function<QCoro::Task<Result<IpInfo>>(std::shared_ptr<panel::CancelToken>)>;
// Reading it fails until one is given.
extern const state::Provider<IpCheck> ipCheckProvider;

} // namespace korvel::providers
