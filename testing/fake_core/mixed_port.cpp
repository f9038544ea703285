/*
 * Runs an HTTP and SOCKS5 proxy on one loopback port and relays to loopback targets only. listen()
 * starts an acceptor thread, which enters a Connection in the table for a client and hands it to a
 * detached thread in serve(). There the first byte picks planSocks() or planHttp(), the resulting
 * Plan says where to connect and what to send, and bytes then flow both ways until both ends
 * finish. One mutex guards the table, the listener and the count of serving threads. Other threads
 * may shut a connection's sockets down, but its serving thread alone closes them.
 */
#include "mixed_port.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <string_view>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace fake_core {

using nlohmann::json;

namespace {

// The few calls that differ between Winsock and POSIX sockets; everything else is written once.
#ifdef _WIN32
constexpr int kShutBoth = SD_BOTH;
constexpr int kShutWrite = SD_SEND;
// Winsock raises no signal when the peer is gone, so send needs no flag here.
constexpr int kSendFlags = 0;
constexpr int kCloseOnExec = 0;

bool interrupted() { return WSAGetLastError() == WSAEINTR; }
std::string socketErrorText() { return "error " + std::to_string(WSAGetLastError()); }
void closeSocket(SocketHandle s) { ::closesocket(s); }
int pollSockets(pollfd* fds, unsigned count) { return ::WSAPoll(fds, count, -1); }
SocketHandle acceptSocket(SocketHandle listener) { return ::accept(listener, nullptr, nullptr); }

bool socketsReady()
{
    // A static local is initialised once even when threads race here, and a failed startup is
    // remembered, so every later call gives the same answer.
    static const bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

// Wakes the acceptor's poll: a loopback datagram socket (the read end) and one connected to it (the write end),
// since Winsock polls sockets only.
bool openWaker(SocketHandle (&wake)[2])
{
    wake[0] = ::socket(AF_INET, SOCK_DGRAM, 0);
    wake[1] = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 is left in the address, so bind lets the system choose a port; getsockname writes
    // that port back into the same variable, and connect then aims the write end at it.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    if (wake[0] != kNoSocket && wake[1] != kNoSocket
        && ::bind(wake[0], reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(wake[0], reinterpret_cast<sockaddr*>(&address), &size) == 0
        && ::connect(wake[1], reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return true;
    }
    // On failure both entries end as kNoSocket, so the caller has nothing of the waker to close.
    for (SocketHandle& s : wake) {
        if (s != kNoSocket) {
            ::closesocket(s);
        }
        s = kNoSocket;
    }
    return false;
}

void signalWaker(SocketHandle writeEnd)
{
    const char stop = 's';
    ::send(writeEnd, &stop, 1, 0);
}
#else
constexpr int kShutBoth = SHUT_RDWR;
constexpr int kShutWrite = SHUT_WR;
// Without this flag, sending to a peer that has gone would raise SIGPIPE; with it, send fails and
// sendAll reports false.
constexpr int kSendFlags = MSG_NOSIGNAL;
// Keeps the sockets out of programs this process may start; an inherited copy would hold the port
// or a connection open after it was closed here.
constexpr int kCloseOnExec = SOCK_CLOEXEC;

bool interrupted() { return errno == EINTR; }
std::string socketErrorText() { return std::strerror(errno); }
void closeSocket(SocketHandle s) { ::close(s); }
int pollSockets(pollfd* fds, unsigned count) { return ::poll(fds, count, -1); }
SocketHandle acceptSocket(SocketHandle listener) { return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); }
bool socketsReady() { return true; }
// pipe2 puts the read end in wake[0] and the write end in wake[1], the same order as the Winsock
// pair.
bool openWaker(SocketHandle (&wake)[2]) { return ::pipe2(wake, O_CLOEXEC) == 0; }

void signalWaker(SocketHandle writeEnd)
{
    const char stop = 's';
    // Retried when a signal interrupts it: if the byte were lost, the acceptor would keep polling
    // and closeListener() would wait in join().
    while (::write(writeEnd, &stop, 1) < 0 && errno == EINTR) {
    }
}
#endif

// Turns off the delay that gathers small writes, so short relayed pieces go out at once instead of
// waiting for an acknowledgement.
void setNoDelay(SocketHandle s)
{
    const int on = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

} // namespace

// One client's state, shared by the table and its serving thread, so it outlives its removal from
// the table for as long as the thread needs it.
struct MixedPort::Connection {
    std::string id;
    // Both guarded by the port's mutex; the serving thread alone closes them, after leaving the table.
    SocketHandle client = kNoSocket;
    // Stays kNoSocket through the handshake and the connect, so closeAll() must test it before
    // shutting it down.
    SocketHandle target = kNoSocket;
    bool established = false; // listed only once the target answered
    bool closed = false;      // closed by request: no longer listed, whatever the thread still does
    // The two counters are atomic because the relay adds to them without the port's mutex while
    // connections() reads them.
    std::atomic<long long> up{0};
    std::atomic<long long> down{0};
    // This, start and chains are filled in under the port's mutex when established is set, and
    // connections() reads them only for established entries.
    json metadata;
    std::string start;
    // A copy of the port's chains taken when the target answered; a later setChains() does not
    // change it.
    std::vector<std::string> chains;
};

namespace {

std::string isoNowMs()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    const long ms = long(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &t);
#else
    gmtime_r(&t, &tm);
#endif
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    // Appended at the end of what strftime wrote, padded to three digits: 7 ms becomes ".007Z".
    // The whole text is 24 characters, well within the buffer.
    std::snprintf(text + n, sizeof text - n, ".%03ldZ", ms);
    return text;
}

std::string newId()
{
    // The generator is static and changes with each draw, so threads of several ports must take
    // turns.
    static std::mutex mutex;
    static std::mt19937_64 random{std::random_device{}()};
    std::lock_guard lock(mutex);
    std::array<unsigned char, 16> b{};
    for (unsigned char& c : b) {
        c = static_cast<unsigned char>(random());
    }
    // These two lines set the version and variant bits of a random (version 4) UUID. A byte 6 of
    // 0xAB becomes 0x0B | 0x40 = 0x4B, so the third group starts with 4; a byte 8 of 0xFF becomes
    // 0x3F | 0x80 = 0xBF.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    std::string id;
    static const char* const hex = "0123456789abcdef";
    for (std::size_t i = 0; i < b.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the usual groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            id += '-';
        }
        id += hex[b[i] >> 4];
        id += hex[b[i] & 0x0F];
    }
    return id;
}

std::string lower(std::string s)
{
    for (char& c : s) {
        // The cast to unsigned char is needed because tolower is undefined for the negative values
        // a plain char can hold.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// A port number as text; 0 when it is not one.
int portOf(std::string_view text)
{
    // Five digits at most keep the sum below 100000, so it cannot overflow. "00080" gives 80,
    // while "70000" passes the loop and is turned into 0 by the range check at the end.
    if (text.empty() || text.size() > 5) {
        return 0;
    }
    int port = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return 0;
        }
        port = port * 10 + (c - '0');
    }
    return port <= 65535 ? port : 0;
}

// Where a client asked to go: a name or an address literal, and a port.
struct Target {
    std::string host;
    int port = 0;
};

// "host:port" or "[v6]:port"; false when it is neither.
bool splitAuthority(std::string_view authority, int defaultPort, Target& out)
{
    // Drops user information before the host: "user:pw@localhost:81" goes on as "localhost:81".
    // The last @ counts, so one inside a password does no harm.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::string_view portText;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        // For "[::1]:8080" the bracket closes at 4, so the host is "::1" and the rest is ":8080".
        // Anything but a colon after the bracket is refused.
        out.host = std::string(authority.substr(1, close - 1));
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                return false;
            }
            portText = rest.substr(1);
        }
    } else {
        const std::size_t colon = authority.rfind(':');
        if (colon != std::string_view::npos && authority.find(':') != colon) {
            return false; // a bare IPv6 address needs brackets
        }
        out.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) {
            portText = authority.substr(colon + 1);
        }
    }
    // A missing or empty port takes the default, and a malformed one becomes 0. Since 0 is refused
    // below, a caller that passes 0 as the default makes the port mandatory, as CONNECT does.
    out.port = portText.empty() ? defaultPort : portOf(portText);
    return !out.host.empty() && out.port > 0;
}

// Tested before each further read, so the buffer can exceed it by one chunk of receiveMore() at
// most.
constexpr std::size_t kHeaderLimit = 64 * 1024;
constexpr std::size_t kRelayBuffer = 16 * 1024;

bool sendAll(SocketHandle fd, const char* data, std::size_t size)
{
    // send may take only part of the data, so it goes on from where the last call stopped. Capping
    // a call at 1 MiB keeps the size within the int that Winsock takes.
    while (size > 0) {
        const ssize_t n = ::send(fd, data, static_cast<int>(std::min<std::size_t>(size, 1 << 20)), kSendFlags);
        if (n < 0 && interrupted()) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

bool sendAll(SocketHandle fd, std::string_view data) { return sendAll(fd, data.data(), data.size()); }

// Appends what arrives; false at the end of the stream or on an error.
bool receiveMore(SocketHandle fd, std::string& buffer)
{
    char chunk[4096];
    for (;;) {
        // Blocks until something arrives, then returns after one successful read, so true means
        // that the buffer grew by at least one byte.
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && interrupted()) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        buffer.append(chunk, std::size_t(n));
        return true;
    }
}

bool receiveAtLeast(SocketHandle fd, std::string& buffer, std::size_t size)
{
    // Returns at once when enough is already buffered. It may also read past size, and the surplus
    // stays in the buffer for the next step.
    while (buffer.size() < size) {
        if (!receiveMore(fd, buffer)) {
            return false;
        }
    }
    return true;
}

std::string addressText(const sockaddr_storage& address, int& port)
{
    char text[INET6_ADDRSTRLEN] = {};
    // For a family other than IPv4 and IPv6 the text stays empty and port keeps the caller's
    // value.
    if (address.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
        port = ntohs(a.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
        port = ntohs(a.sin6_port);
    }
    return text;
}

// The loopback addresses a target stands for; none when it is not a loopback target. Names other than
// "localhost" are never looked up.
std::vector<sockaddr_storage> loopbackAddresses(const Target& target)
{
    std::vector<sockaddr_storage> out;
    const auto add4 = [&](const in_addr& address) {
        sockaddr_storage s{};
        auto& a = reinterpret_cast<sockaddr_in&>(s);
        a.sin_family = AF_INET;
        a.sin_addr = address;
        a.sin_port = htons(static_cast<std::uint16_t>(target.port));
        out.push_back(s);
    };
    const auto add6 = [&](const in6_addr& address) {
        sockaddr_storage s{};
        auto& a = reinterpret_cast<sockaddr_in6&>(s);
        a.sin6_family = AF_INET6;
        a.sin6_addr = address;
        a.sin6_port = htons(static_cast<std::uint16_t>(target.port));
        out.push_back(s);
    };
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, target.host.c_str(), &v4) == 1) {
        if ((ntohl(v4.s_addr) >> 24) == 127) {
            add4(v4);
        }
    } else if (inet_pton(AF_INET6, target.host.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6)) {
            add6(v6);
        } else if (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127) {
            std::memcpy(&v4, v6.s6_addr + 12, 4);
            add4(v4);
        }
    } else {
        std::string name = lower(target.host);
        // A fully qualified name may end in a dot, so "localhost." is taken as "localhost".
        if (!name.empty() && name.back() == '.') {
            name.pop_back();
        }
        if (name == "localhost") {
            v4.s_addr = htonl(INADDR_LOOPBACK);
            add4(v4);
            add6(in6addr_loopback);
        }
    }
    return out;
}

bool isAddressLiteral(const std::string& host)
{
    // Scratch space for both calls; in6_addr is the larger of the two formats, so an IPv4 result
    // fits as well.
    in6_addr any{};
    return inet_pton(AF_INET, host.c_str(), &any) == 1 || inet_pton(AF_INET6, host.c_str(), &any) == 1;
}

// Connects to the first address that answers; kNoSocket when none does.
SocketHandle connectTo(const std::vector<sockaddr_storage>& addresses, sockaddr_storage& connected)
{
    for (const sockaddr_storage& address : addresses) {
        // Each address gets a socket of its own, because the family may differ and a socket whose
        // connect failed is not used again.
        const SocketHandle fd = ::socket(address.ss_family, SOCK_STREAM | kCloseOnExec, 0);
        if (fd == kNoSocket) {
            continue;
        }
        const socklen_t size = address.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        int rc;
        do {
            rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), size);
        } while (rc < 0 && interrupted());
        if (rc == 0) {
            setNoDelay(fd);
            // Tells the caller which address answered; serve() lists it as the remote destination.
            connected = address;
            return fd;
        }
        closeSocket(fd);
    }
    return kNoSocket;
}

// What a handshake decided: where to go, and what to say to the client once the target answers or not.
struct Plan {
    Target target;
    std::string type;
    std::string refusal;  // sent when the target is not loopback
    std::string failure;  // sent when the target does not answer
    std::string greeting; // sent to the client once connected (CONNECT, SOCKS5)
    std::string forward;  // sent to the target once connected (the rewritten request and any bytes after it)
    // Makes serve() build the greeting after connecting, since a SOCKS5 success reply carries the
    // local address of the target socket.
    bool socks = false;
};

std::string httpStatus(int code, const char* reason)
{
    // The empty length and "Connection: close" match what serve() does next: it sends the answer
    // and closes the connection.
    return "HTTP/1.1 " + std::to_string(code) + " " + reason
           + "\r\nContent-Length: 0\r\nConnection: close\r\nProxy-Agent: fake_core\r\n\r\n";
}

std::string socksReply(unsigned char code, const sockaddr_storage* bound = nullptr)
{
    // The reply is version, code, a reserved zero, address type, address and port. Building the
    // string from a list of characters keeps the zero bytes, which a plain C string would cut off.
    std::string reply{'\x05', static_cast<char>(code), '\x00'};
    if (bound && bound->ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(*bound);
        reply += '\x04';
        reply.append(reinterpret_cast<const char*>(&a.sin6_addr), 16);
        // The port in the socket address is already in network byte order, as the protocol wants
        // it, so the bytes are copied unswapped.
        reply.append(reinterpret_cast<const char*>(&a.sin6_port), 2);
    } else if (bound && bound->ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(*bound);
        reply += '\x01';
        reply.append(reinterpret_cast<const char*>(&a.sin_addr), 4);
        reply.append(reinterpret_cast<const char*>(&a.sin_port), 2);
    } else {
        // With no bound address, the type for IPv4 is followed by four zero address bytes and two
        // zero port bytes. The length is given because the literal contains zeros.
        reply.append("\x01\x00\x00\x00\x00\x00\x00", 7);
    }
    return reply;
}

// Reads the HTTP request head; false (with an answer for the client, maybe empty) when it cannot be served.
bool planHttp(SocketHandle client, std::string& buffer, Plan& plan, std::string& answer)
{
    std::size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (buffer.size() > kHeaderLimit) {
            answer = httpStatus(431, "Request Header Fields Too Large");
            return false;
        }
        // When the client leaves before its head is complete, answer stays empty and serve()
        // closes without sending anything.
        if (!receiveMore(client, buffer)) {
            return false;
        }
    }
    const std::string head = buffer.substr(0, end);
    // Bytes that came in the same reads as the head, such as the start of a body; they must be
    // passed on, as they will not be received again.
    const std::string rest = buffer.substr(end + 4);
    const std::size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    const std::size_t s1 = line.find(' ');
    const std::size_t s2 = s1 == std::string::npos ? s1 : line.find(' ', s1 + 1);
    if (s2 == std::string::npos) {
        answer = httpStatus(400, "Bad Request");
        return false;
    }
    const std::string method = line.substr(0, s1);
    const std::string target = line.substr(s1 + 1, s2 - s1 - 1);
    const std::string version = line.substr(s2 + 1);
    plan.refusal = httpStatus(403, "Forbidden");
    plan.failure = httpStatus(502, "Bad Gateway");
    if (method == "CONNECT") {
        plan.type = "HTTPS";
        // The default port 0 makes an authority without a port fail, so "CONNECT localhost" is
        // answered with 400.
        if (!splitAuthority(target, 0, plan.target)) {
            answer = httpStatus(400, "Bad Request");
            return false;
        }
        plan.greeting = "HTTP/1.1 200 Connection established\r\n\r\n";
        // A client may send its first tunnel bytes without waiting for the 200; they go to the
        // target unchanged.
        plan.forward = rest;
        return true;
    }
    plan.type = "HTTP";
    if (lower(target.substr(0, 7)) != "http://") {
        answer = httpStatus(400, "Bad Request");
        return false;
    }
    const std::size_t pathAt = target.find_first_of("/?#", 7);
    const std::string authority = target.substr(7, pathAt == std::string::npos ? std::string::npos : pathAt - 7);
    if (!splitAuthority(authority, 80, plan.target)) {
        answer = httpStatus(400, "Bad Request");
        return false;
    }
    std::string path = pathAt == std::string::npos ? "/" : target.substr(pathAt);
    if (path.front() != '/') {
        path.insert(0, "/");
    }
    if (const std::size_t hash = path.find('#'); hash != std::string::npos) {
        path.erase(hash);
    }
    // One request per connection: the target closes after its answer, so a next request on the client's
    // connection cannot reach the wrong host.
    std::string forward = method + " " + path + " " + version + "\r\n";
    bool hasHost = false;
    // Starts at the first header. With no headers the head has no line break, so this is its end
    // and the loop is skipped.
    std::size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (at < head.size()) {
        std::size_t next = head.find("\r\n", at);
        // The last header has no line break, as the blank line and the break before it were cut
        // off with the head.
        if (next == std::string::npos) {
            next = head.size();
        }
        const std::string header = head.substr(at, next - at);
        at = next + 2;
        const std::string name = lower(header.substr(0, header.find(':')));
        // These headers concern only the client's connection to the proxy. Dropping the client's
        // "Connection" also keeps it from contradicting the "Connection: close" added at the end.
        if (name == "proxy-connection" || name == "proxy-authorization" || name == "connection"
            || name == "keep-alive") {
            continue;
        }
        hasHost = hasHost || name == "host";
        forward += header + "\r\n";
    }
    // A request that came without a Host header gets one made from the authority of its target.
    if (!hasHost) {
        forward += "Host: " + authority + "\r\n";
    }
    forward += "Connection: close\r\n\r\n" + rest;
    plan.forward = std::move(forward);
    return true;
}

// Reads the SOCKS5 greeting and request; false (with an answer for the client, maybe empty) when it cannot be
// served.
bool planSocks(SocketHandle client, std::string& buffer, Plan& plan, std::string& answer)
{
    plan.socks = true;
    plan.type = "SOCKS5";
    // The second byte is the number of methods offered, so the greeting is 2 plus that many bytes
    // long: 05 01 00 offers one method and takes 3 bytes.
    if (!receiveAtLeast(client, buffer, 2) || !receiveAtLeast(client, buffer, 2 + std::size_t(uint8_t(buffer[1])))) {
        return false;
    }
    const std::string_view methods(buffer.data() + 2, std::size_t(uint8_t(buffer[1])));
    buffer.erase(0, 2 + methods.size());
    if (methods.find('\x00') == std::string_view::npos) {
        answer = std::string("\x05\xFF", 2);
        return false;
    }
    // Chooses "no authentication", then waits for five bytes of the request: version, command,
    // reserved, address type and the first address byte, which for a name is its length.
    if (!sendAll(client, std::string_view("\x05\x00", 2)) || !receiveAtLeast(client, buffer, 5)) {
        return false;
    }
    const auto byte = [&](std::size_t i) { return uint8_t(buffer[i]); };
    if (byte(0) != 5) {
        return false;
    }
    std::size_t addressEnd;
    switch (byte(3)) {
    case 1:
        addressEnd = 4 + 4;
        break;
    case 3:
        // A name is preceded by its length. For "localhost" byte 4 is 9, so the address ends at
        // 14, the port takes bytes 14 and 15, and the request is 16 bytes long.
        addressEnd = 5 + byte(4);
        break;
    case 4:
        addressEnd = 4 + 16;
        break;
    default:
        // Without a known type the length of the address is unknown too, so the refusal goes out
        // before the rest of the request is read.
        answer = socksReply(0x08); // address type not supported
        return false;
    }
    if (!receiveAtLeast(client, buffer, addressEnd + 2)) {
        return false;
    }
    // Only command 1, CONNECT, is served.
    if (byte(1) != 1) {
        answer = socksReply(0x07); // command not supported
        return false;
    }
    char text[INET6_ADDRSTRLEN] = {};
    if (byte(3) == 1) {
        inet_ntop(AF_INET, buffer.data() + 4, text, sizeof text);
        plan.target.host = text;
    } else if (byte(3) == 4) {
        inet_ntop(AF_INET6, buffer.data() + 4, text, sizeof text);
        plan.target.host = text;
    } else {
        plan.target.host = buffer.substr(5, byte(4));
    }
    // The port comes high byte first: 0x1F and 0x90 give 8080.
    plan.target.port = (byte(addressEnd) << 8) | byte(addressEnd + 1);
    // The erase has to come after the last use of byte(), which reads the live buffer. What
    // remains was sent ahead by the client and goes to the target as its first data.
    buffer.erase(0, addressEnd + 2);
    plan.forward = buffer;
    plan.refusal = socksReply(0x02); // connection not allowed by ruleset
    plan.failure = socksReply(0x05); // connection refused
    if (plan.target.port == 0) {
        answer = socksReply(0x01);
        return false;
    }
    return true;
}

} // namespace

// Serving threads are detached and use this object, so it must not go away before stop() has seen
// the last of them leave.
MixedPort::~MixedPort() { stop(); }

bool MixedPort::forward(Connection& connection, SocketHandle target, const std::string& bytes)
{
    // Counts the bytes sent to the target. For plain HTTP that is the rewritten request, whose
    // length can differ from what the client sent.
    connection.up += static_cast<long long>(bytes.size());
    _totalUp += static_cast<long long>(bytes.size());
    return bytes.empty() || sendAll(target, bytes);
}

bool MixedPort::listen(int port, std::string& error)
{
    {
        std::lock_guard lock(_mutex);
        // Asking again for the port already served is a success that leaves the listener alone; a
        // second bind would collide with our own socket.
        if (_listener != kNoSocket && _port == port) {
            return true;
        }
    }
    const std::string where = "listen tcp 127.0.0.1:" + std::to_string(port) + ": ";
    // Port 0 is refused too, so the system never picks a port that the caller did not name.
    if (port <= 0 || port > 65535) {
        error = where + "invalid port";
        return false;
    }
    if (!socketsReady()) {
        error = where + "no sockets";
        return false;
    }
    const SocketHandle fd = ::socket(AF_INET, SOCK_STREAM | kCloseOnExec, 0);
    if (fd == kNoSocket) {
        error = where + "socket: " + socketErrorText();
        return false;
    }
#ifndef _WIN32
    // Winsock's SO_REUSEADDR would let two listeners share the port; its default already rebinds at once.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
#endif
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // never every interface
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
        error = where + "bind: " + socketErrorText();
        closeSocket(fd);
        return false;
    }
    SocketHandle wake[2] = {kNoSocket, kNoSocket};
    if (::listen(fd, 128) < 0 || !openWaker(wake)) {
        error = where + socketErrorText();
        closeSocket(fd);
        return false;
    }
    closeListener(); // only now: a port that cannot be had leaves the old one served
    std::lock_guard lock(_mutex);
    _listener = fd;
    _wake[0] = wake[0];
    _wake[1] = wake[1];
    _port = port;
    // The thread gets its own copies of both handles, so it can poll them without the mutex that
    // closeListener() takes to clear the members.
    _acceptor = std::thread([this, fd, w = wake[0]] { acceptLoop(fd, w); });
    return true;
}

void MixedPort::closeListener()
{
    std::thread acceptor;
    SocketHandle listener;
    SocketHandle wake[2];
    {
        std::lock_guard lock(_mutex);
        if (_listener == kNoSocket) {
            return;
        }
        // The members are taken over and cleared under the lock, but the join happens outside it:
        // acceptLoop() locks the same mutex to register a client, so joining with it held could
        // deadlock.
        acceptor = std::move(_acceptor);
        listener = _listener;
        wake[0] = _wake[0];
        wake[1] = _wake[1];
        _listener = _wake[0] = _wake[1] = kNoSocket;
        _port = 0;
    }
    signalWaker(wake[1]);
    acceptor.join();
    // Closed only after the join, because until then the acceptor may still be polling these
    // handles.
    closeSocket(listener);
    closeSocket(wake[0]);
    closeSocket(wake[1]);
}

void MixedPort::stop()
{
    // The order matters. Once the acceptor has been joined no connection can be added, so
    // closeAll() reaches every one that is left, and the wait then lasts until their threads have
    // finished with this object.
    closeListener();
    closeAll();
    std::unique_lock lock(_mutex);
    _idle.wait(lock, [this] { return _serving == 0; });
}

int MixedPort::port() const
{
    std::lock_guard lock(_mutex);
    return _port;
}

void MixedPort::acceptLoop(SocketHandle listener, SocketHandle wake)
{
    for (;;) {
        pollfd fds[2] = {{listener, POLLIN, 0}, {wake, POLLIN, 0}};
        if (pollSockets(fds, 2) < 0) {
            if (interrupted()) {
                continue;
            }
            return;
        }
        // The waker is looked at first, so a stop wins over a client that is waiting at the same
        // moment.
        if (fds[1].revents) {
            return;
        }
        if (!(fds[0].revents & POLLIN)) {
            continue;
        }
        const SocketHandle client = acceptSocket(listener);
        if (client == kNoSocket) {
            continue;
        }
        setNoDelay(client);
        auto connection = std::make_shared<Connection>();
        connection->id = newId();
        connection->client = client;
        {
            std::lock_guard lock(_mutex);
            _connections[connection->id] = connection;
            // Counted before the thread starts; otherwise stop() could see zero while a thread was
            // about to use this object.
            ++_serving;
        }
        std::thread([this, connection] { serve(connection); }).detach();
    }
}

void MixedPort::serve(std::shared_ptr<Connection> connection)
{
    const SocketHandle client = connection->client;
    SocketHandle target = kNoSocket;
    std::string buffer;
    Plan plan;
    std::string answer;
    bool ready = false;
    if (receiveMore(client, buffer)) {
        // A SOCKS5 client begins with the version byte 5, which no HTTP method starts with. The
        // buffer is not empty here, since receiveMore() returned true.
        ready = buffer[0] == '\x05' ? planSocks(client, buffer, plan, answer) : planHttp(client, buffer, plan, answer);
    }
    if (ready) {
        const std::vector<sockaddr_storage> addresses = loopbackAddresses(plan.target);
        sockaddr_storage connected{};
        // No address means that the target is not loopback: the client gets the refusal and no
        // connection is attempted.
        if (addresses.empty()) {
            answer = plan.refusal;
            ready = false;
        } else if ((target = connectTo(addresses, connected)) == kNoSocket) {
            answer = plan.failure;
            ready = false;
        } else {
            sockaddr_storage bound{};
            socklen_t size = sizeof bound;
            ::getsockname(target, reinterpret_cast<sockaddr*>(&bound), &size);
            if (plan.socks) {
                plan.greeting = socksReply(0x00, &bound);
            }
            sockaddr_storage peer{};
            size = sizeof peer;
            ::getpeername(client, reinterpret_cast<sockaddr*>(&peer), &size);
            int sourcePort = 0;
            int remotePort = 0;
            const std::string sourceIp = addressText(peer, sourcePort);
            const std::string remoteIp = addressText(connected, remotePort);
            // A literal is listed as the destination address with an empty host. For "localhost"
            // the host is that name and the destination is the address that answered, such as
            // 127.0.0.1.
            const bool literal = isAddressLiteral(plan.target.host);
            std::lock_guard lock(_mutex);
            connection->target = target;
            connection->established = true;
            // closeAll() may have run while connectTo() was still busy and target was not yet in
            // the table. Shutting it down here makes the relay end instead of outliving that
            // request.
            if (connection->closed) {
                ::shutdown(target, kShutBoth);
            }
            connection->start = isoNowMs();
            connection->chains = _chains;
            connection->metadata = {{"network", "tcp"},
                                    {"type", plan.type},
                                    {"sourceIP", sourceIp},
                                    {"sourcePort", std::to_string(sourcePort)},
                                    {"destinationIP", literal ? plan.target.host : remoteIp},
                                    {"destinationPort", std::to_string(plan.target.port)},
                                    {"host", literal ? std::string() : plan.target.host},
                                    {"dnsMode", "normal"},
                                    {"uid", 0},
                                    {"process", ""},
                                    {"processPath", ""},
                                    {"remoteDestination", remoteIp},
                                    {"sourceGeoIP", json::array()},
                                    {"destinationGeoIP", json::array()},
                                    {"destinationIPASN", ""},
                                    {"sourceIPASN", ""},
                                    {"specialRules", ""},
                                    {"specialProxy", ""}};
        }
    }
    if (!ready) {
        if (!answer.empty()) {
            sendAll(client, answer);
        }
    } else if (sendAll(client, plan.greeting) && forward(*connection, target, plan.forward)) {
        // Each way until its sender ends; the end is passed on as a half close.
        bool clientOpen = true;
        bool targetOpen = true;
        std::vector<char> chunk(kRelayBuffer);
        while (clientOpen || targetOpen) {
            // Only the open sides are polled (Winsock takes no negative entry to skip).
            pollfd fds[2] = {};
            // Maps a poll entry back to its side. Once the client has ended, the target is the
            // only entry, at index 0, and sides[0] is 1.
            int sides[2] = {};
            unsigned count = 0;
            if (clientOpen) {
                fds[count] = {client, POLLIN, 0};
                sides[count++] = 0;
            }
            if (targetOpen) {
                fds[count] = {target, POLLIN, 0};
                sides[count++] = 1;
            }
            if (pollSockets(fds, count) < 0) {
                if (interrupted()) {
                    continue;
                }
                break;
            }
            bool failed = false;
            for (unsigned i = 0; i < count && !failed; ++i) {
                // Any event counts, not only POLLIN: a hang-up or an error is picked up by the
                // recv below, which returns 0 or fails.
                if (!fds[i].revents) {
                    continue;
                }
                const int side = sides[i];
                const SocketHandle from = side == 0 ? client : target;
                const SocketHandle to = side == 0 ? target : client;
                const ssize_t n = ::recv(from, chunk.data(), static_cast<int>(chunk.size()), 0);
                if (n < 0 && interrupted()) {
                    continue;
                }
                if (n <= 0) {
                    (side == 0 ? clientOpen : targetOpen) = false;
                    ::shutdown(to, kShutWrite);
                    // An orderly end (0) closes one direction and lets the other run on, so an
                    // answer still arrives after the client has finished sending. An error ends
                    // both.
                    failed = n < 0;
                    continue;
                }
                // Counted before they go on, so whoever sees them arrive sees them counted.
                (side == 0 ? connection->up : connection->down) += n;
                (side == 0 ? _totalUp : _totalDown) += n;
                // This blocks until the receiver has taken the whole chunk, so a slow receiver
                // holds up both directions of its connection, but no other connection.
                if (!sendAll(to, chunk.data(), std::size_t(n))) {
                    failed = true;
                }
            }
            if (failed) {
                break;
            }
        }
    }
    {
        // The entry goes before the sockets are closed. Otherwise close() or closeAll() could shut
        // down a handle that the system had already given to another socket.
        std::lock_guard lock(_mutex);
        _connections.erase(connection->id);
        connection->client = connection->target = kNoSocket;
    }
    closeSocket(client);
    if (target != kNoSocket) {
        closeSocket(target);
    }
    // The notification is sent with the lock held, so stop() cannot return, and the object cannot
    // be destroyed, before notify_all() is done.
    std::lock_guard lock(_mutex);
    --_serving;
    _idle.notify_all();
}

bool MixedPort::close(const std::string& id)
{
    std::lock_guard lock(_mutex);
    auto it = _connections.find(id);
    // False for an id that is unknown, still in its handshake or already closed, so exactly one
    // call for a connection succeeds.
    if (it == _connections.end() || !it->second->established || it->second->closed) {
        return false;
    }
    // The serving thread sees both ends finish and closes them itself.
    it->second->closed = true;
    ::shutdown(it->second->client, kShutBoth);
    ::shutdown(it->second->target, kShutBoth);
    return true;
}

void MixedPort::closeAll()
{
    std::lock_guard lock(_mutex);
    for (auto& [id, connection] : _connections) {
        // Connections still in their handshake are marked as well; serve() checks the mark once
        // its target is connected.
        connection->closed = true;
        ::shutdown(connection->client, kShutBoth);
        if (connection->target != kNoSocket) {
            ::shutdown(connection->target, kShutBoth);
        }
    }
}

void MixedPort::setChains(std::vector<std::string> chains)
{
    // Applies to connections whose targets answer from now on; those already listed keep the
    // chains they started with.
    std::lock_guard lock(_mutex);
    _chains = std::move(chains);
}

json MixedPort::connections() const
{
    json list = json::array();
    std::lock_guard lock(_mutex);
    for (const auto& [id, c] : _connections) {
        // A connection closed by request vanishes from the list at once, even while its thread is
        // still finishing.
        if (!c->established || c->closed) {
            continue;
        }
        list.push_back({{"id", c->id},
                        {"upload", c->up.load()},
                        {"download", c->down.load()},
                        {"start", c->start},
                        {"metadata", c->metadata},
                        {"chains", c->chains},
                        {"rule", "Match"},
                        {"rulePayload", ""}});
    }
    return list;
}

void MixedPort::resetTotals()
{
    // Only the sums over all connections start again; the counts of the live connections go on.
    _totalUp = 0;
    _totalDown = 0;
}

} // namespace fake_core
