#pragma once

// The stand-in core's end of the pipe: connects to the address it was given (a Unix socket in the address's
// private folder, or the named pipe on Windows) and reads and writes length-prefixed messages. One thread reads;
// any thread may write (writes are serialised).

#include <mutex>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fake_core {

class PipeConnection {
public:
    PipeConnection() = default;
    ~PipeConnection();
    PipeConnection(const PipeConnection&) = delete;
    PipeConnection& operator=(const PipeConnection&) = delete;

    // Connects, retrying for a short while when the server is not there yet; the error text on failure.
    bool open(const std::string& address, std::string& error);
    // The next whole message; false at the end of the connection or on a broken stream.
    bool readMessage(std::string& message);
    bool writeMessage(std::string_view message);
    // Bytes as they stand, without a length: for test knobs that break the framing.
    bool writeRaw(std::string_view bytes);
    // Ends the connection in both directions; a blocked read returns.
    void drop();

private:
    bool readExact(char* data, std::size_t size);
    bool writeLocked(const char* data, std::size_t size);

    std::mutex _writeMutex;
#ifdef _WIN32
    HANDLE _pipe = INVALID_HANDLE_VALUE;
    HANDLE _readEvent = nullptr;
    HANDLE _writeEvent = nullptr;
#else
    int _fd = -1;
#endif
};

} // namespace fake_core
