// The Tessiv referral and usage rows in the classic shapes: invite codes with statistics, commission records and
// the daily traffic.

#include "panel/tessiv_adapters.h"

#include <QDate>

namespace korvel::panel {
namespace {

// A missing or null field, or one that ni cannot turn into an integer, reads as 0, so callers
// cannot tell an absent number from a real zero.
qint64 intOf(const Json& map, const char* key) { return TessivAdapters::ni(jsonField(map, key)).value_or(0); }

// The value under key, else under fallback when key is absent or null.
const Json& eitherField(const Json& map, const char* key, const char* fallback)
{
    // Only null or absence leads to the fallback. A zero or an empty string under key counts as
    // present and wins.
    const Json& value = jsonField(map, key);
    return value.is_null() ? jsonField(map, fallback) : value;
}

QString textOf(const Json& value) { return value.is_null() ? QString() : jsonValueText(value); }

// The part of an ISO date before "T" as year-month-day, at local midnight in milliseconds; 0 when it is not one.
qint64 localMidnightMs(const QString& date)
{
    // The shortest accepted form is ten characters, as in "2024-05-01". An unpadded "2024-5-1" has
    // eight and gives 0 here, although the split below could read it.
    if (date.size() < 10) {
        return 0;
    }
    // "2024-05-01T08:30:00Z" is cut to "2024-05-01" and then to three parts. With a blank instead
    // of the T, the third part would be "01 08:30", which toInt refuses, so the result is 0.
    const QStringList parts = date.section(u'T', 0, 0).split(u'-');
    if (parts.size() != 3) {
        return 0;
    }
    int numbers[3] = {};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        numbers[i] = parts[i].trimmed().toInt(&ok);
        if (!ok) {
            return 0;
        }
    }
    // QDate refuses impossible days such as 2024-02-30, and those give 0 too. Time of day and zone
    // suffix were dropped above, so the result depends on this machine's time zone. startOfDay
    // yields the first valid moment where a clock change skips midnight.
    const QDate day(numbers[0], numbers[1], numbers[2]);
    return day.isValid() ? day.startOfDay(Qt::LocalTime).toMSecsSinceEpoch() : 0;
}

} // namespace

std::optional<Json> TessivAdapters::inviteConfigFromSiteData(const Json& site)
{
    const Json& invite = jsonField(site, "invite");
    return invite.is_object() ? std::optional<Json>(invite) : std::nullopt;
}

// A positive percentage on the user wins over the site's. With 15 on the user and 10 on the site
// the result is 15; with 0, a negative or no value on the user it is 10. Without an invite section
// the fallback is 0.
qint64 TessivAdapters::resolveReferralPercentage(const Json& site, const Json& user)
{
    const qint64 own = intOf(user, "referral_percentage");
    if (own > 0) {
        return own;
    }
    const std::optional<Json> invite = inviteConfigFromSiteData(site);
    return invite ? intOf(*invite, "referral_percentage") : 0;
}

Json TessivAdapters::inviteCodeResponseToLegacyJson(const Json& stats, const Json& site, const Json& user)
{
    // A blank code leaves the codes list empty, but the statistics below are still filled in.
    const QString code = textOf(jsonField(user, "refer_code")).trimmed();
    Json codes = Json::array();
    if (!code.isEmpty()) {
        const qint64 userId = intOf(user, "id");
        // A user has at most one code here, so the user's id doubles as the id of the code. The
        // status and pv fields are fixed zeros, not values from the reply.
        codes.push_back(Json{{"id", userId},
                             {"user_id", userId},
                             {"code", code.toStdString()},
                             {"status", 0},
                             {"pv", 0},
                             {"created_at", intOf(user, "created_at")},
                             {"updated_at", intOf(user, "updated_at")}});
    }
    // A commission of 0 is a present value, so commission_balance is not consulted then.
    const qint64 pending = ni(eitherField(user, "commission", "commission_balance")).value_or(0);
    // The entries carry no names, so their order is the contract: registrations, total commission,
    // pending commission, percentage. Moving one changes the meaning of the others for whoever
    // reads by index.
    const Json stat = Json::array(
        {intOf(stats, "registers"), intOf(stats, "total_commission"), pending, resolveReferralPercentage(site, user)});
    return Json{{"codes", codes}, {"stat", stat}};
}

Json TessivAdapters::commissionLogToLegacyJson(const Json& row, qint64 position)
{
    // eitherField would stop at an empty order_no. Testing the text instead lets an empty string
    // fall through to trade_no as well.
    QString tradeNo = textOf(jsonField(row, "order_no"));
    if (tradeNo.isEmpty()) {
        tradeNo = textOf(jsonField(row, "trade_no"));
    }
    // The position passed in stands in only for a missing or unreadable id; an id of 0 in the row
    // is kept.
    return Json{{"id", ni(jsonField(row, "id")).value_or(position)},
                {"trade_no", tradeNo.toStdString()},
                {"order_amount", intOf(row, "order_amount")},
                {"get_amount", ni(eitherField(row, "amount", "get_amount")).value_or(0)},
                {"created_at", ni(eitherField(row, "timestamp", "created_at")).value_or(0)}};
}

Json TessivAdapters::commissionLogsEnvelopeToLegacyJson(const Json& envelope)
{
    if (!envelope.is_object()) {
        return Json{{"data", Json::array()}, {"total", 0}};
    }
    std::optional<Json> rows;
    qint64 total = 0;
    // Two reply shapes are read: data as an object with list and total, or anything else that
    // listFromEnvelope can find a list in.
    const Json& data = jsonField(envelope, "data");
    if (data.is_object()) {
        const Json& list = jsonField(data, "list");
        if (list.is_array()) {
            rows = list;
        }
        const qint64 count = rows ? static_cast<qint64>(rows->size()) : 0;
        // The server's total may exceed the rows at hand: 20 rows with a total of 57 report 57.
        // The row count serves only when total is missing or unreadable.
        total = ni(jsonField(data, "total")).value_or(count);
    } else {
        rows = listFromEnvelope(envelope);
        total = rows ? static_cast<qint64>(rows->size()) : 0;
    }
    Json converted = Json::array();
    if (rows) {
        // The position counts object rows only and starts again at 1 on each call. Rows of object,
        // null, object get positions 1 and 2.
        qint64 position = 0;
        for (const Json& row : *rows) {
            if (row.is_object()) {
                converted.push_back(commissionLogToLegacyJson(row, ++position));
            }
        }
    }
    // A total of 0 beside converted rows is replaced by their count, so three rows never come with
    // a total of 0.
    if (total == 0) {
        total = static_cast<qint64>(converted.size());
    }
    return Json{{"data", converted}, {"total", total}};
}

Json TessivAdapters::trafficLogMapFromRow(const Json& row)
{
    // A numeric time is taken as it stands. The date text is parsed only when that number is
    // missing, unreadable or zero.
    qint64 recordAt = ni(eitherField(row, "record_at", "timestamp")).value_or(0);
    if (recordAt == 0) {
        recordAt = localMidnightMs(textOf(jsonField(row, "date")));
    }
    // The rate goes out as text, so the default is the string "1.0" and a numeric rate is turned
    // into text as well.
    const Json& rate = eitherField(row, "server_rate", "traffic_ratio");
    return Json{{"u", ni(eitherField(row, "u", "upload")).value_or(0)},
                {"d", ni(eitherField(row, "d", "download")).value_or(0)},
                {"record_at", recordAt},
                {"server_rate", rate.is_null() ? "1.0" : jsonValueText(rate).toStdString()}};
}

QList<Json> TessivAdapters::trafficLogMapsFromTrafficStatsResponse(const Json& reply)
{
    if (!reply.is_object()) {
        return {};
    }
    const Json& data = jsonField(reply, "data");
    // A failure message alone does not discard the reply: rows that come with one are still read.
    // Only a failure whose data is null or false ends here.
    if (failureMessage(reply) && (data.is_null() || data == false)) {
        return {};
    }
    const Json* rows = nullptr;
    if (data.is_array()) {
        rows = &data;
    } else if (data.is_object()) {
        // The first key that holds an array wins, in this order. A key holding something else is
        // passed over, so a null list beside a records array yields the records.
        for (const char* key : {"list", "stats", "records", "items", "traffic_stats", "traffic"}) {
            if (data.contains(key) && data[key].is_array()) {
                rows = &data[key];
                break;
            }
        }
    }
    QList<Json> maps;
    if (rows) {
        for (const Json& row : *rows) {
            // Entries that are not objects are skipped, so the result can be shorter than the
            // array.
            if (row.is_object()) {
                maps.append(trafficLogMapFromRow(row));
            }
        }
    }
    return maps;
}

} // namespace korvel::panel
