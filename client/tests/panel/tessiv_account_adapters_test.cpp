/*
 * Feeds JSON straight into the functions that turn Tessiv rows into the classic records, with no
 * panel or network involved. It covers the choice of a subscription row, the renaming and
 * conversion of its fields, the building of link candidates, user records and captcha images.
 * Choosing a row also writes static state in TessivHttp, so the fixture clears that state around
 * each test.
 */
#include "panel/tessiv_adapters.h"
#include "panel/tessiv_http.h"

#include <gtest/gtest.h>

namespace korvel::panel::test {
namespace {

// Its host serves as a link candidate too, and its /v1 path is kept in links when the site data
// names no path.
const QString kBase = QStringLiteral("https://api.c.example/v1/");

class TessivAccountAdaptersTest : public ::testing::Test {
protected:
    // Cleared before the test against leftovers from other suites in the same process, and again
    // afterwards so that this suite leaves none behind.
    TessivAccountAdaptersTest()
    {
        TessivHttp::lastUserSubscribeId.reset();
        TessivHttp::lastUserSubscribeRow.reset();
    }
    ~TessivAccountAdaptersTest() override
    {
        TessivHttp::lastUserSubscribeId.reset();
        TessivHttp::lastUserSubscribeRow.reset();
    }
};

TEST_F(TessivAccountAdaptersTest, TheRowInForceIsChosen)
{
    struct Case {
        const char* name;
        Json data;
        std::optional<qint64> chosenId;
    };
    // Status 1 wins wherever it stands and also as text, so id 2 beats the earlier id 1. Without
    // such a row the first map is taken, whatever its status: statuses 3 and 4 give id 4. A lone
    // subscription map counts as a list of one.
    const Case cases[] = {
        {"statuses 3, 1, none",
         Json::array({Json{{"id", 1}, {"status", 3}}, Json{{"id", 2}, {"status", "1"}}, Json{{"id", 3}}}), 2},
        {"statuses 3 and 4: the first", Json::array({Json{{"id", 4}, {"status", 3}}, Json{{"id", 5}, {"status", 4}}}),
         4},
        {"non-maps skipped", Json::array({7, Json{{"id", 6}, {"status", 2}}}), 6},
        {"a single subscription map", Json{{"id", 8}, {"token", "t"}}, 8},
        {"rows under data.records", Json{{"records", Json::array({Json{{"id", 9}}})}}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A reply without rows leaves the old id in place, so without this reset a case could pass
        // on the id of the case before it.
        TessivHttp::lastUserSubscribeId.reset();
        TessivAdapters::userSubscribeListToSubscribeResponse(Json{{"data", c.data}}, kBase, std::nullopt);
        EXPECT_EQ(TessivHttp::lastUserSubscribeId, c.chosenId);
    }
}

TEST_F(TessivAccountAdaptersTest, AnEmptyListKeepsTheLastSubscription)
{
    // Seeded with a value that no reply here contains, so finding 42 afterwards means the empty
    // list did not touch it.
    TessivHttp::lastUserSubscribeId = 42;
    const SubscribeResponse response =
        TessivAdapters::userSubscribeListToSubscribeResponse(Json{{"data", Json::array()}}, kBase, std::nullopt);
    EXPECT_EQ(response.data, SubscribeInfo::empty());
    EXPECT_EQ(TessivHttp::lastUserSubscribeId, 42);
}

TEST_F(TessivAccountAdaptersTest, RowFieldsInTheClassicShape)
{
    // Mixes alternative field names with text, fractional and blank values. The blank
    // subscribe_url must not hide sub_url, which is used after trimming.
    const Json row{{"used_upload", "5"},    {"download", 6.9},
                   {"traffic", 100},        {"expired_time", 0},
                   {"reset_time", "12"},    {"subscribe", {{"device_limit", 3}}},
                   {"alive_ip_count", 2},   {"allow_new_period", "yes"},
                   {"subscribe_url", "  "}, {"sub_url", " https://s.example/x "}};
    const Json data = TessivAdapters::subscribeEnvelopeFromRow(row, kBase, std::nullopt)["data"];
    EXPECT_EQ(data["u"], 5);
    // A fraction is cut off, not rounded: 6.9 becomes 6.
    EXPECT_EQ(data["d"], 6);
    EXPECT_EQ(data["transfer_enable"], 100);
    // An expiry of 0 is left out altogether, so readers do not mistake it for a date in 1970.
    EXPECT_FALSE(data.contains("expired_at"));
    EXPECT_EQ(data["reset_day"], 12);
    // Taken from the nested subscribe map, as the row itself has no such field.
    EXPECT_EQ(data["device_limit"], 3);
    EXPECT_EQ(data["alive_ip"], 2);
    EXPECT_EQ(data["allow_new_period"], true);
    EXPECT_EQ(data["subscribe_url"], "https://s.example/x");
    // The plan from the subscribe map, which names none here.
    EXPECT_EQ(data["plan"], (Json{{"id", 0}, {"name", ""}}));
    // Plan fields on the row itself lose their plan_ prefix in the result, and the text id "4"
    // becomes a number.
    const Json ownPlan{{"plan_id", "4"}, {"plan_name", "Basic"}, {"plan_month_price", 990}};
    EXPECT_EQ(TessivAdapters::subscribeEnvelopeFromRow(ownPlan, kBase, std::nullopt)["data"]["plan"],
              (Json{{"id", 4}, {"name", "Basic"}, {"month_price", 990}}));
    EXPECT_EQ(TessivAdapters::expiredAtFromRow(Json{{"expire_time", " 1700000000 "}}), 1'700'000'000);
}

TEST_F(TessivAccountAdaptersTest, SubscriptionLinks)
{
    const Json row{{"token", "abc123"}};
    // The flag "1" turns on wildcard links. The domain setting splits at line breaks and
    // semicolons and loses scheme and path, so its three entries come down to a.example and
    // b.example.
    const Json wildcardSite{
        {"subscribe", {{"pan_domain", "1"}, {"subscribe_domain", "https://a.example/path\nb.example;a.example"}}}};
    // Both values are incomplete on purpose: the path lacks its leading slash and the domain its
    // scheme, yet the port must survive.
    const Json pathSite{{"subscribe", {{"subscribe_path", "sub/get"}, {"subscribe_domain", "d.example:8443"}}}};
    struct Case {
        const char* name;
        QString base;
        Json row;
        std::optional<Json> site;
        std::optional<QString> type;
        QStringList expected;
    };
    // Order matters: the site's domains come first and the API host last. Wildcard links put token
    // and type into the host name, as in abc123.clash.a.example; other links carry them in the
    // query. A site path replaces the whole path of the API base, so /api/v1 gives way to
    // /sub/get.
    const Case cases[] = {
        {"wildcard domains, then the API host",
         kBase,
         row,
         wildcardSite,
         QStringLiteral("clash"),
         {QStringLiteral("https://abc123.clash.a.example"), QStringLiteral("https://abc123.clash.b.example"),
          QStringLiteral("https://abc123.clash.api.c.example")}},
        {"wildcard without a type",
         kBase,
         row,
         wildcardSite,
         std::nullopt,
         {QStringLiteral("https://abc123.a.example"), QStringLiteral("https://abc123.b.example"),
          QStringLiteral("https://abc123.api.c.example")}},
        {"no site data: the API host and its path",
         kBase,
         row,
         std::nullopt,
         QStringLiteral("clash"),
         {QStringLiteral("https://api.c.example/v1/client/subscribe?token=abc123&type=clash")}},
        {"a site path and a host with a port",
         QStringLiteral("https://api.c.example/api/v1"),
         row,
         pathSite,
         std::nullopt,
         {QStringLiteral("https://d.example:8443/sub/get?token=abc123"),
          QStringLiteral("https://api.c.example/sub/get?token=abc123")}},
        {"no token: no link", kBase, Json{{"token", " "}}, wildcardSite, std::nullopt, {}},
        // A token is data, not address syntax: escaped in a query, refused as a host label.
        {"token escaped in the query",
         kBase,
         Json{{"token", "a b&type=x#y"}},
         std::nullopt,
         QStringLiteral("c&d"),
         {QStringLiteral("https://api.c.example/v1/client/subscribe?token=a%20b%26type%3Dx%23y&type=c%26d")}},
        {"token that is no host label", kBase, Json{{"token", "evil.example/x"}}, wildcardSite, std::nullopt, {}},
        {"type that is no host label", kBase, row, wildcardSite, QStringLiteral("a.b"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TessivAdapters::resolveSubscribeUrlCandidates(c.base, {}, c.row, c.site, c.type), c.expected);
    }
    // Extra hosts follow the API host and keep their letter case. The API host is listed again
    // among them but appears once in the result.
    EXPECT_EQ(TessivAdapters::resolveSubscribeUrlCandidates(
                  kBase, {QStringLiteral("E.example"), QStringLiteral("api.c.example")}, row, std::nullopt),
              QStringList({QStringLiteral("https://api.c.example/v1/client/subscribe?token=abc123"),
                           QStringLiteral("https://E.example/v1/client/subscribe?token=abc123")}));
}

TEST_F(TessivAccountAdaptersTest, UserRow)
{
    // Text and fractional amounts end up as whole numbers, so "250" gives 250 and 7.5 gives 7.
    const UserInfo user = TessivAdapters::userToUserInfoResponse(
                              Json{{"data", {{"email", "u@x.example"}, {"balance", "250"}, {"commission", 7.5}}}})
                              .data;
    EXPECT_EQ(user.email, QStringLiteral("u@x.example"));
    EXPECT_EQ(user.balance, 250);
    EXPECT_EQ(user.commissionBalance, 7);
    // Data that is not a map yields a record with default values instead of a failure.
    EXPECT_EQ(TessivAdapters::userToUserInfoResponse(Json{{"data", "nope"}}).data.balance, 0);
}

TEST_F(TessivAccountAdaptersTest, CaptchaImages)
{
    // The image sits one level down, behind a data URI prefix and a space, both of which must be
    // removed before decoding.
    const Json nested{{"captcha_id", "c-1"}, {"image", {{"data", "data:image/png;base64, aGVsbG8="}}}};
    const TessivAdapters::CaptchaPair pair = TessivAdapters::parseCaptchaGenerateData(nested);
    EXPECT_EQ(pair.id, QStringLiteral("c-1"));
    EXPECT_EQ(pair.image, QByteArray("hello"));
    // Seven characters without the final padding sign still decode to the full five bytes.
    EXPECT_EQ(TessivAdapters::decodeCaptchaImage(Json("aGVsbG8")), QByteArray("hello"));
    // Uses the URL variant of the alphabet, where - and _ stand for 62 and 63; with 8 as 60 the
    // bits give the bytes FB and FF.
    EXPECT_EQ(TessivAdapters::decodeCaptchaImage(Json("-_8")), QByteArray("\xfb\xff"));
    EXPECT_EQ(TessivAdapters::decodeCaptchaImage(Json("  ")), std::nullopt);
    // Invalid characters reject the whole text; a decoder that skipped them would return
    // meaningless bytes.
    EXPECT_EQ(TessivAdapters::decodeCaptchaImage(Json("not base64!")), std::nullopt);
}

} // namespace
} // namespace korvel::panel::test
