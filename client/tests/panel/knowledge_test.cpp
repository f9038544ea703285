/*
 * Checks how knowledge lists and articles are read from two kinds of panel. The first tests call
 * the Tessiv adapters directly, which turn that panel's documents into the category map and
 * article form of the classic panel. The others go through the API: each sets the reply on the
 * panel server first, then fetches and compares the result, the failure text or the query that was
 * sent. Fixtures differ in the panel kind and in whether a token is set, as only the classic panel
 * asks for one.
 */
#include "panel/api_fixture.h"
#include "panel/tessiv_adapters.h"
#include "panel_server/rewards_routes.h"

namespace korvel::panel::test {
namespace {

using standin::RewardsRoute;

// Lists the names in the order in which the container yields them, so a comparison checks the
// order too.
QStringList categoryNames(const KnowledgeListResponse& list)
{
    QStringList names;
    for (auto it = list.categories.begin(); it != list.categories.end(); ++it) {
        names << it->first;
    }
    return names;
}

// The first tag names the category, trimmed, whether it is a string or an object. In an object
// "name" goes before "label" and "title", and a null name falls through to "title". So ids 1, 5
// and 6 share "A", 2 is in "B", and 3, 4 and 9 go to the default category. A missing "show" leaves
// a document visible, while "no" and null hide 7 and 8. The row that is not an object is skipped.
TEST(TessivKnowledgeAdapters, CategoriesInOrderOfFirstAppearanceNewestFirst)
{
    const Json rows = Json::array({
        Json{{"id", 1}, {"title", "a5"}, {"updated_at", 5}, {"tags", {{{"name", " A "}}}}},
        Json{{"id", 2}, {"title", "b"}, {"tags", {"B", "ignored"}}},
        Json{{"id", 3}, {"title", "empty tags"}, {"updated_at", 1}, {"tags", Json::array()}},
        Json{{"id", 4}, {"title", "no tags"}, {"updated_at", 2}},
        Json{{"id", "5"}, {"title", "a9"}, {"updated_at", "9"}, {"tags", {{{"label", "x"}, {"name", "A"}}}}},
        Json{{"id", 6}, {"title", "a none"}, {"tags", {{{"name", nullptr}, {"title", "A"}}}}},
        Json{{"id", 7}, {"title", "hidden"}, {"show", "no"}, {"tags", {"C"}}},
        Json{{"id", 8}, {"title", "null show"}, {"show", nullptr}, {"tags", {"D"}}},
        Json{{"id", 9}, {"title", "blank name"}, {"tags", {{{"name", " "}, {"title", "E"}}}}},
        "not a row",
    });
    const Json data = TessivAdapters::documentsEnvelopeToLegacyKnowledgeData(Json{{"code", 0}, {"data", rows}});
    std::vector<std::string> names;
    for (const auto& [name, items] : data.items()) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "默认"}));
    std::vector<std::string> aTitles;
    for (const Json& item : data["A"]) {
        aTitles.push_back(item["title"].get<std::string>());
    }
    // Newest first means 9, then 5, then the document without a time.
    EXPECT_EQ(aTitles, (std::vector<std::string>{"a9", "a5", "a none"}));
    // The row held "5" and "9" as text; both come out as numbers.
    EXPECT_EQ(data["A"][0], (Json{{"id", 5}, {"category", "A"}, {"title", "a9"}, {"updated_at", 9}}));
    EXPECT_TRUE(data["A"][2]["updated_at"].is_null());
    // The blank name is the answer, so the document lands in the default category.
    EXPECT_EQ(data["默认"].size(), 3u);

    // A reply that is no object, or whose code reports an error, gives an empty map and does not
    // throw, even if it carries good rows.
    EXPECT_TRUE(TessivAdapters::documentsEnvelopeToLegacyKnowledgeData(Json("text")).empty());
    EXPECT_TRUE(TessivAdapters::documentsEnvelopeToLegacyKnowledgeData(Json{{"code", 500}, {"data", rows}}).empty());
}

// The language comes from the caller, since the document has none, and missing times become null.
// "show" turns into 1 or 0, and here a missing "show" gives 0, whereas in the list it leaves the
// document visible. If both texts are present, "content" goes before "body".
TEST(TessivKnowledgeAdapters, Article)
{
    const Json article = TessivAdapters::documentToLegacyKnowledgeDetail(Json{{"id", "12"},
                                                                              {"title", "Setup"},
                                                                              {"body", "from body"},
                                                                              {"show", "yes"},
                                                                              {"sort", 3},
                                                                              {"tags", {"Guides"}}},
                                                                         QStringLiteral("en"));
    EXPECT_EQ(article, (Json{{"id", 12},
                             {"language", "en"},
                             {"category", "Guides"},
                             {"title", "Setup"},
                             {"body", "from body"},
                             {"show", 1},
                             {"sort", 3},
                             {"created_at", nullptr},
                             {"updated_at", nullptr}}));
    const Json withContent =
        TessivAdapters::documentToLegacyKnowledgeDetail(Json{{"content", "c"}, {"body", "b"}}, QStringLiteral("en"));
    EXPECT_EQ(withContent["body"], "c");
    EXPECT_EQ(withContent["show"], 0);
}

// The classic panel's calls fail without a token, so the fixture sets one before each test.
class ClassicKnowledge : public ApiFixture {
protected:
    ClassicKnowledge() { api.setToken(QStringLiteral("t")); }
};

TEST_F(ClassicKnowledge, ListAndArticle)
{
    // "Broken" maps to text instead of a list. That category is left out, and the rest of the
    // reply is still used.
    standin::serveRewards(panel, RewardsRoute::knowledgeList,
                          PanelServer::classicOk(Json{{"Start", Json::array({Json{{"id", 3}, {"title", "Hello"}}})},
                                                      {"Broken", "not a list"}}));
    const KnowledgeListResponse list = awaitTask(api.fetchKnowledgeList(QStringLiteral("zh-CN")));
    EXPECT_EQ(categoryNames(list), QStringList{"Start"});
    EXPECT_EQ(list.categories.value(QStringLiteral("Start")).front().title, u"Hello");
    EXPECT_EQ(standin::rewardsRequests(panel, RewardsRoute::knowledgeList).front().query.queryItemValue("language"),
              u"zh-CN");

    standin::serveRewards(panel, RewardsRoute::knowledgeDetail,
                          PanelServer::classicOk(Json{{"id", 3}, {"title", "Hello"}, {"body", "<p>hi</p>"}}));
    const KnowledgeDetailResponse article = awaitTask(api.fetchKnowledgeDetail(3, QStringLiteral("en")));
    EXPECT_EQ(article.detail.body, u"<p>hi</p>");
    // Takes the newest request recorded for the route, which is the one the article fetch has just
    // made.
    const HttpRequest sent = standin::rewardsRequests(panel, RewardsRoute::knowledgeDetail).back();
    EXPECT_EQ(sent.query.queryItemValue("id"), u"3");
    EXPECT_EQ(sent.query.queryItemValue("language"), u"en");
}

// List and article share one path on the classic panel, so a single queue serves both and the flag
// picks the call. An empty array is a valid list without categories but a format error as an
// article. The panel's own message is shown as it stands; other failures get a text that names the
// call.
TEST_F(ClassicKnowledge, BadReplies)
{
    struct Case {
        const char* name;
        HttpReply reply;
        bool article;
        // The expected failure text; empty means that the list call succeeds and has no
        // categories.
        QString text;
    };
    const Case cases[] = {
        {"empty list data", PanelServer::classicOk(Json::array()), false, {}},
        {"list as article", PanelServer::classicOk(Json::array()), true,
         QStringLiteral("Failed to get knowledge detail: data format error")},
        {"status", HttpReply::json(Json{{"data", Json::object()}}, 404), false,
         QStringLiteral("Failed to get knowledge list: HTTP 404")},
        {"empty body", HttpReply::text("", 200), false,
         QStringLiteral("Failed to get knowledge list: response data is empty")},
        {"malformed JSON", HttpReply::text("{\"data\": {", 200, "application/json"), true,
         QStringLiteral("Failed to get knowledge detail: data format error")},
        {"message", PanelServer::classicFailure(QStringLiteral("Sign in again")), false,
         QStringLiteral("Sign in again")},
        {"null data", HttpReply::json(Json{{"data", nullptr}}), true,
         QStringLiteral("Failed to get knowledge detail: data is empty")},
        {"number data", PanelServer::classicOk(7), false,
         QStringLiteral("Failed to get knowledge list: data format error")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel.enqueueApi(QStringLiteral("/user/knowledge/fetch"), c.reply);
        if (c.article) {
            EXPECT_EQ(failureText(api.fetchKnowledgeDetail(1, QStringLiteral("en"))), c.text);
        } else if (c.text.isEmpty()) {
            EXPECT_TRUE(awaitTask(api.fetchKnowledgeList(QStringLiteral("en"))).categories.isEmpty());
        } else {
            EXPECT_EQ(failureText(api.fetchKnowledgeList(QStringLiteral("en"))), c.text);
        }
    }

    // Comes last because the cases above need the token. No reply is queued for these calls, whose
    // texts differ from those of a failed request.
    api.setToken(std::nullopt);
    EXPECT_EQ(failureText(api.fetchKnowledgeList(QStringLiteral("en"))),
              u"Not logged in, unable to get knowledge list");
    EXPECT_EQ(failureText(api.fetchKnowledgeDetail(1, QStringLiteral("en"))),
              u"Not logged in, unable to get knowledge detail");
}

TEST_F(ClassicKnowledge, DeadServer)
{
    panel.close();
    // The list is replayed after 1, 2 and 3 s before it gives up.
    auto list = start(api.fetchKnowledgeList(QStringLiteral("en")));
    // The waits of 1, 2 and 3 s need at least 6 steps of one second, and 20 leaves room to spare.
    // Each step settles first: the wait for a replay can start only once the attempt before it has
    // failed, and time passed earlier would not count towards it.
    for (int i = 0; i < 20 && !list->done; ++i) {
        settle();
        clock.advance(1'000);
    }
    // The last attempt ends on network events and not on the clock, so the test waits for it here.
    ASSERT_TRUE(waitUntil([&] { return list->done; }));
    ASSERT_TRUE(list->error);
    QString text;
    // An exception_ptr can be read only by throwing it again. An exception of another type is not
    // caught here and fails the test.
    try {
        std::rethrow_exception(list->error);
    } catch (const MessageError& e) {
        text = e.message();
    }
    // Only the start is compared, because the rest describes the connection error.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Failed to get knowledge list: "))) << text.toStdString();
}

// Leaves the token unset, unlike the classic fixture.
class TessivKnowledge : public ApiFixture {
protected:
    TessivKnowledge() : ApiFixture(PanelKind::tessiv) {}
};

// The Tessiv panel serves its documents to anybody: no token is needed, and no language is sent.
TEST_F(TessivKnowledge, RequestedWithoutAToken)
{
    // Here the rows lie under "list" inside the data; ArticleRefusals shows that a plain array is
    // read as well.
    standin::serveRewards(
        panel, RewardsRoute::knowledgeList,
        PanelServer::tessivEnvelope(
            200, Json{{"list", Json::array({Json{{"id", 1}, {"title", "One"}, {"tags", {"Help"}}}})}}));
    const KnowledgeListResponse list = awaitTask(api.fetchKnowledgeList(QStringLiteral("en")));
    EXPECT_EQ(categoryNames(list), QStringList{"Help"});
    EXPECT_FALSE(standin::rewardsRequests(panel, RewardsRoute::knowledgeList).front().query.hasQueryItem("language"));

    standin::serveRewards(panel, RewardsRoute::knowledgeDetail,
                          PanelServer::tessivEnvelope(200, Json{{"id", 1}, {"title", "One"}, {"content", "text"}}));
    const KnowledgeDetailResponse article = awaitTask(api.fetchKnowledgeDetail(1, QStringLiteral("zh-TW")));
    // The reply names no language, so the article carries the one that was asked for, although it
    // was not sent.
    EXPECT_EQ(article.detail.language, u"zh-TW");
    EXPECT_EQ(article.detail.body, u"text");
    EXPECT_EQ(standin::rewardsRequests(panel, RewardsRoute::knowledgeDetail).front().query.queryItemValue("id"), u"1");
}

TEST_F(TessivKnowledge, ArticleRefusals)
{
    // Id 0 is refused before a request is made. The check that none was recorded has to come
    // before the cases below, which do send some.
    EXPECT_EQ(failureText(api.fetchKnowledgeDetail(0, QStringLiteral("en"))),
              u"Failed to get knowledge detail: data is empty");
    EXPECT_TRUE(standin::rewardsRequests(panel, RewardsRoute::knowledgeDetail).isEmpty());

    struct Case {
        const char* name;
        HttpReply reply;
        QString text;
    };
    // A hidden document counts as empty unless the envelope brings a message, which is then shown.
    // The HTTP status goes before the envelope: with status 502 the text names the status and the
    // message "Down" is not used, while code 404 under a good status shows the panel's message.
    const Case cases[] = {
        {"hidden with message",
         PanelServer::tessivEnvelope(200, Json{{"id", 1}, {"show", "no"}}, QStringLiteral("Draft")),
         QStringLiteral("Draft")},
        {"hidden", PanelServer::tessivEnvelope(200, Json{{"id", 1}, {"show", false}}),
         QStringLiteral("Failed to get knowledge detail: data is empty")},
        {"refused", PanelServer::tessivEnvelope(404, nullptr, QStringLiteral("No such document")),
         QStringLiteral("No such document")},
        {"status", PanelServer::tessivEnvelope(500, nullptr, QStringLiteral("Down"), 502),
         QStringLiteral("Failed to get knowledge detail: HTTP 502")},
        {"not a map", HttpReply::text("[1", 200, "application/json"),
         QStringLiteral("Failed to get knowledge detail: data format error")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::serveRewards(panel, RewardsRoute::knowledgeDetail, c.reply);
        EXPECT_EQ(failureText(api.fetchKnowledgeDetail(1, QStringLiteral("en"))), c.text);
    }

    standin::serveRewards(panel, RewardsRoute::knowledgeList,
                          PanelServer::tessivEnvelope(403, nullptr, QStringLiteral("Closed")));
    EXPECT_EQ(failureText(api.fetchKnowledgeList(QStringLiteral("en"))), u"Closed");
    standin::serveRewards(panel, RewardsRoute::knowledgeList, HttpReply::text("{\"code\":", 200, "application/json"));
    EXPECT_EQ(failureText(api.fetchKnowledgeList(QStringLiteral("en"))),
              u"Failed to get knowledge list: data format error");
    // "ok" beside a plain list is no refusal.
    standin::serveRewards(
        panel, RewardsRoute::knowledgeList,
        PanelServer::tessivEnvelope(200, Json::array({Json{{"id", 1}, {"title", "One"}}}), QStringLiteral("ok")));
    // The document has no tags, so it appears in the default category.
    EXPECT_EQ(categoryNames(awaitTask(api.fetchKnowledgeList(QStringLiteral("en")))), QStringList{"默认"});
    standin::serveRewards(panel, RewardsRoute::knowledgeList, HttpReply::text("", 200));
    EXPECT_EQ(failureText(api.fetchKnowledgeList(QStringLiteral("en"))),
              u"Failed to get knowledge list: response data is empty");
}

} // namespace
} // namespace korvel::panel::test
