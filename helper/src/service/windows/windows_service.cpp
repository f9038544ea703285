// KorvelHelperService under the Windows service control manager: the dispatcher, the service entry and its
// control handler, and "install" (which records the installing user as the one served) / "uninstall".
#include "service/windows/windows_service.h"

#include "common/failure.h"
#include "common/paths.h"
#include "common/text.h"
#include "service/command_line.h"
#include "service/served_account.h"
#include "service/service_wait.h"
#include "service/shutdown_signal.h"

#include <windows.h>

#include <shellapi.h>

#include <exception>
#include <mutex>
#include <utility>

namespace korvel::helper {

namespace {

// Used as both the key and the display name when the service is created, and as the key whenever
// it is opened or its handler is registered, so a change here must also reach the copy of the text
// in runService.
constexpr wchar_t kServiceName[] = L"KorvelHelperService";
// Milliseconds the manager is told to allow for a pending state. The checkpoint stays at 1 and is
// not advanced, so this one hint covers the whole start or stop.
constexpr DWORD kPendingWaitHintMs = 10'000;

// Set before the dispatcher starts; the service entry has no other way to learn it.
const HelperBuild* serviceBuild = nullptr;

// The failure that ended the service run, handed from the service thread to runService once the dispatcher
// returns.
std::mutex serviceFailureMutex;
std::exception_ptr serviceFailure;

// Sole owner of one service manager handle. Null is a valid content, so callers wrap the result of
// an open call first and test get() afterwards.
class ServiceHandle {
public:
    explicit ServiceHandle(SC_HANDLE handle) : _handle(handle) {}
    ~ServiceHandle()
    {
        if (_handle)
            CloseServiceHandle(_handle);
    }
    // The source is left null, so the handle is closed once, by the last owner.
    ServiceHandle(ServiceHandle&& other) noexcept : _handle(std::exchange(other._handle, nullptr)) {}
    ServiceHandle& operator=(ServiceHandle&&) = delete;
    SC_HANDLE get() const { return _handle; }

private:
    SC_HANDLE _handle;
};

HelperError systemFailure(const std::string& message, DWORD error)
{
    return HelperError(message, systemErrorText(error));
}

// Reports one state of the table of service states; false when SetServiceStatus fails.
bool reportState(SERVICE_STATUS_HANDLE handle, DWORD state, DWORD exitCode = NO_ERROR, DWORD helperExitCode = 0)
{
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    // Stop is accepted only while running. During a pending start the manager refuses it with
    // ERROR_SERVICE_CANNOT_ACCEPT_CTRL, which stopService takes as a reason to ask again.
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    status.dwWin32ExitCode = exitCode;
    // The manager heeds this value only when dwWin32ExitCode is ERROR_SERVICE_SPECIFIC_ERROR, so
    // the two must be set as a pair.
    status.dwServiceSpecificExitCode = helperExitCode;
    const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
    status.dwCheckPoint = pending ? 1 : 0;
    status.dwWaitHint = pending ? kPendingWaitHintMs : 0;
    return SetServiceStatus(handle, &status) != FALSE;
}

// Lets runHelperServer report its progress without knowing the service manager. A failed "running"
// report throws, while a failed "stop pending" report is ignored, because the stop goes on either
// way.
class ManagerStatus final : public ServiceStatus {
public:
    explicit ManagerStatus(SERVICE_STATUS_HANDLE handle) : _handle(handle) {}
    void running() override
    {
        if (!reportState(_handle, SERVICE_RUNNING))
            throw systemFailure("report helper service running", GetLastError());
    }
    void stopPending() noexcept override { reportState(_handle, SERVICE_STOP_PENDING); }

private:
    SERVICE_STATUS_HANDLE _handle;
};

// The context is the address of the ShutdownSignal on serviceMain's stack, given at registration.
// The handler runs on the dispatcher's thread, so it only sets the signal and returns.
DWORD WINAPI serviceControlHandler(DWORD control, DWORD eventType, void* eventData, void* context)
{
    return handleServiceControl(control, *static_cast<ShutdownSignal*>(context));
}

// Stored before the stop is reported: the dispatcher returns only after that.
void keepServiceFailure(std::exception_ptr failure)
{
    const std::lock_guard lock(serviceFailureMutex);
    serviceFailure = std::move(failure);
}

// Runs on a thread started by the dispatcher. The handler is registered first because its handle
// is needed for each status report. After that come start pending, the server run with its own
// reports, and stopped. Both catch clauses end here, since no exception may leave a function
// called by Windows.
void WINAPI serviceMain(DWORD, wchar_t**)
{
    ShutdownSignal shutdown;
    const SERVICE_STATUS_HANDLE handle = RegisterServiceCtrlHandlerExW(kServiceName, serviceControlHandler, &shutdown);
    // Without a handle no state can be reported, so there is nothing left to do but return.
    if (!handle)
        return;
    if (!reportState(handle, SERVICE_START_PENDING))
        return;
    DWORD exitCode = 0;
    DWORD helperExitCode = 0;
    try {
        ManagerStatus status(handle);
        runHelperServer(*serviceBuild, status, shutdown);
    } catch (const PortTakenError&) {
        keepServiceFailure(std::current_exception());
        // The service has no console: its exit code is all an install learns of why it ended.
        exitCode = ERROR_SERVICE_SPECIFIC_ERROR;
        helperExitCode = kPortTakenExitCode;
    } catch (...) {
        keepServiceFailure(std::current_exception());
        // Any other failure shows up as plain exit code 1, which waitUntilRunning turns into its
        // general message without a cause.
        exitCode = 1;
    }
    reportState(handle, SERVICE_STOPPED, exitCode, helperExitCode);
}

// Used in the timeout messages, which name the last state seen. Values outside the list give
// "Unknown" and do not fail.
const char* stateName(DWORD state)
{
    switch (state) {
    case SERVICE_STOPPED:
        return "Stopped";
    case SERVICE_START_PENDING:
        return "StartPending";
    case SERVICE_STOP_PENDING:
        return "StopPending";
    case SERVICE_RUNNING:
        return "Running";
    case SERVICE_CONTINUE_PENDING:
        return "ContinuePending";
    case SERVICE_PAUSE_PENDING:
        return "PausePending";
    case SERVICE_PAUSED:
        return "Paused";
    default:
        return "Unknown";
    }
}

// The service's status; throws with `failure` as the message when the query fails.
SERVICE_STATUS_PROCESS queryStatus(SC_HANDLE service, const char* failure)
{
    SERVICE_STATUS_PROCESS status{};
    // The call demands this output, but the structure has a fixed size, so the value is not used.
    DWORD needed = 0;
    if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                              &needed))
        throw systemFailure(failure, GetLastError());
    return status;
}

DWORD queryState(SC_HANDLE service, const char* failure) { return queryStatus(service, failure).dwCurrentState; }

ServiceHandle openManager(DWORD access)
{
    // The two nulls select the local machine and its active service database.
    ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, access));
    if (!manager.get())
        throw systemFailure("open Windows service manager", GetLastError());
    return manager;
}

// DeleteService only marks a service. Its entry goes once it has stopped and its last open handle
// is closed, so this polls by name until the open fails with "does not exist".
void waitForServiceDeletion(SC_HANDLE manager)
{
    waitForService(
        [manager] {
            if (SC_HANDLE service = openHelperService(manager, SERVICE_QUERY_STATUS)) {
                // Closed on each round, as a handle kept here would itself hold the entry in
                // place.
                CloseServiceHandle(service);
                return false;
            }
            const DWORD error = GetLastError();
            // Marked for deletion means the entry is still there, so the wait goes on. Other
            // errors, such as denied access, would not pass with time and end it.
            if (error != ERROR_SERVICE_DOES_NOT_EXIST && error != ERROR_SERVICE_MARKED_FOR_DELETE)
                throw systemFailure("check helper service deletion", error);
            return error == ERROR_SERVICE_DOES_NOT_EXIST;
        },
        [] { return std::string("timed out waiting for helper service deletion"); });
}

// Queries and asks again until the service has stopped. For a service still starting, the rounds
// may go: control refused, control accepted, StopPending, Stopped.
void stopService(SC_HANDLE service)
{
    // Lives outside the condition so that the timeout message can name the state last seen.
    DWORD state = SERVICE_STOPPED;
    waitForService(
        [service, &state] {
            state = queryState(service, "query helper service before stopping");
            if (state == SERVICE_STOPPED)
                return true;
            if (state == SERVICE_STOP_PENDING)
                return false;
            SERVICE_STATUS status{};
            // Success means only that the request was taken, so a later round must still see the
            // stopped state.
            if (ControlService(service, SERVICE_CONTROL_STOP, &status))
                return false;
            const DWORD error = GetLastError();
            // "Not active" means the service stopped between the query and the request, which
            // counts as done. "Cannot accept" is a passing state and leads to another round.
            if (error != ERROR_SERVICE_NOT_ACTIVE && error != ERROR_SERVICE_CANNOT_ACCEPT_CTRL)
                throw systemFailure("stop helper service", error);
            return error == ERROR_SERVICE_NOT_ACTIVE;
        },
        [&state] { return std::string("timed out waiting for helper service to stop from ") + stateName(state); });
}

void waitUntilRunning(SC_HANDLE service, unsigned short port)
{
    DWORD state = SERVICE_START_PENDING;
    waitForService(
        [service, port, &state] {
            const SERVICE_STATUS_PROCESS status = queryStatus(service, "query helper service after starting");
            state = status.dwCurrentState;
            // A service that is stopped after a successful start has already ended, so this throws
            // at once and does not use up the timeout.
            if (state == SERVICE_STOPPED) {
                // The counterpart of the exit codes set in serviceMain: this pair turns back into
                // PortTakenError, with the port named in its text. The port comes from the caller,
                // since the status does not carry it.
                if (status.dwWin32ExitCode == ERROR_SERVICE_SPECIFIC_ERROR
                    && status.dwServiceSpecificExitCode == static_cast<DWORD>(kPortTakenExitCode))
                    throw PortTakenError("helper service stopped during startup", portTakenText(port));
                throw HelperError("helper service stopped during startup");
            }
            return state == SERVICE_RUNNING;
        },
        [&state] { return std::string("timed out waiting for helper service to run from ") + stateName(state); });
}

} // namespace

DWORD handleServiceControl(DWORD control, ShutdownSignal& shutdown)
{
    switch (control) {
    case SERVICE_CONTROL_STOP:
        shutdown.set();
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        // Nothing is reported anew, because the manager already holds the last status it was
        // given.
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

// Returns null on failure with the reason left in GetLastError, which callers read to tell a
// missing service from one marked for deletion. The caller closes the handle.
SC_HANDLE openHelperService(SC_HANDLE manager, DWORD access) { return OpenServiceW(manager, kServiceName, access); }

void removeExistingService(SC_HANDLE manager)
{
    {
        // The enclosing block closes this handle before the final wait. If it stayed open, the
        // deleted service would remain in the database and the wait would time out.
        ServiceHandle service(openHelperService(manager, DELETE | SERVICE_STOP | SERVICE_QUERY_STATUS));
        if (!service.get()) {
            const DWORD error = GetLastError();
            if (error == ERROR_SERVICE_DOES_NOT_EXIST)
                return;
            // An earlier deletion is still under way. Such a service cannot be opened, so only the
            // wait remains.
            if (error == ERROR_SERVICE_MARKED_FOR_DELETE) {
                waitForServiceDeletion(manager);
                return;
            }
            throw systemFailure("open existing helper service", error);
        }
        // Stopped first, because a running service that is deleted stays in the database until it
        // ends.
        stopService(service.get());
        if (!DeleteService(service.get())) {
            const DWORD error = GetLastError();
            // Both errors mean that another deletion came first, which leads to the same wait.
            if (error != ERROR_SERVICE_DOES_NOT_EXIST && error != ERROR_SERVICE_MARKED_FOR_DELETE)
                throw systemFailure("delete helper service", error);
        }
    }
    waitForServiceDeletion(manager);
}

// Ignores the parameters of main, which hold text in the ANSI code page, and splits the UTF-16
// command line. The program name is left out: "helper.exe install" gives a count of 2 and the
// result {"install"}.
std::vector<std::string> commandLineArguments(int, char**)
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> result;
    // A command line that cannot be split is treated as one without arguments.
    if (!arguments)
        return result;
    for (int i = 1; i < count; ++i)
        result.push_back(narrow(arguments[i]));
    // The pointers and their strings are one block, so one call frees them all.
    LocalFree(arguments);
    return result;
}

// Blocks until the service has stopped. Only the address of the build is kept, which holds because
// serviceMain uses it before this call returns.
void runService(const HelperBuild& build)
{
    serviceBuild = &build;
    // A writable copy, since the table entry takes a pointer to non-const characters.
    wchar_t name[] = L"KorvelHelperService";
    const SERVICE_TABLE_ENTRYW table[] = {{name, serviceMain}, {nullptr, nullptr}};
    // Fails when the process was not started by the service manager, for example when it is run
    // from a console.
    if (!StartServiceCtrlDispatcherW(table))
        throw systemFailure("connect to the Windows service control manager", GetLastError());
    std::exception_ptr failure;
    {
        const std::lock_guard lock(serviceFailureMutex);
        failure = std::exchange(serviceFailure, nullptr);
    }
    if (!failure)
        return;
    // Rethrown to recover the type. PortTakenError keeps its type under the new message, and
    // exceptions of types not caught here pass through unchanged.
    try {
        std::rethrow_exception(failure);
    } catch (const PortTakenError& error) {
        throw PortTakenError("run helper service", error.text());
    } catch (const HelperError& error) {
        throw HelperError("run helper service", error.text());
    }
}

// The old service must be gone before CreateServiceW can reuse its name. The account is recorded
// between creation and start, so the service does not run before it is known whom it serves.
void installService(const HelperBuild& build)
{
    const ServiceHandle manager = openManager(SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE);
    removeExistingService(manager.get());
    std::filesystem::path helper;
    try {
        helper = currentExecutablePath();
    } catch (const HelperError& error) {
        throw HelperError("resolve helper executable path", error.text());
    }
    // The manager reads this value as a command line, so a path with a space, such as one under
    // "Program Files", must be quoted.
    const std::wstring binaryPath = widen(quoteWindowsArgument(pathText(helper)));
    const ServiceHandle service(CreateServiceW(
        manager.get(), kServiceName, kServiceName, SERVICE_START | SERVICE_QUERY_STATUS, SERVICE_WIN32_OWN_PROCESS,
        SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, binaryPath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    if (!service.get())
        throw systemFailure("create helper service", GetLastError());
    try {
        recordServedAccount(installingAccount());
    } catch (const HelperError&) {
        // A service that would serve nobody is not left behind.
        removeExistingService(manager.get());
        throw;
    }
    if (!StartServiceW(service.get(), 0, nullptr)) {
        const DWORD error = GetLastError();
        // A service that is already running is as good as started, and the wait below confirms it.
        if (error != ERROR_SERVICE_ALREADY_RUNNING)
            throw systemFailure("start helper service", error);
    }
    waitUntilRunning(service.get(), build.port);
}

void uninstallService()
{
    // Connecting is enough here, because the rights to stop and delete are asked for when the
    // service itself is opened.
    const ServiceHandle manager = openManager(SC_MANAGER_CONNECT);
    removeExistingService(manager.get());
}

} // namespace korvel::helper
