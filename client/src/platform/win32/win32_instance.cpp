#include "platform/win32/win32_instance.h"

#include "platform/win32/win32_acl.h"

#include <windows.h>

#include <vector>

namespace korvel::platform::win32 {
namespace {

constexpr DWORD kBufferSize = 4096;
// A client that connects and then writes nothing is dropped after this long.
constexpr DWORD kReadLimitMs = 2000;

// A security descriptor whose access list lets only the current user in.
class UserOnlySecurity {
public:
    UserOnlySecurity() : _user(currentUserSid())
    {
        if (_user.empty()) {
            return;
        }
        const PSID sid = _user.data();
        _acl.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid));
        auto* acl = reinterpret_cast<ACL*>(_acl.data());
        if (!InitializeAcl(acl, static_cast<DWORD>(_acl.size()), ACL_REVISION)
            || !AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid)
            || !InitializeSecurityDescriptor(&_descriptor, SECURITY_DESCRIPTOR_REVISION)
            || !SetSecurityDescriptorDacl(&_descriptor, TRUE, acl, FALSE)) {
            return;
        }
        _attributes.nLength = sizeof _attributes;
        _attributes.lpSecurityDescriptor = &_descriptor;
        _attributes.bInheritHandle = FALSE;
        _valid = true;
    }

    SECURITY_ATTRIBUTES* get() { return _valid ? &_attributes : nullptr; }

private:
    std::vector<BYTE> _user;
    std::vector<BYTE> _acl;
    SECURITY_DESCRIPTOR _descriptor{};
    SECURITY_ATTRIBUTES _attributes{};
    bool _valid = false;
};

// Waits for an overlapped operation; false when stopped, timed out or failed.
bool finish(HANDLE pipe, OVERLAPPED& overlapped, HANDLE stopEvent, DWORD limitMs, DWORD* bytes)
{
    HANDLE events[2] = {overlapped.hEvent, stopEvent};
    const DWORD woken = WaitForMultipleObjects(2, events, FALSE, limitMs);
    if (woken != WAIT_OBJECT_0) {
        CancelIo(pipe);
        GetOverlappedResult(pipe, &overlapped, bytes, TRUE);
        return false;
    }
    return GetOverlappedResult(pipe, &overlapped, bytes, FALSE) || GetLastError() == ERROR_MORE_DATA;
}

// One message of the connected client, cut after the limit; what arrived until then when it stalls.
std::string readMessage(HANDLE pipe, OVERLAPPED& overlapped, HANDLE stopEvent, std::vector<char>& buffer)
{
    std::string message;
    bool more = true;
    while (more && message.size() < kPipeMessageLimit) {
        ResetEvent(overlapped.hEvent);
        DWORD bytes = 0;
        BOOL ok = ReadFile(pipe, buffer.data(), kBufferSize, nullptr, &overlapped);
        DWORD error = ok ? ERROR_SUCCESS : GetLastError();
        if (error == ERROR_IO_PENDING) {
            HANDLE events[2] = {overlapped.hEvent, stopEvent};
            if (WaitForMultipleObjects(2, events, FALSE, kReadLimitMs) != WAIT_OBJECT_0) {
                CancelIo(pipe);
                GetOverlappedResult(pipe, &overlapped, &bytes, TRUE);
                break;
            }
        } else if (!ok && error != ERROR_MORE_DATA) {
            break; // the client closed without (more of) a message
        }
        ok = GetOverlappedResult(pipe, &overlapped, &bytes, FALSE);
        error = ok ? ERROR_SUCCESS : GetLastError();
        if (!ok && error != ERROR_MORE_DATA) {
            break;
        }
        message.append(buffer.data(), bytes);
        more = error == ERROR_MORE_DATA;
    }
    return message;
}

} // namespace

std::wstring pipePath(const std::wstring& name) { return L"\\\\.\\pipe\\" + name; }

PipeServer::~PipeServer() { stop(); }

bool PipeServer::open(const std::wstring& name)
{
    if (_pipe) {
        return true;
    }
    UserOnlySecurity security;
    if (!security.get()) {
        return false;
    }
    // The first instance of the name: nobody else can serve it while this handle lives.
    const HANDLE pipe = CreateNamedPipeW(
        pipePath(name).c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, PIPE_UNLIMITED_INSTANCES,
        kBufferSize, kBufferSize, 0, security.get());
    if (pipe == INVALID_HANDLE_VALUE) {
        return false;
    }
    // Wine ignores FILE_FLAG_FIRST_PIPE_INSTANCE; there a second instance of the name shows in the count.
    DWORD instances = 0;
    if (GetNamedPipeHandleStateW(pipe, nullptr, &instances, nullptr, nullptr, nullptr, 0) && instances > 1) {
        CloseHandle(pipe);
        return false;
    }
    _pipe = pipe;
    _stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return true;
}

void PipeServer::serve(Handler handler)
{
    if (!_pipe || _thread.joinable()) {
        return;
    }
    _handler = std::move(handler);
    _thread = std::thread([this] { run(); });
}

void PipeServer::stop()
{
    if (_stopEvent) {
        SetEvent(_stopEvent);
    }
    if (_thread.joinable()) {
        _thread.join();
    }
    if (_pipe) {
        CloseHandle(_pipe);
        _pipe = nullptr;
    }
    if (_stopEvent) {
        CloseHandle(_stopEvent);
        _stopEvent = nullptr;
    }
}

void PipeServer::run()
{
    const HANDLE pipe = _pipe;
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<char> buffer(kBufferSize);
    while (WaitForSingleObject(_stopEvent, 0) == WAIT_TIMEOUT) {
        ResetEvent(overlapped.hEvent);
        DWORD bytes = 0;
        bool connected = ConnectNamedPipe(pipe, &overlapped) != 0;
        if (!connected) {
            const DWORD error = GetLastError();
            if (error == ERROR_PIPE_CONNECTED) {
                connected = true;
            } else if (error == ERROR_IO_PENDING) {
                connected = finish(pipe, overlapped, _stopEvent, INFINITE, &bytes);
            } else if (error == ERROR_NO_DATA) {
                // The client came, wrote and went before this thread waited for it: its message is still in the
                // pipe until the disconnect.
                connected = true;
            } else {
                break; // the handle is no longer usable
            }
        }
        if (!connected) {
            if (WaitForSingleObject(_stopEvent, 0) != WAIT_TIMEOUT) {
                break;
            }
            DisconnectNamedPipe(pipe);
            continue;
        }
        std::string message = readMessage(pipe, overlapped, _stopEvent, buffer);
        DisconnectNamedPipe(pipe);
        if (message.size() > kPipeMessageLimit) {
            message.resize(kPipeMessageLimit);
        }
        message = message.substr(0, message.find('\0'));
        _handler(std::move(message));
    }
    CloseHandle(overlapped.hEvent);
}

bool sendToPipe(const std::wstring& name, const std::string& message, unsigned waitMs)
{
    const std::wstring path = pipePath(name);
    const ULONGLONG deadline = GetTickCount64() + waitMs;
    for (;;) {
        const HANDLE pipe = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            const bool ok = WriteFile(pipe, message.data(), static_cast<DWORD>(message.size()), &written, nullptr)
                            && written == message.size();
            const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
            CloseHandle(pipe);
            if (ok) {
                return true;
            }
            // The first instance let this connection go before it took the message (it gives a silent client
            // only so long): nothing arrived, so the message is offered again while time is left.
            if (GetTickCount64() >= deadline) {
                SetLastError(error);
                return false;
            }
            continue;
        }
        if (GetLastError() != ERROR_PIPE_BUSY) {
            return false;
        }
        // Another second launch is being served; the pipe takes the next one when it is done.
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) {
            return false;
        }
        WaitNamedPipeW(path.c_str(), static_cast<DWORD>(deadline - now));
    }
}

LockResult FileLock::acquire(const std::wstring& path)
{
    if (_file) {
        return LockResult::held;
    }
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return LockResult::cannotOpen;
    }
    OVERLAPPED whole{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        return error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION || error == ERROR_IO_PENDING
                   ? LockResult::heldElsewhere
                   : LockResult::cannotOpen;
    }
    _file = file;
    return LockResult::held;
}

void FileLock::release()
{
    if (_file) {
        CloseHandle(_file);
        _file = nullptr;
    }
}

} // namespace korvel::platform::win32
