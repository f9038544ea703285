/*
 * Checks the basic readers that interpret Tessiv replies: envelope codes, failure texts, lists and
 * maps inside an envelope, numbers, flags, API addresses and the language code. Most tests are
 * tables of raw JSON text parsed case by case, so that text, numbers, null and missing fields stay
 * distinct, as these readers treat them differently. The functions take their input as arguments,
 * apart from the language lookup, which depends on the texts loaded in the process.
 */
#include "panel/tessiv_adapters.h"

#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

namespace korvel::panel {
namespace {

// Keeps the JSON type visible in the tables: "1", 1 and true are different inputs with different
// results.
Json j(const char* text) { return Json::parse(text); }

TEST(TessivAdaptersTest, EnvelopeCodes)
{
    struct Case {
        const char* envelope;
        bool ok;
    };
    // The codes 0, 1 and 200 mean success, and so does a missing or null code. Text is trimmed and
    // read as a number, so " 0 " passes and "success" does not. The value -0.5 is cut to 0 and
    // passes, while true is refused although the number reader turns it into 1.
    const Case cases[] = {
        {R"({"code":0})", true},          {R"({"code":1})", true},
        {R"({"code":200})", true},        {R"({"code":200.0})", true},
        {R"({"code":"200"})", true},      {R"({"code":" 0 "})", true},
        {R"({"code":"1"})", true},        {R"({})", true},
        {R"({"code":null})", true},       {R"({"code":2})", false},
        {R"({"code":401})", false},       {R"({"code":"ok"})", false},
        {R"({"code":"success"})", false}, {R"({"code":true})", false},
        {R"({"code":-0.5})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.envelope);
        EXPECT_EQ(TessivAdapters::isOkEnvelope(j(c.envelope)), c.ok);
    }
}

TEST(TessivAdaptersTest, FailureMessage)
{
    // The message field comes first and is trimmed; if it is blank or null, msg is used, and a
    // number there becomes text.
    EXPECT_EQ(TessivAdapters::failureMessage(j(R"({"message":"  bad  ","msg":"other"})")), QStringLiteral("bad"));
    EXPECT_EQ(TessivAdapters::failureMessage(j(R"({"message":"  ","msg":" other "})")), QStringLiteral("other"));
    EXPECT_EQ(TessivAdapters::failureMessage(j(R"({"message":null,"msg":42})")), QStringLiteral("42"));
    EXPECT_EQ(TessivAdapters::failureMessage(j(R"({"data":1})")), std::nullopt);
    // A body that is not a map has no failure text, even when it contains the word message.
    EXPECT_EQ(TessivAdapters::failureMessage(j(R"(["message"])")), std::nullopt);
    EXPECT_EQ(TessivAdapters::failureMessage(Json("message")), std::nullopt);
}

TEST(TessivAdaptersTest, ListFromEnvelope)
{
    struct Case {
        const char* body;
        // No value means that no list was found, which differs from "[]", a list found empty.
        std::optional<const char*> list;
    };
    // The list may be data itself or sit under a key of the data map. A known key holding
    // something else is passed over, as with list set to 5, and a list of plain text gives way to
    // one holding maps. A failed code hides even a valid list.
    const Case cases[] = {
        {R"({"code":0,"data":[1,2]})", "[1,2]"},
        {R"({"code":0,"data":{"total":3,"list":[{"id":1}]}})", R"([{"id":1}])"},
        {R"({"code":0,"data":{"announcements":[{"id":2}],"list":5}})", R"([{"id":2}])"},
        {R"({"code":0,"data":{"rows":[]}})", "[]"},
        {R"({"code":0,"data":{"names":["a"],"items":[{"id":3}]}})", R"([{"id":3}])"},
        {R"({"code":0,"data":{"count":7}})", std::nullopt},
        {R"({"code":0,"data":"text"})", std::nullopt},
        {R"({"code":500,"data":[1]})", std::nullopt},
        {R"([1,2])", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const std::optional<Json> list = TessivAdapters::listFromEnvelope(j(c.body));
        if (c.list) {
            // Stops here when the list is missing, as reading an empty optional below would be
            // undefined behaviour.
            ASSERT_TRUE(list);
            EXPECT_EQ(*list, j(*c.list));
        } else {
            EXPECT_FALSE(list);
        }
    }
}

TEST(TessivAdaptersTest, MapFromEnvelope)
{
    // The map is returned just when the code is a success and data is a map; a failed code, a list
    // or missing data give no value.
    EXPECT_EQ(TessivAdapters::mapFromEnvelope(j(R"({"code":200,"data":{"a":1}})")), j(R"({"a":1})"));
    EXPECT_EQ(TessivAdapters::mapFromEnvelope(j(R"({"code":400,"data":{"a":1}})")), std::nullopt);
    EXPECT_EQ(TessivAdapters::mapFromEnvelope(j(R"({"code":0,"data":[1]})")), std::nullopt);
    EXPECT_EQ(TessivAdapters::mapFromEnvelope(j(R"({"code":0})")), std::nullopt);
}

TEST(TessivAdaptersTest, ExtractListEnvelopeIgnoresTheCode)
{
    struct Case {
        const char* body;
        std::optional<const char*> list;
    };
    // Here a code of 500 does not hide the rows. A data map with a link or token is itself a
    // subscription and is wrapped as a list of one, while a map with just a page number gives
    // nothing. When both records and rows are present, records wins.
    const Case cases[] = {
        {R"({"code":500,"data":[{"id":1}]})", R"([{"id":1}])"},
        {R"({"data":{"subscribe_url":"https://s.example/x","id":4}})",
         R"([{"subscribe_url":"https://s.example/x","id":4}])"},
        {R"({"data":{"token":"t"}})", R"([{"token":"t"}])"},
        {R"({"data":{"page":1,"records":[{"id":2}],"rows":[{"id":3}]}})", R"([{"id":2}])"},
        {R"({"data":{"subscriptions":[]}})", "[]"},
        {R"({"data":{"page":1}})", std::nullopt},
        {R"({"data":3})", std::nullopt},
        {R"("data")", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const std::optional<Json> list = TessivAdapters::extractListEnvelope(j(c.body));
        if (c.list) {
            ASSERT_TRUE(list);
            EXPECT_EQ(*list, j(*c.list));
        } else {
            EXPECT_FALSE(list);
        }
    }
}

TEST(TessivAdaptersTest, NumberReader)
{
    struct Case {
        const char* value;
        std::optional<qint64> expected;
    };
    // JSON numbers are cut towards zero, so -3.7 gives -3, but text must be a whole number, so
    // "12.5" gives nothing. Hexadecimal text may carry a sign: "-0x10" is -16. The value
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so integers must not pass through
    // one. 1e300 does not fit 64 bits and gives no value.
    const Case cases[] = {
        {R"("12")", 12},
        {R"("12.5")", std::nullopt},
        {"12.9", 12},
        {"-3.7", -3},
        {"true", 1},
        {"false", 0},
        {R"("")", std::nullopt},
        {R"("  ")", std::nullopt},
        {R"(" -7 ")", -7},
        {R"("+8")", 8},
        {R"("0x1F")", 31},
        {R"("-0x10")", -16},
        {R"("abc")", std::nullopt},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
        {"9007199254740993", 9007199254740993},
        {"1e300", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(TessivAdapters::ni(j(c.value)), c.expected);
    }
}

TEST(TessivAdaptersTest, FlagReader)
{
    // Text is matched against a few words after trimming and ignoring case, while a number is on
    // when it is not zero. That is why the number 2 is on here and the text "2" is off below.
    for (const char* yes : {R"("Yes")", R"("ON")", R"(" true ")", R"("1")", "2", "1.5", "true"}) {
        SCOPED_TRACE(yes);
        EXPECT_TRUE(TessivAdapters::truthy(j(yes)));
    }
    for (const char* no : {R"("0")", R"("no")", "0", R"("")", "false", "null", R"("2")", "{}"}) {
        SCOPED_TRACE(no);
        EXPECT_FALSE(TessivAdapters::truthy(j(no)));
    }
}

TEST(TessivAdaptersTest, ApiRootAddresses)
{
    struct Case {
        const char* base;
        const char* normalized;
        const char* prefix;
        const char* portal;
    };
    // A base with a scheme and no path gains /v1/, while an existing path stays and just gets its
    // closing slash. Without a scheme no version is added, yet the portal address assumes https.
    // Port 80 disappears for http as its default, whereas 8443 is kept.
    const Case cases[] = {
        {"https://p.example", "https://p.example/v1/", "", "https://p.example"},
        {" https://p.example/ ", "https://p.example/v1/", "", "https://p.example"},
        {"https://p.example/api/v1", "https://p.example/api/v1/", "/api/v1", "https://p.example"},
        {"https://p.example:8443/v1/", "https://p.example:8443/v1/", "/v1", "https://p.example:8443"},
        {"http://p.example:80", "http://p.example/v1/", "", "http://p.example"},
        {"p.example", "p.example/", "", "https://p.example"},
        {"p.example/api/v1", "p.example/api/v1/", "/api/v1", "https://p.example"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        const QString base = QString::fromUtf8(c.base);
        EXPECT_EQ(TessivAdapters::normalizeTessivApiBase(base), QString::fromUtf8(c.normalized));
        EXPECT_EQ(TessivAdapters::apiPathPrefixFromBase(base), QString::fromUtf8(c.prefix));
        EXPECT_EQ(TessivAdapters::portalOriginFromApiBase(base), QString::fromUtf8(c.portal));
    }
    // Surplus slashes at the end of the origin are dropped, and this root has no closing slash,
    // unlike the normalised base above.
    EXPECT_EQ(TessivAdapters::tessivApiRootForOrigin(QStringLiteral("https://p.example//")),
              QStringLiteral("https://p.example/v1"));
    // A base with or without the closing slash must give the same address, with neither a doubled
    // nor a missing slash.
    EXPECT_EQ(TessivAdapters::siteConfigUrl(QStringLiteral("https://p.example/v1/")),
              QStringLiteral("https://p.example/v1/common/site/config"));
    EXPECT_EQ(TessivAdapters::siteConfigUrl(QStringLiteral("https://p.example/v1")),
              QStringLiteral("https://p.example/v1/common/site/config"));
}

TEST(TessivAdaptersTest, LanguageFollowsTheLoadedTexts)
{
    // Loaded texts are shared by the process, so the default can be checked just when no earlier
    // test has loaded any.
    if (!l10n::AppLocalizations::current()) {
        EXPECT_EQ(TessivAdapters::resolveTessivLanguage(), QStringLiteral("zh-CN"));
    }
    // Language and region are joined with a hyphen; without a region, as in the second load, the
    // language stands alone.
    l10n::AppLocalizations::load({QStringLiteral("zh"), std::nullopt, QStringLiteral("TW")});
    EXPECT_EQ(TessivAdapters::resolveTessivLanguage(), QStringLiteral("zh-TW"));
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    EXPECT_EQ(TessivAdapters::resolveTessivLanguage(), QStringLiteral("en"));
}

} // namespace
} // namespace korvel::panel
