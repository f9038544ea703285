// The helper's HTTP server on the IPv4 loopback address: one coroutine per connection, every read and write with a
// deadline, header and body limits, a cap on open connections per caller account, the Host/Origin guard and the
// caller checks in front of the routes, and the blocking route work on a pool of its own. shutdown() stops
// accepting and lets open requests finish.
#pragma once

#include "server/caller_check.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace boost::asio {
class io_context;
class thread_pool;
} // namespace boost::asio

namespace korvel::helper {

class HelperTasks;

struct ServerLimits {
    std::size_t headerLimit = 64 * 1024;
    std::size_t bodyLimit = 64 * 1024;
    std::chrono::milliseconds requestTimeout{10'000}; // one request, from its first byte to its last
    // How long a connection may stay open after it was accepted or after its last request answered with success:
    // refused requests do not keep a connection open.
    std::chrono::milliseconds idleTimeout{60'000};
    std::chrono::milliseconds writeTimeout{10'000};
    // Open connections of one account at most: above it, of that account's connections waiting for a request, the
    // one longest without a request answered with success (or since it was accepted) is closed; while every one of
    // them is busy, up to twice as many may be open, and beyond that a new one of that account is closed at once.
    // One account's connections never make room for another's. This is the served account's budget; another's is
    // below.
    std::size_t connectionLimit = 64;
    // A connection of another account than the served one is held this long before its refusal, so that a caller
    // that loops gets one refusal per connection held instead of as many as the server can send; of one such
    // account at most `refusedConnectionLimit` are open, and beyond that a new one is closed at once.
    std::chrono::milliseconds refusalDelay{1000};
    std::size_t refusedConnectionLimit = 1024;
    // Connections of every other account together, the managed core's included: beyond it a new one of any of
    // them is closed at once.
    std::size_t foreignConnectionLimit = 4096;
    // Connections accepted whose account is still being found: while this many are, the next waits in the
    // system's queue.
    std::size_t classifyingLimit = 256;
    // On Linux, a connection whose caller has sent nothing is left with the system this long (whole seconds)
    // before it is accepted, so that one closed or reset before its first byte is never accepted at all. Zero
    // accepts every connection at once.
    std::chrono::seconds silentConnectionDelay{1};
};

// Above the served account's cap, while none of its connections can be closed to make room, this many times the
// cap may be open.
inline constexpr std::size_t kBusyAllowance = 2;
// Descriptors kept for what is not a connection: the listener, the core's pipes, files read, lookups' sockets.
inline constexpr std::size_t kSpareDescriptors = 128;

// The limits that fit a process allowed `descriptors` open at once: the served account's connections, those being
// classified and the spare ones are set aside first, and the other accounts share what is left (each at most
// `limits.refusedConnectionLimit`). Too few descriptors for that leave the other accounts one connection each.
ServerLimits limitsForDescriptors(std::uint64_t descriptors, ServerLimits limits = {});

// The account behind a connection's caller (callerAccount); none when it cannot be found.
using CallerAccount = std::function<std::optional<std::string>(const LoopbackConnection& connection)>;
// Whether the caller behind a connection runs the installed client (isInstalledClient), or is the managed core.
using CallerCheck = std::function<bool(const LoopbackConnection& connection)>;

// Whom the server answers. The account of every connection is found first, on threads of their own; a connection
// of any other account than the served one gets only a refusal, after a delay (ServerLimits). So does one held by
// the managed core, which runs as the served account and carries whatever any local program asks it to (its mixed
// port): counted apart from both. Of the served account, only a caller that runs the installed client may use
// /start, /stop and /logs: checked once per connection, on threads of their own, so that slow checks never hold
// up /ping.
struct CallerPolicy {
    std::optional<std::string> servedAccount; // none: the helper serves nobody
    CallerAccount account;
    CallerCheck runsClient;
    CallerCheck heldByCore; // empty: no connection is
};

class HelperServer {
public:
    HelperServer(boost::asio::io_context& io, boost::asio::thread_pool& blocking, HelperTasks& tasks,
                 CallerPolicy callers, ServerLimits limits = {});
    ~HelperServer();
    HelperServer(const HelperServer&) = delete;
    HelperServer& operator=(const HelperServer&) = delete;

    // Binds 127.0.0.1:port with the system's largest backlog (port 0 takes a free one); on Windows exclusively, so
    // that no other socket binds the address beside it. Throws PortTakenError "bind helper server: port <port> on
    // 127.0.0.1 is held by another program" with the system's text as cause when another socket holds the address,
    // HelperError "bind helper server: " followed by the system's text otherwise.
    void bind(unsigned short port);
    unsigned short port() const;
    // Accepts and serves connections on the io_context until shutdown().
    void start();
    // Thread-safe; the io_context runs out of work once the open requests have finished.
    void shutdown();

private:
    class Impl;
    std::shared_ptr<Impl> _impl;
};

} // namespace korvel::helper
