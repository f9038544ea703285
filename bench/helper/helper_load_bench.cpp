// The helper's server under load:
// - 32 clients ping it without pause while one /start hashes a 256 MiB core: the start's time and the pings
//   answered meanwhile, their median and 99th-percentile round trips. Goal: at least 100 pings, none failed.
// - /ping while 20,000 idle connections are held open by other processes (pinged from another process too, since
//   the server may use up its descriptors). Goal: answered well under 2 s.
// - /ping while 64 callers loop /logs requests that the caller check refuses. Goal: median well under 2 s.
// - /ping and the installed client's /logs while 500 callers of another account (run as "nobody", so as root only)
//   loop /start requests on new connections. Goal: every one answered, 99th percentile under 100 ms.
// - The same while 16 or 64 threads of another account connect and reset at once in a tight loop: no connection
//   of theirs reaches the server, so what is left is the machine's load (64 threads keep every core busy).
// - The server's resident memory while 4,000 connections each hold a 64 KiB request body short of its end, and
//   after they are gone.
//
//   cmake --build build --target korvel_helper_bench && build/helper/tests/korvel_helper_bench
#include "common/paths.h"
#include "test_support.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace korvel::helper {
namespace {

using namespace test;
namespace fs = std::filesystem;

constexpr int kClients = 32;
constexpr auto kLargeCore = std::uintmax_t{256} * 1024 * 1024;

double msSince(std::chrono::steady_clock::time_point begin)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

std::string pingTarget(const std::string& digest) { return "/ping?coreSha256=" + digest; }

// One /ping on a new connection: its round trip in milliseconds, or a negative value when it failed.
double timedPing(unsigned short port, const std::string& digest, std::chrono::milliseconds deadline)
{
    const auto begin = std::chrono::steady_clock::now();
    try {
        HttpConnection connection(port);
        connection.send(requestText(port, "GET", pingTarget(digest)));
        const HttpReply reply = connection.read(deadline);
        if (!reply.received || reply.status != 200)
            return -1;
    } catch (const std::exception&) {
        return -1;
    }
    return msSince(begin);
}

void HelperPingsDuringALargeStart(benchmark::State& state)
{
#ifndef _WIN32
    std::signal(SIGPIPE, SIG_IGN);
#endif
    TempDir dir;
    const ServerOptions options = largeCoreOptions(dir, kLargeCore);
    ServerHarness server(options);
    const auto port = server.port();
    const std::string target = pingTarget(options.expectedSha256);

    std::vector<double> duringStart;
    double startMs = 0;
    int failures = 0;
    for (auto _ : state) {
        std::atomic<bool> starting{false};
        std::atomic<bool> done{false};
        std::atomic<int> clientsAnswered{0};
        std::mutex mutex;
        std::vector<std::thread> clients;
        for (int i = 0; i < kClients; ++i) {
            clients.emplace_back([&] {
                HttpConnection connection(port);
                bool answered = false;
                while (!done) {
                    const bool inStart = starting;
                    const auto begin = std::chrono::steady_clock::now();
                    connection.send(requestText(port, "GET", target, {}, {}, true));
                    const HttpReply reply = connection.read(10s);
                    const double ms = msSince(begin);
                    const std::lock_guard lock(mutex);
                    if (!reply.received || reply.status != 200) {
                        ++failures;
                        return;
                    }
                    if (!answered) {
                        answered = true;
                        ++clientsAnswered;
                    }
                    if (inStart && starting)
                        duringStart.push_back(ms);
                }
            });
        }
        const std::string session = newSessionId();
        CorePipeServer pipe(pipeAddress(session));
        eventually([&] { return clientsAnswered == kClients; });
        starting = true;
        const auto begin = std::chrono::steady_clock::now();
        const HttpReply start = request(port, "POST", "/start", startBody(session));
        const double ms = msSince(begin);
        starting = false;
        done = true;
        for (auto& client : clients)
            client.join();
        if (start.status != 200) {
            state.SkipWithError(("/start failed: " + start.body).c_str());
            break;
        }
        request(port, "POST", "/stop", stopBody(session));
        startMs += ms;
        state.SetIterationTime(ms / 1000);
    }
    const auto iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["start_ms"] = startMs / iterations;
    state.counters["pings_during_start"] = static_cast<double>(duringStart.size()) / iterations;
    state.counters["ping_p50_ms"] = percentile(duringStart, 0.5);
    state.counters["ping_p99_ms"] = percentile(duringStart, 0.99);
    state.counters["failed_pings"] = failures;
}
BENCHMARK(HelperPingsDuringALargeStart)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

#ifndef _WIN32

// A child process with a pipe to report on and a pipe whose closing (or a byte) releases it.
struct Child {
    pid_t pid;
    int report;
    int release;
};

// Forks a child for every `perProcess` of `total`; each keeps only its own pipe ends (the others' would keep them
// from seeing their release) and runs `body(count, report, release)`, which never returns.
template <class Body>
std::vector<Child> forkChildren(int total, int perProcess, const Body& body)
{
    std::vector<Child> children;
    for (int started = 0; started < total; started += perProcess) {
        int report[2];
        int release[2];
        if (::pipe(report) != 0 || ::pipe(release) != 0)
            throw std::runtime_error("pipe");
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (int fd = 3; fd < 65536; ++fd) {
                if (fd != report[1] && fd != release[0])
                    ::close(fd);
            }
            body(std::min(perProcess, total - started), report[1], release[0]);
        }
        ::close(report[1]);
        ::close(release[0]);
        children.push_back({pid, report[0], release[1]});
    }
    return children;
}

// Connections held open by child processes (each process has its own descriptor limit), optionally each sending
// `firstBytes` and then nothing more. Every child is forked before any connects, so that none inherits the
// server's ends of the others' connections. They close when the object goes.
class ConnectionHoarders {
public:
    ConnectionHoarders(unsigned short port, int total, int perProcess, std::string firstBytes = {})
        : _children(forkChildren(total, perProcess, [&](int count, int report, int release) {
              hoard(port, count, firstBytes, report, release);
          }))
    {
    }

    ~ConnectionHoarders()
    {
        for (const auto& child : _children) {
            ::close(child.release);
            ::close(child.report);
            int status = 0;
            ::waitpid(child.pid, &status, 0);
        }
    }

    // Lets the children connect and waits until every one has tried all its connections: how many were opened.
    int connected()
    {
        for (const auto& child : _children)
            [[maybe_unused]] const auto written = ::write(child.release, "g", 1);
        int sum = 0;
        for (const auto& child : _children) {
            int count = 0;
            if (::read(child.report, &count, sizeof count) == sizeof count)
                sum += count;
        }
        return sum;
    }

private:
    [[noreturn]] static void hoard(unsigned short port, int count, const std::string& firstBytes, int report,
                                   int release)
    {
        char go;
        if (::read(release, &go, 1) != 1)
            ::_exit(0);
        std::vector<int> sockets;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (fd < 0)
                break;
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                pollfd waiting{fd, POLLOUT, 0};
                int error = 0;
                socklen_t size = sizeof error;
                if (errno != EINPROGRESS || ::poll(&waiting, 1, 3000) != 1
                    || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
                    ::close(fd);
                    continue;
                }
            }
            std::size_t sent = 0;
            while (sent < firstBytes.size()) {
                const ssize_t n = ::send(fd, firstBytes.data() + sent, firstBytes.size() - sent, MSG_NOSIGNAL);
                if (n > 0) {
                    sent += static_cast<std::size_t>(n);
                    continue;
                }
                pollfd waiting{fd, POLLOUT, 0};
                if (n < 0 && errno == EAGAIN && ::poll(&waiting, 1, 3000) == 1)
                    continue;
                break;
            }
            sockets.push_back(fd);
        }
        const int opened = static_cast<int>(sockets.size());
        [[maybe_unused]] const auto written = ::write(report, &opened, sizeof opened);
        char byte;
        [[maybe_unused]] const auto read = ::read(release, &byte, 1); // until the parent lets go
        ::_exit(0);
    }

    std::vector<Child> _children;
};

// Pings from a child process forked before the load begins, so that they do not share the descriptor limit of
// the process that serves them. Each is a new connection; a failed one counts as a negative time.
class ForkedPings {
public:
    ForkedPings(unsigned short port, std::string digest, int count, std::chrono::milliseconds deadline)
    {
        int results[2];
        int go[2];
        if (::pipe(results) != 0 || ::pipe(go) != 0)
            throw std::runtime_error("pipe");
        _pid = ::fork();
        if (_pid == 0) {
            for (int fd = 3; fd < 65536; ++fd) {
                if (fd != results[1] && fd != go[0])
                    ::close(fd);
            }
            char byte;
            if (::read(go[0], &byte, 1) == 1) {
                const std::string text = "GET " + pingTarget(digest) + " HTTP/1.1\r\nHost: 127.0.0.1:"
                                         + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
                for (int i = 0; i < count; ++i) {
                    const double ms = ping(port, text, deadline);
                    [[maybe_unused]] const auto written = ::write(results[1], &ms, sizeof ms);
                }
            }
            ::_exit(0);
        }
        ::close(results[1]);
        ::close(go[0]);
        _results = results[0];
        _go = go[1];
        _count = count;
    }

    ~ForkedPings()
    {
        ::close(_go);
        ::close(_results);
        int status = 0;
        ::waitpid(_pid, &status, 0);
    }

    std::vector<double> run()
    {
        [[maybe_unused]] const auto written = ::write(_go, "g", 1);
        std::vector<double> times;
        double ms = 0;
        while (static_cast<int>(times.size()) < _count && ::read(_results, &ms, sizeof ms) == sizeof ms)
            times.push_back(ms);
        return times;
    }

private:
    static double ping(unsigned short port, const std::string& text, std::chrono::milliseconds deadline)
    {
        const auto begin = std::chrono::steady_clock::now();
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval limit{static_cast<time_t>(deadline.count() / 1000),
                      static_cast<suseconds_t>(deadline.count() % 1000 * 1000)};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string reply;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
            && ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size())) {
            char buffer[4096];
            ssize_t n = 0;
            while (std::chrono::steady_clock::now() - begin < deadline
                   && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                reply.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
        return reply.rfind("HTTP/1.1 200 ", 0) == 0 ? msSince(begin) : -1;
    }

    pid_t _pid = -1;
    int _results = -1;
    int _go = -1;
    int _count = 0;
};

std::size_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

void reportPings(benchmark::State& state, const std::vector<double>& pings)
{
    std::vector<double> answered;
    std::copy_if(pings.begin(), pings.end(), std::back_inserter(answered), [](double ms) { return ms >= 0; });
    state.counters["pings"] = static_cast<double>(pings.size());
    state.counters["failed_pings"] = static_cast<double>(pings.size() - answered.size());
    state.counters["ping_p50_ms"] = percentile(answered, 0.5);
    state.counters["ping_max_ms"] = answered.empty() ? 0 : *std::max_element(answered.begin(), answered.end());
}

void HelperPingUnderIdleConnectionFlood(benchmark::State& state)
{
    std::signal(SIGPIPE, SIG_IGN);
    constexpr int kIdle = 20'000;
    ServerHarness server;
    const auto port = server.port();
    std::vector<double> pings;
    int held = 0;
    for (auto _ : state) {
        ForkedPings pinger(port, standinDigest(), 5, 90s);
        ConnectionHoarders hoarders(port, kIdle, 2'500);
        held = hoarders.connected();
        pings = pinger.run();
    }
    state.counters["idle_connections"] = held;
    reportPings(state, pings);
}
BENCHMARK(HelperPingUnderIdleConnectionFlood)->Iterations(1)->Unit(benchmark::kMillisecond);

void HelperPingUnderRefusedLogsCallers(benchmark::State& state)
{
    std::signal(SIGPIPE, SIG_IGN);
    constexpr int kCallers = 64;
    ServerOptions options;
    options.client = fs::path("/nonexistent/Korvel"); // nobody passes the caller check
    ServerHarness server(options);
    const auto port = server.port();
    std::vector<double> pings;
    std::atomic<long> refused{0};
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::vector<std::thread> callers;
        for (int i = 0; i < kCallers; ++i) {
            callers.emplace_back([&] {
                while (!done) {
                    try {
                        HttpConnection connection(port);
                        while (!done) {
                            connection.send(requestText(port, "GET", "/logs", {}, {}, true));
                            if (connection.read(10s).status != 403)
                                break;
                            ++refused;
                        }
                    } catch (const std::exception&) {
                        // refused connection: try again
                    }
                }
            });
        }
        eventually([&] { return refused > kCallers * 4; });
        for (int i = 0; i < 40; ++i)
            pings.push_back(timedPing(port, standinDigest(), 30s));
        done = true;
        for (auto& caller : callers)
            caller.join();
    }
    state.counters["refused_logs"] = static_cast<double>(refused);
    reportPings(state, pings);
}
BENCHMARK(HelperPingUnderRefusedLogsCallers)->Iterations(1)->Unit(benchmark::kMillisecond);

// What a foreign caller does on each new connection.
enum class ForeignLoop {
    Start, // sends a /start request and reads the reply
    Reset, // resets the connection as soon as it is made
};

// Callers of another account: child processes, forked before the load begins, that become the user "nobody" and
// loop on new connections with `perProcess` threads each until the object goes. Needs root.
class ForeignCallers {
public:
    static constexpr uid_t kNobody = 65534;

    ForeignCallers(unsigned short port, int callers, int perProcess, ForeignLoop mode = ForeignLoop::Start)
        : _children(forkChildren(callers, perProcess, [&](int count, int report, int release) {
              if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                  ::_exit(1);
              loop(port, count, mode, report, release);
          }))
    {
    }

    // Ends the callers: how many of their requests were refused (403) and how many connections were closed
    // without a reply (or, resetting, how many were made and how many failed).
    std::pair<long, long> stop()
    {
        std::pair<long, long> sum{0, 0};
        for (const auto& child : _children)
            ::close(child.release);
        for (const auto& child : _children) {
            long counts[2] = {0, 0};
            if (::read(child.report, counts, sizeof counts) == sizeof counts) {
                sum.first += counts[0];
                sum.second += counts[1];
            }
            ::close(child.report);
            int status = 0;
            ::waitpid(child.pid, &status, 0);
        }
        _children.clear();
        return sum;
    }

    ~ForeignCallers() { stop(); }

private:
    [[noreturn]] static void loop(unsigned short port, int threads, ForeignLoop mode, int report, int release)
    {
        std::atomic<bool> done{false};
        std::atomic<long> refused{0};
        std::atomic<long> closed{0};
        const std::string session = newSessionId();
        const std::string text = requestText(port, "POST", "/start", startBody(session));
        std::vector<std::thread> callers;
        for (int i = 0; i < threads; ++i) {
            callers.emplace_back([&] {
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_port = htons(port);
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                while (!done && mode == ForeignLoop::Reset) {
                    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                    const bool made = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
                    const linger reset{1, 0};
                    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                    ::close(fd);
                    ++(made ? refused : closed);
                }
                while (!done && mode == ForeignLoop::Start) {
                    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                    std::string reply;
                    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
                        && ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size())) {
                        char buffer[4096];
                        ssize_t n = 0;
                        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                            reply.append(buffer, static_cast<std::size_t>(n));
                    }
                    ::close(fd);
                    if (reply.rfind("HTTP/1.1 403 ", 0) == 0)
                        ++refused;
                    else
                        ++closed;
                }
            });
        }
        char byte;
        [[maybe_unused]] const auto read = ::read(release, &byte, 1); // until the parent lets go
        done = true;
        for (auto& caller : callers)
            caller.join();
        const long counts[2] = {refused, closed};
        [[maybe_unused]] const auto written = ::write(report, counts, sizeof counts);
        ::_exit(0);
    }

    std::vector<Child> _children;
};

// One request of the installed client on a new connection: its round trip in milliseconds, negative when it failed.
double timedClientRequest(unsigned short port, const std::string& target)
{
    const auto begin = std::chrono::steady_clock::now();
    try {
        HttpConnection connection(port);
        connection.send(requestText(port, "GET", target));
        const HttpReply reply = connection.read(10s);
        if (!reply.received || reply.status != 200)
            return -1;
    } catch (const std::exception&) {
        return -1;
    }
    return msSince(begin);
}

void servesItsUserUnder(benchmark::State& state, ForeignLoop mode)
{
    std::signal(SIGPIPE, SIG_IGN);
    if (::geteuid() != 0) {
        state.SkipWithError("needs root, to run callers as another user");
        return;
    }
    const int callers = static_cast<int>(state.range(0));
    constexpr int kRequests = 200;
    ServerHarness server; // this process's account and executable are the installed client's
    const auto port = server.port();
    std::vector<double> pings;
    std::vector<double> logs;
    std::pair<long, long> refusals{0, 0};
    for (auto _ : state) {
        ForeignCallers foreign(port, callers, std::min(callers, 50), mode);
        std::this_thread::sleep_for(1s); // every caller looping
        for (int i = 0; i < kRequests; ++i) {
            pings.push_back(timedClientRequest(port, pingTarget(standinDigest())));
            logs.push_back(timedClientRequest(port, "/logs"));
        }
        refusals = foreign.stop();
    }
    const auto answered = [](const std::vector<double>& times) {
        std::vector<double> kept;
        std::copy_if(times.begin(), times.end(), std::back_inserter(kept), [](double ms) { return ms >= 0; });
        return kept;
    };
    const auto answeredPings = answered(pings);
    const auto answeredLogs = answered(logs);
    state.counters["foreign_refused"] = static_cast<double>(refusals.first);
    state.counters["foreign_closed"] = static_cast<double>(refusals.second);
    state.counters["failed_pings"] = static_cast<double>(pings.size() - answeredPings.size());
    state.counters["ping_p50_ms"] = percentile(answeredPings, 0.5);
    state.counters["ping_p99_ms"] = percentile(answeredPings, 0.99);
    state.counters["failed_logs"] = static_cast<double>(logs.size() - answeredLogs.size());
    state.counters["logs_p50_ms"] = percentile(answeredLogs, 0.5);
    state.counters["logs_p99_ms"] = percentile(answeredLogs, 0.99);
}
void HelperServesItsUserUnderLoopingForeignCallers(benchmark::State& state)
{
    servesItsUserUnder(state, ForeignLoop::Start);
}
// Without foreign callers first, for comparison.
BENCHMARK(HelperServesItsUserUnderLoopingForeignCallers)
    ->Arg(0)
    ->Arg(500)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The same while the callers connect and reset at once: foreign_refused counts connections made, foreign_closed
// those that failed.
void HelperServesItsUserUnderResettingForeignCallers(benchmark::State& state)
{
    servesItsUserUnder(state, ForeignLoop::Reset);
}
BENCHMARK(HelperServesItsUserUnderResettingForeignCallers)
    ->Arg(0)
    ->Arg(16)
    ->Arg(64)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void HelperMemoryAfterPartialBodies(benchmark::State& state)
{
    std::signal(SIGPIPE, SIG_IGN);
    constexpr int kConnections = 4'000;
    ServerHarness server;
    const auto port = server.port();
    const std::string head = "POST /start HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
                             + "\r\nContent-Type: application/json\r\nContent-Length: 65536\r\n\r\n";
    const std::size_t before = residentBytes();
    std::size_t held = 0;
    std::size_t after = 0;
    int opened = 0;
    for (auto _ : state) {
        {
            ConnectionHoarders hoarders(port, kConnections, 1'000, head + std::string(65535, ' '));
            opened = hoarders.connected();
            std::this_thread::sleep_for(1s); // let the server read what was sent
            held = residentBytes();
        }
        // Closed by the clients: the server notices and lets go.
        eventually([&] { return timedPing(port, standinDigest(), 10s) >= 0; });
        std::this_thread::sleep_for(2s);
        after = residentBytes();
    }
    state.counters["connections"] = opened;
    state.counters["rss_before_mb"] = static_cast<double>(before) / (1 << 20);
    state.counters["rss_held_mb"] = static_cast<double>(held) / (1 << 20);
    state.counters["rss_after_mb"] = static_cast<double>(after) / (1 << 20);
}
BENCHMARK(HelperMemoryAfterPartialBodies)->Iterations(1)->Unit(benchmark::kMillisecond);

#endif

} // namespace
} // namespace korvel::helper
