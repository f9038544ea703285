/*
 * Sends Tessiv calls through the real client to a loopback panel and checks how envelopes become
 * data or errors, what goes over the wire and when a request is repeated. A call takes request
 * options, a rule for when the server's text is shown, the expected data shape and a fallback
 * text. The last test adds the step above it, where an operation picks its Tessiv or classic
 * branch from the configuration.
 */
#include "panel/api_fixture.h"

namespace korvel::panel::test {
namespace {

using Check = TessivHttp::EnvelopeCheck;
using Shape = TessivHttp::DataShape;

// Relative to the API root: the client puts /v1/ in front, as the request test below confirms.
const QString kPath = QStringLiteral("public/order/list");
const QString kFailed = QStringLiteral("Failed to get order data, server returned abnormal data");

class TessivHttpTest : public ApiFixture {
protected:
    TessivHttpTest() : ApiFixture(PanelKind::tessiv) {}

    // Replaces the path and leaves the other options as given, so a test can pass options with
    // different retry behaviour.
    RequestOptions order(RequestOptions options = TessivHttp::jsonOpts())
    {
        options.path = kPath;
        return options;
    }
};

TEST_F(TessivHttpTest, EnvelopeChecks)
{
    struct Case {
        const char* name;
        HttpReply reply;
        Check check;
        Shape shape;
        std::optional<Json> data; // none: fails with text
        QString text;
    };
    const Json rows = Json::array({Json{{"id", 1}}});
    // The rules differ in what makes the server's text count. Under (a) it is missing data, so a
    // failed code that still carries data gives the fallback instead of "Oops". Under (b) it is
    // the envelope code, and under (c) the HTTP status: 429 fails although the code is 0. Data of
    // the wrong shape gives the fallback too.
    const Case cases[] = {
        {"(a) text without data", PanelServer::tessivEnvelope(0, nullptr, QStringLiteral("Login first")),
         Check::textWithoutData, Shape::list, std::nullopt, QStringLiteral("Login first")},
        {"(a) failed code with data", PanelServer::tessivEnvelope(500, Json{{"list", rows}}, QStringLiteral("Oops")),
         Check::textWithoutData, Shape::list, std::nullopt, kFailed},
        {"(b) failed code with data",
         PanelServer::tessivEnvelope(401, Json{{"list", rows}}, QStringLiteral("Unauthorized")),
         Check::textOnFailedCode, Shape::list, std::nullopt, QStringLiteral("Unauthorized")},
        {"(b) ok code with a message",
         PanelServer::tessivEnvelope("200", Json{{"list", rows}}, QStringLiteral("done")),
         Check::textOnFailedCode,
         Shape::list,
         rows,
         {}},
        {"(c) bad status", PanelServer::tessivEnvelope(0, Json{{"list", rows}}, QStringLiteral("Too many"), 429),
         Check::textOnBadStatus, Shape::list, std::nullopt, QStringLiteral("Too many")},
        {"(c) status 200",
         PanelServer::tessivEnvelope(0, Json{{"list", rows}}, QStringLiteral("fine")),
         Check::textOnBadStatus,
         Shape::list,
         rows,
         {}},
        {"bad status without text", PanelServer::tessivEnvelope(0, Json{{"list", rows}}, {}, 502),
         Check::textOnBadStatus, Shape::list, std::nullopt, kFailed},
        {"map shape",
         PanelServer::tessivEnvelope(1, Json{{"id", 3}}),
         Check::textWithoutData,
         Shape::map,
         Json{{"id", 3}},
         {}},
        {"map wanted, list given", PanelServer::tessivEnvelope(1, rows), Check::textWithoutData, Shape::map,
         std::nullopt, kFailed},
        {"not a map", HttpReply::text("Bad Gateway", 200, "text/html"), Check::textWithoutData, Shape::list,
         std::nullopt, kFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel.enqueueApi(kPath, c.reply);
        auto p = start(api.tessivHttp().call(order(), c.check, c.shape, kFailed));
        ASSERT_TRUE(waitUntil([&] { return p->done; }));
        if (c.data) {
            // Ends the test when there is no value, because the next line reads it.
            ASSERT_TRUE(p->value) << "failed";
            EXPECT_EQ(*p->value, *c.data);
        } else {
            EXPECT_EQ(p->failure<MessageError>().message(), c.text);
        }
    }
}

TEST_F(TessivHttpTest, RequestsGoUnderTheTessivRootWithTheTokenAndJson)
{
    panel.enqueueApi(kPath, PanelServer::tessivEnvelope(0, Json::array()));
    api.setToken(QStringLiteral("tessiv-token"));
    RequestOptions r = order();
    r.method = QStringLiteral("POST");
    r.data = Json{{"page", 1}};
    awaitTask(api.tessivHttp().call(r, Check::textWithoutData, Shape::list, kFailed));
    // Must stop the test on an empty list, since first() below needs an element.
    ASSERT_EQ(panel.apiRequests(kPath).size(), 1);
    const HttpRequest seen = panel.apiRequests(kPath).first();
    EXPECT_EQ(seen.path, QStringLiteral("/v1/public/order/list"));
    // The token is sent as it is, with no Bearer prefix.
    EXPECT_EQ(seen.header("Authorization"), "tessiv-token");
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
    EXPECT_EQ(seen.json(), (Json{{"page", 1}}));
}

TEST_F(TessivHttpTest, MutatingRequestsAreNeverReplayed)
{
    HttpReply cut = HttpReply::text("{}");
    // The connection drops before any of the body arrives, so the client meets a socket failure
    // and not an HTTP error.
    cut.cutAfterBodyBytes = 0;
    panel.enqueueApi(kPath, cut);
    RequestOptions r = order(TessivHttp::mutatingJsonOpts());
    // GET is idempotent in HTTP and so a natural candidate for a repeat; what must prevent one
    // here is the mutating options.
    r.method = QStringLiteral("GET");
    auto p = start(api.tessivHttp().call(r, Check::textWithoutData, Shape::list, kFailed));
    ASSERT_TRUE(waitUntil([&] { return p->done; }));
    EXPECT_TRUE(p->failure<HttpFailure>().isSocketFailure());
    // A retry waiting on the clock would not show up in the request count yet, so the timers are
    // checked as well.
    EXPECT_EQ(clock.pendingTimers(), 0);
    EXPECT_EQ(panel.apiRequests(kPath).size(), 1);
}

TEST_F(TessivHttpTest, OperationsChooseTheFamilyOfTheConfigurationInForce)
{
    panel.enqueueApi(kPath, PanelServer::tessivEnvelope(0, Json{{"list", Json::array({1})}}));
    // Builds a new operation for each run. The Tessiv branch comes first and the classic one
    // second, and the classic branch answers without any request, so one queued reply is enough.
    auto operation = [this] {
        return api.runOperation<Json>(
            {std::nullopt, QStringLiteral("Get order data failed")},
            [this] { return api.tessivHttp().call(order(), Check::textWithoutData, Shape::list, kFailed); },
            []() -> QCoro::Task<Json> { co_return Json("classic"); });
    };
    EXPECT_EQ(awaitTask(operation()), Json::array({1}));
    // Changed between two runs on the same service, so the second result shows that the family is
    // looked up per operation and not fixed at the start.
    config.config->ossApiType = QStringLiteral("v2board");
    EXPECT_EQ(awaitTask(operation()), Json("classic"));
}

} // namespace
} // namespace korvel::panel::test
