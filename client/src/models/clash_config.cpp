/*
 * Supplies defaults for the proxy core's configuration patch and reads its stored sections. The
 * section readers take null as the defaults, refuse other non-objects and then read tolerantly, so
 * one bad field or entry does not cost the rest. The remaining functions derive copies, for the
 * core or for display, and leave the stored values untouched.
 */
#include "models/clash_config.h"

#include "models/field_fallback.h"

namespace korvel {
namespace {

// A present section must be an object; null is handled by the caller.
void requireObject(const Json& json, const char* section)
{
    if (!json.is_object()) {
        detail::throwType(section, json);
    }
}

} // namespace

Tun Tun::safeFormJson(const Json& json) { return readRecordFieldByField(json, Tun{}); }

Tun Tun::getRealTun(RouteMode) const
{
    Tun out = *this;
    out.autoRoute = true;
    out.routeAddress.clear();
    return out;
}

Dns Dns::safeDnsFromJson(const Json& json) { return readRecordFieldByField(json, Dns{}); }

GeoResourceUrlMap defaultGeoXUrl()
{
    return {
        {GeoResource::MMDB, QString::fromUtf8(settings::GeoUrlMmdb)},
        {GeoResource::ASN, QString::fromUtf8(settings::GeoUrlAsn)},
        {GeoResource::GEOIP, QString::fromUtf8(settings::GeoUrlGeoip)},
        {GeoResource::GEOSITE, QString::fromUtf8(settings::GeoUrlGeosite)},
    };
}

Map<QString, QString> geoResourceUrlMapRaw(const GeoResourceUrlMap& map)
{
    Map<QString, QString> out;
    for (const auto& [resource, url] : map) {
        out.insert(enumExternal(resource), url);
    }
    return out;
}

GeoResourceUrlMap copyWithResource(const GeoResourceUrlMap& map, GeoResource resource, const QString& url)
{
    GeoResourceUrlMap out = map;
    out.insert(resource, url);
    return out;
}

FindProcessMode ClashConfig::readFindProcessMode(const Json& json)
{
    // Null and unknown text end differently: null gives always, text that names no mode gives off.
    // Other JSON types go to enumFromJson.
    if (json.is_null()) {
        return FindProcessMode::always;
    }
    if (json.is_string()) {
        return enumFromExternal<FindProcessMode>(qstr(json)).value_or(FindProcessMode::off);
    }
    return enumFromJson<FindProcessMode>(json);
}

Tun ClashConfig::readTun(const Json& json)
{
    if (json.is_null()) {
        return {};
    }
    // Must run before safeFormJson, which would turn a wrong type such as 5 into a default section
    // instead of reporting it.
    requireObject(json, "Tun");
    return Tun::safeFormJson(json);
}

Dns ClashConfig::readDns(const Json& json)
{
    // Null has to leave first, since requireObject counts it as a non-object.
    if (json.is_null()) {
        return {};
    }
    requireObject(json, "Dns");
    return Dns::safeDnsFromJson(json);
}

// Entry by entry over the defaults: an entry whose value is not non-empty text, or whose key names no geo
// resource, is skipped.
GeoResourceUrlMap ClashConfig::readGeoXUrl(const Json& json)
{
    GeoResourceUrlMap out = defaultGeoXUrl();
    if (json.is_null()) {
        return out;
    }
    requireObject(json, "Map");
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (!it->is_string() || it->get_ref<const std::string&>().empty()) {
            continue;
        }
        try {
            // Replaces the default under the same key, so an object with one valid entry changes
            // that URL and keeps the other three.
            out.insert(geoResourceFromJson(qstr(it.key())), qstr(*it));
        } catch (const InvalidArgument&) {
        }
    }
    return out;
}

QString toString(const ClashConfig& config)
{
    // Masks a copy, so the caller's secret survives. An empty secret stays empty and thus still
    // shows as unset.
    ClashConfig shown = config;
    if (!shown.secret.isEmpty()) {
        shown.secret = QStringLiteral("<hidden>");
    }
    return recordToString(shown);
}

KORVEL_RECORD_DEFINE(Tun)
KORVEL_RECORD_DEFINE(FallbackFilter)
KORVEL_RECORD_DEFINE(Dns)
KORVEL_RECORD_DEFINE(ClashConfig)

} // namespace korvel
