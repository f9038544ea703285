#pragma once

// The panel's referral and usage-history records: invite codes with their statistics, commissions, and the
// daily traffic log. Amounts are in cents, byte counts integers, times Unix times (a traffic log's time stamp
// derived from a date is in milliseconds).

#include "base/record.h"
#include "models/bool_to_int_converter.h"
#include "models/panel_values.h"

#include <QList>
#include <QString>

namespace korvel {

struct InviteCode {
    qint64 id = 0;
    qint64 userId = 0;
    QString code;
    qint64 status = 0;
    qint64 pv = 0; // visits of the code's invitation link
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
};
KORVEL_RECORD(InviteCode, KORVEL_FIELD(id), KORVEL_FIELD(userId).key("user_id"), KORVEL_FIELD(code),
              KORVEL_FIELD(status).readWith(&BoolToIntConverter::fromJson), KORVEL_FIELD(pv),
              KORVEL_FIELD(createdAt).key("created_at"), KORVEL_FIELD(updatedAt).key("updated_at"))

struct InviteCodeResponse {
    QList<InviteCode> codes;
    QList<qint64> stat; // the panel's invitation statistics, kept as they came
};
KORVEL_RECORD(InviteCodeResponse, KORVEL_FIELD(codes).required(), KORVEL_FIELD(stat).required())

struct CommissionRecord {
    qint64 id = 0;
    QString tradeNo;
    qint64 orderAmount = 0;
    qint64 getAmount = 0; // the commission earned
    qint64 createdAt = 0;

    // BoolToIntConverter, and a whole-valued real number (1990.0) as its integer.
    static qint64 readAmount(const Json& value);
};
KORVEL_RECORD(CommissionRecord, KORVEL_FIELD(id).readWith(&BoolToIntConverter::fromJson),
              KORVEL_FIELD(tradeNo).key("trade_no"),
              KORVEL_FIELD(orderAmount).key("order_amount").readWith(&Self::readAmount),
              KORVEL_FIELD(getAmount).key("get_amount").readWith(&Self::readAmount),
              KORVEL_FIELD(createdAt).key("created_at").readWith(&BoolToIntConverter::fromJson))

struct CommissionRecordsResponse {
    QList<CommissionRecord> data;
    qint64 total = 0; // the panel's total number of records
};
KORVEL_RECORD(CommissionRecordsResponse, KORVEL_FIELD(data).required(),
              KORVEL_FIELD(total).readWith(&BoolToIntConverter::fromJson))

// One day of the user's traffic, from the classic row keys or the Tessiv ones.
struct TrafficLog {
    qint64 u = 0;
    qint64 d = 0;
    // Unix seconds as the panel sends them, or the local midnight of the row's date in milliseconds.
    qint64 recordAt = 0;
    QString serverRate = QStringLiteral("1.0"); // the server's traffic multiplier

    // The generated reading, then the row's "date" when it gave no time stamp; never fails on a value's kind.
    static TrafficLog fromJson(const Json& map);

    static QString readServerRate(const Json& value);
};
KORVEL_RECORD(TrafficLog, KORVEL_FIELD(u).alt("upload").readWith(&safeParseIntRequired),
              KORVEL_FIELD(d).alt("download").readWith(&safeParseIntRequired),
              KORVEL_FIELD(recordAt).key("record_at").alt("timestamp").readWith(&safeParseIntRequired),
              KORVEL_FIELD(serverRate).key("server_rate").alt("traffic_ratio").readWith(&Self::readServerRate))

} // namespace korvel
