// The server's budgets against the descriptors the process may hold: what they are derived to, and, with the limit
// lowered for real, another account's connections kept below it while the served user is answered.
#include "server/http_server.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace korvel::helper {
namespace {

using namespace test;

TEST(ServerLimits, OtherAccountsShareWhatTheServedUserAndTheSpareDescriptorsLeave)
{
    struct Case {
        std::uint64_t descriptors;
        std::size_t classifying;
        std::size_t foreign;
        std::size_t perAccount;
    };
    const Case cases[] = {
        {100, 25, 1, 1}, // too few for anything but the served user's share
        {512, 128, 128, 128},     {1024, 256, 512, 512},       {4096, 256, 3584, 1024},
        {20000, 256, 4096, 1024}, {1u << 20, 256, 4096, 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.descriptors);
        const ServerLimits limits = limitsForDescriptors(c.descriptors);
        EXPECT_EQ(limits.classifyingLimit, c.classifying);
        EXPECT_EQ(limits.foreignConnectionLimit, c.foreign);
        EXPECT_EQ(limits.refusedConnectionLimit, c.perAccount);
        EXPECT_EQ(limits.connectionLimit, ServerLimits{}.connectionLimit);
        if (c.foreign > 1) {
            EXPECT_LE(limits.connectionLimit * kBusyAllowance + limits.classifyingLimit + limits.foreignConnectionLimit
                          + kSpareDescriptors,
                      c.descriptors);
        }
    }
}

#ifndef _WIN32

constexpr std::uint32_t kServedAddress = 0x7F000001;  // 127.0.0.1: the test's own connections
constexpr std::uint32_t kForeignAddress = 0x7F000002; // 127.0.0.2: another account's

// Lowers this process's soft limit on descriptors until the object goes.
class LoweredDescriptorLimit {
public:
    explicit LoweredDescriptorLimit(rlim_t soft)
    {
        ::getrlimit(RLIMIT_NOFILE, &_saved);
        rlimit lowered = _saved;
        lowered.rlim_cur = soft;
        _lowered = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~LoweredDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &_saved); }
    bool lowered() const { return _lowered; }

private:
    rlimit _saved{};
    bool _lowered = false;
};

// A child process, with a descriptor limit of its own, that opens `count` connections from the foreign address and
// holds them; connected() says how many of them the server still keeps open once it has dealt with them all.
class ForeignHoarder {
public:
    ForeignHoarder(unsigned short port, int count)
    {
        int report[2];
        int release[2];
        if (::pipe(report) != 0 || ::pipe(release) != 0)
            throw std::runtime_error("pipe");
        _pid = ::fork();
        if (_pid == 0) {
            ::close(report[0]);
            ::close(release[1]);
            hoard(port, count, report[1], release[0]);
        }
        ::close(report[1]);
        ::close(release[0]);
        _report = report[0];
        _release = release[1];
    }

    ~ForeignHoarder()
    {
        ::close(_release);
        ::close(_report);
        int status = 0;
        ::waitpid(_pid, &status, 0);
    }

    // Blocks until the child has opened its connections and seen which the server closed: how many are left open.
    int stillOpen()
    {
        int open = -1;
        if (::read(_report, &open, sizeof open) != sizeof open)
            return -1;
        return open;
    }

private:
    // Only system calls here: the test process has threads.
    [[noreturn]] static void hoard(unsigned short port, int count, int report, int release)
    {
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(kForeignAddress);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(kServedAddress);
        static pollfd sockets[4096];
        int opened = 0;
        for (int i = 0; i < count && i < 4096; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            if (fd < 0)
                break;
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0
                || ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
                ::close(fd);
                continue;
            }
            sockets[opened++] = pollfd{fd, POLLIN, 0};
        }
        // The server closes what is beyond its budgets as soon as it has classified them: counted once that stops.
        int open = opened;
        for (int quiet = 0; quiet < 20;) {
            int closed = 0;
            for (int i = 0; i < opened; ++i)
                closed += sockets[i].fd >= 0 && ::poll(&sockets[i], 1, 0) == 1;
            for (int i = 0; i < opened; ++i) {
                if (sockets[i].fd >= 0 && sockets[i].revents != 0) {
                    ::close(sockets[i].fd);
                    sockets[i].fd = -1;
                }
            }
            open -= closed;
            quiet = closed == 0 ? quiet + 1 : 0;
            ::poll(nullptr, 0, 50);
        }
        [[maybe_unused]] const auto written = ::write(report, &open, sizeof open);
        char byte;
        [[maybe_unused]] const auto read = ::read(release, &byte, 1); // until the test lets go
        ::_exit(0);
    }

    pid_t _pid = -1;
    int _report = -1;
    int _release = -1;
};

// 1,100 idle connections of one account once left the served user's /ping unanswered: the helper had inherited a
// limit of 1,024 descriptors and let one account hold 1,024 connections.
TEST(HelperServerLoad, AnotherAccountStaysBelowTheDescriptorLimitAndTheServedUserIsAnswered)
{
    constexpr rlim_t kDescriptors = 512;
    constexpr int kForeign = 1100;
    std::signal(SIGPIPE, SIG_IGN);
    const LoweredDescriptorLimit lowered(kDescriptors);
    ASSERT_TRUE(lowered.lowered());
    ServerOptions options;
    options.servedAccount = "1000";
    options.callerAccount = [](const LoopbackConnection& connection) -> std::optional<std::string> {
        return connection.callerAddress == kServedAddress ? "1000" : "1001";
    };
    options.limits = limitsForDescriptors(kDescriptors);
    options.limits.refusalDelay = 24h; // held until the server stops
    // The hoarded connections send nothing: accepted as they come.
    options.limits.silentConnectionDelay = 0s;
    ServerHarness server(options);
    const auto port = server.port();

    ForeignHoarder foreign(port, kForeign);
    const int open = foreign.stillOpen();
    EXPECT_GT(open, 0);
    EXPECT_LE(static_cast<std::size_t>(open), options.limits.refusedConnectionLimit);
    EXPECT_LT(static_cast<std::size_t>(open), kDescriptors / 2);

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const HttpReply ping = request(port, "GET", "/ping?coreSha256=" + standinDigest(), {}, {});
        EXPECT_EQ(ping.status, 200);
    }
}

// Connections from the foreign address, each reset as soon as it is made, in a tight loop from `threads` threads
// until the object goes (or each thread has made `perThread`).
class ResettingFlood {
public:
    ResettingFlood(unsigned short port, int threads, long perThread = 1'000'000)
    {
        for (int i = 0; i < threads; ++i)
            _threads.emplace_back([this, port, perThread] { loop(port, perThread); });
    }
    ~ResettingFlood()
    {
        _done = true;
        for (auto& thread : _threads)
            thread.join();
    }
    long made() const { return _made; }

private:
    void loop(unsigned short port, long count)
    {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(kForeignAddress);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(kServedAddress);
        for (long i = 0; i < count && !_done; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return;
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) == 0
                && ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0)
                ++_made;
            const linger reset{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            ::close(fd);
        }
    }

    std::atomic<bool> _done{false};
    std::atomic<long> _made{0};
    std::vector<std::thread> _threads;
};

// Another account that connects and resets at once, in a tight loop from several threads, once put the served
// user's connections behind its own: each accepted, its account looked up and dropped in turn, while the system's
// queue of connections filled up in front of the served user's. Here a look-up of that account lasts until the
// test ends, as a slow one would under load: were any of its connections taken up, they would hold every thread
// that finds accounts and the served user's /ping would go unanswered.
TEST(HelperServerLoad, AConnectAndResetFloodOfAnotherAccountDoesNotHoldUpTheServedUser)
{
    constexpr int kFloodThreads = 4;
    constexpr long kFloodBefore = 2000; // connections the flood has made before the first /ping
    constexpr int kPings = 20;
    std::signal(SIGPIPE, SIG_IGN);
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> foreignLookups{0};
    ServerOptions options;
    options.servedAccount = "1000";
    options.callerAccount = [&](const LoopbackConnection& connection) -> std::optional<std::string> {
        if (connection.callerAddress == kServedAddress)
            return "1000";
        ++foreignLookups;
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
        return "1001";
    };
    ServerHarness server(options);
    const auto port = server.port();
    // Lets go of the foreign look-ups before the server is shut down, whatever the test's outcome.
    const std::shared_ptr<void> letGo(nullptr, [&](void*) {
        {
            const std::lock_guard lock(mutex);
            release = true;
        }
        released.notify_all();
    });

    ResettingFlood flood(port, kFloodThreads);
    ASSERT_TRUE(eventually([&] { return flood.made() >= kFloodBefore; }, 60s));
    const long madeBefore = flood.made();
    for (int i = 0; i < kPings; ++i) {
        const HttpReply ping = request(port, "GET", "/ping?coreSha256=" + standinDigest());
        ASSERT_EQ(ping.status, 200) << "ping " << i << " with " << foreignLookups << " foreign look-ups waiting";
    }
    // The flood went on meanwhile, and none of its connections was taken up.
    EXPECT_GT(flood.made(), madeBefore);
    EXPECT_EQ(foreignLookups, 0);
}

#endif

} // namespace
} // namespace korvel::helper
