/*
 * Turns a request into the call of one route, or into the reply that rejects it, without touching
 * files, processes or shared state. routeRequest picks the route by the path alone, then checks
 * the method and decodes the query or JSON body through the helpers above it. The decoders return
 * nothing on bad input, and routeRequest turns that into a 400 reply. Session ids and pipe
 * addresses pass through as plain text; their format is checked only by the two validators at the
 * end.
 */
#include "protocol/routes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <array>
#include <set>
#include <vector>

namespace korvel::helper {

namespace {

constexpr std::string_view kPipePrefix = R"(\\.\pipe\KorvelCore_)";
constexpr std::size_t kSessionIdLength = 32;

std::string_view pathOf(std::string_view target) { return target.substr(0, target.find('?')); }

// None means there is no "?" at all; "/ping?" gives an empty query instead.
std::optional<std::string_view> queryOf(std::string_view target)
{
    const auto mark = target.find('?');
    if (mark == std::string_view::npos)
        return std::nullopt;
    return target.substr(mark + 1);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Form decoding: "+" is a space, "%XX" a byte; a "%" without two hex digits stays as it is.
std::string formDecode(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            // Both tests rely on i + 2 being a valid index, so a cut-off "%4" at the end is copied
            // as it is. "%41" becomes 4 * 16 + 1 = 65, the letter A.
            decoded.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            decoded.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            decoded.push_back(c);
        }
    }
    return decoded;
}

// Splits before decoding, so an encoded "%26" or "%3D" stays part of its name or value. Empty
// pieces, as in "a=1&&b=2", are dropped, and a name without "=" gets an empty value.
std::vector<std::pair<std::string, std::string>> formPairs(std::string_view query)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (pair.empty())
            continue;
        const auto equals = pair.find('=');
        if (equals == std::string_view::npos)
            pairs.emplace_back(formDecode(pair), std::string{});
        else
            pairs.emplace_back(formDecode(pair.substr(0, equals)), formDecode(pair.substr(equals + 1)));
    }
    return pairs;
}

// Exactly one pair may be present, so a repeated coreSha256 or an additional parameter is refused.
// The value itself is not checked here and may be empty.
std::optional<PingQuery> decodePingQuery(std::string_view target)
{
    const auto query = queryOf(target);
    if (!query)
        return std::nullopt;
    const auto pairs = formPairs(*query);
    if (pairs.size() != 1 || pairs.front().first != "coreSha256")
        return std::nullopt;
    return PingQuery{pairs.front().second};
}

// A JSON object with exactly the named members, each once and each a text.
template <std::size_t N>
std::optional<std::array<std::string, N>> decodeTextObject(const std::string& body,
                                                           const std::array<std::string_view, N>& members)
{
    using Json = nlohmann::json;
    // The parsed object holds one entry per name, so a repeated member would not show in its size;
    // the callback sees every key as it is read. Depth 1 limits it to the outer object's own keys.
    std::set<std::string> seen;
    bool repeated = false;
    const Json::parser_callback_t watchKeys = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::key && depth == 1 && !seen.insert(parsed.get<std::string>()).second)
            repeated = true;
        return true;
    };
    // The last argument turns exceptions off: malformed JSON comes back as a discarded value.
    const Json value = Json::parse(body, watchKeys, false);
    // With exactly N members and each expected name found below, no unexpected member can slip in.
    if (value.is_discarded() || repeated || !value.is_object() || value.size() != N)
        return std::nullopt;
    std::array<std::string, N> texts;
    for (std::size_t i = 0; i < N; ++i) {
        const auto member = value.find(members[i]);
        if (member == value.end())
            return std::nullopt;
        const Json& field = *member;
        if (!field.is_string())
            return std::nullopt;
        texts[i] = field.get<std::string>();
    }
    return texts;
}

std::string_view trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    // A non-blank character exists here, so the backward search cannot fail.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A missing Content-Type is accepted. Otherwise parameters and letter case are ignored:
// "Application/JSON; charset=utf-8" passes, "text/plain" does not.
bool acceptsJsonBody(const Request& request)
{
    if (!request.contentType)
        return true;
    const std::string_view contentType = *request.contentType;
    const std::string_view mediaType = trim(contentType.substr(0, contentType.find(';')));
    constexpr std::string_view kJson = "application/json";
    return std::equal(mediaType.begin(), mediaType.end(), kJson.begin(), kJson.end(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

Reply invalidPingQuery()
{
    Reply reply = errorReply(400, "invalidRequest", "invalid ping query");
    reply.protocolHeader = true;
    return reply;
}

Reply invalidBody() { return errorReply(400, "invalidRequest", "invalid JSON request body"); }

Reply unhandled() { return errorReply(500, "internalError", "unhandled Helper request rejection"); }

bool isLowerHex(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace

// A known path with the wrong method or content type gets the 500 of unhandled(), while an unknown
// path gets 404.
RouteCall routeRequest(const Request& request)
{
    const std::string_view path = pathOf(request.target);
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    if (path == "/ping") {
        if (!get)
            return unhandled();
        if (auto query = decodePingQuery(request.target))
            return *query;
        return invalidPingQuery();
    }
    if (path == "/start") {
        if (!post || !acceptsJsonBody(request))
            return unhandled();
        if (auto texts = decodeTextObject<2>(request.body, {"address", "sessionId"}))
            return StartParams{(*texts)[0], (*texts)[1]};
        return invalidBody();
    }
    if (path == "/stop") {
        if (!post || !acceptsJsonBody(request))
            return unhandled();
        if (auto texts = decodeTextObject<1>(request.body, {"sessionId"}))
            return StopParams{(*texts)[0]};
        return invalidBody();
    }
    if (path == "/logs") {
        if (!get)
            return unhandled();
        return LogsCall{};
    }
    return errorReply(404, "notFound", "Helper endpoint not found");
}

std::optional<Reply> refuseForeignRequest(const Request& request, unsigned short port)
{
    if (request.hasOrigin)
        return errorReply(403, "forbidden", "cross-origin requests are not allowed");
    if (request.host != "127.0.0.1:" + std::to_string(port))
        return errorReply(403, "forbidden", "requests must address the helper by 127.0.0.1 and its port");
    return std::nullopt;
}

// Cuts the query off with the same pathOf as routeRequest, so "/logs?x=1" counts as /logs in both.
bool isClientOnlyPath(std::string_view target)
{
    const std::string_view path = pathOf(target);
    return path == "/start" || path == "/stop" || path == "/logs";
}

Reply callerRefusedReply()
{
    return errorReply(403, "forbidden", "only the installed Korvel client may call this endpoint");
}

Reply accountRefusedReply(std::string_view target)
{
    Reply reply = errorReply(403, "forbidden", "the helper serves only the user it was installed for");
    reply.protocolHeader = pathOf(target) == "/ping";
    return reply;
}

bool isValidSessionId(std::string_view sessionId)
{
    // isLowerHex is true for an empty text, so the length test is what rejects one.
    return sessionId.size() == kSessionIdLength && isLowerHex(sessionId);
}

bool isValidPipeAddress(std::string_view address)
{
    // The length comes first: substr would throw on an address shorter than the prefix. The prefix
    // has 20 characters, so a valid address has 20 + 32 = 52.
    return address.size() == kPipePrefix.size() + kSessionIdLength && address.starts_with(kPipePrefix)
           && isLowerHex(address.substr(kPipePrefix.size()));
}

} // namespace korvel::helper
