// The Linux stand-in of the core launch: posix_spawn, a SIGKILL for termination, waitpid for the exit.
#include "core/core_process.h"

#include "common/failure.h"
#include "core/core_file.h"
#include "core/core_log_ring.h"
#include "core/core_output_reader.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace korvel::helper {

namespace {

class PosixCoreProcess final : public CoreProcess {
public:
    explicit PosixCoreProcess(pid_t pid) : _pid(pid) {}

    std::uint32_t pid() const override { return static_cast<std::uint32_t>(_pid); }

    void requestTermination() noexcept override
    {
        // Once reaped the id may belong to another process.
        if (!_exitCode)
            ::kill(_pid, SIGKILL);
    }

    std::optional<int> exitCode() override
    {
        if (_exitCode)
            return _exitCode;
        int status = 0;
        pid_t result;
        do {
            result = ::waitpid(_pid, &status, WNOHANG);
        } while (result < 0 && errno == EINTR);
        if (result < 0)
            throw HelperError(lastSystemErrorText());
        if (result == 0)
            return std::nullopt;
        _exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return _exitCode;
    }

private:
    pid_t _pid;
    std::optional<int> _exitCode;
};

struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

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

} // namespace

std::unique_ptr<CoreProcess> launchCoreProcess(const VerifiedCore& core, const std::string& pipeAddress,
                                               std::shared_ptr<CoreLogRing> ring)
{
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0)
        throw HelperError(lastSystemErrorText());

    SpawnSetup setup;
    posix_spawn_file_actions_adddup2(&setup.actions, errorPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&setup.actions, core.directory.c_str());
    // The helper's sockets and files are not the core's business.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&setup.attributes, &signals);
    sigaddset(&signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&setup.attributes, &signals);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // Executing through the descriptor that was hashed starts exactly the verified file, even if the path has been
    // replaced since.
    const std::string verifiedImage =
        "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(core.file.descriptor());
    std::string programName = core.executable.native();
    std::string argument = pipeAddress;
    char* arguments[] = {programName.data(), argument.data(), nullptr};

    pid_t pid = 0;
    const int result = posix_spawn(&pid, verifiedImage.c_str(), &setup.actions, &setup.attributes, arguments, environ);
    ::close(errorPipe[1]);
    if (result != 0) {
        ::close(errorPipe[0]);
        throw HelperError(systemErrorText(static_cast<std::uint32_t>(result)));
    }
    auto process = std::make_unique<PosixCoreProcess>(pid);
    try {
        startReader(errorPipe[0], std::move(ring));
    } catch (...) {
        ::close(errorPipe[0]); // the core then loses its standard error, nothing more
    }
    return process;
}

} // namespace korvel::helper
