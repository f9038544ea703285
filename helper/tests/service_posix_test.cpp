// The Linux stand-in of the service control manager, run as a person would: the testbed's helper executable with
// "install" and "uninstall", the probe as the installed client, the stand-in core behind it.
#include "common/failure.h"
#include "service/descriptor_limit.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <boost/asio/ip/tcp.hpp>

#include <cstdio>
#include <fstream>
#include <csignal>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvel::helper {
namespace {

using namespace test;
namespace fs = std::filesystem;
using Json = nlohmann::json;

// The status stays -1 when the shell did not exit normally, for example when a signal ended it, so
// it cannot pass for an exit code.
struct Outcome {
    int status = -1;
    std::string output; // standard output and standard error
};

// Keeps paths with spaces and JSON bodies in one piece through the shell. The text itself must
// hold no single quote, which would end the quoting.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The added "2>&1" applies to the last command of a chain: in "ulimit ... && helper install" it
// covers the helper. Reading ends only when every process that holds the pipe's writing end has
// closed it, so a daemon that kept the inherited output open would block this call.
Outcome run(const std::string& command)
{
    Outcome outcome;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    char buffer[4096];
    while (const std::size_t count = std::fread(buffer, 1, sizeof buffer, pipe))
        outcome.output.append(buffer, count);
    const int status = ::pclose(pipe);
    // pclose gives a wait status, not an exit code: on Linux an exit with 1 arrives as 256, and
    // WEXITSTATUS turns it back into 1.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// The port on which the process listens over TCP: its sockets looked up in the kernel's table.
unsigned short listeningPort(int pid)
{
    std::set<std::string> inodes;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        // A descriptor may be closed between the listing and this read; the error code then skips
        // the entry instead of throwing.
        std::error_code error;
        const std::string target = fs::read_symlink(entry.path(), error).string();
        // The prefix has 8 characters and the closing bracket is one more: "socket:[12345]" is 14
        // long, so 14 - 9 = 5 characters from position 8 give the inode 12345.
        if (!error && target.rfind("socket:[", 0) == 0)
            inodes.insert(target.substr(8, target.size() - 9));
    }
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        // The two queue sizes are joined by a colon, as are the timer's fields, so each pair reads
        // as one word and the inode is the tenth.
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        // Address and port are hexadecimal: "0100007F:1F90" gives port 8080.
        if (state == "0A" && inodes.count(inode)) // 0A: listening
            return static_cast<unsigned short>(std::stoul(local.substr(local.find(':') + 1), nullptr, 16));
    }
    return 0;
}

// Each test gets its own folder with helper, core and client side by side, so an installation
// shares no files with another test's.
class HelperDaemon : public testing::Test {
protected:
    HelperDaemon() : helper(dir.path() / "KorvelHelperService"), pidFile(dir.path() / "KorvelHelperService.pid")
    {
        for (const char* name : {"KorvelHelperService", "KorvelCore", "Korvel"})
            copyExecutable(testbedDir() / name, dir.path() / name);
        usePort(0);
    }
    // Runs before the member `dir` deletes the folder, and also after a failed assertion, so no
    // daemon outlives its test. Without an installation, uninstall succeeds and does nothing
    // visible.
    ~HelperDaemon() override { run(quoted(helper) + " uninstall"); }

    Outcome helperCommand(const std::string& arguments) { return run(quoted(helper) + " " + arguments); }

    // The port the installed helper binds (0: the system picks one, see findDaemonPort).
    void usePort(unsigned short wanted)
    {
        // The temporary stream closes at the end of the statement, so the number is on disk before
        // a helper is started. Call this before install.
        std::ofstream(dir.path() / "helper-port.txt") << wanted << '\n';
        port = wanted;
    }
    // Where the running daemon listens; becomes the port the requests go to.
    void findDaemonPort()
    {
        // Needed after each install with port 0, as a new daemon may get another port. A failed
        // assertion here leaves only this method; the calling test goes on.
        const auto pid = daemonPid();
        ASSERT_TRUE(pid);
        port = listeningPort(*pid);
        ASSERT_NE(port, 0);
    }

    // A request from the installed client (the probe beside the helper): status and body. `runAs` goes before the
    // command (another user's run).
    std::pair<int, std::string> asClient(const std::string& method, const std::string& target,
                                         const std::string& body = {}, const std::string& runAs = {})
    {
        // `runAs` is put in unquoted and must end with a space.
        std::string command =
            runAs + quoted(dir.path() / "Korvel") + " " + std::to_string(port) + " " + method + " " + quoted(target);
        if (!body.empty())
            command += " " + quoted(body);
        const Outcome outcome = run(command);
        // The probe prints the status, a line that is skipped here, then the body: "200\nx\nabc\n"
        // gives 200 and "abc". Without any line feed, `first + 1` wraps to 0 and the second search
        // fails as well.
        const auto first = outcome.output.find('\n');
        const auto second = outcome.output.find('\n', first + 1);
        // Status 0 marks a run without a usable reply; the pair then carries the probe's output
        // for the failure message.
        if (outcome.status != 0 || second == std::string::npos)
            return {0, outcome.output};
        std::string replyBody = outcome.output.substr(second + 1);
        replyBody.pop_back(); // the probe's own line feed
        return {std::stoi(outcome.output.substr(0, first)), replyBody};
    }

    // Empty when the file is missing or does not begin with a number.
    std::optional<int> daemonPid() const
    {
        std::ifstream in(pidFile);
        int pid = 0;
        if (in >> pid)
            return pid;
        return std::nullopt;
    }

    // Declared before the two paths because their initialisers use it, and members are initialised
    // in declaration order.
    TempDir dir;
    fs::path helper;
    fs::path pidFile;
    unsigned short port = 0;
};

TEST_F(HelperDaemon, CommandLineMistakesFailWithTheirMessage)
{
    struct Case {
        std::string arguments;
        int status;
        std::string output;
    };
    // "--help install" complains about the first word, not about the count, so an unknown command
    // is reported before a surplus one.
    const Case cases[] = {
        {"Install", 1, "Error: unknown helper command: Install\n"},
        {"start", 1, "Error: unknown helper command: start\n"},
        {"--help install", 1, "Error: unknown helper command: --help\n"},
        {"install now", 1, "Error: helper accepts at most one command\n"},
        {"uninstall", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome outcome = helperCommand(c.arguments);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.output, c.output);
    }
}

TEST_F(HelperDaemon, InstallStartsTheServiceAndAReinstallReplacesItWithItsCore)
{
    const Outcome install = helperCommand("install");
    ASSERT_EQ(install.status, 0) << install.output;
    EXPECT_EQ(install.output, "");
    const auto firstDaemon = daemonPid();
    ASSERT_TRUE(firstDaemon);
    EXPECT_TRUE(processAlive(static_cast<std::uint32_t>(*firstDaemon)));
    findDaemonPort();

    const auto [pingStatus, pingBody] = asClient("GET", "/ping?coreSha256=" + standinDigest());
    EXPECT_EQ(pingStatus, 200);
    EXPECT_EQ(pingBody, helper.native());

    const std::string session = newSessionId();
    // Listens before the start request and stays open to the end of the test, so the core has a
    // peer to connect to.
    CorePipeServer pipe(pipeAddress(session));
    // The test itself is no installed client.
    EXPECT_EQ(request(port, "POST", "/start", startBody(session)).status, 403);
    const auto [startStatus, startReply] = asClient("POST", "/start", startBody(session));
    ASSERT_EQ(startStatus, 200) << startReply;
    const auto core = Json::parse(startReply)["pid"].get<std::uint32_t>();
    EXPECT_TRUE(processAlive(core));

    // Installed from a shell that allows only 512 descriptors: the service raises its own limit to the hard one.
    const Outcome reinstall = run("ulimit -Sn 512 && " + quoted(helper) + " install");
    ASSERT_EQ(reinstall.status, 0) << reinstall.output;
    const auto secondDaemon = daemonPid();
    ASSERT_TRUE(secondDaemon);
    EXPECT_NE(*secondDaemon, *firstDaemon);
    findDaemonPort();
    // Checked without waiting: install may return only once the old daemon and its core have both
    // ended.
    EXPECT_FALSE(processAlive(static_cast<std::uint32_t>(*firstDaemon)));
    EXPECT_FALSE(processAlive(core));
    rlimit descriptors{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &descriptors), 0);
    // `ulimit -S` lowers only the soft limit, so the hard limit of the test process is also the
    // one the daemon inherits.
    const DescriptorLimit raised{512, descriptors.rlim_max};
    EXPECT_EQ(asClient("GET", "/logs"),
              std::make_pair(200, descriptorLine(raised, limitsForDescriptors(descriptors.rlim_max))));

    const Outcome uninstall = helperCommand("uninstall");
    EXPECT_EQ(uninstall.status, 0);
    EXPECT_EQ(uninstall.output, "");
    EXPECT_FALSE(processAlive(static_cast<std::uint32_t>(*secondDaemon)));
    EXPECT_FALSE(fs::exists(pidFile));
    // With nobody listening the probe brings no reply, which asClient reports as 0.
    EXPECT_EQ(asClient("GET", "/logs").first, 0);
}

TEST_F(HelperDaemon, TheInstalledClientIsServedOnlyForTheUserWhoInstalled)
{
    ASSERT_EQ(helperCommand("install").status, 0);
    findDaemonPort();
    std::ifstream recorded(dir.path() / "KorvelHelperService.account");
    std::string account;
    recorded >> account;
    EXPECT_EQ(account, processAccount());
    EXPECT_EQ(asClient("GET", "/logs").first, 200);
    // Changing the user id with setpriv needs root, so the rest is skipped for anyone else.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can run the client as another user";

    // The same installed client, run by the user "nobody".
    const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    const std::string session = newSessionId();
    const std::string refused =
        R"({"code":"forbidden","message":"the helper serves only the user it was installed for"})";
    EXPECT_EQ(asClient("GET", "/ping?coreSha256=" + standinDigest(), {}, nobody), std::make_pair(403, refused));
    EXPECT_EQ(asClient("POST", "/start", startBody(session), nobody), std::make_pair(403, refused));
    EXPECT_EQ(asClient("GET", "/logs", {}, nobody), std::make_pair(403, refused));
    // The refusals must not have changed anything for the installing user.
    EXPECT_EQ(asClient("GET", "/logs").first, 200);
}

TEST_F(HelperDaemon, AHelperKilledHardTakesItsCoreWithIt)
{
    ASSERT_EQ(helperCommand("install").status, 0);
    const auto daemon = daemonPid();
    ASSERT_TRUE(daemon);
    findDaemonPort();
    const std::string session = newSessionId();
    CorePipeServer pipe(pipeAddress(session));
    const auto [status, reply] = asClient("POST", "/start", startBody(session));
    ASSERT_EQ(status, 200) << reply;
    const auto core = Json::parse(reply)["pid"].get<std::uint32_t>();
    ASSERT_TRUE(processAlive(core));

    // SIGKILL cannot be caught, so the helper gets no chance to stop its core. `pipe` is still
    // open here, so a lost pipe cannot be what ends the core.
    ASSERT_EQ(::kill(*daemon, SIGKILL), 0);
    EXPECT_TRUE(eventually([&] { return !processAlive(core); }));
}

TEST_F(HelperDaemon, InstallFailsWhenAnotherProgramHoldsThePort)
{
    boost::asio::io_context io;
    // This constructor binds and listens at once. Port 0 lets the system pick a free one, held
    // until the test ends.
    boost::asio::ip::tcp::acceptor squatter(
        io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), 0));
    usePort(squatter.local_endpoint().port());
    const std::string taken = "port " + std::to_string(port) + " on 127.0.0.1 is held by another program";
    const Outcome install = helperCommand("install");
    EXPECT_EQ(install.status, kPortTakenExitCode);
    EXPECT_EQ(install.output, "Error: helper service stopped during startup\n\nCaused by:\n    " + taken + "\n");
    EXPECT_FALSE(fs::exists(pidFile));

    // Without a command the helper runs the service in the foreground. run returns here because
    // the bind fails; a service that came up would keep it waiting.
    const Outcome foreground = helperCommand("");
    EXPECT_EQ(foreground.status, kPortTakenExitCode);
    EXPECT_EQ(foreground.output, "Error: run helper service\n\nCaused by:\n    bind helper server: " + taken
                                     + ": Address already in use (os error 98)\n");
}

TEST_F(HelperDaemon, APidFileOfAnotherProcessIsStale)
{
    // The recorded process is alive but is no helper. An install that trusted the number would act
    // against the test process itself.
    std::ofstream(pidFile) << ::getpid() << '\n';
    ASSERT_EQ(helperCommand("install").status, 0);
    EXPECT_NE(daemonPid(), ::getpid());
    ASSERT_EQ(helperCommand("uninstall").status, 0);
    EXPECT_FALSE(fs::exists(pidFile));
}

} // namespace
} // namespace korvel::helper
