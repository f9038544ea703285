/*
 * Gives the helper tests their surroundings: throwaway folders, HTTP connections with deadlines, a
 * server inside the test process, and the pipe end that a started core connects to. ServerHarness
 * joins HelperTasks and HelperServer, fills in the caller checks a test left open and runs the
 * io_context on two threads; tests reach it through request or HttpConnection. CallerBook lets a
 * test name the account behind a connection, shared with the server's threads under a mutex. A
 * session id leads to a pipe address, and startBody sends both. Pipes, process checks and
 * environment variables are written once for Windows and once for POSIX systems.
 */
#include "test_support.h"

#include "common/paths.h"
#include "core/sha256.h"
#include "core_digest.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http.hpp>

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <random>

#ifdef _WIN32
#include <windows.h>
#endif
#include <fstream>
#ifndef _WIN32
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace korvel::helper::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;

// The counter separates folders within one process, the random number those of processes running
// side by side. The name holds spaces, so a path left unquoted in a command line breaks.
TempDir::TempDir()
{
    static std::atomic<int> counter{0};
    std::random_device random;
    _path = fs::temp_directory_path()
            / ("korvel helper test " + std::to_string(random()) + "-" + std::to_string(counter++));
    fs::create_directories(_path);
}

TempDir::~TempDir()
{
    // A destructor must not throw, so a file that cannot be deleted is simply left behind.
    std::error_code ignored;
    fs::remove_all(_path, ignored);
}

fs::path testbedDir() { return currentExecutablePath().parent_path() / KORVEL_HELPER_TESTBED; }

fs::path standinCore() { return testbedDir() / kCoreExecutableName; }

std::string standinDigest() { return kExpectedCoreSha256; }

void copyExecutable(const fs::path& from, const fs::path& to)
{
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    // Adds the owner's rights and leaves the other permission bits as they were copied.
    fs::permissions(to, fs::perms::owner_all, fs::perm_options::add);
}

// Gives 32 hexadecimal digits. The generator is seeded once and shared, so the lock is needed when
// several threads ask for ids.
std::string newSessionId()
{
    static std::mutex mutex;
    static std::mt19937_64 generator{std::random_device{}()};
    const std::lock_guard lock(mutex);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 32; ++i)
        id.push_back(kDigits[generator() % 16]);
    return id;
}

std::string pipeAddress(const std::string& sessionId)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string id = sessionId;
    // Moves each digit up by one, with f wrapping to 0: "09af" becomes "1ab0". The address thus
    // differs from the session id, and code that mixes up the two does not match by chance. A
    // character that is no lower-case hexadecimal digit becomes 0, because npos + 1 is 0.
    for (auto& c : id)
        c = kDigits[(std::string_view(kDigits).find(c) + 1) % 16];
    return R"(\\.\pipe\KorvelCore_)" + id;
}

// The lookup is exact and HttpConnection::read stores names in lower case, so ask for
// "content-type", not "Content-Type".
std::optional<std::string> HttpReply::header(const std::string& name) const
{
    const auto found = headers.find(name);
    if (found == headers.end())
        return std::nullopt;
    return found->second;
}

// Throws when nobody listens on the port.
HttpConnection::HttpConnection(unsigned short port) : _socket(_io)
{
    _socket.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
}

unsigned short HttpConnection::localPort() const { return _socket.local_endpoint().port(); }

void HttpConnection::send(const std::string& bytes)
{
    // The server may answer and close before it has taken everything. The write error is dropped
    // so that the test can still read that reply.
    boost::system::error_code ignored;
    asio::write(_socket, asio::buffer(bytes), ignored);
}

// Ends only the sending side; a reply can still be read.
void HttpConnection::halfClose()
{
    boost::system::error_code ignored;
    _socket.shutdown(tcp::socket::shutdown_send, ignored);
}

// An operation still pending at the deadline is cancelled and run to its end: its handler refers to the caller's
// locals.
bool HttpConnection::runFor(const bool& done, std::chrono::milliseconds deadline)
{
    // An io_context that ran out of work stays stopped until restart, so without this a second
    // operation on the connection would never run.
    _io.restart();
    _io.run_for(deadline);
    if (done)
        return true;
    // Cancelling makes the pending handler complete with operation_aborted, and the run below lets
    // it do so while the caller's locals still exist.
    _socket.cancel();
    _io.restart();
    _io.run();
    return false;
}

// A timeout and a failed read both give a reply whose `received` was not set here. Bytes read past
// the message stay in `_buffer` for the next call.
HttpReply HttpConnection::read(std::chrono::milliseconds deadline)
{
    http::response_parser<http::string_body> parser;
    // A body above 16 MiB ends the read with an error instead of filling memory.
    parser.body_limit(16 * 1024 * 1024);
    bool done = false;
    boost::system::error_code error;
    http::async_read(_socket, _buffer, parser, [&](boost::system::error_code result, std::size_t) {
        done = true;
        error = result;
    });
    if (!runFor(done, deadline))
        return {};
    HttpReply reply;
    if (error)
        return reply;
    const auto& message = parser.get();
    reply.received = true;
    reply.status = message.result_int();
    for (const auto& field : message) {
        std::string name(field.name_string());
        // Header names are case-insensitive, so they are folded for the map. tolower needs a value
        // in the range of unsigned char, hence the inner cast. Of repeated fields the last one
        // wins.
        for (auto& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        reply.headers[name] = std::string(field.value());
    }
    reply.body = message.body();
    return reply;
}

std::string HttpConnection::readHead(std::chrono::milliseconds deadline)
{
    bool done = false;
    boost::system::error_code error;
    std::size_t size = 0;
    // Bytes left by an earlier read come first. async_read_until searches them before it touches
    // the socket, so a head that has already arrived is found at once.
    std::string text(static_cast<const char*>(_buffer.data().data()), _buffer.size());
    _buffer.clear();
    asio::async_read_until(_socket, asio::dynamic_buffer(text), "\r\n\r\n",
                           [&](boost::system::error_code result, std::size_t count) {
                               done = true;
                               error = result;
                               size = count;
                           });
    if (!runFor(done, deadline))
        return {};
    if (error)
        return {};
    // `size` counts up to and including the blank line, but more may have been read. With 120
    // bytes read and a head of 100, the other 20 go back to `_buffer`, where read finds them.
    const std::size_t rest = text.size() - size;
    asio::buffer_copy(_buffer.prepare(rest), asio::buffer(text.data() + size, rest));
    _buffer.commit(rest);
    text.resize(size);
    return text;
}

bool HttpConnection::closedWithin(std::chrono::milliseconds deadline)
{
    bool closed = false;
    std::array<char, 4096> sink;
    // Declared before it is assigned because the lambda passes itself on to the next read.
    // Incoming data is thrown away until an error ends the chain.
    std::function<void(boost::system::error_code, std::size_t)> onRead;
    onRead = [&](boost::system::error_code error, std::size_t) {
        if (error) {
            // operation_aborted comes from runFor's own cancel at the deadline, when the
            // connection was still open. End of stream and a reset both count as closed.
            closed = error != asio::error::operation_aborted;
            return;
        }
        _socket.async_read_some(asio::buffer(sink), onRead);
    };
    _socket.async_read_some(asio::buffer(sink), onRead);
    return runFor(closed, deadline);
}

std::string requestText(unsigned short port, const std::string& method, const std::string& target,
                        const std::string& body, const std::string& extraHeaders, bool keepAlive)
{
    std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    if (!body.empty())
        text += "Content-Type: application/json\r\n";
    // Each extra header must bring its own line end, since the next header follows directly.
    text += extraHeaders;
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    text += keepAlive ? "\r\n" : "Connection: close\r\n\r\n";
    text += body;
    return text;
}

HttpReply request(unsigned short port, const std::string& method, const std::string& target, const std::string& body,
                  const std::string& extraHeaders)
{
    HttpConnection connection(port);
    connection.send(requestText(port, method, target, body, extraHeaders));
    return connection.read();
}

std::string startBody(const std::string& sessionId)
{
    nlohmann::json body{{"address", pipeAddress(sessionId)}, {"sessionId", sessionId}};
    return body.dump();
}

std::string stopBody(const std::string& sessionId) { return nlohmann::json{{"sessionId", sessionId}}.dump(); }

ServerOptions largeCoreOptions(const TempDir& dir, std::uintmax_t size)
{
    const fs::path core = dir.path() / kCoreExecutableName;
    copyExecutable(standinCore(), core);
    // Growing the file appends zero bytes and keeps the executable's own content in front, as long
    // as `size` is not below its length. The digest has to be taken afterwards, as it covers the
    // added bytes.
    fs::resize_file(core, size);
    Sha256 digest;
    std::ifstream in(core, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    // The last block is usually short: read then fails, but gcount still tells what arrived. With
    // 2.5 MiB, two reads succeed and the third fails with 524288 bytes, which must be hashed too;
    // the next gives 0 and ends the loop.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
        digest.update(buffer.data(), static_cast<std::size_t>(in.gcount()));
    ServerOptions options;
    options.coreExecutable = core;
    options.expectedSha256 = digest.finishHex();
    return options;
}

// Callers left unset in the options get the real checks; a test replaces only those it wants to
// control.
ServerHarness::ServerHarness(ServerOptions options)
{
    HelperSettings settings{options.expectedSha256, currentExecutablePath(), options.coreExecutable,
                            options.termination, options.launch};
    _tasks = std::make_unique<HelperTasks>(std::move(settings), _ring);
    const fs::path client = options.client.value_or(currentExecutablePath());
    CallerPolicy callers{options.servedAccount, options.callerAccount, options.callerCheck, options.heldByCore};
    if (!callers.account)
        callers.account = callerAccount;
    if (!callers.runsClient)
        callers.runsClient = [client](const LoopbackConnection& connection) {
            return isInstalledClient(connection, client);
        };
    if (!callers.heldByCore)
        callers.heldByCore = [tasks = _tasks.get()](const LoopbackConnection& connection) {
            const auto core = tasks->managedCorePid();
            return core && isHeldByProcess(connection, *core);
        };
    _server = std::make_unique<HelperServer>(_io, _blocking, *_tasks, std::move(callers), options.limits);
    _server->bind(options.port);
    _server->start();
    // The threads come last: run returns at once when there is no work, so the server must be
    // started before. A failed bind throws while no thread exists yet.
    for (int i = 0; i < 2; ++i)
        _threads.emplace_back([this] { _io.run(); });
}

ServerHarness::~ServerHarness()
{
    // The network side ends first, then the core, and the blocking pool is waited for before the
    // members its work may use are destroyed.
    shutdown();
    _tasks->stopManagedCoreOnShutdown();
    _blocking.join();
}

void ServerHarness::shutdown()
{
    // A test may call this itself and the destructor calls it again; joining a thread twice would
    // throw.
    if (_stopped)
        return;
    _stopped = true;
    _server->shutdown();
    // The io_context is not stopped by force, so the joins return only once the server's shutdown
    // has left it no work.
    for (auto& thread : _threads)
        thread.join();
}

CallerAccount ownAccountForEveryCaller()
{
    return [account = processAccount()](const LoopbackConnection&) { return std::optional(account); };
}

// Held through a shared pointer, so a lookup stored in a server stays valid after its CallerBook
// is gone.
struct CallerBook::State {
    std::mutex mutex;
    std::condition_variable named;
    std::map<unsigned short, std::optional<std::string>> accounts;
};

CallerBook::CallerBook() : _state(std::make_shared<State>()) {}

// The key is the client's local port, which the server sees as the caller's port. An empty account
// records a caller whose account cannot be told.
void CallerBook::name(const HttpConnection& connection, std::optional<std::string> account)
{
    {
        const std::lock_guard lock(_state->mutex);
        _state->accounts[connection.localPort()] = std::move(account);
    }
    _state->named.notify_all();
}

CallerAccount CallerBook::lookup() const
{
    return [state = _state](const LoopbackConnection& connection) -> std::optional<std::string> {
        std::unique_lock lock(state->mutex);
        // The port is known only after connecting, so the server may ask before the test has named
        // it; the lookup waits up to 10 seconds. Using count here avoids creating an entry, which
        // would look like a name.
        const bool named =
            state->named.wait_for(lock, 10s, [&] { return state->accounts.count(connection.callerPort); });
        if (!named)
            return std::nullopt;
        return state->accounts[connection.callerPort];
    };
}

namespace {

// A message of the pipe: its length in four bytes, least significant first, then the text.
std::string pipeMessages(const std::vector<std::string>& texts)
{
    std::string messages;
    for (const auto& text : texts) {
        // A text of 300 bytes, 0x12C, is preceded by 2C 01 00 00.
        const auto size = static_cast<std::uint32_t>(text.size());
        for (int shift = 0; shift < 32; shift += 8)
            messages.push_back(static_cast<char>((size >> shift) & 0xFF));
        messages += text;
    }
    return messages;
}

} // namespace

#ifdef _WIN32

struct CorePipeServer::Impl {
    std::string greeting;
    std::wstring name;
    std::thread thread;
    std::mutex mutex;
    // Kept until the destructor, so that the core's connections stay open for the whole test.
    std::vector<HANDLE> connected;
    std::atomic<bool> stopping{false};
};

CorePipeServer::CorePipeServer(std::string address, std::vector<std::string> calls)
    : _address(std::move(address)), _impl(std::make_unique<Impl>())
{
    _impl->greeting = pipeMessages(calls);
    // Widens character by character, which is right for ASCII addresses only.
    _impl->name.assign(_address.begin(), _address.end());
    _impl->thread = std::thread([impl = _impl.get()] {
        while (!impl->stopping) {
            const HANDLE pipe = CreateNamedPipeW(impl->name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                                                 PIPE_UNLIMITED_INSTANCES, 65536, 65536, 0, nullptr);
            if (pipe == INVALID_HANDLE_VALUE)
                return;
            // A client may connect between the creation of the pipe and this call.
            // ConnectNamedPipe then returns zero with ERROR_PIPE_CONNECTED, which is a success.
            const bool ok = ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
            const std::lock_guard lock(impl->mutex);
            if (!ok || impl->stopping) {
                CloseHandle(pipe);
                continue;
            }
            DWORD written = 0;
            if (!impl->greeting.empty())
                WriteFile(pipe, impl->greeting.data(), static_cast<DWORD>(impl->greeting.size()), &written, nullptr);
            impl->connected.push_back(pipe);
        }
    });
}

CorePipeServer::~CorePipeServer()
{
    // Must be set before the wake-up connection, or the thread would take that one for a core's
    // and wait for another.
    _impl->stopping = true;
    // A connection of our own wakes the waiting ConnectNamedPipe.
    const HANDLE wake = CreateFileW(_impl->name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    _impl->thread.join();
    if (wake != INVALID_HANDLE_VALUE)
        CloseHandle(wake);
    for (HANDLE pipe : _impl->connected)
        CloseHandle(pipe);
}

bool processAlive(std::uint32_t pid)
{
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!process)
        return false;
    // A process handle is signalled once the process has ended, so a timeout after no wait at all
    // means it is still running.
    const bool alive = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return alive;
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value) : _name(std::move(name))
{
    SetEnvironmentVariableA(_name.c_str(), value.c_str());
}

// Removes the variable; a value it had before is not restored.
ScopedEnvironment::~ScopedEnvironment() { SetEnvironmentVariableA(_name.c_str(), nullptr); }

#else

struct CorePipeServer::Impl {
    std::string greeting;
    fs::path folder;
    int listener = -1;
    std::thread thread;
    std::mutex mutex;
    std::vector<int> connected;
};

CorePipeServer::CorePipeServer(std::string address, std::vector<std::string> calls)
    : _address(std::move(address)), _impl(std::make_unique<Impl>())
{
    _impl->greeting = pipeMessages(calls);
    // The stand-in core maps the address to /tmp/KorvelCore_<id>/pipe.
    _impl->folder = "/tmp/" + _address.substr(std::string(R"(\\.\pipe\)").size());
    fs::create_directories(_impl->folder);
    ::chmod(_impl->folder.c_str(), 0700);
    const std::string socketPath = (_impl->folder / "pipe").native();
    _impl->listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un local{};
    local.sun_family = AF_UNIX;
    // With a 32-digit id the path has 16 + 32 + 5 = 53 characters and fits the 108 bytes that
    // Linux gives sun_path.
    std::snprintf(local.sun_path, sizeof local.sun_path, "%s", socketPath.c_str());
    ::bind(_impl->listener, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    ::listen(_impl->listener, 16);
    _impl->thread = std::thread([impl = _impl.get()] {
        for (;;) {
            // Fails once the destructor shuts the listener down, which ends the thread.
            const int connection = ::accept4(impl->listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                return;
            if (!impl->greeting.empty()) {
                [[maybe_unused]] const auto written =
                    ::send(connection, impl->greeting.data(), impl->greeting.size(), MSG_NOSIGNAL);
            }
            const std::lock_guard lock(impl->mutex);
            impl->connected.push_back(connection);
        }
    });
}

CorePipeServer::~CorePipeServer()
{
    ::shutdown(_impl->listener, SHUT_RDWR);
    // The shutdown above wakes the blocked accept. The descriptor is closed only after the join,
    // so its number cannot be reused while the thread still holds it.
    _impl->thread.join();
    ::close(_impl->listener);
    for (const int connection : _impl->connected)
        ::close(connection);
    std::error_code ignored;
    fs::remove_all(_impl->folder, ignored);
}

bool processAlive(std::uint32_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return false;
    // The state letter follows the program name in brackets, as in "42 (a) b) S 1". The name may
    // itself hold brackets and spaces, so the last one counts. Z is a zombie: ended, but not yet
    // collected by its parent, and so not alive.
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value) : _name(std::move(name))
{
    ::setenv(_name.c_str(), value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment() { ::unsetenv(_name.c_str()); }

#endif

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    // The condition is tried before the clock is read, so even a deadline of zero checks it once.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

} // namespace korvel::helper::test
