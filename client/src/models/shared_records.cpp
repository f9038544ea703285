/*
 * Turns the answers of several IP-information services into one record, through a single reader
 * that is told which two keys to look up, and words a file's size and age for display.
 */
#include "models/shared_records.h"

namespace korvel {

namespace {

IpInfo readIpInfo(const Json& json, const char* ipKey, const char* countryKey)
{
    const auto text = [&](const char* key) {
        // For a non-object the iterator starts at the end, so a wrong shape, a missing key and a
        // non-text value all leave through the same throw.
        const auto it = json.is_object() ? json.find(key) : json.end();
        if (it == json.end() || !it->is_string()) {
            throw FormatError("invalid json");
        }
        return qstr(*it);
    };
    return IpInfo{text(ipKey), text(countryKey)};
}

} // namespace

IpInfo IpInfo::fromIpWhoIsJson(const Json& json) { return readIpInfo(json, "ip", "country_code"); }
IpInfo IpInfo::fromMyIpJson(const Json& json) { return readIpInfo(json, "ip", "cc"); }
IpInfo IpInfo::fromIpAPIJson(const Json& json) { return readIpInfo(json, "query", "countryCode"); }
IpInfo IpInfo::fromIpInfoIoJson(const Json& json) { return readIpInfo(json, "ip", "country"); }

QString FileInfo::desc(const QDateTime& now, const date_ext::AgoTexts& texts) const
{
    return num_ext::traffic(static_cast<double>(size)).show() + QStringLiteral("  \u00b7  ")
           + date_ext::lastUpdateTimeDesc(lastModified, now, texts);
}

KORVEL_RECORD_DEFINE(IpInfo)
KORVEL_RECORD_DEFINE(FileInfo)
KORVEL_RECORD_DEFINE(Field)
KORVEL_RECORD_DEFINE(NavigationItem)
KORVEL_RECORD_DEFINE(Package)

} // namespace korvel
