/*
 * Checks the reading of invite codes, commission records and traffic logs, whose integer keys
 * follow different rules. A switch such as status is converted, amounts accept whole numbers in
 * several shapes, and plain keys take numbers only, so similar looking cases give different
 * results on purpose. Traffic rows come in two sets of key names and are merged into one
 * TrafficLog. Lists that a response needs throw TypeError when they are missing or malformed.
 */
#include "models/panel_invite.h"

#include <QDate>

#include <gtest/gtest.h>

namespace korvel {
namespace {

// Milliseconds since the epoch at the start of the day in the machine's own time zone. Expected
// values are computed this way because a literal would hold in one zone only.
qint64 localMidnight(int y, int m, int d) { return QDate(y, m, d).startOfDay(Qt::LocalTime).toMSecsSinceEpoch(); }

TEST(InviteCode, StatusIsConvertedOtherNumbersAreStrict)
{
    // True and the text "1" become 1, yet the float 1.0 gives 0, so status does not share the
    // number rule of id, which cuts 5.7 to 5.
    struct Case {
        const char* json;
        qint64 expected;
    } cases[] = {{"true", 1}, {R"("1")", 1}, {"0", 0}, {"null", 0}, {R"("on")", 0}, {"1.0", 0}};
    for (const auto& c : cases) {
        const Json row = Json::parse(std::string(R"({"code":"ab12","status":)") + c.json + "}");
        EXPECT_EQ(readRecord<InviteCode>(row).status, c.expected) << c.json;
    }
    const InviteCode code = readRecord<InviteCode>(Json::parse(R"({"id":5.7,"pv":12,"code":"ab12"})"));
    EXPECT_EQ(code.id, 5);
    EXPECT_EQ(code.pv, 12);
    // Text is not converted for id, even when it holds a plain number, and a number is not
    // converted for code.
    EXPECT_THROW(readRecord<InviteCode>(Json::parse(R"({"id":"5"})")), TypeError);
    EXPECT_THROW(readRecord<InviteCode>(Json::parse(R"({"code":5})")), TypeError);
}

TEST(InviteCodeResponse, BothListsAreRequired)
{
    const InviteCodeResponse r =
        readRecord<InviteCodeResponse>(Json::parse(R"({"codes":[{"code":"x"}],"stat":[3, 1990.0, 500, 10]})"));
    EXPECT_EQ(r.codes.size(), 1);
    EXPECT_EQ(r.stat, (QList<qint64>{3, 1990, 500, 10}));
    // The 1990.0 from the reply is written back as an integer, without a decimal point.
    EXPECT_EQ(dumpJson(toJson(r).at("stat")), QStringLiteral("[3,1990,500,10]"));
    // The rows leave out either list, send an object for a list, put text among the numbers, and
    // put a number where a code object belongs. One bad element fails the whole response.
    for (const char* row : {R"({"codes":[]})", R"({"stat":[]})", R"({"codes":{},"stat":[]})",
                            R"({"codes":[],"stat":["1"]})", R"({"codes":[1],"stat":[]})"}) {
        EXPECT_THROW(readRecord<InviteCodeResponse>(Json::parse(row)), TypeError) << row;
    }
}

TEST(CommissionRecord, AmountsInEveryShape)
{
    // A float counts only when it is whole, so 1990.0 gives 1990 and 1990.5 gives 0 instead of
    // being cut. Text must be an integer, which rules out "1990.0", and 1e300 gives 0 because it
    // does not fit 64 bits.
    struct Case {
        const char* json;
        qint64 expected;
    } cases[] = {
        {"1990", 1990},     {R"("1990")", 1990}, {R"(" 1990 ")", 1990}, {"1990.0", 1990}, {"-50.0", -50}, {"1990.5", 0},
        {R"("1990.0")", 0}, {"true", 1},         {"null", 0},           {"[1990]", 0},    {"1e300", 0},
    };
    for (const auto& c : cases) {
        // Both amounts get the same fragment, so one row shows that the two keys share a
        // converter.
        const Json row = Json::parse(std::string(R"({"order_amount":)") + c.json + R"(,"get_amount":)" + c.json + "}");
        const CommissionRecord r = readRecord<CommissionRecord>(row);
        EXPECT_EQ(r.orderAmount, c.expected) << c.json;
        EXPECT_EQ(r.getAmount, c.expected) << c.json;
    }
    // The other integer keys keep the plain converter.
    EXPECT_EQ(readRecord<CommissionRecord>(Json::parse(R"({"id":"8","created_at":1.0})")).createdAt, 0);
    EXPECT_THROW(readRecord<CommissionRecord>(Json::parse(R"({"trade_no":5})")), TypeError);
}

TEST(CommissionRecordsResponse, TotalDefaultsToZero)
{
    const CommissionRecordsResponse r = readRecord<CommissionRecordsResponse>(
        Json::parse(R"({"data":[{"trade_no":"T","order_amount":1990.0,"get_amount":199}]})"));
    EXPECT_EQ(r.total, 0);
    ASSERT_EQ(r.data.size(), 1);
    EXPECT_EQ(r.data[0].orderAmount, 1990);
    EXPECT_EQ(dumpJson(toJson(r.data[0])),
              QStringLiteral(R"({"id":0,"trade_no":"T","order_amount":1990,"get_amount":199,"created_at":0})"));
    // An empty list is accepted and total may be text, but the next line shows that data itself
    // cannot be left out.
    EXPECT_EQ(readRecord<CommissionRecordsResponse>(Json::parse(R"({"data":[],"total":"12"})")).total, 12);
    EXPECT_THROW(readRecord<CommissionRecordsResponse>(Json::parse(R"({"total":1})")), TypeError);
}

TEST(TrafficLog, ClassicAndTessivRows)
{
    // The first row uses u, d, record_at and server_rate; the second uses upload, download and
    // date. A usable record_at beats date, while "abc" lets date answer. A date counts from local
    // midnight, its time part dropped, and an impossible day such as 2024-02-30 gives 0. The rate
    // is text: a sent 1 stays "1", and a missing one becomes "1.0".
    struct Case {
        const char* json;
        qint64 u, d, recordAt;
        const char* serverRate;
    } cases[] = {
        {R"({"u":1,"d":2,"record_at":1700000000,"server_rate":1})", 1, 2, 1700000000, "1"},
        {R"({"upload":"1024","download":2048.9,"date":"2024-03-05T10:20:30Z"})", 1024, 2048, localMidnight(2024, 3, 5),
         "1.0"},
        {R"({"timestamp":"1700000000","traffic_ratio":"0.5"})", 0, 0, 1700000000, "0.5"},
        {R"({"record_at":0,"date":"2024-3-5"})", 0, 0, 0, "1.0"},
        {R"({"record_at":1700000000,"date":"2024-03-05"})", 0, 0, 1700000000, "1.0"},
        {R"({"date":"2024-03-05-01"})", 0, 0, 0, "1.0"},
        {R"({"date":"2024-xx-05T00"})", 0, 0, 0, "1.0"},
        {R"({"date":"2024-02-30"})", 0, 0, 0, "1.0"},
        {R"({"record_at":"abc","date":"2024-12-31"})", 0, 0, localMidnight(2024, 12, 31), "1.0"},
        {R"({"u":null,"upload":5,"d":[1],"server_rate":1.5})", 5, 0, 0, "1.5"},
        {R"({"u":true,"d":"x","server_rate":null,"traffic_ratio":2})", 0, 0, 0, "2"},
    };
    for (const auto& c : cases) {
        const TrafficLog log = TrafficLog::fromJson(Json::parse(c.json));
        SCOPED_TRACE(c.json);
        EXPECT_EQ(log.u, c.u);
        EXPECT_EQ(log.d, c.d);
        EXPECT_EQ(log.recordAt, c.recordAt);
        EXPECT_EQ(log.serverRate, QString::fromUtf8(c.serverRate));
    }
}

} // namespace
} // namespace korvel
