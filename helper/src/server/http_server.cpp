#include "server/http_server.h"

#include "common/failure.h"
#include "server/http_message.h"
#include "protocol/helper_tasks.h"
#include "protocol/routes.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace korvel::helper {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::size_t kFirstReadSize = 4096;
// After refusing an oversized or malformed request, what the client still sends is read and dropped for a while,
// so that closing does not reset the connection before the client has read the reply.
constexpr std::size_t kDrainLimit = 1024 * 1024;
constexpr std::chrono::milliseconds kDrainTimeout{1000};
constexpr std::chrono::milliseconds kAcceptRetryDelay{50};
// A connection's read buffer above this is given back once its request is done.
constexpr std::size_t kKeptBufferSize = 16 * 1024;
// Finding a connection's account is cheap (one lookup in the kernel's table), so a few threads keep up with a flood.
constexpr std::size_t kAccountThreads = 2;
// A connection whose account was not found at first is asked about again on a thread of its own: most such
// callers are strangers, and their second look-ups never queue in front of a new connection's first.
constexpr std::size_t kSecondLookThreads = 1;
// How often the accept loop looks again while too many connections are being classified.
constexpr std::chrono::milliseconds kClassifyingPause{5};
// Checks of the caller's executable run on threads of their own: they are asked only for the served account.
constexpr std::size_t kCallerCheckThreads = 2;

constexpr auto kAwaitTuple = asio::as_tuple(asio::use_awaitable);

using SteadyTime = std::chrono::steady_clock::time_point;
using Account = std::optional<std::string>;

// The budget a connection counts in: its account's, or the managed core's, whatever account that runs as.
struct Share {
    Account account;
    bool core = false;
    auto operator<=>(const Share&) const = default;
};

// A connection as the registry sees it.
struct Connection {
    asio::any_io_executor executor;
    Share share;
    bool served = false; // of the served account, and not the managed core's
    // On the connection's strand only:
    beast::tcp_stream* stream = nullptr; // owned by the serving coroutine
    asio::steady_timer* hold = nullptr;  // owned by the serving coroutine, while another account is held
    bool idle = false;                   // waiting for the first byte of a request
    // Under the registry's lock: accepted, or last answered with success, then.
    SteadyTime usefulSince;
    bool waiting = true; // for a request or the rest of one, not being served

    std::atomic<bool> closing{false}; // closed to make room for a newer connection
};

// The open connections of one account.
struct Budget {
    std::set<std::shared_ptr<Connection>> connections;
    std::size_t closing = 0; // connections told to close
};

} // namespace

class HelperServer::Impl : public std::enable_shared_from_this<Impl> {
public:
    Impl(asio::io_context& io, asio::thread_pool& blocking, HelperTasks& tasks, CallerPolicy callers,
         ServerLimits limits)
        : _io(io),
          _blocking(blocking),
          _tasks(tasks),
          _callers(std::move(callers)),
          _limits(limits),
          _acceptor(asio::make_strand(io))
    {
    }

    void bind(unsigned short port)
    {
        const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
        boost::system::error_code error;
        _acceptor.open(endpoint.protocol(), error);
#ifdef _WIN32
        // No other program may bind the same port beside the helper and take its connections.
        if (!error) {
            BOOL exclusive = TRUE;
            if (setsockopt(_acceptor.native_handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                           reinterpret_cast<const char*>(&exclusive), sizeof exclusive)
                != 0)
                error.assign(WSAGetLastError(), boost::system::system_category());
        }
#else
        // A restarted helper can bind again while connections of the previous one linger in TIME_WAIT.
        if (!error)
            _acceptor.set_option(tcp::acceptor::reuse_address(true), error);
#endif
        if (!error)
            _acceptor.bind(endpoint, error);
        // The system's queue of connections not yet accepted is shared by every caller: while it is full, a new
        // connection waits for the system to try again (a second or more), whoever makes it. As deep as the system
        // allows, it holds every looping caller at once, and the accept loop empties it quickly.
        if (!error)
            _acceptor.listen(tcp::acceptor::max_listen_connections, error);
#ifdef __linux__
        // A connection stays with the system until its caller sends something: one that is reset or closed before
        // then (a caller that connects and resets in a loop) never reaches the queue above, so it neither fills it
        // nor puts work in front of the served user's connections. Best effort: without it, such a connection is
        // dropped once accepted, before its account is looked up.
        if (!error && _limits.silentConnectionDelay.count() > 0) {
            const int seconds = static_cast<int>(_limits.silentConnectionDelay.count());
            ::setsockopt(_acceptor.native_handle(), IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds);
        }
#endif
        if (error) {
            boost::system::error_code ignored;
            _acceptor.close(ignored);
            const std::string system = systemErrorText(static_cast<std::uint32_t>(error.value()));
            // Any account may bind the port while the helper is down: say so, as the system's text does not.
            if (error == asio::error::address_in_use)
                throw PortTakenError("bind helper server: " + portTakenText(port), system);
            throw HelperError("bind helper server: " + system);
        }
        _port = _acceptor.local_endpoint().port();
    }

    unsigned short port() const { return _port; }

    void start() { asio::co_spawn(_acceptor.get_executor(), accept(shared_from_this()), asio::detached); }

    void shutdown()
    {
        _stopping = true;
        asio::post(_acceptor.get_executor(), [self = shared_from_this()] {
            boost::system::error_code ignored;
            self->_acceptor.close(ignored);
        });
        const std::lock_guard lock(_registryMutex);
        for (const auto& [account, budget] : _budgets) {
            for (const auto& connection : budget.connections) {
                asio::post(connection->executor, [connection] {
                    if (connection->hold)
                        connection->hold->cancel();
                    if (connection->idle && connection->stream)
                        connection->stream->cancel();
                });
            }
        }
    }

    ~Impl()
    {
        _accounts.join();
        _secondLooks.join();
        _checks.join();
    }

private:
    static asio::awaitable<void> accept(std::shared_ptr<Impl> self)
    {
        while (self->_acceptor.is_open()) {
            // Each connection being classified holds a descriptor: beyond the limit the rest wait in the system's
            // queue, which costs the helper none.
            while (self->_classifying >= self->_limits.classifyingLimit && self->_acceptor.is_open()) {
                asio::steady_timer pause(self->_acceptor.get_executor(), kClassifyingPause);
                co_await pause.async_wait(kAwaitTuple);
            }
            auto [error, socket] = co_await self->_acceptor.async_accept(asio::make_strand(self->_io), kAwaitTuple);
            if (error) {
                if (error == asio::error::operation_aborted || !self->_acceptor.is_open())
                    break;
                // Out of descriptors and the like: try again shortly instead of spinning.
                asio::steady_timer pause(self->_acceptor.get_executor(), kAcceptRetryDelay);
                co_await pause.async_wait(kAwaitTuple);
                continue;
            }
            // Who calls is found on the connection's own strand, so that the accept loop goes straight on.
            auto executor = socket.get_executor();
            ++self->_classifying;
            asio::co_spawn(executor, serve(self, beast::tcp_stream(std::move(socket))), asio::detached);
        }
    }

    // Registers a new connection of `share`. At the served account's cap its connection that has waited longest
    // for a request is closed to make room; when every one of them is busy with a request there is no room and none
    // is returned. Another account's connections are all busy, held before their refusal: at its cap, or at the cap
    // of all other accounts together, none is returned.
    std::shared_ptr<Connection> admit(const Share& share, const asio::any_io_executor& executor)
    {
        const std::lock_guard lock(_registryMutex);
        if (_stopping)
            return nullptr;
        const bool served = !share.core && share.account && share.account == _callers.servedAccount;
        const auto existing = _budgets.find(share);
        const std::size_t open = existing == _budgets.end() ? 0 : existing->second.connections.size();
        if (!served && (open >= _limits.refusedConnectionLimit || _foreignOpen >= _limits.foreignConnectionLimit))
            return nullptr;
        Budget& budget = existing == _budgets.end() ? _budgets[share] : existing->second;
        std::shared_ptr<Connection> oldest;
        if (served && budget.connections.size() - budget.closing >= _limits.connectionLimit) {
            for (const auto& candidate : budget.connections) {
                if (candidate->waiting && !candidate->closing
                    && (!oldest || candidate->usefulSince < oldest->usefulSince))
                    oldest = candidate;
            }
            // Every connection busy (a request under way, say): a few more may open, so that a /ping still gets
            // through, but never without bound.
            if (!oldest && budget.connections.size() >= _limits.connectionLimit * kBusyAllowance)
                return nullptr; // the account has connections, so its budget stays
        }
        if (oldest) {
            oldest->closing = true;
            ++budget.closing;
            asio::post(oldest->executor, [self = shared_from_this(), oldest] {
                if (oldest->stream && self->isWaiting(*oldest))
                    oldest->stream->cancel();
            });
        }
        auto connection = std::make_shared<Connection>();
        connection->executor = executor;
        connection->share = share;
        connection->served = served;
        connection->usefulSince = std::chrono::steady_clock::now();
        budget.connections.insert(connection);
        if (!served)
            ++_foreignOpen;
        return connection;
    }

    void release(const std::shared_ptr<Connection>& connection)
    {
        const std::lock_guard lock(_registryMutex);
        const auto found = _budgets.find(connection->share);
        if (found == _budgets.end())
            return;
        Budget& budget = found->second;
        if (connection->closing)
            --budget.closing;
        if (budget.connections.erase(connection) > 0 && !connection->served)
            --_foreignOpen;
        if (budget.connections.empty())
            _budgets.erase(found);
    }

    bool isWaiting(const Connection& connection)
    {
        const std::lock_guard lock(_registryMutex);
        return connection.waiting;
    }

    void setWaiting(Connection& connection, bool waiting)
    {
        const std::lock_guard lock(_registryMutex);
        connection.waiting = waiting;
    }

    void setUseful(Connection& connection, SteadyTime now)
    {
        const std::lock_guard lock(_registryMutex);
        connection.usefulSince = now;
    }

    static asio::awaitable<void> serve(std::shared_ptr<Impl> self, beast::tcp_stream stream)
    {
        boost::system::error_code error;
        const auto helperSide = stream.socket().local_endpoint(error);
        const auto callerSide = stream.socket().remote_endpoint(error);
        std::shared_ptr<Connection> connection;
        bool gone = false; // the caller closed or reset the connection without a byte
        // A caller that has already reset or closed the connection without a byte is owed nothing: dropped before
        // any look-up, so that a caller that connects and resets in a loop costs little more than the accept.
        if (error || hasGoneAlready(stream)) {
            --self->_classifying;
        } else {
            const LoopbackConnection peer{helperSide.address().to_v4().to_uint(), helperSide.port(),
                                          callerSide.address().to_v4().to_uint(), callerSide.port()};
            auto identify = [callers = &self->_callers, peer] { return shareOf(*callers, peer); };
            const Share share = co_await onPool(self->_accounts, identify);
            connection = self->admit(share, stream.get_executor());
            --self->_classifying;
            if (connection && !share.account) {
                // Some systems (wine) name no owner for a connection before its caller's first write: asked again
                // once the caller has sent something. A caller that has gone meanwhile is not waited for.
                connection->stream = &stream;
                connection->idle = true;
                bool readable = false;
                if (!self->_stopping) {
                    const bool sent = co_await self->untilReadable(stream);
                    readable = sent;
                }
                connection->idle = false;
                connection->stream = nullptr;
                gone = readable && hasGone(stream);
                if (readable && !gone && !self->_stopping) {
                    const Share again = co_await onPool(self->_secondLooks, identify);
                    if (again.account) {
                        self->release(connection);
                        connection = self->admit(again, stream.get_executor());
                    }
                }
            }
            if (connection && !connection->served && !gone)
                co_await self->hold(*connection);
            if (connection && !gone && !self->_stopping) {
                connection->stream = &stream;
                try {
                    co_await self->serveConnection(stream, *connection, peer);
                } catch (const std::exception&) {
                    // A connection's failure ends only that connection.
                }
                connection->stream = nullptr;
            }
        }
        boost::system::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream.close();
        if (connection)
            self->release(connection);
    }

    // The connection's share: its account, and for the served account whether the managed core holds it. A check
    // that fails counts as the core's: refused rather than served.
    static Share shareOf(const CallerPolicy& callers, const LoopbackConnection& peer)
    {
        Share share;
        try {
            share.account = callers.account(peer);
        } catch (const std::exception&) {
            return share;
        }
        if (share.account && share.account == callers.servedAccount && callers.heldByCore) {
            try {
                share.core = callers.heldByCore(peer);
            } catch (const std::exception&) {
                share.core = true;
            }
        }
        return share;
    }

    // Whether a readable connection was closed or reset by its caller before it sent anything.
    static bool hasGone(beast::tcp_stream& stream)
    {
        char byte = 0;
        boost::system::error_code error;
        const std::size_t count = stream.socket().receive(asio::buffer(&byte, 1), tcp::socket::message_peek, error);
        return error || count == 0;
    }

    // Whether the caller has closed or reset the connection before sending anything, without waiting.
    static bool hasGoneAlready(beast::tcp_stream& stream)
    {
        tcp::socket& socket = stream.socket();
        boost::system::error_code error;
        socket.non_blocking(true, error);
        if (error)
            return false;
        char byte = 0;
        const std::size_t count = socket.receive(asio::buffer(&byte, 1), tcp::socket::message_peek, error);
        const bool gone = error ? error != asio::error::would_block : count == 0;
        socket.non_blocking(false, error);
        return gone;
    }

    // Whether the caller has sent something (or closed) within the request's time limit.
    asio::awaitable<bool> untilReadable(beast::tcp_stream& stream)
    {
        tcp::socket& socket = stream.socket();
        asio::steady_timer limit(stream.get_executor(), _limits.requestTimeout);
        limit.async_wait([&socket](boost::system::error_code error) {
            if (!error)
                socket.cancel();
        });
        auto [error] = co_await socket.async_wait(tcp::socket::wait_read, kAwaitTuple);
        limit.cancel();
        co_return !error;
    }

    // Keeps another account's connection waiting for its refusal, unless the server stops meanwhile.
    asio::awaitable<void> hold(Connection& connection)
    {
        asio::steady_timer timer(connection.executor, _limits.refusalDelay);
        connection.hold = &timer;
        if (!_stopping)
            co_await timer.async_wait(kAwaitTuple);
        connection.hold = nullptr;
    }

    asio::awaitable<void> serveConnection(beast::tcp_stream& stream, Connection& connection, LoopbackConnection peer)
    {
        beast::flat_buffer buffer;
        // Renewed only by a request answered with success.
        SteadyTime openUntil = std::chrono::steady_clock::now() + _limits.idleTimeout;
        std::optional<bool> callerAllowed; // the caller check's verdict, once asked
        for (;;) {
            setWaiting(connection, true);
            if (buffer.size() == 0) {
                // Checked on the strand right before the read starts, so shutdown() either sees this
                // connection idle or the connection sees the shutdown, and a connection closed to make room
                // either is cancelled in its read or sees that here.
                connection.idle = true;
                if (_stopping || connection.closing || std::chrono::steady_clock::now() >= openUntil)
                    co_return;
                stream.expires_at(openUntil);
                auto [readError, count] = co_await stream.async_read_some(buffer.prepare(kFirstReadSize), kAwaitTuple);
                connection.idle = false;
                if (readError)
                    co_return;
                buffer.commit(count);
            }

            http::request_parser<http::string_body> parser;
            parser.header_limit(static_cast<std::uint32_t>(_limits.headerLimit));
            parser.body_limit(_limits.bodyLimit);
            stream.expires_after(_limits.requestTimeout);
            auto [readError, ignored] = co_await http::async_read(stream, buffer, parser, kAwaitTuple);
            if (readError == http::error::header_limit) {
                co_await refuse(stream, errorReply(431, "requestTooLarge", "request headers are larger than 64 KiB"));
                co_return;
            }
            if (readError == http::error::body_limit) {
                co_await refuse(stream, errorReply(413, "requestTooLarge", "request body is larger than 64 KiB"));
                co_return;
            }
            const bool malformed =
                readError && readError.category() == make_error_code(http::error::bad_target).category()
                && readError != http::error::end_of_stream && readError != http::error::partial_message;
            if (readError && !malformed)
                co_return; // slow, closed, cut short or reset: nobody is waiting for an answer
            if (malformed) {
                co_await refuse(stream, errorReply(400, "invalidRequest", "malformed HTTP request"));
                co_return;
            }

            setWaiting(connection, false);
            if (connection.closing)
                co_return;
            const auto& message = parser.get();
            const Request request = toRequest(message);
            const Reply reply = co_await respond(request, connection, peer, callerAllowed);
            // Another account gets nothing more on this connection than its refusal.
            const bool keepAlive = message.keep_alive() && !_stopping && connection.served;
            auto response = toResponse(reply, message.version(), keepAlive);
            stream.expires_after(_limits.writeTimeout);
            auto [writeError, written] = co_await http::async_write(stream, response, kAwaitTuple);
            if (writeError || !keepAlive)
                co_return;
            if (reply.status >= 200 && reply.status < 300) {
                const auto now = std::chrono::steady_clock::now();
                openUntil = now + _limits.idleTimeout;
                setUseful(connection, now);
            }
            // A large request leaves a large buffer behind; an idle connection keeps only a small one.
            if (buffer.capacity() > kKeptBufferSize)
                buffer.shrink_to_fit();
        }
    }

    // GCC 12 mishandles temporaries that live across a co_await, so the awaited values are named locals here.
    asio::awaitable<Reply> respond(const Request& request, const Connection& connection, LoopbackConnection peer,
                                   std::optional<bool>& callerAllowed)
    {
        if (auto refused = refuseForeignRequest(request, _port))
            co_return *refused;
        if (!connection.served)
            co_return accountRefusedReply(request.target);
        if (isClientOnlyPath(request.target)) {
            // The process behind a connection does not change: one check per connection.
            if (!callerAllowed) {
                auto checkCaller = [check = _callers.runsClient, peer] {
                    try {
                        return check(peer);
                    } catch (const std::exception&) {
                        return false;
                    }
                };
                const bool allowed = co_await onPool(_checks, std::move(checkCaller));
                callerAllowed = allowed;
            }
            if (!*callerAllowed)
                co_return callerRefusedReply();
        }
        auto call = std::make_shared<const RouteCall>(routeRequest(request));
        const std::string& caller = *connection.share.account;
        if (std::holds_alternative<Reply>(*call) || std::holds_alternative<LogsCall>(*call))
            co_return _tasks.run(*call, caller);
        auto work = [&tasks = _tasks, call, caller] { return tasks.run(*call, caller); };
        Reply reply = co_await onPool(_blocking, std::move(work));
        co_return reply;
    }

    template <class Work>
    static asio::awaitable<std::invoke_result_t<Work>> onPool(asio::thread_pool& pool, Work work)
    {
        using Result = std::invoke_result_t<Work>;
        auto task = [work = std::move(work)]() -> asio::awaitable<Result> { co_return work(); };
        Result result = co_await asio::co_spawn(pool, std::move(task), asio::use_awaitable);
        co_return result;
    }

    // Sends an error reply, stops sending, and reads what the client still sends for a short while before closing.
    asio::awaitable<void> refuse(beast::tcp_stream& stream, const Reply& reply)
    {
        auto response = toResponse(reply, 11, false);
        stream.expires_after(_limits.writeTimeout);
        auto [writeError, written] = co_await http::async_write(stream, response, kAwaitTuple);
        if (writeError)
            co_return;
        boost::system::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream.expires_after(kDrainTimeout);
        char sink[4096];
        for (std::size_t drained = 0; drained < kDrainLimit;) {
            auto [readError, count] = co_await stream.async_read_some(asio::buffer(sink), kAwaitTuple);
            if (readError)
                break;
            drained += count;
        }
    }

    asio::io_context& _io;
    asio::thread_pool& _blocking;
    HelperTasks& _tasks;
    const CallerPolicy _callers;
    const ServerLimits _limits;
    tcp::acceptor _acceptor;
    unsigned short _port = 0;
    std::atomic<bool> _stopping{false};
    asio::thread_pool _accounts{kAccountThreads};
    asio::thread_pool _secondLooks{kSecondLookThreads};
    asio::thread_pool _checks{kCallerCheckThreads};
    std::atomic<std::size_t> _classifying{0}; // accepted, account not yet found
    std::mutex _registryMutex;
    std::map<Share, Budget> _budgets; // of every share with an open connection
    std::size_t _foreignOpen = 0;     // connections not of the served account, under the registry's lock
};

ServerLimits limitsForDescriptors(std::uint64_t descriptors, ServerLimits limits)
{
    limits.classifyingLimit =
        static_cast<std::size_t>(std::clamp<std::uint64_t>(descriptors / 4, 1, limits.classifyingLimit));
    const std::uint64_t setAside =
        limits.connectionLimit * kBusyAllowance + limits.classifyingLimit + kSpareDescriptors;
    const std::uint64_t left = descriptors > setAside ? descriptors - setAside : 0;
    limits.foreignConnectionLimit =
        static_cast<std::size_t>(std::clamp<std::uint64_t>(left, 1, limits.foreignConnectionLimit));
    limits.refusedConnectionLimit = std::min(limits.refusedConnectionLimit, limits.foreignConnectionLimit);
    return limits;
}

HelperServer::HelperServer(asio::io_context& io, asio::thread_pool& blocking, HelperTasks& tasks, CallerPolicy callers,
                           ServerLimits limits)
    : _impl(std::make_shared<Impl>(io, blocking, tasks, std::move(callers), limits))
{
}

HelperServer::~HelperServer() = default;

void HelperServer::bind(unsigned short port) { _impl->bind(port); }

unsigned short HelperServer::port() const { return _impl->port(); }

void HelperServer::start() { _impl->start(); }

void HelperServer::shutdown() { _impl->shutdown(); }

} // namespace korvel::helper
