#pragma once

// The single-instance pieces: the activation pipe the first instance serves (\\.\pipe\<name>, inbound, message
// mode, 4096-byte buffers, open to the current user only) and an exclusive lock on a file (LockFileEx).

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace korvel::platform::win32 {

// One message is at most this long; longer ones are cut.
inline constexpr std::size_t kPipeMessageLimit = 16384;

std::wstring pipePath(const std::wstring& name);

class PipeServer {
public:
    using Handler = std::function<void(std::string message)>;

    PipeServer() = default;
    ~PipeServer();
    PipeServer(const PipeServer&) = delete;
    PipeServer& operator=(const PipeServer&) = delete;

    // Creates the pipe as the first of its name; false when another process already serves it (or it cannot be
    // created).
    bool open(const std::wstring& name);
    // Serves the open pipe on a thread of its own until stop(): each client's message (up to its first zero
    // byte) goes to the handler, on that thread.
    void serve(Handler handler);
    void stop();

private:
    void run();

    void* _pipe = nullptr;
    void* _stopEvent = nullptr;
    Handler _handler;
    std::thread _thread;
};

// Writes one message to the pipe and closes it. A pipe busy with another client, or a connection let go before the
// message was written, is tried again, up to waitMs in all; false when nobody serves the name or the time ran out.
bool sendToPipe(const std::wstring& name, const std::string& message, unsigned waitMs);

enum class LockResult { held, heldElsewhere, cannotOpen };

class FileLock {
public:
    FileLock() = default;
    ~FileLock() { release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens the file (created when missing) and locks it whole without waiting. Held already: held.
    LockResult acquire(const std::wstring& path);
    // Closes the file, which ends the lock.
    void release();
    bool held() const { return _file != nullptr; }

private:
    void* _file = nullptr;
};

} // namespace korvel::platform::win32
