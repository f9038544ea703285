// The helper's HTTP messages as the protocol sees them: a parsed request becomes the protocol's Request, a Reply
// the response that goes out. Pure functions, so that the mapping is tested and fuzzed without a socket.
#pragma once

#include "protocol/messages.h"

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

namespace korvel::helper {

// Host is taken only when the request names exactly one; the body as it came.
Request toRequest(const boost::beast::http::request<boost::beast::http::string_body>& message);
boost::beast::http::response<boost::beast::http::string_body> toResponse(const Reply& reply, unsigned version,
                                                                         bool keepAlive);

} // namespace korvel::helper
