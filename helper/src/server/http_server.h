// The helper's HTTP server on the IPv4 loopback address: one coroutine per connection, every read and write with a
// deadline, header and body limits, a cap on open connections, the Host/Origin guard and the caller check in front
// of the routes, and the blocking route work on a pool of its own. shutdown() stops accepting and lets open
// requests finish.
#pragma once

#include "server/caller_check.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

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
    // Open connections at most: above it, of those waiting for a request, the one longest without a request
    // answered with success (or since it was accepted) is closed; while every connection is busy, up to twice as many
    // may be open, and beyond that a new one is closed at once.
    std::size_t connectionLimit = 64;
};

// Whether the caller behind a connection may use /start, /stop and /logs. Called once per connection, on threads
// of its own so that slow checks never hold up /ping.
using CallerCheck = std::function<bool(const LoopbackConnection& connection)>;

class HelperServer {
public:
    HelperServer(boost::asio::io_context& io, boost::asio::thread_pool& blocking, HelperTasks& tasks,
                 CallerCheck callerCheck, ServerLimits limits = {});
    ~HelperServer();
    HelperServer(const HelperServer&) = delete;
    HelperServer& operator=(const HelperServer&) = delete;

    // Binds 127.0.0.1:port with a backlog of 128 (port 0 takes a free one). Throws HelperError
    // "bind helper server: " followed by the system's text.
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
