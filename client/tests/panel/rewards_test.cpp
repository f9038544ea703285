/*
 * Covers invite codes, commission records, traffic logs and gift cards for both panel families.
 * The TessivRewardsAdapters tests call the conversions directly, which turn Tessiv replies into
 * the JSON shape of the classic panel. The fixture tests queue a reply, call the api and compare
 * either the parsed result or, through failureText, the message the user would read. Tessiv keeps
 * the current subscription id in a static variable, so its fixture clears that around each test.
 */
#include "panel/api_fixture.h"
#include "panel/tessiv_adapters.h"
#include "panel_server/rewards_routes.h"

#include <QDate>

namespace korvel::panel::test {
namespace {

using standin::RewardsRoute;

class ClassicRewards : public ApiFixture {
protected:
    ClassicRewards() { api.setToken(QStringLiteral("t")); }
};

class TessivRewards : public ApiFixture {
protected:
    TessivRewards() : ApiFixture(PanelKind::tessiv)
    {
        api.setToken(QStringLiteral("t"));
        // The id is static and would outlast the test that set it. It is cleared here and again in
        // the destructor, so neither an earlier test nor a later one in the same process is
        // affected.
        TessivHttp::lastUserSubscribeId.reset();
    }
    ~TessivRewards() override { TessivHttp::lastUserSubscribeId.reset(); }

    void serveUser(const Json& user)
    {
        panel.enqueueApi(QStringLiteral("public/user/info"), PanelServer::tessivEnvelope(200, user));
    }
    void serveSite(const Json& site)
    {
        panel.enqueueApi(QStringLiteral("common/site/config"), PanelServer::tessivEnvelope(200, site));
    }
};

TEST(TessivRewardsAdapters, InviteData)
{
    // The percentage is a text here, and so are the id and the total commission below; the result
    // has numbers for all of them. The user's own percentage of 0 counts as not set, so the site's
    // 20 is used.
    const Json site{{"invite", {{"referral_percentage", "20"}}}};
    const Json user{{"id", "9"},
                    {"refer_code", "  ABC  "},
                    {"commission_balance", 450},
                    {"created_at", 100},
                    {"referral_percentage", 0}};
    // The "stat" list has a fixed order: registered users, total commission, balance, percentage,
    // here 3, 700, 450 and 20. The code is trimmed, and a missing updated_at becomes 0.
    EXPECT_EQ(
        TessivAdapters::inviteCodeResponseToLegacyJson(Json{{"registers", 3}, {"total_commission", "700"}}, site, user),
        (Json{{"codes", Json::array({Json{{"id", 9},
                                          {"user_id", 9},
                                          {"code", "ABC"},
                                          {"status", 0},
                                          {"pv", 0},
                                          {"created_at", 100},
                                          {"updated_at", 0}}})},
              {"stat", {3, 700, 450, 20}}}));

    // Now the user's 15 wins over the site's 20. Without a refer_code the list of codes is empty
    // instead of holding a blank one, and a null count reply gives two zeros, hence 0, 0, 5, 15.
    Json own = user;
    own["referral_percentage"] = 15;
    own["commission"] = 5; // wins over the balance key
    own.erase("refer_code");
    const Json data = TessivAdapters::inviteCodeResponseToLegacyJson(Json(), site, own);
    EXPECT_TRUE(data["codes"].empty());
    EXPECT_EQ(data["stat"], (Json{0, 0, 5, 15}));
    EXPECT_EQ(TessivAdapters::resolveReferralPercentage(Json(), Json::object()), 0);
    // An "invite" that is a text and not an object is treated as if it were missing.
    EXPECT_EQ(TessivAdapters::resolveReferralPercentage(Json{{"invite", "20"}}, Json::object()), 0);
}

TEST(TessivRewardsAdapters, CommissionLogs)
{
    // The rows mix the key variants: an empty order_no gives way to trade_no, "amount" fills
    // get_amount, a null amount falls back to get_amount, and "timestamp" stands for created_at.
    // The bare text is no row and is dropped.
    const Json rows = Json::array({
        Json{{"order_no", ""}, {"trade_no", "T-1"}, {"amount", 120}, {"order_amount", 1200}, {"timestamp", 50}},
        "skipped",
        Json{{"id", 77}, {"order_no", "O-2"}, {"get_amount", "30"}, {"created_at", 60}},
        Json{{"amount", nullptr}, {"get_amount", 7}},
    });
    const Json converted =
        TessivAdapters::commissionLogsEnvelopeToLegacyJson(Json{{"data", {{"list", rows}, {"total", 0}}}});
    // A total of 0 is replaced by the number of converted rows, 3. A positive total such as the
    // 120 below is kept even though fewer rows came, since it may span more than this page.
    EXPECT_EQ(converted["total"], 3);
    ASSERT_EQ(converted["data"].size(), 3u);
    // This row has no id and gets its position, counted from 1.
    EXPECT_EQ(converted["data"][0],
              (Json{{"id", 1}, {"trade_no", "T-1"}, {"order_amount", 1200}, {"get_amount", 120}, {"created_at", 50}}));
    EXPECT_EQ(converted["data"][1]["id"], 77);
    EXPECT_EQ(converted["data"][1]["trade_no"], "O-2");
    EXPECT_EQ(converted["data"][2]["id"], 3); // the object rows are counted, the text is not
    EXPECT_EQ(converted["data"][2]["get_amount"], 7);

    EXPECT_EQ(
        TessivAdapters::commissionLogsEnvelopeToLegacyJson(Json{{"data", {{"list", rows}, {"total", 120}}}})["total"],
        120);
    // A plain row list: the total is the number of rows the panel sent.
    const Json plain = TessivAdapters::commissionLogsEnvelopeToLegacyJson(Json{{"code", 0}, {"data", rows}});
    EXPECT_EQ(plain["total"], 4);
    EXPECT_EQ(plain["data"].size(), 3u);
    EXPECT_EQ(TessivAdapters::commissionLogsEnvelopeToLegacyJson(Json("x")),
              (Json{{"data", Json::array()}, {"total", 0}}));
}

TEST(TessivRewardsAdapters, TrafficRows)
{
    // Worked out in local time, as the conversion does, so the test holds in any time zone. The
    // time of day and the "Z" in the row's date are ignored.
    const qint64 midnight = QDate(2024, 3, 5).startOfDay(Qt::LocalTime).toMSecsSinceEpoch();
    struct Case {
        const char* name;
        Json row;
        Json expected;
    };
    // The rate always comes out as a text: "2" is kept, 1.5 becomes "1.5", a missing one becomes
    // "1.0". A record_at of 0 counts as missing and lets the date speak. Dates with slashes,
    // without leading zeros or for a day that does not exist are refused, which leaves 0.
    const Case cases[] = {
        {"classic keys", Json{{"u", 1}, {"d", 2}, {"record_at", 1700000000}, {"server_rate", "2"}},
         Json{{"u", 1}, {"d", 2}, {"record_at", 1700000000}, {"server_rate", "2"}}},
        {"Tessiv keys", Json{{"upload", "10"}, {"download", 20}, {"timestamp", 5}, {"traffic_ratio", 1.5}},
         Json{{"u", 10}, {"d", 20}, {"record_at", 5}, {"server_rate", "1.5"}}},
        {"ISO date", Json{{"record_at", 0}, {"date", "2024-03-05T10:00:00Z"}},
         Json{{"u", 0}, {"d", 0}, {"record_at", midnight}, {"server_rate", "1.0"}}},
        {"slashes", Json{{"date", "2024/03/05T10:00"}},
         Json{{"u", 0}, {"d", 0}, {"record_at", 0}, {"server_rate", "1.0"}}},
        {"short date", Json{{"date", "2024-3-5"}}, Json{{"u", 0}, {"d", 0}, {"record_at", 0}, {"server_rate", "1.0"}}},
        {"no such day", Json{{"date", "2024-02-31"}},
         Json{{"u", 0}, {"d", 0}, {"record_at", 0}, {"server_rate", "1.0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TessivAdapters::trafficLogMapFromRow(c.row), c.expected);
    }

    const Json row{{"u", 1}};
    // "items" is not a list, so the search goes on to "stats". The checks below show that data of
    // false gives no rows, that elements which are not objects are skipped, and that a list
    // without the surrounding object is not accepted.
    EXPECT_EQ(TessivAdapters::trafficLogMapsFromTrafficStatsResponse(Json{{"data", {{"items", "x"}, {"stats", {row}}}}})
                  .size(),
              1);
    EXPECT_TRUE(
        TessivAdapters::trafficLogMapsFromTrafficStatsResponse(Json{{"message", "No"}, {"data", false}}).isEmpty());
    EXPECT_EQ(
        TessivAdapters::trafficLogMapsFromTrafficStatsResponse(Json{{"message", "ok"}, {"data", {row, 3}}}).size(), 1);
    EXPECT_TRUE(TessivAdapters::trafficLogMapsFromTrafficStatsResponse(Json::array({row})).isEmpty());
}

TEST_F(ClassicRewards, InviteCodesReplies)
{
    struct Case {
        const char* name;
        HttpReply reply;
        QString text;
    };
    // The rows tell apart where a reply fails: its status, an empty body, broken JSON, the panel's
    // own refusal, missing data, then missing or misshapen fields. A refusal is shown in the
    // panel's words alone, whereas a message that comes with an error status keeps the prefix.
    const Case cases[] = {
        {"status", PanelServer::classicOk(Json::object(), 404),
         QStringLiteral("Failed to get invite code: Server error (404)")},
        {"status with the panel's words", HttpReply::json(Json{{"message", "Under maintenance"}}, 500),
         QStringLiteral("Failed to get invite code: Under maintenance")},
        {"empty", HttpReply::text("", 200), QStringLiteral("Failed to get invite code: response data is empty")},
        {"malformed", HttpReply::text("{\"data\":", 200, "application/json"),
         QStringLiteral("Failed to get invite code: data format error")},
        {"message", PanelServer::classicFailure(QStringLiteral("Invites are closed")),
         QStringLiteral("Invites are closed")},
        {"null data", HttpReply::json(Json{{"data", nullptr}}),
         QStringLiteral("Failed to get invite code: data is empty")},
        {"list data", PanelServer::classicOk(Json::array()),
         QStringLiteral("Failed to get invite code: data format error")},
        {"no stat", PanelServer::classicOk(Json{{"codes", Json::array()}}),
         QStringLiteral("Failed to get invite code: missing required data fields")},
        {"stat not a list", PanelServer::classicOk(Json{{"codes", Json::array()}, {"stat", "3"}}),
         QStringLiteral("Failed to get invite code: data format error")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::serveRewards(panel, RewardsRoute::inviteCodes, c.reply);
        EXPECT_EQ(failureText(api.fetchInviteCodes()), c.text);
    }

    standin::serveRewards(panel, RewardsRoute::inviteCodes,
                          PanelServer::classicOk(
                              Json{{"codes", {{{"id", 1}, {"code", "XYZ"}, {"pv", 4}}}}, {"stat", {2, 300, 100, 10}}}));
    const InviteCodeResponse codes = awaitTask(api.fetchInviteCodes());
    ASSERT_EQ(codes.codes.size(), 1);
    EXPECT_EQ(codes.codes[0].code, u"XYZ");
    EXPECT_EQ(codes.stat, (QList<qint64>{2, 300, 100, 10}));

    // Without a token each call fails with a text of its own, so no reply is queued for these two.
    api.setToken(std::nullopt);
    EXPECT_EQ(failureText(api.fetchInviteCodes()), u"Not logged in, unable to get invite code info");
    EXPECT_EQ(failureText(api.createInviteCode()), u"Not logged in, unable to create invite code");
}

TEST_F(ClassicRewards, CreateInviteCode)
{
    struct Case {
        const char* name;
        HttpReply reply;
        QString text; // empty: created
    };
    // A refusal can arrive as an error status, as data that is absent or false, or as a body that
    // is not an object. The panel's message is preferred when there is one; "false" without a
    // message gets the general text.
    const Case cases[] = {
        {"created", PanelServer::classicOk(true), {}},
        {"too many", HttpReply::text("slow down", 429), QStringLiteral("Server error (429)")},
        {"refused with status", PanelServer::classicFailure(QStringLiteral("Limit reached"), 400),
         QStringLiteral("Limit reached")},
        {"not a map", HttpReply::text("ok", 200),
         QStringLiteral("Failed to create invite code: server returned empty data")},
        {"no data", HttpReply::json(Json::object()),
         QStringLiteral("Failed to create invite code: invalid response data")},
        {"false", PanelServer::classicOk(false), QStringLiteral("Failed to create invite code")},
        {"false with message", HttpReply::json(Json{{"data", false}, {"message", "At most 5 codes"}}),
         QStringLiteral("At most 5 codes")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::serveRewards(panel, RewardsRoute::createInviteCode, c.reply);
        if (c.text.isEmpty()) {
            // Success shows as a finished task without an error, so the task is started and
            // inspected instead of being passed to failureText.
            auto done = start(api.createInviteCode());
            ASSERT_TRUE(waitUntil([&] { return done->done; }));
            EXPECT_FALSE(done->error);
        } else {
            EXPECT_EQ(failureText(api.createInviteCode()), c.text);
        }
    }
}

TEST_F(TessivRewards, InviteCodesFromTheUserAndTheSite)
{
    // A percentage of 0 again yields to the site's 20. The failed count request does not stop the
    // page; it only leaves the first two numbers at 0, which gives 0, 0, 250, 20.
    serveUser(Json{{"id", 4}, {"refer_code", " K9 "}, {"commission", "250"}, {"referral_percentage", 0}});
    standin::serveRewards(panel, RewardsRoute::affiliateCount, HttpReply::json(Json::object(), 500));
    serveSite(Json{{"invite", {{"referral_percentage", 20}}}});
    const InviteCodeResponse codes = awaitTask(api.fetchInviteCodes());
    ASSERT_EQ(codes.codes.size(), 1);
    EXPECT_EQ(codes.codes[0].code, u"K9");
    EXPECT_EQ(codes.codes[0].userId, 4);
    EXPECT_EQ(codes.stat, (QList<qint64>{0, 0, 250, 20}));

    // Without the site configuration the page still loads, only without the site's percentage.
    api.tessivHttp().clearCaches();
    serveUser(Json{{"id", 4}, {"refer_code", "K9"}});
    standin::serveRewards(panel, RewardsRoute::affiliateCount,
                          PanelServer::tessivEnvelope(200, Json{{"registers", 6}, {"total_commission", 900}}));
    panel.enqueueApi(QStringLiteral("common/site/config"), HttpReply::json(Json{{"message", "down"}}, 503));
    EXPECT_EQ(awaitTask(api.fetchInviteCodes()).stat, (QList<qint64>{6, 900, 0, 0}));

    serveUser(Json{{"id", 4}});
    // Unlike the empty 500 further up, this failed count reply carries the panel's own text, and
    // it ends the whole fetch with that text.
    standin::serveRewards(panel, RewardsRoute::affiliateCount,
                          PanelServer::tessivEnvelope(403, nullptr, QStringLiteral("Affiliate disabled"), 403));
    EXPECT_EQ(failureText(api.fetchInviteCodes()), u"Affiliate disabled");

    // The user info is essential: without it there is no result to fall back on, whatever the
    // other two requests would have given.
    panel.enqueueApi(QStringLiteral("public/user/info"), PanelServer::tessivEnvelope(500, nullptr));
    EXPECT_EQ(failureText(api.fetchInviteCodes()), u"Failed to get user info, server returned abnormal data");
}

TEST_F(TessivRewards, CreateInviteCodeOnlyChecksTheUsersCode)
{
    // On this family creating a code comes down to reading the user again and finding a
    // refer_code. One made of blanks counts as none.
    serveUser(Json{{"id", 4}, {"refer_code", "  "}});
    EXPECT_EQ(failureText(api.createInviteCode()), u"Failed to create invite code");
    serveUser(Json{{"id", 4}, {"refer_code", "K9"}});
    auto done = start(api.createInviteCode());
    ASSERT_TRUE(waitUntil([&] { return done->done; }));
    EXPECT_FALSE(done->error);
    // One request for each call, so the second call did see the changed user and not a remembered
    // one.
    EXPECT_EQ(panel.apiRequests(QStringLiteral("public/user/info")).size(), 2);
}

TEST_F(ClassicRewards, CommissionRecords)
{
    // The amount arrives as 1990.0 and must become the integer 1990. The total of 40 is the
    // panel's own and is not reduced to the one row received.
    standin::serveRewards(
        panel, RewardsRoute::commission,
        HttpReply::json(Json{{"data", {{{"id", 1}, {"trade_no", "T"}, {"get_amount", 1990.0}}}}, {"total", 40}}));
    const CommissionRecordsResponse records = awaitTask(api.fetchCommissionDetails());
    ASSERT_EQ(records.data.size(), 1);
    EXPECT_EQ(records.data[0].getAmount, 1990);
    EXPECT_EQ(records.total, 40);
    // The classic request has no paging parameters; the Tessiv test below expects page and size.
    EXPECT_TRUE(standin::rewardsRequests(panel, RewardsRoute::commission).front().query.isEmpty());

    struct Case {
        const char* name;
        HttpReply reply;
        QString text;
    };
    // The first row has a usable body under status 500 and still fails, so the status decides
    // before the data is looked at.
    const Case cases[] = {
        {"status", HttpReply::json(Json{{"data", Json::array()}}, 500),
         QStringLiteral("Failed to get commission records: Server error (500)")},
        {"empty", HttpReply::text("", 200), QStringLiteral("Failed to get commission records: response data is empty")},
        {"malformed", HttpReply::text("<html>", 200), QStringLiteral("Failed to get commission records")},
        {"message", PanelServer::classicFailure(QStringLiteral("No access")), QStringLiteral("No access")},
        {"data not a list", PanelServer::classicOk(Json::object()), QStringLiteral("Failed to get commission records")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::serveRewards(panel, RewardsRoute::commission, c.reply);
        EXPECT_EQ(failureText(api.fetchCommissionDetails()), c.text);
    }
}

TEST_F(TessivRewards, CommissionRecords)
{
    // Shows the adapter's rules through the api: the total of 0 becomes the 2 rows received, and
    // the second row, which has no id, gets 2.
    standin::serveRewards(
        panel, RewardsRoute::commission,
        PanelServer::tessivEnvelope(
            200, Json{{"list", {{{"order_no", "O1"}, {"amount", 5}}, {{"order_no", "O2"}}}}, {"total", 0}}));
    const CommissionRecordsResponse records = awaitTask(api.fetchCommissionDetails());
    EXPECT_EQ(records.total, 2);
    ASSERT_EQ(records.data.size(), 2);
    EXPECT_EQ(records.data[1].id, 2);
    const HttpRequest sent = standin::rewardsRequests(panel, RewardsRoute::commission).front();
    EXPECT_EQ(sent.query.queryItemValue("page"), u"1");
    EXPECT_EQ(sent.query.queryItemValue("size"), u"50");

    standin::serveRewards(panel, RewardsRoute::commission,
                          PanelServer::tessivEnvelope(401, nullptr, QStringLiteral("Who?")));
    EXPECT_EQ(failureText(api.fetchCommissionDetails()), u"Who?");
    // A reply that cannot be read gives the general text, while the error status below is named in
    // the message.
    standin::serveRewards(panel, RewardsRoute::commission, HttpReply::text("oops", 200));
    EXPECT_EQ(failureText(api.fetchCommissionDetails()), u"Failed to get commission records");
    standin::serveRewards(panel, RewardsRoute::commission, HttpReply::json(Json::object(), 502));
    EXPECT_EQ(failureText(api.fetchCommissionDetails()), u"Failed to get commission records: Server error (502)");
}

TEST_F(ClassicRewards, TrafficLogKeepsThePanelsOrder)
{
    // The panel's order is kept as it is, here with the older record first. The Tessiv side sorts,
    // so the two must not share this expectation. The text between the rows is skipped.
    standin::serveRewards(panel, RewardsRoute::trafficLog,
                          PanelServer::classicOk(Json::array(
                              {Json{{"u", 1}, {"record_at", 100}}, "x", Json{{"u", 2}, {"record_at", 300}}})));
    const QList<TrafficLog> logs = awaitTask(api.fetchTrafficLogs());
    ASSERT_EQ(logs.size(), 2);
    EXPECT_EQ(logs[0].recordAt, 100);
    EXPECT_EQ(logs[1].recordAt, 300);

    struct Case {
        const char* name;
        HttpReply reply;
        QString text;
    };
    const Case cases[] = {
        {"msg", HttpReply::json(Json{{"msg", " Too early "}}, 403), QStringLiteral("Too early")},
        {"no data", HttpReply::json(Json::object()), QStringLiteral("Failed to get traffic log")},
        {"map data", PanelServer::classicOk(Json::object()), QStringLiteral("Failed to get traffic log")},
        {"malformed", HttpReply::text("{", 200), QStringLiteral("Failed to get traffic log")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::serveRewards(panel, RewardsRoute::trafficLog, c.reply);
        EXPECT_EQ(failureText(api.fetchTrafficLogs()), c.text);
    }
    api.setToken(std::nullopt);
    EXPECT_EQ(failureText(api.fetchTrafficLogs()), u"Not logged in, unable to get traffic log");
}

TEST_F(TessivRewards, TrafficLogNewestFirstForTheCurrentSubscription)
{
    // With the id already known no subscription has to be looked up first; it goes straight into
    // the query as "42".
    TessivHttp::lastUserSubscribeId = 42;
    standin::serveRewards(
        panel, RewardsRoute::trafficLog,
        PanelServer::tessivEnvelope(
            200,
            Json{{"list",
                  {{{"u", 1}, {"record_at", 100}}, {{"u", 2}, {"record_at", 300}}, {{"u", 3}, {"record_at", 200}}}}}));
    const QList<TrafficLog> logs = awaitTask(api.fetchTrafficLogs());
    ASSERT_EQ(logs.size(), 3);
    // The values of u identify the rows: the records at 300, 200 and 100 belong to 2, 3 and 1, so
    // the newest comes first.
    EXPECT_EQ((QList<qint64>{logs[0].u, logs[1].u, logs[2].u}), (QList<qint64>{2, 3, 1}));
    const HttpRequest sent = standin::rewardsRequests(panel, RewardsRoute::trafficLog).front();
    EXPECT_EQ(sent.query.queryItemValue("user_subscribe_id"), u"42");
    EXPECT_EQ(sent.query.queryItemValue("days"), u"30");

    // An empty list is reported as a failure and not as an empty log.
    standin::serveRewards(panel, RewardsRoute::trafficLog, PanelServer::tessivEnvelope(200, Json::array()));
    EXPECT_EQ(failureText(api.fetchTrafficLogs()), u"Failed to get traffic log");
    standin::serveRewards(panel, RewardsRoute::trafficLog,
                          PanelServer::tessivEnvelope(500, nullptr, QStringLiteral("Stats offline"), 503));
    EXPECT_EQ(failureText(api.fetchTrafficLogs()), u"Stats offline");
}

TEST_F(TessivRewards, TrafficLogWithoutASubscription)
{
    // The fixture cleared the id, so the api first asks for the subscriptions. None comes back,
    // and the call ends there: the traffic log route is never reached.
    panel.enqueueApi(QStringLiteral("public/user/subscribe"), PanelServer::tessivEnvelope(200, Json::array()));
    EXPECT_EQ(failureText(api.fetchTrafficLogs()), u"Failed to get traffic log");
    EXPECT_EQ(panel.apiRequests(QStringLiteral("public/user/subscribe")).size(), 1);
    EXPECT_TRUE(standin::rewardsRequests(panel, RewardsRoute::trafficLog).isEmpty());
}

// Both dialects of gift cards in both families: success, the panel's refusal, and replies that say nothing.
class GiftCards : public ApiFixture, public ::testing::WithParamInterface<PanelKind> {
protected:
    GiftCards() : ApiFixture(GetParam()) { api.setToken(QStringLiteral("t")); }

    bool tessiv() const { return GetParam() == PanelKind::tessiv; }
    // Wraps the same data in the envelope of the family under test, which lets both families share
    // one table of cases.
    HttpReply ok(const Json& data) const
    {
        return tessiv() ? PanelServer::tessivEnvelope(200, data) : PanelServer::classicOk(data);
    }
};

TEST_P(GiftCards, Redeem)
{
    standin::serveRewards(panel, RewardsRoute::giftCard, ok(true));
    EXPECT_TRUE(awaitTask(api.redeemGiftCard(QStringLiteral("GIFT-1"))));
    EXPECT_EQ(standin::rewardsRequests(panel, RewardsRoute::giftCard).front().json(), (Json{{"giftcard", "GIFT-1"}}));

    struct Case {
        const char* name;
        HttpReply reply;
        QString text;
    };
    // Only data of true is a success. The text "done" arrives in a correct envelope but confirms
    // nothing, so it gets the general failure.
    const Case cases[] = {
        {"used", HttpReply::json(Json{{"data", false}, {"message", "Card already used"}}),
         QStringLiteral("Card already used")},
        {"says nothing", ok("done"), QStringLiteral("Failed to redeem gift card")},
        {"not JSON", HttpReply::text("<html>", 200), QStringLiteral("Failed to redeem gift card")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::serveRewards(panel, RewardsRoute::giftCard, c.reply);
        EXPECT_EQ(failureText(api.redeemGiftCard(QStringLiteral("GIFT-1"))), c.text);
    }
    // A refusal with an error status: the classic side fails in transport, the Tessiv side reads the body; both
    // show the panel's text.
    standin::serveRewards(panel, RewardsRoute::giftCard, HttpReply::json(Json{{"message", "Unknown card"}}, 404));
    EXPECT_EQ(failureText(api.redeemGiftCard(QStringLiteral("X"))), u"Unknown card");

    // Both kinds of gift card share the text for a missing login.
    api.setToken(std::nullopt);
    EXPECT_EQ(failureText(api.redeemGiftCard(QStringLiteral("X"))), u"Not logged in, unable to redeem gift card");
    EXPECT_EQ(failureText(api.redeemXboardGiftCard(QStringLiteral("X"))), u"Not logged in, unable to redeem gift card");
}

TEST_P(GiftCards, RedeemXboardStyle)
{
    // This dialect reports through "status" and not through the family's envelope, so the same raw
    // reply serves both families. The card goes out under "code", where the other dialect uses
    // "giftcard".
    standin::serveRewards(panel, RewardsRoute::xboardGiftCard,
                          HttpReply::json(Json{{"status", "success"}, {"message", "Redeemed"}}));
    EXPECT_TRUE(awaitTask(api.redeemXboardGiftCard(QStringLiteral("GC"))));
    EXPECT_EQ(standin::rewardsRequests(panel, RewardsRoute::xboardGiftCard).front().json(), (Json{{"code", "GC"}}));

    struct Case {
        const char* name;
        HttpReply reply;
        QString text;
    };
    // The status has to be exactly "success": "SUCCESS" fails like any unknown word. For each
    // failing status the message is shown if there is one.
    const Case cases[] = {
        {"fail", HttpReply::json(Json{{"status", "fail"}, {"message", "Expired card"}}),
         QStringLiteral("Expired card")},
        {"fail without message", HttpReply::json(Json{{"status", "fail"}}),
         QStringLiteral("Failed to redeem gift card")},
        {"other status", HttpReply::json(Json{{"status", "pending"}, {"message", "Try later"}}),
         QStringLiteral("Try later")},
        {"other status without message", HttpReply::json(Json{{"status", "SUCCESS"}}),
         QStringLiteral("Failed to redeem gift card")},
        {"not JSON", HttpReply::text("nope", 200), QStringLiteral("Failed to redeem gift card")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::serveRewards(panel, RewardsRoute::xboardGiftCard, c.reply);
        EXPECT_EQ(failureText(api.redeemXboardGiftCard(QStringLiteral("GC"))), c.text);
    }
}

TEST_P(GiftCards, DeadServer)
{
    panel.close();
    const QString text = failureText(api.redeemGiftCard(QStringLiteral("GC")));
    // Only the beginning is compared, because what follows may depend on how the connection
    // failed.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Failed to redeem gift card"))) << text.toStdString();
}

// Runs every GiftCards test once per family and ends its name in "Tessiv" or "Classic", so a
// failure shows which family it belongs to.
INSTANTIATE_TEST_SUITE_P(BothFamilies, GiftCards, ::testing::Values(PanelKind::v2board, PanelKind::tessiv),
                         [](const auto& info) { return info.param == PanelKind::tessiv ? "Tessiv" : "Classic"; });

} // namespace
} // namespace korvel::panel::test
