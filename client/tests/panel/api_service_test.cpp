#include "panel/api_fixture.h"

#include "panel/panel_texts.h"

namespace korvel::panel::test {
namespace {

// Two different texts, so that a test can tell an operation's general failure text from the rule's
// text for abnormal data.
const QString kFailed = QStringLiteral("Get thing failed");
const QString kServerError = QStringLiteral("Get thing failed, server returned abnormal data");

class ApiServiceTest : public ApiFixture {
protected:
    // An operation of the classic panel as every panel operation is written.
    QCoro::Task<Json> thing(RequestOptions r, ClassicReplyRule::Variant variant = ClassicReplyRule::Variant::message,
                            bool needsLogin = false)
    {
        // The first field is the text to fail with when nobody is signed in; left empty, it
        // switches that check off.
        PanelOperation op{needsLogin ? std::optional(texts().notLoggedInCannotGetTicketList()) : std::nullopt, kFailed};
        return api.runOperation<Json>(op, {}, [this, r, variant] {
            return api.classicRequest(r, {variant, kServerError});
        });
    }

    QString thingFailure(const HttpReply& reply, std::optional<StatusAcceptance> acceptance = std::nullopt,
                         ClassicReplyRule::Variant variant = ClassicReplyRule::Variant::message)
    {
        // One queued reply serves one operation, so nothing is left over for the next case of a
        // table.
        panel.enqueueApi(QStringLiteral("/user/thing"), reply);
        RequestOptions r = request(QStringLiteral("/user/thing"));
        r.acceptance = acceptance;
        return failureText(thing(r, variant));
    }
};

TEST_F(ApiServiceTest, BaseUrlAndDefaultHeadersFollowTheCurrentApiBase)
{
    // A base without a closing slash gets one, so that relative paths can be joined to it.
    EXPECT_EQ(api.http().options().baseUrl, panel.apiBase() + u'/');
    // The blanks are trimmed and the slash that is already there is not doubled.
    api.changeApiBase(QStringLiteral("  https://p.example/v1/  "));
    EXPECT_EQ(api.http().options().baseUrl, QStringLiteral("https://p.example/v1/"));
    api.changeApiBase(std::nullopt);
    EXPECT_EQ(api.http().options().baseUrl, QString());
    // No token is set, so the default headers hold no Authorization entry.
    const HttpHeaders expected{
        {"Content-Type", "application/json"}, {"Accept", "application/json"}, {"User-Agent", "Korvel-Test/1.0"}};
    EXPECT_EQ(api.http().options().headers, expected);
}

TEST_F(ApiServiceTest, TokenGoesOnlyToThePanelOriginExactlyAsStored)
{
    standin::HttpServer elsewhere(clock);
    // Sends back the headers as the server received them, which is what counts here, not what the
    // client meant to send.
    auto echo = [](const HttpRequest& r) {
        return PanelServer::classicOk(
            Json{{"auth", r.hasHeader("Authorization") ? r.header("Authorization").toStdString() : "none"},
                 {"ua", r.header("User-Agent").toStdString()}});
    };
    panel.handleApi(QStringLiteral("/user/echo"), echo);
    elsewhere.handle(QStringLiteral("/update.json"), echo);

    // The blank and the equals signs show that the token is sent unchanged, with no scheme word in
    // front.
    api.setToken(QStringLiteral("tok en=="));
    RequestOptions own = request(QStringLiteral("/user/echo"));
    // The client's own User-Agent replaces the one given by the caller.
    own.headers.set("User-Agent", "caller's own");
    const Json first = awaitTask(api.http().fetch(own)).data["data"];
    EXPECT_EQ(first["auth"], "tok en==");
    EXPECT_EQ(first["ua"], "Korvel-Test/1.0");

    // A full address on the panel's origin gets the token just like a relative path, so the origin
    // decides and not the form of the path.
    RequestOptions absolute = request(panel.apiBase() + QStringLiteral("/user/echo"));
    EXPECT_EQ(awaitTask(api.http().fetch(absolute)).data["data"]["auth"], "tok en==");

    // The second server listens on another port and is thus another origin: the token is held back
    // and even an Authorization header set by the caller is removed.
    RequestOptions foreign = request(elsewhere.url(QStringLiteral("/update.json")));
    foreign.headers.set("Authorization", "smuggled");
    EXPECT_EQ(awaitTask(api.http().fetch(foreign)).data["data"]["auth"], "none");

    // The token is looked up for each request, so a change or a removal takes effect on the next
    // one.
    api.setToken(QStringLiteral("renewed"));
    EXPECT_EQ(awaitTask(api.http().fetch(request(QStringLiteral("/user/echo")))).data["data"]["auth"], "renewed");
    api.setToken(std::nullopt);
    EXPECT_EQ(awaitTask(api.http().fetch(request(QStringLiteral("/user/echo")))).data["data"]["auth"], "none");
}

TEST_F(ApiServiceTest, ClassicReplyRules)
{
    struct Case {
        const char* name;
        HttpReply reply;
        ClassicReplyRule::Variant variant;
        std::optional<StatusAcceptance> acceptance;
        QString expected;
    };
    using V = ClassicReplyRule::Variant;
    // The acceptance decides who judges the reply. Under the default, 403 and 500 fail as bad
    // statuses and the text comes from the failure mapping, which keeps the blanks of "
    // Maintenance ". With StatusAcceptance::any the body reaches the reply rule instead, so a 403
    // shows its own message rather than the expired login. Data beside a message means rejection
    // only for messageWithStatus; the message variant gives the abnormal data text for the same
    // 400 reply.
    const Case cases[] = {
        {"message without data",
         HttpReply::json(Json{{"message", "Plan sold out"}}),
         V::message,
         {},
         QStringLiteral("Plan sold out")},
        {"message with null data",
         HttpReply::json(Json{{"message", "Plan sold out"}, {"data", nullptr}}),
         V::message,
         {},
         QStringLiteral("Plan sold out")},
        {"blank message", HttpReply::json(Json{{"message", "  "}}), V::message, {}, kFailed},
        {"msg only, variant M", HttpReply::json(Json{{"msg", "from msg"}}), V::message, {}, kServerError},
        {"msg only, variant MM",
         HttpReply::json(Json{{"msg", " from msg "}}),
         V::messageOrMsg,
         {},
         QStringLiteral("from msg")},
        {"not a map", HttpReply::text("<html></html>", 200, "text/html"), V::message, {}, kServerError},
        {"no data, no message", HttpReply::json(Json{{"status", "ok"}}), V::message, {}, kServerError},
        {"M2: message with data and status 400", HttpReply::json(Json{{"message", "Denied"}, {"data", 1}}, 400),
         V::messageWithStatus, StatusAcceptance::any, QStringLiteral("Denied")},
        {"M: message with data and status 400", HttpReply::json(Json{{"message", "Denied"}, {"data", 1}}, 400),
         V::message, StatusAcceptance::any, kServerError},
        {"403 under the default acceptance",
         HttpReply::json(Json{{"message", "Forbidden here"}}, 403),
         V::message,
         {},
         QStringLiteral("Login status has expired, please log in again")},
        {"403 with every status accepted", HttpReply::json(Json{{"message", "Forbidden here"}}, 403), V::message,
         StatusAcceptance::any, QStringLiteral("Forbidden here")},
        {"500 with a body message",
         HttpReply::json(Json{{"message", " Maintenance "}}, 500),
         V::message,
         {},
         QStringLiteral(" Maintenance ")},
        {"500 with a msg", HttpReply::json(Json{{"msg", "Busy"}}, 500), V::message, {}, QStringLiteral("Busy")},
        {"500 without a message",
         HttpReply::json(Json::object(), 500),
         V::message,
         {},
         kFailed + QStringLiteral(": Bad response: HTTP 500")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(thingFailure(c.reply, c.acceptance, c.variant), c.expected);
    }
}

TEST_F(ApiServiceTest, ClassicRepliesWithDataSucceed)
{
    // An empty list is still data: the rule asks whether data is present and not null, not whether
    // it holds something.
    panel.enqueueApi(QStringLiteral("/user/thing"), PanelServer::classicOk(Json::array()));
    // Beside data, a message in a 200 reply is not taken as a rejection.
    panel.enqueueApi(QStringLiteral("/user/thing"), HttpReply::json(Json{{"message", "kept"}, {"data", {{"id", 7}}}}));
    EXPECT_EQ(awaitTask(thing(request(QStringLiteral("/user/thing"))))["data"], Json::array());
    EXPECT_EQ(awaitTask(thing(request(QStringLiteral("/user/thing"))))["data"]["id"], 7);
}

TEST_F(ApiServiceTest, SignedOutOperationsFailBeforeAnyRequest)
{
    // The fixture sets no token, so asking for a login is enough to make the operation fail.
    EXPECT_EQ(failureText(thing(request(QStringLiteral("/user/thing")), ClassicReplyRule::Variant::message, true)),
              QStringLiteral("Not logged in, unable to get ticket list"));
    EXPECT_TRUE(panel.requests().isEmpty());
}

TEST_F(ApiServiceTest, FailureMapping)
{
    const RequestOptions r = request(QStringLiteral("/x"));
    // The prefix records which type came out: "text:" for a MessageError meant for the user,
    // "object:" for another Error that was passed on.
    auto mapped = [](std::exception_ptr e) -> QString {
        try {
            std::rethrow_exception(ApiService::handleError(e, kFailed));
        } catch (const MessageError& m) {
            return QStringLiteral("text:") + m.message();
        } catch (const Error& other) {
            return QStringLiteral("object:") + other.message();
        }
    };
    HttpResponse unauthorized;
    unauthorized.statusCode = 401;
    // A 401 has a fixed text, so this message must not show up in the result.
    unauthorized.data = Json{{"message", "whatever"}};
    HttpResponse withMsg;
    withMsg.statusCode = 422;
    withMsg.data = Json{{"msg", "  spaced  "}};
    HttpResponse blankMessage;
    blankMessage.statusCode = 422;
    // A blank message still hides msg; the mapping then falls back to the failure's own message.
    blankMessage.data = Json{{"message", " "}, {"msg", "not reached"}};

    struct Case {
        const char* name;
        std::exception_ptr failure;
        QString expected;
    };
    // A MessageError is trimmed, and a blank one becomes the operation's text. A FormatError
    // passes through as it is, while other faults get the operation's text in front. Text from a
    // reply body keeps its blanks, as "  spaced  " shows. A failure with no message of its own
    // ends in the general network text, and its error value is not shown.
    const Case cases[] = {
        {"user text", std::make_exception_ptr(MessageError(" Coupon expired ")), QStringLiteral("text:Coupon expired")},
        {"blank text", std::make_exception_ptr(MessageError("   ")), QStringLiteral("text:") + kFailed},
        {"format error", std::make_exception_ptr(FormatError("bad json")), QStringLiteral("object:bad json")},
        {"failed cast", std::make_exception_ptr(TypeError("not a list")),
         QStringLiteral("text:") + kFailed + QStringLiteral(": not a list")},
        {"other fault", std::make_exception_ptr(std::logic_error("oops")),
         QStringLiteral("text:") + kFailed + QStringLiteral(": oops")},
        {"401",
         std::make_exception_ptr(HttpFailure(HttpFailureKind::badResponse, r, QStringLiteral("m"), {}, unauthorized)),
         QStringLiteral("text:Login status has expired, please log in again")},
        {"msg of the reply, untrimmed",
         std::make_exception_ptr(HttpFailure(HttpFailureKind::badResponse, r, QStringLiteral("m"), {}, withMsg)),
         QStringLiteral("text:  spaced  ")},
        {"blank reply message, own message",
         std::make_exception_ptr(
             HttpFailure(HttpFailureKind::badResponse, r, QStringLiteral("Bad response: HTTP 422"), {}, blankMessage)),
         QStringLiteral("text:") + kFailed + QStringLiteral(": Bad response: HTTP 422")},
        {"no message at all",
         std::make_exception_ptr(
             HttpFailure(HttpFailureKind::unknown, r, {}, QStringLiteral("Request failed, retried 3 times"))),
         QStringLiteral("text:") + kFailed + QStringLiteral(": Network request failed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mapped(c.failure), c.expected);
    }
}

TEST_F(ApiServiceTest, ApiErrorFromBody)
{
    EXPECT_EQ(ApiService::apiErrorFromBody(Json{{"message", " a "}, {"msg", "b"}}), QStringLiteral("a"));
    // An empty message gives way to msg, and the text is trimmed.
    EXPECT_EQ(ApiService::apiErrorFromBody(Json{{"message", ""}, {"msg", " b "}}), QStringLiteral("b"));
    // A value that is not a string is turned into text instead of being skipped.
    EXPECT_EQ(ApiService::apiErrorFromBody(Json{{"message", 5}}), QStringLiteral("5"));
    // A null message counts as absent.
    EXPECT_EQ(ApiService::apiErrorFromBody(Json{{"message", nullptr}, {"msg", "m"}}), QStringLiteral("m"));
    // Only a map can carry an error text; an array that merely contains the word gives no result.
    EXPECT_EQ(ApiService::apiErrorFromBody(Json::array({"message"})), std::nullopt);
}

TEST_F(ApiServiceTest, RepliesAboveTenMebibytesAreRefused)
{
    // Ten mebibytes: 10 x 1024 x 1024 = 10,485,760 bytes.
    const qint64 limit = 10'485'760;
    // The 20 characters taken off leave room for the JSON around the text, so the whole body stays
    // within the limit.
    panel.enqueueApi(QStringLiteral("/user/big"), PanelServer::classicOk(QString(limit - 20, u'x').toStdString()));
    HttpReply exact = HttpReply::text(QByteArray(limit, ' '));
    // One byte more than the reply above, so the pair pins the limit as inclusive.
    HttpReply oneMore = HttpReply::text(QByteArray(limit + 1, ' '));
    // A chunked reply does not announce its length, so the limit has to be applied to the bytes as
    // they arrive.
    HttpReply chunked = HttpReply::text(QByteArray(limit + 1, ' '));
    chunked.framing = HttpReply::Framing::chunked;
    panel.enqueueApi(QStringLiteral("/user/big"), exact);
    panel.enqueueApi(QStringLiteral("/user/big"), oneMore);
    panel.enqueueApi(QStringLiteral("/user/big"), chunked);

    // The replies are served in the order they were queued, so the four calls below have to keep
    // that order.
    EXPECT_EQ(awaitTask(api.http().fetch(request(QStringLiteral("/user/big")))).statusCode, 200);
    EXPECT_EQ(awaitTask(api.http().fetch(request(QStringLiteral("/user/big")))).body.size(), limit);
    // A refused reply has no message of its own, so the user sees the general network text.
    const QString expected = kFailed + QStringLiteral(": Network request failed");
    EXPECT_EQ(failureText(thing(request(QStringLiteral("/user/big")))), expected);
    EXPECT_EQ(failureText(thing(request(QStringLiteral("/user/big")))), expected);
}

TEST_F(ApiServiceTest, IsTessivFollowsTheConfigurationInForce)
{
    EXPECT_FALSE(api.isTessiv());
    // Blanks and the underscore are ignored, so this still reads as tessiv. The answer changes
    // without a new API base, because the configuration is consulted on the call.
    config.config->ossApiType = QStringLiteral(" Tes_siv ");
    EXPECT_TRUE(api.isTessiv());
    // Without a configuration the panel counts as classic.
    config.config.reset();
    EXPECT_FALSE(api.isTessiv());
}

TEST_F(ApiServiceTest, ChangingTheApiBaseDropsTheTessivCaches)
{
    TessivHttp& tessiv = api.tessivHttp();
    auto fill = [&] {
        tessiv.siteConfig = Json{{"a", 1}};
        tessiv.siteConfigBase = panel.apiBase();
        tessiv.subscribeCatalogue = Json::array();
        tessiv.catalogueLanguage = QStringLiteral("en");
        // The last two are static members and outlive this fixture, so they would carry over into
        // later tests; the change to another host below clears them again.
        TessivHttp::lastUserSubscribeId = 4;
        TessivHttp::lastUserSubscribeRow = Json{{"id", 4}};
    };
    fill();
    // Setting the base that is already in force must keep the caches, since they still belong to
    // the same host.
    api.changeApiBase(panel.apiBase());
    EXPECT_TRUE(tessiv.siteConfig && tessiv.subscribeCatalogue && TessivHttp::lastUserSubscribeId);
    api.changeApiBase(QStringLiteral("https://other.example/v1/"));
    // Both the members and the static values go, because they describe subscriptions and settings
    // of the host that was left.
    EXPECT_FALSE(tessiv.siteConfig || tessiv.siteConfigBase || tessiv.subscribeCatalogue || tessiv.catalogueLanguage
                 || TessivHttp::lastUserSubscribeId || TessivHttp::lastUserSubscribeRow);
}

// The gate, with calls the test ends one by one.
class RequestGateTest : public ApiFixture {
protected:
    // The handle by which a test steers one call: started shows that the gate let it in, and
    // completing end lets it finish. The flag fail is read after that wait, so it has to be set
    // before end is completed.
    struct Call {
        Completer<> end;
        bool started = false;
        bool fail = false;
        std::shared_ptr<korvel::testing::Pending<int>> result;
    };

    void launch(Call& call, int value)
    {
        // The Call is captured by reference and must outlive the task. A lambda coroutine reads
        // its captures from the closure, not from its own frame, so reading value after the wait
        // relies on executeRequest keeping the closure alive.
        call.result =
            start(api.executeRequest<int>([&call, value, this](std::shared_ptr<CancelToken>) -> QCoro::Task<int> {
                call.started = true;
                co_await call.end.wait(clock);
                if (call.fail) {
                    throw MessageError("failed call");
                }
                co_return value;
            }));
    }
};

TEST_F(RequestGateTest, TenInFlightTheRestWaitInArrivalOrder)
{
    std::array<Call, 13> calls;
    for (int i = 0; i < 13; ++i) {
        launch(calls[i], i);
    }
    // Ten of the 13 calls hold a slot and three wait. The starts are visible without running the
    // event loop.
    EXPECT_EQ(api.inFlightCount(), 10);
    EXPECT_EQ(api.waitingCount(), 3);
    EXPECT_FALSE(calls[10].started);

    // Set before the completion, which resumes the call at once.
    calls[3].fail = true;
    calls[3].end.complete();
    EXPECT_TRUE(calls[3].result->done);
    EXPECT_TRUE(calls[10].started) << "a failed call releases its slot";
    EXPECT_FALSE(calls[11].started);
    // The second free slot goes to call 11, so the waiting calls enter in the order of their
    // arrival.
    calls[0].end.complete();
    EXPECT_EQ(calls[0].result->value, 0);
    EXPECT_TRUE(calls[11].started);
    EXPECT_FALSE(calls[12].started);
    // Two calls ended and two took their places, so the gate is full again.
    EXPECT_EQ(api.inFlightCount(), 10);

    // Ending call 1 lets in call 12, which is then ended in the last round. Calls 3 is completed a
    // second time here, which the completer has to tolerate.
    for (int i = 1; i < 13; ++i) {
        calls[i].end.complete();
    }
    EXPECT_TRUE(calls[12].started);
    EXPECT_EQ(api.inFlightCount(), 0);
    EXPECT_EQ(api.waitingCount(), 0);
    EXPECT_EQ(calls[12].result->value, 12);
}

TEST_F(RequestGateTest, WaitsForTheRemoteConfigurationFirst)
{
    // An open completer holds back the loading of the configuration until the test completes it.
    config.loadGate = Completer<>();
    Call call;
    launch(call, 1);
    EXPECT_FALSE(call.started);
    // A call that waits for the configuration does not yet take one of the ten slots.
    EXPECT_EQ(api.inFlightCount(), 0);
    config.loadGate->complete();
    EXPECT_TRUE(call.started);
    EXPECT_EQ(api.inFlightCount(), 1);
    call.end.complete();
    EXPECT_EQ(api.inFlightCount(), 0);
}

} // namespace
} // namespace korvel::panel::test
