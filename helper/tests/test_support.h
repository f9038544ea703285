// Shared pieces of the helper tests: temporary folders, an HTTP client over loopback with deadlines, the helper's
// server running in-process, and a server for the stand-in core's pipe so that started cores stay alive.
#pragma once

#include "core/core_log_ring.h"
#include "protocol/helper_tasks.h"
#include "server/http_server.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace korvel::helper::test {

using namespace std::chrono_literals;

// A folder whose path holds a space, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
};

// The installed helper in miniature that the build lays out (helper, stand-in core, probe client).
std::filesystem::path testbedDir();
std::filesystem::path standinCore();
// The stand-in core's digest, computed by the build.
std::string standinDigest();
// Copies `from` to `to` keeping it executable.
void copyExecutable(const std::filesystem::path& from, const std::filesystem::path& to);

// 32 lower-case hexadecimal digits, different on every call.
std::string newSessionId();
// The pipe of a session's core. Its id is not the session id, which the helper keeps off the core's command line:
// every digit of the session id moved on by one.
std::string pipeAddress(const std::string& sessionId);

struct HttpReply {
    bool received = false; // a whole response arrived before the deadline
    int status = 0;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    std::optional<std::string> header(const std::string& name) const;
};

// One client connection to 127.0.0.1.
class HttpConnection {
public:
    explicit HttpConnection(unsigned short port);
    unsigned short localPort() const;
    void send(const std::string& bytes);
    void halfClose();
    HttpReply read(std::chrono::milliseconds deadline = 10s);
    // The head of a message up to its blank line (a proxy's answer to CONNECT); empty when none came in time.
    // What follows stays for the next read.
    std::string readHead(std::chrono::milliseconds deadline = 10s);
    // True when the server closes the connection (or resets it) before the deadline.
    bool closedWithin(std::chrono::milliseconds deadline);

private:
    // Runs the started operation until done turns true or the deadline passes; true when it did in time.
    bool runFor(const bool& done, std::chrono::milliseconds deadline);

    boost::asio::io_context _io;
    boost::asio::ip::tcp::socket _socket;
    boost::beast::flat_buffer _buffer;
};

// A request with the helper's own Host, and a JSON body when one is given.
std::string requestText(unsigned short port, const std::string& method, const std::string& target,
                        const std::string& body = {}, const std::string& extraHeaders = {}, bool keepAlive = false);
HttpReply request(unsigned short port, const std::string& method, const std::string& target,
                  const std::string& body = {}, const std::string& extraHeaders = {});
std::string startBody(const std::string& sessionId);
std::string stopBody(const std::string& sessionId);

struct ServerOptions {
    std::string expectedSha256 = standinDigest();
    std::filesystem::path coreExecutable = standinCore();
    // The test's own account by default.
    std::optional<std::string> servedAccount = processAccount();
    // In place of the lookup of the caller's account.
    CallerAccount callerAccount;
    // Empty: the test executable itself is the installed client.
    std::optional<std::filesystem::path> client;
    // In place of the check against `client`.
    CallerCheck callerCheck;
    // In place of the check against the managed core's process.
    CallerCheck heldByCore;
    ServerLimits limits;
    unsigned short port = 0; // 0: a free one
    TerminationPolicy termination;
    CoreLauncher launch = launchCoreProcess;
};

// Options of a server whose core is the stand-in padded with zeros to `size` bytes (still the same program) in
// `dir`, trusted by its digest: a core that takes a while to hash.
ServerOptions largeCoreOptions(const TempDir& dir, std::uintmax_t size);

// The helper's server on a free loopback port, served by the same classes as the service.
class ServerHarness {
public:
    explicit ServerHarness(ServerOptions options = {});
    ~ServerHarness();
    unsigned short port() const { return _server->port(); }
    HelperTasks& tasks() { return *_tasks; }
    std::string logs() const { return _ring->joined(); }
    // Stops accepting and waits until the open requests have finished, as the service does.
    void shutdown();

private:
    std::shared_ptr<CoreLogRing> _ring = std::make_shared<CoreLogRing>();
    std::unique_ptr<HelperTasks> _tasks;
    boost::asio::io_context _io;
    boost::asio::thread_pool _blocking{8};
    std::unique_ptr<HelperServer> _server;
    std::vector<std::thread> _threads;
    bool _stopped = false;
};

// A lookup that finds this process's account for every connection, for tests of what comes after the lookup.
CallerAccount ownAccountForEveryCaller();

// The accounts of the test's own connections, named by the test once connected, for the server's lookup
// (lookup()). A lookup waits until its connection has been named; one never named, or named none, has no account.
class CallerBook {
public:
    CallerBook();
    void name(const HttpConnection& connection, std::optional<std::string> account);
    CallerAccount lookup() const;

private:
    struct State;
    std::shared_ptr<State> _state;
};

// Serves the stand-in core's pipe for one address and holds every connection; the cores end when it goes. Each
// connection is first sent `calls` (JSON texts), as the client would send them.
class CorePipeServer {
public:
    explicit CorePipeServer(std::string address, std::vector<std::string> calls = {});
    ~CorePipeServer();
    const std::string& address() const { return _address; }

private:
    struct Impl;
    std::string _address;
    std::unique_ptr<Impl> _impl;
};

// Whether a process with this id is alive (not ended, not a zombie).
bool processAlive(std::uint32_t pid);
// Waits, polling, until the condition holds or the deadline passes.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 10s);

// Sets an environment variable for the test's lifetime (started cores inherit the environment).
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::string& value);
    ~ScopedEnvironment();

private:
    std::string _name;
};

} // namespace korvel::helper::test
