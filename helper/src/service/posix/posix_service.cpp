// The Linux stand-in of the service control manager. No argument runs the service in the foreground; "install"
// stops a running copy, records the installing user as the one served and starts the helper again as a background
// daemon; "uninstall" stops it. The pid file
// beside the executable is the running state: the service writes it once its listener is bound and removes it
// when it ends.
#include "common/failure.h"
#include "common/paths.h"
#include "service/command_line.h"
#include "service/served_account.h"
#include "service/service_wait.h"
#include "service/shutdown_signal.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace korvel::helper {

namespace {

namespace fs = std::filesystem;

constexpr const char* kPidFileName = "KorvelHelperService.pid";

fs::path helperExecutable()
{
    try {
        return currentExecutablePath();
    } catch (const HelperError& error) {
        throw HelperError("resolve helper executable path", error.text());
    }
}

std::optional<pid_t> readPidFile(const fs::path& file)
{
    std::ifstream in(file);
    long long pid = 0;
    if (!(in >> pid) || pid <= 0)
        return std::nullopt;
    return static_cast<pid_t>(pid);
}

void removePidFileOf(const fs::path& file, pid_t pid)
{
    if (readPidFile(file) == pid) {
        std::error_code ignored;
        fs::remove(file, ignored);
    }
}

// A live process running this helper's executable; a zombie, a stranger or a reused id is not.
bool isHelperProcess(pid_t pid, const fs::path& helper)
{
    std::error_code error;
    const std::string image = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).native();
    return !error && (image == helper.native() || image == helper.native() + " (deleted)");
}

// The process's state letter and start time from /proc; nothing once it is gone.
std::optional<std::pair<char, std::string>> processState(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text))
        return std::nullopt;
    const auto close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size())
        return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    std::vector<std::string> rest;
    while (fields >> field)
        rest.push_back(field);
    constexpr std::size_t kStartTime = 19; // field 22 of stat, counted from the state (field 3)
    if (rest.size() <= kStartTime)
        return std::nullopt;
    return std::make_pair(rest[0].front(), rest[kStartTime]);
}

// The helper's executable link goes before its sockets are closed: a stopped helper has ended only once it is a
// zombie or gone, or its id belongs to a newer process.
bool processEnded(pid_t pid, const std::string& startTime)
{
    const auto state = processState(pid);
    return !state || state->first == 'Z' || state->first == 'X' || state->second != startTime;
}

class PidFileStatus final : public ServiceStatus {
public:
    explicit PidFileStatus(fs::path file) : _file(std::move(file)) {}
    ~PidFileStatus() override { removePidFileOf(_file, ::getpid()); }

    void running() override
    {
        // Written under another name and renamed, so that a reader never sees half a pid.
        const fs::path temporary = _file.native() + ".tmp";
        {
            std::ofstream out(temporary, std::ios::trunc);
            out << ::getpid() << '\n';
            if (!out.flush())
                throw HelperError("report helper service running", "cannot write " + temporary.native());
        }
        std::error_code error;
        fs::rename(temporary, _file, error);
        if (error)
            throw HelperError("report helper service running", error.message());
    }

    void stopPending() noexcept override {}

private:
    fs::path _file;
};

void removeExistingService(const fs::path& helper, const fs::path& pidFile)
{
    const auto pid = readPidFile(pidFile);
    if (!pid)
        return;
    if (!isHelperProcess(*pid, helper)) {
        removePidFileOf(pidFile, *pid); // left behind by a helper that did not end cleanly
        return;
    }
    const auto started = processState(*pid);
    if (::kill(*pid, SIGTERM) != 0 && errno != ESRCH)
        throw HelperError("stop helper service", lastSystemErrorText());
    waitForService([&] { return !started || processEnded(*pid, started->second); },
                   [] { return std::string("timed out waiting for helper service to stop from StopPending"); });
    removePidFileOf(pidFile, *pid);
}

pid_t startDaemon(const fs::path& helper)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        posix_spawn_file_actions_addopen(&actions, descriptor, "/dev/null", O_RDWR, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    // Its own session: no terminal and no hang-up when the installing shell goes away.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    std::string program = helper.native();
    char* arguments[] = {program.data(), nullptr};
    pid_t pid = 0;
    const int result = posix_spawn(&pid, program.c_str(), &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (result != 0)
        throw HelperError("start helper service", systemErrorText(static_cast<std::uint32_t>(result)));
    return pid;
}

void waitUntilRunning(pid_t daemon, const fs::path& pidFile, unsigned short port)
{
    waitForService(
        [&] {
            int status = 0;
            if (::waitpid(daemon, &status, WNOHANG) == daemon) {
                // The daemon's output goes nowhere: its exit status is what tells why it ended.
                if (WIFEXITED(status) && WEXITSTATUS(status) == kPortTakenExitCode)
                    throw PortTakenError("helper service stopped during startup", portTakenText(port));
                throw HelperError("helper service stopped during startup");
            }
            return readPidFile(pidFile) == daemon;
        },
        [] { return std::string("timed out waiting for helper service to run from StartPending"); });
}

} // namespace

std::vector<std::string> commandLineArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

void runService(const HelperBuild& build)
{
    const fs::path helper = helperExecutable();
    ShutdownSignal shutdown;
    PidFileStatus status(besideExecutable(helper, kPidFileName));
    try {
        runHelperServer(build, status, shutdown);
    } catch (const PortTakenError& error) {
        throw PortTakenError("run helper service", error.text());
    } catch (const HelperError& error) {
        throw HelperError("run helper service", error.text());
    }
}

void installService(const HelperBuild& build)
{
    const fs::path helper = helperExecutable();
    const fs::path pidFile = besideExecutable(helper, kPidFileName);
    removeExistingService(helper, pidFile);
    recordServedAccount(installingAccount());
    waitUntilRunning(startDaemon(helper), pidFile, build.port);
}

void uninstallService()
{
    const fs::path helper = helperExecutable();
    removeExistingService(helper, besideExecutable(helper, kPidFileName));
}

} // namespace korvel::helper
