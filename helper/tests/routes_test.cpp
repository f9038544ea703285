/*
 * Checks how requests are parsed and refused by plain function calls, without a socket.
 * makeRequest builds a Request and routeRequest turns it into a RouteCall, which holds either a
 * route's decoded parameters or the Reply that refuses the request. The tables pair inputs with
 * the expected outcome. The checks on the caller's headers, on client-only paths and on the format
 * of session ids and pipe addresses are separate functions and are called directly.
 */
#include "protocol/routes.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace korvel::helper {
namespace {

const std::string kDigest = "3a4aef515c83092f14873008d0498e02a6a3ae4b9f92e8a81c09052899814cfb";
const std::string kSession = "0123456789abcdef0123456789abcdef";
// 20 characters of prefix and 32 of session id, 52 in all; the length cases at the end of the file
// rely on this.
const std::string kAddress = R"(\\.\pipe\KorvelCore_)" + kSession;

// The host matches the port that the foreign-host test passes in, so a request is acceptable there
// until a test changes it. A contentType of nullopt stands for an absent header, which differs
// from an empty one.
Request makeRequest(std::string method, std::string target, std::string body = {},
                    std::optional<std::string> contentType = std::nullopt)
{
    Request request;
    request.method = std::move(method);
    request.target = std::move(target);
    request.host = "127.0.0.1:47890";
    request.body = std::move(body);
    request.contentType = std::move(contentType);
    return request;
}

// The reply a request gets without reaching a route, or nothing when it reaches one.
std::optional<Reply> rejection(const Request& request)
{
    const RouteCall call = routeRequest(request);
    // get_if gives null when the variant holds a route's parameters, so an empty result means that
    // the request was accepted.
    if (const auto* reply = std::get_if<Reply>(&call))
        return *reply;
    return std::nullopt;
}

// A body that is not JSON makes parse throw and so fails the test; a missing member yields an
// empty string, which matches none of the expected codes.
std::string codeOf(const Reply& reply) { return nlohmann::json::parse(reply.body).value("code", ""); }

std::string messageOf(const Reply& reply) { return nlohmann::json::parse(reply.body).value("message", ""); }

TEST(Routes, PingQueryDecoding)
{
    struct Case {
        const char* name;
        std::string target;
        std::optional<std::string> digest; // decoded, or nothing for 400 "invalid ping query"
    };
    // An empty value is accepted, while an absent parameter is refused. Names are decoded before
    // they are compared: %53 is "S", so core%53ha256 matches. An escaped plus, %2B, stays a plus,
    // whereas a bare plus becomes a space. The format of the digest is not judged at this stage,
    // which is why "ABC" and "%zz" come through.
    const Case cases[] = {
        {"plain", "/ping?coreSha256=" + kDigest, kDigest},
        {"upper case passes decoding", "/ping?coreSha256=ABC", "ABC"},
        {"empty value", "/ping?coreSha256=", ""},
        {"name without equals sign", "/ping?coreSha256", ""},
        {"percent escapes are decoded", "/ping?core%53ha256=a%2Bb", "a+b"},
        {"plus is a space", "/ping?coreSha256=a+b", "a b"},
        {"broken escape stays", "/ping?coreSha256=%zz", "%zz"},
        {"empty pairs are skipped", "/ping?&coreSha256=x&", "x"},
        {"no query string", "/ping", std::nullopt},
        {"empty query string", "/ping?", std::nullopt},
        {"second parameter", "/ping?coreSha256=" + kDigest + "&x=1", std::nullopt},
        {"parameter twice", "/ping?coreSha256=a&coreSha256=a", std::nullopt},
        {"other parameter only", "/ping?sha=" + kDigest, std::nullopt},
        {"name is case-sensitive", "/ping?coresha256=" + kDigest, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RouteCall call = routeRequest(makeRequest("GET", c.target));
        // Tests whether a digest is expected, not whether it is empty: the cases that expect ""
        // take this branch too.
        if (c.digest) {
            ASSERT_TRUE(std::holds_alternative<PingQuery>(call));
            EXPECT_EQ(std::get<PingQuery>(call).coreSha256, *c.digest);
        } else {
            // Has to stop the test on failure, because std::get throws when the variant holds
            // another alternative.
            ASSERT_TRUE(std::holds_alternative<Reply>(call));
            const auto& reply = std::get<Reply>(call);
            EXPECT_EQ(reply.status, 400);
            EXPECT_EQ(codeOf(reply), "invalidRequest");
            EXPECT_EQ(messageOf(reply), "invalid ping query");
            // A refused ping still carries the protocol header, unlike the refused start and stop
            // requests in the next test.
            EXPECT_TRUE(reply.protocolHeader);
            EXPECT_EQ(reply.contentType, "application/json");
        }
    }
}

TEST(Routes, StartAndStopBodies)
{
    struct Case {
        const char* name;
        std::string target;
        std::string body;
        std::optional<std::string> contentType;
        int status; // 0: the route's call
    };
    // dump() escapes the backslashes of the pipe address, which plain concatenation would leave as
    // invalid JSON. The session id is only hex digits, so the stop body can be pasted together.
    const std::string startBody = nlohmann::json{{"address", kAddress}, {"sessionId", kSession}}.dump();
    const std::string stopBody = R"({"sessionId":")" + kSession + R"("})";
    // A wrong content type gives 500 and a bad body 400. The media type is compared without regard
    // to case and its parameters are ignored, but "application/jsonx" shows that a matching prefix
    // is not enough; no content type at all is accepted. Members must be exactly the expected
    // ones, and a repeated one is refused even when both values are equal, something a default
    // nlohmann parse would silently merge.
    const Case cases[] = {
        {"start", "/start", startBody, "application/json", 0},
        {"start without a content type", "/start", startBody, std::nullopt, 0},
        {"content type with a charset", "/start", startBody, "Application/JSON; charset=utf-8", 0},
        {"content type text/plain", "/start", startBody, "text/plain", 500},
        {"content type application/jsonx", "/start", startBody, "application/jsonx", 500},
        {"extra member", "/start", R"({"address":"a","sessionId":"b","x":1})", std::nullopt, 400},
        {"member missing", "/start", R"({"sessionId":"b"})", std::nullopt, 400},
        {"member repeated", "/start", R"({"address":"a","sessionId":"b","sessionId":"b"})", std::nullopt, 400},
        {"member of another type", "/start", R"({"address":"a","sessionId":7})", std::nullopt, 400},
        {"not an object", "/start", R"(["a","b"])", std::nullopt, 400},
        {"not JSON", "/start", "address=a", std::nullopt, 400},
        {"trailing garbage", "/start", startBody + "x", std::nullopt, 400},
        {"empty body", "/start", "", std::nullopt, 400},
        {"stop", "/stop", stopBody, std::nullopt, 0},
        {"stop with a null id", "/stop", R"({"sessionId":null})", std::nullopt, 400},
        {"stop with an extra member", "/stop", R"({"sessionId":"a","stopped":true})", std::nullopt, 400},
        {"stop with text/plain", "/stop", stopBody, "text/plain", 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = rejection(makeRequest("POST", c.target, c.body, c.contentType));
        if (c.status == 0) {
            // The streamed text is evaluated only when the expectation fails, which is when reply
            // holds a value.
            EXPECT_FALSE(reply) << reply->body;
            continue;
        }
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        EXPECT_FALSE(reply->protocolHeader);
        if (c.status == 400) {
            EXPECT_EQ(codeOf(*reply), "invalidRequest");
            EXPECT_EQ(messageOf(*reply), "invalid JSON request body");
        } else {
            EXPECT_EQ(codeOf(*reply), "internalError");
            // The same message as for a wrong method on a known path, so the caller cannot tell
            // the two apart from the reply.
            EXPECT_EQ(messageOf(*reply), "unhandled Helper request rejection");
        }
    }
    // The table shows only that a start is accepted; this shows that the values arrive in the
    // right fields, with the address's backslashes unescaped again.
    const RouteCall call = routeRequest(makeRequest("POST", "/start", startBody));
    ASSERT_TRUE(std::holds_alternative<StartParams>(call));
    EXPECT_EQ(std::get<StartParams>(call).address, kAddress);
    EXPECT_EQ(std::get<StartParams>(call).sessionId, kSession);
}

TEST(Routes, MethodsAndPaths)
{
    struct Case {
        std::string method;
        std::string target;
        int status; // 0: a route's call
    };
    // A known path with the wrong method gives 500, an unknown path 404. Paths match exactly, so a
    // trailing slash, a further segment or a doubled slash makes them unknown, while a query on
    // /logs is ignored. HEAD does not count as GET. The ping targets carry a valid query, so only
    // the method or the path can be the reason for their refusal.
    const Case cases[] = {
        {"GET", "/logs", 0},
        {"GET", "/logs?x=1", 0},
        {"GET", "/start", 500},
        {"POST", "/ping?coreSha256=" + kDigest, 500},
        {"POST", "/logs", 500},
        {"GET", "/stop", 500},
        {"HEAD", "/ping?coreSha256=" + kDigest, 500},
        {"GET", "/ping/?coreSha256=" + kDigest, 404},
        {"GET", "/logs/extra", 404},
        {"GET", "//logs", 404},
        {"GET", "/", 404},
        {"GET", "/unknown", 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.target);
        const auto reply = rejection(makeRequest(c.method, c.target, "", std::nullopt));
        if (c.status == 0) {
            EXPECT_FALSE(reply);
            continue;
        }
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        // The 404 cases are told by their code, the 500 cases by their message.
        if (c.status == 404)
            EXPECT_EQ(codeOf(*reply), "notFound");
        else
            EXPECT_EQ(messageOf(*reply), "unhandled Helper request rejection");
    }
}

TEST(Routes, ForeignHostAndAnyOriginAreRefused)
{
    struct Case {
        const char* name;
        std::optional<std::string> host;
        bool origin;
        bool refused;
    };
    const Case cases[] = {
        {"own address and port", "127.0.0.1:47890", false, false},
        {"localhost", "localhost:47890", false, true},
        {"rebound name", "evil.example:47890", false, true},
        {"other port", "127.0.0.1:80", false, true},
        {"no port", "127.0.0.1", false, true},
        {"no Host", std::nullopt, false, true},
        {"an Origin", "127.0.0.1:47890", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Request request = makeRequest("GET", "/ping?coreSha256=" + kDigest);
        request.host = c.host;
        request.hasOrigin = c.origin;
        const auto refusal = refuseForeignRequest(request, 47890);
        EXPECT_EQ(refusal.has_value(), c.refused);
        if (refusal) {
            EXPECT_EQ(refusal->status, 403);
            EXPECT_EQ(codeOf(*refusal), "forbidden");
        }
    }
}

// The answer depends on the path alone: a query is cut off first, as "/stop?x" shows, and no
// method is passed. Ping is open to other callers, and an unknown path is not client-only either.
TEST(Routes, ClientOnlyPaths)
{
    EXPECT_TRUE(isClientOnlyPath("/start"));
    EXPECT_TRUE(isClientOnlyPath("/stop?x"));
    EXPECT_TRUE(isClientOnlyPath("/logs"));
    EXPECT_FALSE(isClientOnlyPath("/ping?coreSha256=x"));
    EXPECT_FALSE(isClientOnlyPath("/other"));
}

TEST(Routes, SessionIdAndPipeAddressRules)
{
    EXPECT_TRUE(isValidSessionId(kSession));
    // Exactly 32 lower-case hex digits are required: this case has 31 and the next 33, then come
    // upper-case letters and a "g".
    EXPECT_FALSE(isValidSessionId(kSession.substr(1)));
    EXPECT_FALSE(isValidSessionId(kSession + "0"));
    EXPECT_FALSE(isValidSessionId("0123456789ABCDEF0123456789abcdef"));
    EXPECT_FALSE(isValidSessionId("0123456789abcdeg0123456789abcdef"));

    EXPECT_TRUE(isValidPipeAddress(kAddress));
    // The address is judged by its form alone; no session id is passed to compare it with.
    EXPECT_TRUE(isValidPipeAddress(R"(\\.\pipe\KorvelCore_ffffffffffffffffffffffffffffffff)"));
    EXPECT_FALSE(isValidPipeAddress(R"(\\.\pipe\KorvelCore_0123456789ABCDEF0123456789abcdef)"));
    // Cuts the address to 51 characters, one short; the next case has 53.
    EXPECT_FALSE(isValidPipeAddress(kAddress.substr(0, 51)));
    EXPECT_FALSE(isValidPipeAddress(kAddress + "0"));
    // Forward slashes and, below, a lower-case prefix are refused although Windows itself is
    // lenient about case in pipe names: the text must match exactly.
    EXPECT_FALSE(isValidPipeAddress(R"(//./pipe/KorvelCore_0123456789abcdef0123456789abcdef)"));
    EXPECT_FALSE(isValidPipeAddress(R"(\\.\pipe\korvelcore_0123456789abcdef0123456789abcdef)"));
}

} // namespace
} // namespace korvel::helper
