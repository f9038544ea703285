// The core launch on Windows: CreateProcessW with a standard-error pipe, TerminateProcess, a zero-wait for the exit.
// The core runs in a job object that ends it when its last handle closes, so that it dies with the helper however
// the helper ends.
#include "core/core_process.h"

#include "common/failure.h"
#include "common/paths.h"
#include "common/text.h"
#include "core/core_file.h"
#include "core/core_log_ring.h"
#include "core/core_output_reader.h"

#include <windows.h>

#include <thread>
#include <vector>

namespace korvel::helper {

namespace {

// Takes over the process, thread and job handles of a successful launch. Destroying the object
// closes the job, which ends a core that still runs, so its holder must keep it for as long as the
// core should live.
class WindowsCoreProcess final : public CoreProcess {
public:
    WindowsCoreProcess(const PROCESS_INFORMATION& info, HANDLE job)
        : _process(info.hProcess), _thread(info.hThread), _job(job), _pid(info.dwProcessId)
    {
    }
    ~WindowsCoreProcess() override
    {
        CloseHandle(_job);
        CloseHandle(_thread);
        CloseHandle(_process);
    }

    std::uint32_t pid() const override { return _pid; }

    void requestTermination() noexcept override { TerminateProcess(_process, 1); }

    std::optional<int> exitCode() override
    {
        // A zero timeout makes this a poll. The exit code is read only once the handle is
        // signalled, so a core that ends with 259, the value Windows also reports for a running
        // process, is still seen as ended.
        switch (WaitForSingleObject(_process, 0)) {
        case WAIT_TIMEOUT:
            return std::nullopt;
        case WAIT_OBJECT_0: {
            DWORD code = 0;
            if (!GetExitCodeProcess(_process, &code))
                throw HelperError(lastSystemErrorText());
            return static_cast<int>(code);
        }
        default:
            throw HelperError(lastSystemErrorText());
        }
    }

private:
    HANDLE _process;
    HANDLE _thread;
    HANDLE _job;
    DWORD _pid;
};

// Handles that exist only for the launch: closed when it is over, whatever happens.
struct LaunchHandles {
    std::vector<HANDLE> inherited;
    std::vector<char> attributeStorage;
    LPPROC_THREAD_ATTRIBUTE_LIST attributes = nullptr;
    ~LaunchHandles()
    {
        if (attributes)
            DeleteProcThreadAttributeList(attributes);
        for (HANDLE handle : inherited)
            CloseHandle(handle);
    }
};

// Makes an inheritable duplicate of a standard handle, since a handle list accepts only
// inheritable ones. Gives nullptr when the helper has no such handle or the duplication fails; the
// launch then leaves that stream unset.
HANDLE inheritableCopy(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return nullptr;
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

// The thread is detached and shares ownership of the ring, so it may outlive the core object. Once
// started, it owns the read end and closes it when the output is over.
void startReader(HANDLE readEnd, std::shared_ptr<CoreLogRing> ring)
{
    std::thread([readEnd, ring = std::move(ring)] {
        readCoreOutput(
            [readEnd](char* buffer, std::size_t size) -> std::ptrdiff_t {
                DWORD count = 0;
                if (ReadFile(readEnd, buffer, static_cast<DWORD>(size), &count, nullptr))
                    return count;
                // A broken pipe means that the write ends are all closed, the normal end of the
                // output; reporting 0 lets an unfinished last line still reach the ring.
                return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
            },
            *ring);
        CloseHandle(readEnd);
    }).detach();
}

// A job whose processes end when its last handle is closed.
HANDLE killOnCloseJob()
{
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        throw HelperError(lastSystemErrorText());
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        // Saved first, because CloseHandle may replace the last error.
        const DWORD error = GetLastError();
        CloseHandle(job);
        throw HelperError(systemErrorText(error));
    }
    return job;
}

} // namespace

std::unique_ptr<CoreProcess> launchCoreProcess(const VerifiedCore& core, const std::string& pipeAddress,
                                               std::shared_ptr<CoreLogRing> ring)
{
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &security, 0))
        throw HelperError(lastSystemErrorText());
    // The pipe was created with both ends inheritable, but only the write end is meant for the
    // core.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdError = writeEnd;
    LaunchHandles handles;
    // Leaves the helper's copy of the write end to be closed when the launch returns. While it
    // stayed open, the reader would wait forever after the core had ended.
    handles.inherited.push_back(writeEnd);
    if (HANDLE input = inheritableCopy(STD_INPUT_HANDLE)) {
        startup.StartupInfo.hStdInput = input;
        handles.inherited.push_back(input);
    }
    if (HANDLE output = inheritableCopy(STD_OUTPUT_HANDLE)) {
        startup.StartupInfo.hStdOutput = output;
        handles.inherited.push_back(output);
    }

    // Only these handles reach the core: the helper's sockets would otherwise be inherited with it.
    SIZE_T size = 0;
    // This call is expected to fail: with no buffer given, it only reports the number of bytes
    // needed.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    handles.attributeStorage.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(handles.attributeStorage.data());
    if (InitializeProcThreadAttributeList(list, 1, 0, &size)) {
        handles.attributes = list;
        // The list keeps a pointer to the handle array instead of copying it, so nothing may be
        // added to the vector after this call, and the vector must last until the list is deleted.
        UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.inherited.data(),
                                  handles.inherited.size() * sizeof(HANDLE), nullptr, nullptr);
        startup.lpAttributeList = list;
    }

    HANDLE job = nullptr;
    try {
        // Created before the process, so that a failure here leaves no core to clean up.
        job = killOnCloseJob();
    } catch (const HelperError&) {
        CloseHandle(readEnd);
        throw;
    }
    // The executable's path comes first because the core sees the first item as its program name.
    // The string must be writable, as CreateProcessW may modify it in place.
    std::wstring commandLine =
        widen(quoteWindowsArgument(pathText(core.executable)) + " " + quoteWindowsArgument(pipeAddress));
    PROCESS_INFORMATION info{};
    // Suspended until it is in the job, so that nothing it starts escapes the job.
    const DWORD flags = CREATE_SUSPENDED | (startup.lpAttributeList ? EXTENDED_STARTUPINFO_PRESENT : 0);
    const BOOL created = CreateProcessW(core.executable.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags,
                                        nullptr, core.directory.c_str(), &startup.StartupInfo, &info);
    DWORD error = GetLastError();
    // A core that could not be assigned or resumed is still suspended and perhaps outside the job,
    // so closing the job might not end it; it is terminated explicitly.
    if (created
        && (!AssignProcessToJobObject(job, info.hProcess) || ResumeThread(info.hThread) == static_cast<DWORD>(-1))) {
        error = GetLastError();
        TerminateProcess(info.hProcess, 1);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        CloseHandle(job);
        CloseHandle(readEnd);
        throw HelperError(systemErrorText(error));
    }
    if (!created) {
        CloseHandle(job);
        CloseHandle(readEnd);
        throw HelperError(systemErrorText(error));
    }
    auto process = std::make_unique<WindowsCoreProcess>(info, job);
    try {
        startReader(readEnd, std::move(ring));
    } catch (const std::system_error&) {
        CloseHandle(readEnd); // the core then loses its standard error, nothing more
    }
    return process;
}

} // namespace korvel::helper
