// A small HTTP client that tests install as the client "Korvel" beside the helper, so that the helper's caller
// check sees the installed client. Usage: Korvel <port> <METHOD> <target> [<JSON body>]
// Prints the status, the protocol header (or "-") and the body, one per line; exit status 2 when no reply came.
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <iostream>
#include <string>

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;

int main(int argc, char* argv[])
{
    if (argc < 4 || argc > 5) {
        std::cerr << "usage: Korvel <port> <METHOD> <target> [<JSON body>]\n";
        return 64;
    }
    try {
        boost::asio::io_context io;
        beast::tcp_stream stream(io);
        stream.expires_after(std::chrono::seconds(30));
        stream.connect(tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"),
                                     static_cast<unsigned short>(std::stoi(argv[1]))));
        http::request<http::string_body> request{http::string_to_verb(argv[2]), argv[3], 11};
        request.set(http::field::host, std::string("127.0.0.1:") + argv[1]);
        if (argc == 5) {
            request.set(http::field::content_type, "application/json");
            request.body() = argv[4];
        }
        request.prepare_payload();
        http::write(stream, request);
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(stream, buffer, response);
        const auto protocol = response.find("x-quillon-helper-protocol");
        std::cout << response.result_int() << '\n'
                  << (protocol == response.end() ? std::string("-") : std::string(protocol->value())) << '\n'
                  << response.body() << '\n';
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "no reply: " << error.what() << '\n';
        return 2;
    }
}
