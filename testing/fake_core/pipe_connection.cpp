/*
 * Connects to a core endpoint and exchanges messages framed by a fixed-size length header, with
 * one set of primitives for Windows named pipes and one for Unix sockets. open() turns the address
 * into an endpoint and must succeed before reading or writing starts. The framing at the end of
 * the file is shared: readMessage() builds on readExact(), while writeMessage() and writeRaw()
 * take the write mutex and call writeLocked(). Reads take no lock, so a blocked read does not hold
 * up a writer.
 */
#include "pipe_connection.h"

#include "plugins/vyre_api/pipe_address.h"
#include "plugins/vyre_api/pipe_wire.h"

#include <chrono>
#include <cstring>
#include <thread>

#ifndef _WIN32
#include <cerrno>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace fake_core {

using korvel::plugins::corePipeEndpoint;
using korvel::plugins::kPipeHeaderSize;
using korvel::plugins::kPipeMessageLimit;
using korvel::plugins::pipeMessageHeader;

namespace {
// With the 20 ms delay, 100 attempts wait about two seconds for an endpoint that has not appeared
// yet.
constexpr int kConnectAttempts = 100;
constexpr auto kConnectRetryDelay = std::chrono::milliseconds(20);
} // namespace

#ifdef _WIN32

PipeConnection::~PipeConnection()
{
    drop();
    if (_readEvent) {
        CloseHandle(_readEvent);
    }
    if (_writeEvent) {
        CloseHandle(_writeEvent);
    }
}

bool PipeConnection::open(const std::string& address, std::string& error)
{
    const std::string endpoint = corePipeEndpoint(address);
    if (endpoint.empty()) {
        error = "not a core pipe address: " + address;
        return false;
    }
    // Widens char by char, which is right only while the endpoint is plain ASCII.
    const std::wstring name(endpoint.begin(), endpoint.end());
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        // Overlapped mode lets a read and a write be in progress on the one handle at once; on a
        // synchronous handle a waiting read would hold up writes.
        _pipe = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                            nullptr);
        if (_pipe != INVALID_HANDLE_VALUE) {
            // Reads and writes each wait on their own event, so the end of one is not taken for
            // the end of the other.
            _readEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            _writeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            return true;
        }
        const DWORD code = GetLastError();
        // Busy means that the pipe exists but all its instances are taken, so this waits up to 100
        // ms for a free one. A missing pipe is polled for instead, and other errors end the
        // attempts at once.
        if (code == ERROR_PIPE_BUSY) {
            WaitNamedPipeW(name.c_str(), 100);
        } else if (code != ERROR_FILE_NOT_FOUND) {
            error = "CreateFile failed with error " + std::to_string(code);
            return false;
        } else {
            std::this_thread::sleep_for(kConnectRetryDelay);
        }
    }
    error = "the pipe did not appear: " + endpoint;
    return false;
}

bool PipeConnection::readExact(char* data, std::size_t size)
{
    while (size > 0) {
        OVERLAPPED ov{};
        ov.hEvent = _readEvent;
        ResetEvent(_readEvent);
        DWORD got = 0;
        // ERROR_IO_PENDING is the normal answer for an overlapped read that has yet to finish;
        // GetOverlappedResult then waits for it and gives the byte count.
        if (!ReadFile(_pipe, data, static_cast<DWORD>(size), nullptr, &ov) && GetLastError() != ERROR_IO_PENDING) {
            return false;
        }
        if (!GetOverlappedResult(_pipe, &ov, &got, TRUE) || got == 0) {
            return false;
        }
        data += got;
        size -= got;
    }
    return true;
}

bool PipeConnection::writeLocked(const char* data, std::size_t size)
{
    while (size > 0) {
        OVERLAPPED ov{};
        ov.hEvent = _writeEvent;
        ResetEvent(_writeEvent);
        DWORD put = 0;
        if (!WriteFile(_pipe, data, static_cast<DWORD>(size), nullptr, &ov) && GetLastError() != ERROR_IO_PENDING) {
            return false;
        }
        if (!GetOverlappedResult(_pipe, &ov, &put, TRUE) || put == 0) {
            return false;
        }
        data += put;
        size -= put;
    }
    return true;
}

void PipeConnection::drop()
{
    if (_pipe != INVALID_HANDLE_VALUE) {
        // Cancels the I/O pending on this handle, whichever thread issued it, so that a waiting
        // read or write ends with an error.
        CancelIoEx(_pipe, nullptr);
        CloseHandle(_pipe);
        _pipe = INVALID_HANDLE_VALUE;
    }
}

#else

PipeConnection::~PipeConnection()
{
    drop();
    if (_fd >= 0) {
        ::close(_fd);
    }
}

bool PipeConnection::open(const std::string& address, std::string& error)
{
    const std::string endpoint = corePipeEndpoint(address);
    if (endpoint.empty()) {
        error = "not a core pipe address: " + address;
        return false;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Equality is refused too, because the terminating zero needs a byte: where sun_path holds 108
    // bytes, the longest path is 107.
    if (endpoint.size() >= sizeof addr.sun_path) {
        error = "socket path too long: " + endpoint;
        return false;
    }
    std::memcpy(addr.sun_path, endpoint.c_str(), endpoint.size() + 1);
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        _fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (_fd < 0) {
            error = std::string("socket: ") + std::strerror(errno);
            return false;
        }
        if (::connect(_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
            return true;
        }
        // Saved before close(), which may overwrite errno.
        const int code = errno;
        ::close(_fd);
        _fd = -1;
        // ENOENT means that there is no socket file yet, ECONNREFUSED that nobody listens on it
        // yet; only these are worth another try, each with a new socket.
        if (code != ENOENT && code != ECONNREFUSED) {
            error = "connect " + endpoint + ": " + std::strerror(code);
            return false;
        }
        std::this_thread::sleep_for(kConnectRetryDelay);
    }
    error = "the pipe did not appear: " + endpoint;
    return false;
}

bool PipeConnection::readExact(char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t got = ::recv(_fd, data, size, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero means that the peer has closed its end, so a message cut short fails rather than
        // coming back partly filled.
        if (got <= 0) {
            return false;
        }
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool PipeConnection::writeLocked(const char* data, std::size_t size)
{
    while (size > 0) {
        // Without MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE and by default end
        // the process.
        const ssize_t put = ::send(_fd, data, size, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// Only shuts the socket down, which wakes a blocked recv(). The descriptor stays open until the
// destructor, so its number cannot be reused while another thread still holds it.
void PipeConnection::drop()
{
    if (_fd >= 0) {
        ::shutdown(_fd, SHUT_RDWR);
    }
}

#endif

bool PipeConnection::readMessage(std::string& message)
{
    char header[kPipeHeaderSize];
    if (!readExact(header, sizeof header)) {
        return false;
    }
    const std::uint32_t size = korvel::plugins::pipeMessageSize(header);
    // Checked before the resize, so a corrupt length cannot cause a huge allocation.
    if (size > kPipeMessageLimit) {
        return false;
    }
    message.resize(size);
    // An empty message is valid and has no body to read.
    return size == 0 || readExact(message.data(), size);
}

bool PipeConnection::writeMessage(std::string_view message)
{
    const auto header = pipeMessageHeader(static_cast<std::uint32_t>(message.size()));
    std::string bytes; // one write per message
    bytes.reserve(header.size() + message.size());
    bytes.append(header.data(), header.size()).append(message);
    // Header and body go out under one lock, so messages from several threads cannot interleave.
    std::lock_guard lock(_writeMutex);
    return writeLocked(bytes.data(), bytes.size());
}

bool PipeConnection::writeRaw(std::string_view bytes)
{
    std::lock_guard lock(_writeMutex);
    return writeLocked(bytes.data(), bytes.size());
}

} // namespace fake_core
