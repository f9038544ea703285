#pragma once

// The stand-in core's mixed port: one listener on 127.0.0.1 that serves HTTP CONNECT tunnels, absolute-form HTTP
// proxy requests and SOCKS5 (no authentication, CONNECT), told apart by the first byte, and forwards directly to
// the target. Only loopback targets are forwarded, so the demo never sends traffic off the machine; names other
// than "localhost" are refused without a lookup. One acceptor thread, one thread per connection; every member is
// safe to call from any thread.

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fake_core {

// A socket: Winsock's SOCKET, a descriptor elsewhere.
#ifdef _WIN32
using SocketHandle = std::uintptr_t;
#else
using SocketHandle = int;
#endif
inline constexpr SocketHandle kNoSocket = static_cast<SocketHandle>(-1);

class MixedPort {
public:
    MixedPort() = default;
    ~MixedPort();
    MixedPort(const MixedPort&) = delete;
    MixedPort& operator=(const MixedPort&) = delete;

    // Listens on 127.0.0.1:port instead of any earlier port; false with the error text when the port cannot be had
    // (an earlier listener then stays). The live connections stay either way.
    bool listen(int port, std::string& error);
    // Stops listening and closes every connection.
    void stop();
    int port() const;

    // The proxies and groups new connections are said to pass, leaf first.
    void setChains(std::vector<std::string> chains);

    // The live connections as the core's connections answer lists them.
    nlohmann::json connections() const;
    // False when no live connection has that id.
    bool close(const std::string& id);
    void closeAll();

    // Bytes carried since the start (or the last reset), client to target and back.
    long long totalUp() const { return _totalUp; }
    long long totalDown() const { return _totalDown; }
    void resetTotals();

    struct Connection;

private:
    void acceptLoop(SocketHandle listener, SocketHandle wake);
    void serve(std::shared_ptr<Connection> connection);
    void closeListener();
    // The bytes a handshake read past its end, on to the target.
    bool forward(Connection& connection, SocketHandle target, const std::string& bytes);

    mutable std::mutex _mutex; // guards everything below but the atomics
    std::condition_variable _idle;
    int _port = 0;
    SocketHandle _listener = kNoSocket;
    SocketHandle _wake[2] = {kNoSocket, kNoSocket};
    std::thread _acceptor;
    std::map<std::string, std::shared_ptr<Connection>> _connections;
    int _serving = 0; // connection threads still running
    std::vector<std::string> _chains{"DIRECT"};
    std::atomic<long long> _totalUp{0};
    std::atomic<long long> _totalDown{0};
};

} // namespace fake_core
