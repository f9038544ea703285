#include "oss_sources/doh_resolver.h"
#include "panel/api_fixture.h"
#include "panel/request.h"

namespace korvel::panel::test {
namespace {

using standin::DohResolver;
using standin::HttpServer;

class AppUpdateTest : public ApiFixture {
protected:
    // The resolvers must be running before their endpoints are handed to the API, hence the work
    // in the body. Version 1.2.3 is the baseline that the version cases are measured against.
    AppUpdateTest()
        : aliDns(QStringLiteral("/resolve"), clock),
          cloudflare(QStringLiteral("/dns-query"), clock),
          request(environment, &config, clock)
    {
        api.updateSources().aliDnsResolve = aliDns.endpoint();
        api.updateSources().cloudflareDnsQuery = cloudflare.endpoint();
        api.updateSources().fallbackUpdateUrl = documents.url(QStringLiteral("/fallback.json"));
        environment.version = QStringLiteral("1.2.3");
    }

    // The document is captured by value, so the handler can answer after the caller's Json is
    // gone. Serving the same path again replaces the earlier answer, which the loops below rely
    // on.
    void serveDocument(const QString& path, const Json& document)
    {
        documents.handle(path, [document](const standin::HttpRequest&) { return HttpReply::json(document); });
    }

    std::optional<Json> offer() { return awaitTask(request.checkForUpdate(api)); }

    DohResolver aliDns;
    DohResolver cloudflare;
    HttpServer documents{clock};
    Request request;
};

TEST_F(AppUpdateTest, VersionsDecideTheOffer)
{
    struct Case {
        const char* name;
        const char* offered;
        bool offer;
    };
    // Parts are compared as numbers: 1.10.0 beats 1.2.3 because 10 > 2, although as text it would
    // sort lower. A build number counts as newer than the same version without one, and a version
    // with a part that is no number is not offered.
    const Case cases[] = {
        {"same version with a v", "v1.2.3", false}, {"build number", "1.2.3+1", true},
        {"two-digit minor", "1.10.0", true},        {"older", "1.2.2", false},
        {"not a number", "1.x.0", false},
    };
    config.config->updateInfoUrl = documents.url(QStringLiteral("/update.json"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serveDocument(QStringLiteral("/update.json"), Json{{"version", c.offered}});
        const std::optional<Json> found = offer();
        ASSERT_EQ(found.has_value(), c.offer);
        if (c.offer) {
            // The document holds a version and nothing else, so tag_name is taken from it and body
            // is a default text.
            EXPECT_EQ((*found)["tag_name"], c.offered);
            EXPECT_EQ((*found)["body"], "New version released");
        }
    }
}

TEST_F(AppUpdateTest, WindowsEntryWinsAndOnlyHttpsInstallersAreOffered)
{
    config.config->updateInfoUrl = documents.url(QStringLiteral("/update.json"));
    struct Case {
        const char* name;
        const char* url;
        bool kept;
    };
    const Case cases[] = {
        {"https", "https://dl.example/korvel-2.1.0.exe", true},
        {"http", "http://dl.example/korvel.exe", false},
        {"script", "javascript:alert(1)", false},
        {"local file", "file:///C:/Windows/System32/calc.exe", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The top level says 2.0.0 and the windows entry 2.1.0, so the version shows which one was
        // read. The force flag stands only at the top level and still has to reach the offer,
        // turned from the text "1" into the number 1.
        serveDocument(QStringLiteral("/update.json"),
                      Json{{"version", "2.0.0"},
                           {"forceUpdate", "1"},
                           {"platforms", {{"windows", {{"version", "2.1.0"}, {"download_url", c.url}}}}}});
        const std::optional<Json> found = offer();
        ASSERT_TRUE(found);
        EXPECT_EQ((*found)["version"], "2.1.0");
        EXPECT_EQ((*found)["forceUpdate"], 1);
        // A refused link does not withdraw the offer. It leaves download_url null but html_url an
        // empty string, and readers of the two fields have to expect that difference.
        EXPECT_EQ((*found)["download_url"], c.kept ? Json(c.url) : Json());
        EXPECT_EQ((*found)["html_url"], c.kept ? Json(c.url) : Json(""));
    }
    EXPECT_FALSE(documents.requestsTo(QStringLiteral("/update.json")).front().hasHeader("Authorization"));
}

TEST_F(AppUpdateTest, ForceFlagIsOnlyOne)
{
    config.config->updateInfoUrl = documents.url(QStringLiteral("/update.json"));
    // Values that would pass for true elsewhere all give 0, while the test above shows that the
    // text "1" counts.
    for (const Json& force : {Json(true), Json(2), Json("yes")}) {
        serveDocument(QStringLiteral("/update.json"), Json{{"version", "9.0.0"}, {"forceUpdate", force}});
        // The result is dereferenced unchecked, which holds because 9.0.0 is newer than 1.2.3 and
        // so is offered.
        EXPECT_EQ((*offer())["forceUpdate"], 0) << force.dump();
    }
}

TEST_F(AppUpdateTest, DnsNameReadsJoinedTxtRecords)
{
    config.config->updateInfoUrl = QStringLiteral("update.korvel.test");
    // Records carry the encoded form: quotes and blanks are taken out of them before decoding.
    const QByteArray document = QByteArray(R"({"version": "3.0.0", "body": "Faster"})").toBase64();
    // Status 2 is the DNS code for a server failure, so the records have to come from the other
    // resolver. They are cut after 10 characters, which is no multiple of 4, so the base64 decodes
    // as a whole only once both are joined in order.
    aliDns.setReply(QStringLiteral("update.korvel.test"), HttpReply::json(Json{{"Status", 2}}));
    cloudflare.setTxt(QStringLiteral("update.korvel.test"),
                      {{QString::fromUtf8(document.left(10))}, {QString::fromUtf8(document.mid(10))}});
    const std::optional<Json> found = offer();
    ASSERT_TRUE(found);
    EXPECT_EQ((*found)["version"], "3.0.0");
    EXPECT_EQ((*found)["body"], "Faster");
}

TEST_F(AppUpdateTest, SourcesInTurn)
{
    // A failed request at the configured address ends the check.
    config.config->updateInfoUrl = documents.url(QStringLiteral("/missing.json"));
    // This entry could be offered, so the empty result proves that the failed request did not fall
    // through to it.
    config.config->updateInfo = Json{{"version", "5.0.0"}};
    EXPECT_FALSE(offer());
    // A name whose records hold nothing moves on to the configuration's own entry.
    config.config->updateInfoUrl = QStringLiteral("empty.korvel.test");
    EXPECT_EQ((*offer())["version"], "5.0.0");
    // Then the built-in address.
    config.config->updateInfo.reset();
    // The configured name still holds no records and the entry is gone, so only the fallback
    // address is left to supply 6.0.0.
    serveDocument(QStringLiteral("/fallback.json"), Json{{"version", "6.0.0"}});
    EXPECT_EQ((*offer())["version"], "6.0.0");
}

TEST_F(AppUpdateTest, MoreLinksKeepWebLinksOnly)
{
    const Json links{
        {"groups",
         {{{"name", "Help"},
           {"list",
            {{{"text", "Guide"}, {"icon", ""}, {"link", "https://help.example/guide"}},
             {{"text", "Status"}, {"icon", ""}, {"link", "http://status.example"}, {"needConnected", true}},
             {{"text", "Run"}, {"icon", ""}, {"link", "file:///C:/evil.exe"}},
             {{"text", "Script"}, {"icon", ""}, {"link", "javascript:alert(1)"}}}}}}}};
    serveDocument(QStringLiteral("/more.json"), links);
    // Taken before any lookup, as the number the client count must come back to at the end.
    const qsizetype clientsBefore = api.findChildren<HttpClient*>().size();
    const std::optional<MoreLinkConfig> more =
        awaitTask(api.fetchMoreLinkConfig(documents.url(QStringLiteral("/more.json"))));
    ASSERT_TRUE(more);
    ASSERT_EQ(more->linkGroups.size(), 1);
    // Two of four links survive. Plain http is enough here, unlike for installers, and a missing
    // needConnected reads as false.
    ASSERT_EQ(more->linkGroups[0].links.size(), 2);
    EXPECT_FALSE(more->linkGroups[0].links[0].requiresConnection);
    EXPECT_TRUE(more->linkGroups[0].links[1].requiresConnection);

    serveDocument(QStringLiteral("/no-groups.json"), Json{{"items", Json::array()}});
    EXPECT_FALSE(awaitTask(api.fetchMoreLinkConfig(documents.url(QStringLiteral("/no-groups.json")))));
    EXPECT_FALSE(awaitTask(api.fetchMoreLinkConfig(documents.url(QStringLiteral("/absent.json")))));

    // The whole document goes into one base64 record this time, and the same filter has to apply
    // to it.
    aliDns.setTxt(QStringLiteral("more.korvel.test"), {{QString::fromLatin1(dumpJsonBytes(links).toBase64())}});
    const std::optional<MoreLinkConfig> viaDns = awaitTask(api.fetchMoreLinkConfig(QStringLiteral("more.korvel.test")));
    ASSERT_TRUE(viaDns);
    EXPECT_EQ(viaDns->linkGroups[0].links.size(), 2);
    // The resolver that lost the race is called off, and the lookups' own clients go once their queries end.
    EXPECT_TRUE(waitUntil([&] { return api.findChildren<HttpClient*>().size() == clientsBefore; }));
}

} // namespace
} // namespace korvel::panel::test
