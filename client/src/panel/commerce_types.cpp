/*
 * Turns a Tessiv order preview from JSON into prices, checking the envelope before any field is
 * read.
 */
#include "panel/commerce_types.h"

#include "panel/tessiv_adapters.h"

namespace korvel::panel {

TessivOrderPre TessivOrderPre::fromData(const Json& data)
{
    // A missing key, or a value that ni gives nothing for, becomes 0 instead of an error.
    const auto cents = [&data](const char* key) {
        return data.contains(key) ? TessivAdapters::ni(data[key]).value_or(0) : 0;
    };
    TessivOrderPre pre;
    pre.price = cents("price");
    pre.amount = cents("amount");
    pre.discount = cents("discount");
    pre.couponDiscount = cents("coupon_discount");
    pre.feeAmount = cents("fee_amount");
    return pre;
}

std::optional<TessivOrderPre> TessivOrderPre::fromEnvelope(const Json& body)
{
    // Each test guards the next: body["data"] on a const object needs the key to exist.
    if (!body.is_object() || !TessivAdapters::isOkEnvelope(body) || !body.contains("data")
        || !body["data"].is_object()) {
        return std::nullopt;
    }
    return fromData(body["data"]);
}

} // namespace korvel::panel
