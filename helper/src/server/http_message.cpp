/*
 * Copies a parsed HTTP request into plain strings and a flag for routing, and builds the response
 * the server writes from a Reply, refusals included.
 */
#include "server/http_message.h"

namespace korvel::helper {

namespace http = boost::beast::http;

namespace {

std::optional<std::string> singleField(const http::request<http::string_body>& request, http::field field)
{
    // With two Host lines, request[field] would quietly give the first; a repeated field counts as
    // absent instead.
    if (request.count(field) != 1)
        return std::nullopt;
    return std::string(request[field]);
}

} // namespace

Request toRequest(const http::request<http::string_body>& message)
{
    Request request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    request.host = singleField(message, http::field::host);
    if (message.count(http::field::content_type) > 0)
        request.contentType = std::string(message[http::field::content_type]);
    // Presence alone counts, so an empty Origin sets this too.
    request.hasOrigin = message.count(http::field::origin) > 0;
    request.body = message.body();
    return request;
}

http::response<http::string_body> toResponse(const Reply& reply, unsigned version, bool keepAlive)
{
    http::response<http::string_body> response{static_cast<http::status>(reply.status), version};
    if (!reply.contentType.empty())
        response.set(http::field::content_type, reply.contentType);
    if (reply.protocolHeader)
        response.set(kProtocolHeader, kProtocolVersion);
    if (reply.noStore)
        response.set(http::field::cache_control, "no-store");
    // Depends on the version set above: for 11 (HTTP/1.1), false adds "Connection: close".
    response.keep_alive(keepAlive);
    response.body() = reply.body;
    // Derives Content-Length from the body, so the body must be assigned first.
    response.prepare_payload();
    return response;
}

} // namespace korvel::helper
