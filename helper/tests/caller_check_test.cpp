// The caller's account as the system tells it, over real loopback connections.
#include "server/caller_check.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace korvel::helper {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// A listener on 127.0.0.1 and the helper's view of a connection it accepts.
class Listener {
public:
    Listener() : _acceptor(_io, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)) {}
    tcp::endpoint endpoint() const { return _acceptor.local_endpoint(); }

    LoopbackConnection accept()
    {
        _accepted.push_back(_acceptor.accept());
        const auto helper = _accepted.back().local_endpoint();
        const auto caller = _accepted.back().remote_endpoint();
        return {helper.address().to_v4().to_uint(), helper.port(), caller.address().to_v4().to_uint(), caller.port()};
    }

private:
    asio::io_context _io;
    tcp::acceptor _acceptor;
    std::vector<tcp::socket> _accepted;
};

TEST(CallerAccount, IsTheAccountOfTheProcessThatConnected)
{
    Listener listener;
    asio::io_context io;
    tcp::socket caller(io);
    caller.connect(listener.endpoint());
    // As a caller does with its request. (Wine's table names no owner for a connection before its first write.)
    asio::write(caller, asio::buffer("G", 1));
    const LoopbackConnection connection = listener.accept();
    EXPECT_FALSE(processAccount().empty());
    EXPECT_EQ(callerAccount(connection), processAccount());
}

#ifndef _WIN32

constexpr unsigned kNobody = 65534;

// Run as root, the test makes a caller of another account: a child that becomes the user "nobody".
TEST(CallerAccount, IsAnotherUsersWhenAnotherUserConnects)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can connect as another user";
    Listener listener;
    int release[2];
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(release[1]);
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(1);
        asio::io_context io;
        tcp::socket caller(io);
        boost::system::error_code error;
        caller.connect(listener.endpoint(), error);
        char byte;
        [[maybe_unused]] const auto read = ::read(release[0], &byte, 1); // holds the connection until released
        ::_exit(error ? 2 : 0);
    }
    ::close(release[0]);
    const LoopbackConnection connection = listener.accept();
    EXPECT_EQ(callerAccount(connection), std::to_string(kNobody));
    EXPECT_NE(callerAccount(connection), processAccount());
    ::close(release[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
}

#endif

} // namespace
} // namespace korvel::helper
