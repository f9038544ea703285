/*
 * Turns the panel's account and subscription JSON into records and answers questions about expiry
 * and traffic. The response readers hand an object on for reading and turn anything else into an
 * empty record. The account path adds an e-mail search over the whole object when the row's own
 * field comes out empty. The subscription checks work on the stored values alone, with the current
 * time passed in.
 */
#include "models/panel_account.h"

namespace korvel {
namespace {

bool hasAt(const QString& text) { return text.contains(QLatin1Char('@')); }

// |value| below 10^11 counts as seconds.
qint64 epochToMillis(qint64 value)
{
    const qint64 magnitude = value < 0 ? -value : value;
    // 1700000000 becomes 1700000000000, while 1700000000000 is returned unchanged.
    return magnitude < 100000000000LL ? value * 1000 : value;
}

} // namespace

UserInfo UserInfo::fromJson(const Json& map)
{
    UserInfo out = readRecord<UserInfo>(map);
    // A non-empty "email" stays as read, even without an at sign.
    if (out.email.isEmpty()) {
        out.email = resolveUserEmailFromPanelJson(map);
    }
    return out;
}

UserInfo UserInfoResponse::readData(const Json& value)
{
    return value.is_object() ? UserInfo::fromJson(value) : UserInfo{};
}

SubscriptionPlan SubscriptionPlan::empty() { return SubscriptionPlan{}; }

SubscribeInfo SubscribeInfo::empty()
{
    SubscribeInfo out;
    out.plan = SubscriptionPlan::empty();
    return out;
}

bool SubscribeInfo::isExpired(const QDateTime& now) const
{
    // Zero means no expiry here too, for a record not filled through readExpiry.
    if (!expiredAt || *expiredAt == 0) {
        return false;
    }
    // Strictly less: at the exact millisecond of expiry the subscription still counts as valid.
    return epochToMillis(*expiredAt) < now.toMSecsSinceEpoch();
}

bool SubscribeInfo::isLowOrExhaustedTraffic() const
{
    // Without a quota nothing can run low, and the division below needs a non-zero divisor.
    if (transferEnable <= 0) {
        return false;
    }
    if (isTrafficExhausted()) {
        return true;
    }
    // With a quota of 1000 and 900 used, 100 / 1000 meets the limit and counts as low.
    return static_cast<double>(remainingTraffic()) / static_cast<double>(transferEnable) <= 0.1;
}

double SubscribeInfo::usagePercentage() const
{
    if (transferEnable == 0) {
        return 0;
    }
    return static_cast<double>(u + d) / static_cast<double>(transferEnable) * 100;
}

std::optional<qint64> SubscribeInfo::readExpiry(const Json& value)
{
    // Zero and negative times become none, which isExpired takes as no expiry.
    const auto v = safeParseInt(value);
    return v && *v >= 1 ? v : std::nullopt;
}

SubscriptionPlan SubscribeInfo::readPlan(const Json& value)
{
    return value.is_object() ? readRecord<SubscriptionPlan>(value) : SubscriptionPlan::empty();
}

bool SubscribeInfo::readAllowNewPeriod(const Json& value)
{
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number()) {
        return value.get<double>() != 0;
    }
    // Only these three words count as true, so the text "2" gives false although the number 2
    // gives true.
    if (value.is_string()) {
        const QString text = qstr(value).trimmed().toLower();
        return text == u"1" || text == u"true" || text == u"yes";
    }
    return false;
}

SubscribeInfo SubscribeResponse::readData(const Json& value)
{
    return value.is_object() ? readRecord<SubscribeInfo>(value) : SubscribeInfo::empty();
}

QString resolveUserEmailFromPanelJson(const Json& map)
{
    const QString email = trimmedTextForm(jsonAt(map, "email"));
    if (hasAt(email)) {
        return email;
    }
    const Json* methods = &jsonAt(map, "auth_methods");
    // The second spelling is tried only when the first is null; an empty array under the first is
    // kept.
    if (methods->is_null()) {
        methods = &jsonAt(map, "authMethods");
    }
    if (methods->is_array()) {
        // First an entry that looks like an e-mail, then any entry with an identifier.
        for (const Json& m : *methods) {
            if (!m.is_object()) {
                continue;
            }
            const QString type = trimmedTextForm(jsonAt(m, "auth_type")).toLower();
            const QString identifier = trimmedTextForm(jsonAt(m, "auth_identifier"));
            if (!identifier.isEmpty() && (type == u"email" || type.contains(u"mail") || hasAt(identifier))) {
                return identifier;
            }
        }
        // A separate pass, so that an e-mail-like entry late in the list wins over a plain
        // identifier before it.
        for (const Json& m : *methods) {
            if (m.is_object()) {
                if (const QString identifier = trimmedTextForm(jsonAt(m, "auth_identifier")); !identifier.isEmpty()) {
                    return identifier;
                }
            }
        }
    }
    const QString identifier = trimmedTextForm(jsonAt(map, "identifier"));
    return hasAt(identifier) ? identifier : email;
}

KORVEL_RECORD_DEFINE(UserInfo)
KORVEL_RECORD_DEFINE(UserInfoResponse)
KORVEL_RECORD_DEFINE(SubscriptionPlan)
KORVEL_RECORD_DEFINE(SubscribeInfo)
KORVEL_RECORD_DEFINE(SubscribeResponse)

} // namespace korvel
