// The helper's listener on Windows holds its address alone: a program that binds the same port while the helper
// runs, with SO_REUSEADDR or without, cannot take the client's connections.
#include "test_support.h"

#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>

namespace korvel::helper {
namespace {

using namespace test;

TEST(HelperServerListener, NoOtherSocketBindsItsPortBesideIt)
{
    ServerHarness server;
    struct Case {
        const char* name;
        ULONG address;
        int option; // 0: none
    };
    const Case cases[] = {
        {"loopback", INADDR_LOOPBACK, 0},
        {"loopback with SO_REUSEADDR", INADDR_LOOPBACK, SO_REUSEADDR},
        {"any address", INADDR_ANY, 0},
        {"any address with SO_REUSEADDR", INADDR_ANY, SO_REUSEADDR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SOCKET other = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        ASSERT_NE(other, INVALID_SOCKET);
        if (c.option != 0) {
            const BOOL on = TRUE;
            ASSERT_EQ(::setsockopt(other, SOL_SOCKET, c.option, reinterpret_cast<const char*>(&on), sizeof on), 0);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = ::htons(server.port());
        address.sin_addr.s_addr = ::htonl(c.address);
        const int result = ::bind(other, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        const int error = ::WSAGetLastError();
        ::closesocket(other);
        EXPECT_EQ(result, SOCKET_ERROR);
        EXPECT_TRUE(error == WSAEADDRINUSE || error == WSAEACCES) << "error " << error;
    }
    // The helper still answers.
    EXPECT_EQ(request(server.port(), "GET", "/ping?coreSha256=" + standinDigest()).status, 200);
}

} // namespace
} // namespace korvel::helper
