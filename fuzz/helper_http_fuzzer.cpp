// The bytes a caller sends to the helper on one connection: HTTP requests, one after another as keep-alive allows,
// read with the server's header and body limits, then the Host/Origin guard and the routes' decoding of
// /ping, /start, /stop and /logs. Every refused request gets a reply with a valid status.

#include "protocol/routes.h"
#include "server/http_message.h"
#include "server/http_server.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using namespace korvel::helper;

void check(bool cond, const char* what)
{
    if (!cond) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

// A connection whose caller has sent everything: what is not yet in the buffer never comes.
struct EndedStream {
    using executor_type = boost::asio::any_io_executor;

    template <class Buffers>
    std::size_t read_some(const Buffers&, boost::system::error_code& ec)
    {
        ec = boost::asio::error::eof;
        return 0;
    }
    template <class Buffers>
    std::size_t read_some(const Buffers& buffers)
    {
        boost::system::error_code ec;
        read_some(buffers, ec);
        throw boost::system::system_error(ec);
    }
};

void answer(const Request& request, unsigned version)
{
    Reply reply;
    if (auto refused = refuseForeignRequest(request, kHelperPort)) {
        reply = *refused;
    } else {
        // /start and /stop hand their input on as it came; the tasks behind them check it.
        const RouteCall call = routeRequest(request);
        if (const auto* decided = std::get_if<Reply>(&call)) {
            reply = *decided;
        }
    }
    check(reply.status >= 100 && reply.status <= 599, "a reply status outside HTTP's range");
    std::ostringstream out;
    out << toResponse(reply, version, true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ServerLimits limits;
    beast::flat_buffer buffer;
    const auto sent = boost::asio::buffer_copy(buffer.prepare(size), boost::asio::buffer(data, size));
    buffer.commit(sent);
    EndedStream stream;
    while (buffer.size() > 0) {
        http::request_parser<http::string_body> parser;
        parser.header_limit(static_cast<std::uint32_t>(limits.headerLimit));
        parser.body_limit(limits.bodyLimit);
        boost::system::error_code ec;
        http::read(stream, buffer, parser, ec);
        if (ec) {
            return 0; // the server answers 400, 413 or 431, or closes
        }
        const auto& message = parser.get();
        answer(toRequest(message), message.version());
        if (!message.keep_alive()) {
            return 0;
        }
    }
    return 0;
}
