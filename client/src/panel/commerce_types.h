#pragma once

// The values the panel's commerce, support, referral and update operations hand back beside the records of the
// models: the Tessiv order preview, an order made together with its checkout, the notice cache, and where the
// DNS JSON lookups of the update and link documents are asked.

#include "async/flight.h"
#include "base/json.h"
#include "models/panel_invite.h"
#include "models/panel_order.h"
#include "models/panel_plan.h"
#include "models/panel_support.h"
#include "models/remote_config.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace korvel::panel {

// The prices of an order before it is made (Tessiv only), in cents.
struct TessivOrderPre {
    qint64 price = 0;  // the full price
    qint64 amount = 0; // what is to be paid
    qint64 discount = 0;
    qint64 couponDiscount = 0;
    qint64 feeAmount = 0;

    static TessivOrderPre fromData(const Json& data);
    // From an ok envelope whose "data" is a map; none otherwise.
    static std::optional<TessivOrderPre> fromEnvelope(const Json& body);
};

// An order made in one step with its payment (Tessiv only).
struct TessivOrderResult {
    QString orderNo;
    std::optional<Json> checkout; // {"type", "data"}: type 0 a QR code, otherwise a link
};

// The notices of one signed-in session, kept 60 s. Everything is tied to the token and API base in force when the
// request was sent: a result that arrives after sign-out or a change of host is not kept, and a list kept for
// another session is not handed out.
struct NoticeCache {
    static constexpr qint64 kMaxAgeMs = 60'000;

    std::optional<QList<Json>> notices;
    qint64 storedAtMs = 0;
    QString sessionKey;
    // Raised by every clear; a request started under an older generation does not store its result.
    quint64 generation = 0;
    std::shared_ptr<Flight<QList<Json>>> inFlight;
};

// DNS JSON resolvers of the update and More-link lookups, and the update document's built-in address.
struct UpdateSources {
    QString aliDnsResolve;      // ".../resolve"
    QString cloudflareDnsQuery; // ".../dns-query"
    QString fallbackUpdateUrl;

    static UpdateSources fromBuild();
};

} // namespace korvel::panel
