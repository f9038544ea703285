// The Linux stand-in of the core launch. The core starts from the sealed copy that was hashed, under the name of
// its file, and dies with the helper (a parent-death signal); a reaper thread collects its exit at once, so that
// an ended core never lingers as a zombie and its process id is never signalled once it may belong to another.
#include "core/core_process.h"

#include "common/failure.h"
#include "core/core_file.h"
#include "core/core_log_ring.h"
#include "core/core_output_reader.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace korvel::helper {

namespace {

namespace fs = std::filesystem;

// The sealed copy sits at this descriptor in the starting child; a link in a private folder points there, so that
// the core starts under its own file name instead of a descriptor number.
constexpr int kImageDescriptor = 3;
constexpr int kStatusDescriptor = 4;

struct ExitState {
    std::mutex mutex;
    std::optional<int> exitCode;
    std::optional<std::string> lost; // the exit could not be collected
};

class PosixCoreProcess final : public CoreProcess {
public:
    PosixCoreProcess(pid_t pid, std::shared_ptr<ExitState> state) : _pid(pid), _state(std::move(state)) {}

    std::uint32_t pid() const override { return static_cast<std::uint32_t>(_pid); }

    void requestTermination() noexcept override
    {
        // The reaper collects the exit under the same lock: an id not yet collected is still this core's.
        const std::lock_guard lock(_state->mutex);
        if (!_state->exitCode && !_state->lost)
            ::kill(_pid, SIGKILL);
    }

    std::optional<int> exitCode() override
    {
        const std::lock_guard lock(_state->mutex);
        if (_state->lost)
            throw HelperError(*_state->lost);
        return _state->exitCode;
    }

private:
    pid_t _pid;
    std::shared_ptr<ExitState> _state;
};

void startReaper(pid_t pid, std::shared_ptr<ExitState> state)
{
    std::thread([pid, state = std::move(state)] {
        siginfo_t info{};
        // Waits for the end without collecting it, then collects it under the lock.
        int waited;
        do {
            waited = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
        } while (waited != 0 && errno == EINTR);
        const std::lock_guard lock(state->mutex);
        int status = 0;
        pid_t result;
        do {
            result = ::waitpid(pid, &status, 0);
        } while (result < 0 && errno == EINTR);
        if (result < 0)
            state->lost = lastSystemErrorText();
        else
            state->exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }).detach();
}

void startReader(int descriptor, std::shared_ptr<CoreLogRing> ring)
{
    std::thread([descriptor, ring = std::move(ring)] {
        readCoreOutput(
            [descriptor](char* buffer, std::size_t size) -> std::ptrdiff_t {
                for (;;) {
                    const ssize_t count = ::read(descriptor, buffer, size);
                    if (count >= 0)
                        return count;
                    if (errno != EINTR)
                        return -1;
                }
            },
            *ring);
        ::close(descriptor);
    }).detach();
}

// A parent-death signal follows the thread that created the child, not the process: every core is created on
// this one thread, which lives as long as the helper.
class LaunchThread {
public:
    static LaunchThread& instance()
    {
        static auto* thread = new LaunchThread; // never destroyed: the cores' lives hang on its thread
        return *thread;
    }

    template <class Work>
    auto run(Work work) -> decltype(work())
    {
        auto task = std::make_shared<std::packaged_task<decltype(work())()>>(std::move(work));
        auto result = task->get_future();
        {
            const std::lock_guard lock(_mutex);
            _jobs.emplace_back([task] { (*task)(); });
        }
        _wake.notify_one();
        return result.get();
    }

private:
    LaunchThread()
    {
        std::thread([this] {
            for (;;) {
                std::unique_lock lock(_mutex);
                _wake.wait(lock, [this] { return !_jobs.empty(); });
                auto job = std::move(_jobs.front());
                _jobs.pop_front();
                lock.unlock();
                job();
            }
        }).detach();
    }

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
};

// A private folder holding one link, named as the core, to the child's image descriptor; gone with the object.
class NamedImageLink {
public:
    explicit NamedImageLink(const fs::path& name)
    {
        std::string pattern = (fs::temp_directory_path() / "korvel-core-XXXXXX").native();
        if (!::mkdtemp(pattern.data()))
            throw HelperError(lastSystemErrorText());
        _folder = pattern;
        _link = _folder / name;
        const std::string target = "/proc/self/fd/" + std::to_string(kImageDescriptor);
        if (::symlink(target.c_str(), _link.c_str()) != 0) {
            const std::string failure = lastSystemErrorText();
            ::rmdir(_folder.c_str());
            throw HelperError(failure);
        }
    }
    ~NamedImageLink()
    {
        ::unlink(_link.c_str());
        ::rmdir(_folder.c_str());
    }
    const fs::path& path() const { return _link; }

private:
    fs::path _folder;
    fs::path _link;
};

// Tells the helper why the child could not become the core.
[[noreturn]] void failStart(int status)
{
    const int error = errno;
    [[maybe_unused]] const auto written = ::write(status, &error, sizeof error);
    ::_exit(127);
}

// Only what may run between fork and exec in a threaded process: system calls, no allocation.
[[noreturn]] void becomeCore(pid_t helper, int image, int status, int errorOutput, const char* directory,
                             const char* program, char* const* arguments)
{
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        failStart(status);
    if (::getppid() != helper) { // the helper ended before the signal was armed
        errno = ESRCH;
        failStart(status);
    }
    // Above the standard and the fixed descriptors first, so that the moves below overwrite nothing still needed.
    image = ::fcntl(image, F_DUPFD_CLOEXEC, 10);
    errorOutput = ::fcntl(errorOutput, F_DUPFD_CLOEXEC, 10);
    const int movedStatus = ::fcntl(status, F_DUPFD_CLOEXEC, 10);
    if (image < 0 || errorOutput < 0 || movedStatus < 0)
        failStart(status);
    status = movedStatus;
    if (::dup2(errorOutput, STDERR_FILENO) < 0 || ::dup2(image, kImageDescriptor) < 0
        || ::dup2(status, kStatusDescriptor) < 0)
        failStart(status);
    status = kStatusDescriptor;
    // Neither the image nor the status pipe reaches the core; the helper's sockets and files are not its business.
    if (::fcntl(kImageDescriptor, F_SETFD, FD_CLOEXEC) != 0 || ::fcntl(status, F_SETFD, FD_CLOEXEC) != 0
        || ::close_range(kStatusDescriptor + 1, ~0u, 0) != 0)
        failStart(status);
    if (::chdir(directory) != 0)
        failStart(status);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(program, arguments, environ);
    failStart(status);
}

} // namespace

std::unique_ptr<CoreProcess> launchCoreProcess(const VerifiedCore& core, const std::string& pipeAddress,
                                               std::shared_ptr<CoreLogRing> ring)
{
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0)
        throw HelperError(lastSystemErrorText());
    int statusPipe[2];
    if (::pipe2(statusPipe, O_CLOEXEC) != 0) {
        const std::string failure = lastSystemErrorText();
        ::close(errorPipe[0]);
        ::close(errorPipe[1]);
        throw HelperError(failure);
    }

    std::optional<NamedImageLink> link;
    std::string failure;
    pid_t pid = -1;
    try {
        link.emplace(core.executable.filename());
        const std::string program = link->path().native();
        const std::string directory = core.directory.native();
        std::string programName = core.executable.native();
        std::string argument = pipeAddress;
        char* arguments[] = {programName.data(), argument.data(), nullptr};
        const pid_t helper = ::getpid();
        const int image = core.file.descriptor();
        pid = LaunchThread::instance().run([&] {
            const pid_t child = ::fork();
            if (child == 0)
                becomeCore(helper, image, statusPipe[1], errorPipe[1], directory.c_str(), program.c_str(), arguments);
            return child;
        });
        if (pid < 0)
            failure = lastSystemErrorText();
    } catch (const HelperError& error) {
        failure = error.text();
    }
    ::close(errorPipe[1]);
    ::close(statusPipe[1]);
    int childError = 0;
    if (pid > 0) {
        // End of stream: the exec happened. Otherwise the child's errno.
        ssize_t count;
        do {
            count = ::read(statusPipe[0], &childError, sizeof childError);
        } while (count < 0 && errno == EINTR);
        if (count != static_cast<ssize_t>(sizeof childError))
            childError = 0;
    }
    ::close(statusPipe[0]);
    if (pid > 0 && childError != 0) {
        int ignored = 0;
        ::waitpid(pid, &ignored, 0);
        failure = systemErrorText(static_cast<std::uint32_t>(childError));
    }
    if (pid <= 0 || childError != 0) {
        ::close(errorPipe[0]);
        throw HelperError(failure);
    }

    auto state = std::make_shared<ExitState>();
    auto process = std::make_unique<PosixCoreProcess>(pid, state);
    try {
        startReaper(pid, state);
    } catch (const std::system_error& error) {
        // Without its reaper the core's exit is never seen: end it rather than lose track of it.
        ::kill(pid, SIGKILL);
        int ignored = 0;
        ::waitpid(pid, &ignored, 0);
        ::close(errorPipe[0]);
        throw HelperError(error.what());
    }
    try {
        startReader(errorPipe[0], std::move(ring));
    } catch (const std::system_error&) {
        ::close(errorPipe[0]); // the core then loses its standard error, nothing more
    }
    return process;
}

} // namespace korvel::helper
