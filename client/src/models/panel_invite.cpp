/*
 * Reads the referral and traffic-log values that need more than the plain converters. Commission
 * amounts accept whole-valued real numbers, and a traffic row without a time stamp gets one from
 * its date text.
 */
#include "models/panel_invite.h"

#include <QDate>

#include <cmath>

namespace korvel {
namespace {

// "2024-03-05" or "2024-03-05T..." as the local midnight of that day in milliseconds.
std::optional<qint64> localMidnightOfDate(const QString& text)
{
    if (text.size() < 10) {
        return std::nullopt;
    }
    // Only the part before "T" is split, so a time of day never reaches the number parsing.
    const QStringList parts = text.section(QLatin1Char('T'), 0, 0).split(QLatin1Char('-'));
    if (parts.size() != 3) {
        return std::nullopt;
    }
    const auto year = BoolToIntConverter::fromText(parts[0]);
    const auto month = BoolToIntConverter::fromText(parts[1]);
    const auto day = BoolToIntConverter::fromText(parts[2]);
    if (!year || !month || !day) {
        return std::nullopt;
    }
    const QDate date(static_cast<int>(*year), static_cast<int>(*month), static_cast<int>(*day));
    // Rejects days the calendar lacks, such as 2024-02-30.
    if (!date.isValid()) {
        return std::nullopt;
    }
    return date.startOfDay(Qt::LocalTime).toMSecsSinceEpoch();
}

} // namespace

qint64 CommissionRecord::readAmount(const Json& value)
{
    // 1990.0 becomes 1990 here; 1990.5 is left to the converter like any other kind of value.
    if (value.is_number_float()) {
        const double v = value.get<double>();
        // Outside the 64-bit range the cast would be undefined; such a value keeps the converter's 0.
        if (std::isfinite(v) && v == std::trunc(v) && std::abs(v) < 9.2e18) {
            return static_cast<qint64>(v);
        }
    }
    return BoolToIntConverter::fromJson(value);
}

TrafficLog TrafficLog::fromJson(const Json& map)
{
    TrafficLog out = readRecord<TrafficLog>(map);
    // Zero stands for no time stamp. A date that does not parse leaves it at zero, so the row is
    // still returned.
    if (out.recordAt == 0) {
        if (const Json& date = jsonAt(map, "date"); !date.is_null()) {
            out.recordAt = localMidnightOfDate(textForm(date)).value_or(0);
        }
    }
    return out;
}

QString TrafficLog::readServerRate(const Json& value)
{
    // Null gives the same text as the field's default.
    return value.is_null() ? QStringLiteral("1.0") : textForm(value);
}

KORVEL_RECORD_DEFINE(InviteCode)
KORVEL_RECORD_DEFINE(InviteCodeResponse)
KORVEL_RECORD_DEFINE(CommissionRecord)
KORVEL_RECORD_DEFINE(CommissionRecordsResponse)
KORVEL_RECORD_DEFINE(TrafficLog)

} // namespace korvel
