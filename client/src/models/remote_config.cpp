/*
 * Writes the remote configuration as JSON in two forms and supplies the readers for fields that
 * need more than a plain conversion. Both forms start from the full record and remove keys, so a
 * new field appears in both unless it is listed in kCacheOnlyKeys.
 */
#include "models/remote_config.h"

#include <array>

namespace korvel {
namespace {

// The last four fields, in field order; the service's own document never carries them back.
constexpr std::array<const char*, 4> kCacheOnlyKeys = {"SubscribeUa", "SubPath", "TestUrl", "PrimaryColor"};

} // namespace

Json RemoteConfig::toJson() const
{
    // Qualified because the member toJson() hides the free function of that name.
    Json out = korvel::toJson(*this);
    for (const char* key : kCacheOnlyKeys) {
        out.erase(key);
    }
    return out;
}

Json RemoteConfig::toOssCacheJson() const
{
    Json out = korvel::toJson(*this);
    for (const char* key : kCacheOnlyKeys) {
        // get_ref throws unless the value is a string, so every key listed must belong to a
        // QString field. With only TestUrl set, 19 + 1 = 20 keys remain.
        if (out[key].get_ref<const std::string&>().empty()) {
            out.erase(key);
        }
    }
    return out;
}

qint64 RemoteConfig::readSwitchOnByDefault(const Json& value)
{
    // Null is caught before the converter so that it means on; an explicit false still goes
    // through it.
    return value.is_null() ? 1 : BoolToIntConverter::fromJson(value);
}

QList<Json> RemoteConfig::readObjectList(const Json& value)
{
    if (value.is_null()) {
        return {};
    }
    if (!value.is_array()) {
        detail::throwType("List<Map>", value);
    }
    QList<Json> out;
    for (const Json& element : value) {
        // One element of another type rejects the whole list instead of being skipped.
        if (!element.is_object()) {
            detail::throwType("Map", element);
        }
        out.append(element);
    }
    return out;
}

std::optional<Json> RemoteConfig::readOptionalObject(const Json& value)
{
    if (value.is_null()) {
        return std::nullopt;
    }
    if (!value.is_object()) {
        detail::throwType("Map", value);
    }
    return value;
}

QString RemoteConfig::readOssApiType(const Json& value)
{
    // A value that is not a string falls back like a blank one instead of failing the read: 5,
    // null and "  " all give "v2board".
    const QString type = value.is_string() ? qstr(value).trimmed() : QString();
    return type.isEmpty() ? QStringLiteral("v2board") : type;
}

KORVEL_RECORD_DEFINE(Carousel)
KORVEL_RECORD_DEFINE(MoreLink)
KORVEL_RECORD_DEFINE(MoreLinkGroup)
KORVEL_RECORD_DEFINE(MoreLinkConfig)
KORVEL_RECORD_DEFINE(RemoteConfig)

} // namespace korvel
