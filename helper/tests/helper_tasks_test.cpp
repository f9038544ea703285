// The work behind the routes, with real files and real stand-in core processes.
#include "common/paths.h"
#include "core/core_file.h"
#include "core/sha256.h"
#include "protocol/helper_tasks.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#endif

namespace korvel::helper {
namespace {

using namespace test;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The account every request below comes from, unless a test says otherwise.
const std::string kOwner = "1000";

// A short last block makes read() fail, yet gcount() still tells its size. A file of 5000 bytes is
// hashed as 4096 and then 904, and the next round, with nothing read, ends the loop.
std::string digestOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    Sha256 digest;
    char buffer[4096];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        digest.update(buffer, static_cast<std::size_t>(in.gcount()));
    return digest.finishHex();
}

void writeFile(const fs::path& file, const std::string& content)
{
    // The temporary stream is closed at the end of this statement, so the content is on file
    // before the caller goes on.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
}

// A core that shrugs off termination until told otherwise: a process that will not die cannot be made here.
class StubbornProcess final : public CoreProcess {
public:
    // The flag is shared because the helper owns the process, while the test must still be able to
    // change its behaviour later.
    StubbornProcess(std::unique_ptr<CoreProcess> real, std::shared_ptr<std::atomic<bool>> yields)
        : _real(std::move(real)), _yields(std::move(yields))
    {
    }
    std::uint32_t pid() const override { return _real->pid(); }
    void requestTermination() noexcept override
    {
        // Until the flag is set the request is dropped, so the real process keeps running and
        // stays visible under its own pid.
        if (*_yields)
            _real->requestTermination();
    }
    std::optional<int> exitCode() override
    {
        // No exit code means "still running" to the helper, whatever the real process does.
        if (!*_yields)
            return std::nullopt;
        return _real->exitCode();
    }

private:
    std::unique_ptr<CoreProcess> _real;
    std::shared_ptr<std::atomic<bool>> _yields;
};

class HelperTasksTest : public testing::Test {
protected:
    HelperTasksTest() { copyExecutable(standinCore(), core()); }

    fs::path core() const { return dir.path() / kCoreExecutableName; }

    // Each call replaces the previous helper, so a reference from an earlier call no longer holds.
    HelperTasks& tasks(HelperSettings settings)
    {
        _tasks = std::make_unique<HelperTasks>(std::move(settings), ring);
        return *_tasks;
    }
    HelperTasks& tasks() { return tasks(settings()); }

    HelperSettings settings() const
    {
        HelperSettings settings;
        settings.expectedCoreSha256 = standinDigest();
        settings.helperExecutable = currentExecutablePath();
        settings.coreExecutable = core();
        return settings;
    }

    // Starts a core that stays alive while its pipe is served; returns its pid.
    std::uint32_t startLiveCore(HelperTasks& helper, const std::string& sessionId)
    {
        // The pipe server must exist before the core starts, and it is kept in the fixture so that
        // the core does not lose its pipe when this function returns.
        pipes.push_back(std::make_unique<CorePipeServer>(pipeAddress(sessionId)));
        const Reply reply = helper.startCore({pipeAddress(sessionId), sessionId}, kOwner);
        EXPECT_EQ(reply.status, 200) << reply.body;
        // Yields 0 when the reply has no pid. The check above does not end the test, so a caller
        // may go on with that 0.
        return Json::parse(reply.body).value("pid", 0u);
    }

    // Runs before any member is destroyed, so the core is stopped while its pipe and its folder
    // still exist.
    ~HelperTasksTest() override
    {
        // Null when the test did not build a helper through tasks().
        if (_tasks)
            _tasks->stopManagedCoreOnShutdown();
    }

    // The order matters: members are destroyed in reverse, so the helper goes first, then the
    // pipes and the ring, and the folder last, when its executable should no longer be in use.
    TempDir dir;
    std::shared_ptr<CoreLogRing> ring = std::make_shared<CoreLogRing>();
    std::vector<std::unique_ptr<CorePipeServer>> pipes;

private:
    std::unique_ptr<HelperTasks> _tasks;
};

TEST_F(HelperTasksTest, TheBuildDigestIsTheStandInCoresSha256)
{
    EXPECT_EQ(digestOf(standinCore()), standinDigest());
    EXPECT_EQ(verifyCoreExecutable(standinCore(), standinDigest()).directory, standinCore().parent_path());
}

TEST_F(HelperTasksTest, PingAnswersWithTheHelperPathOrTheFailure)
{
    HelperTasks& helper = tasks();
    // The same digest in capitals. It is among the refused values below, so the comparison is one
    // of exact text.
    std::string upper = standinDigest();
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    const Reply ok = helper.ping({standinDigest()});
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, pathText(currentExecutablePath()));
    EXPECT_EQ(ok.contentType, "text/plain; charset=utf-8");
    EXPECT_TRUE(ok.protocolHeader);

    // Besides the capitals, the values are an empty digest, one of 63 characters and one of 65, so
    // neither a part of the digest nor an extension of it passes.
    for (const std::string& wrong : {upper, std::string(), standinDigest().substr(1), standinDigest() + "0"}) {
        SCOPED_TRACE(wrong);
        const Reply mismatch = helper.ping({wrong});
        EXPECT_EQ(mismatch.status, 409);
        EXPECT_EQ(mismatch.contentType, "application/json");
        EXPECT_EQ(mismatch.body, R"({"code":"coreSha256Mismatch","message":"Core SHA256 mismatch"})");
        EXPECT_TRUE(mismatch.protocolHeader);
    }
    // Each of the four refusals leaves its own line, and equal lines are not merged. Four is still
    // below the limit on ping lines.
    EXPECT_EQ(ring->joined(), "Helper ping rejected a Core SHA256 mismatch\n"
                              "Helper ping rejected a Core SHA256 mismatch\n"
                              "Helper ping rejected a Core SHA256 mismatch\n"
                              "Helper ping rejected a Core SHA256 mismatch");
}

TEST_F(HelperTasksTest, PingAnswersTheHelperPathAsUtf8WithWhatCannotBeConvertedReplaced)
{
    HelperSettings odd = settings();
#ifdef _WIN32
    // 0xD800 is half of a surrogate pair and has no UTF-8 form, so it turns into the replacement
    // character EF BF BD, while the valid é before it is kept.
    odd.helperExecutable = fs::path(std::wstring(L"C:\\caf\u00E9\xD800\\KorvelHelperService.exe"));
    const std::string expected = "C:\\caf\xC3\xA9\xEF\xBF\xBD\\KorvelHelperService.exe";
#else
    // The byte E9 would open a three-byte sequence, but a slash follows, so that one byte is
    // replaced and the slash survives.
    odd.helperExecutable = fs::path(std::string("/opt/caf\xC3\xA9\xE9/KorvelHelperService"));
    const std::string expected = "/opt/caf\xC3\xA9\xEF\xBF\xBD/KorvelHelperService";
#endif
    const Reply reply = tasks(odd).ping({standinDigest()});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, expected);
}

TEST_F(HelperTasksTest, PingWithTheCoreMissingAnswersTheSystemText)
{
    HelperTasks& helper = tasks();
    // Removed after the helper is built. The digest sent is the right one, so the failure shows
    // that ping looks at the file and does not just compare two strings.
    fs::remove(core());
    const Reply reply = helper.ping({standinDigest()});
    EXPECT_EQ(reply.status, 409);
    // Plain text here, whereas a digest mismatch is answered in JSON under the same status 409.
    EXPECT_EQ(reply.contentType, "text/plain; charset=utf-8");
    EXPECT_TRUE(reply.protocolHeader);
    // Error 2 means "file not found" on both Windows and POSIX systems, so one check serves all
    // platforms although the wording before it differs.
    EXPECT_NE(reply.body.find("(os error 2)"), std::string::npos) << reply.body;
    EXPECT_EQ(ring->joined(), "Helper ping failed: " + reply.body);
}

TEST_F(HelperTasksTest, LogsOfAFreshHelperAreEmpty)
{
    const Reply reply = tasks().logs(kOwner);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "");
    EXPECT_TRUE(reply.noStore);
    // Unlike the ping replies, which carry this header on success and on failure.
    EXPECT_FALSE(reply.protocolHeader);
    EXPECT_EQ(reply.contentType, "text/plain; charset=utf-8");
}

TEST_F(HelperTasksTest, StartChecksTheAddressThenTheSessionIdThenThatTheyDiffer)
{
    HelperTasks& helper = tasks();
    const std::string session = newSessionId();
    const std::string prefix = R"(\\.\pipe\KorvelCore_)";
    struct Case {
        std::string address;
        std::string sessionId;
        std::string message;
    };
    // The address cases cover capital letters, one digit too few and one too many. The fourth case
    // has a bad address and a bad session id and expects the address message, which fixes the
    // order of the checks.
    const Case cases[] = {
        {prefix + "0123456789ABCDEF0123456789ABCDEF", session, "invalid Core pipe address"},
        {prefix + session.substr(1), session, "invalid Core pipe address"},
        {prefix + session + "0", session, "invalid Core pipe address"},
        {prefix + session.substr(1), "short", "invalid Core pipe address"},
        {prefix + session, session.substr(1), "invalid Core session ID"},
        {prefix + session, "0123456789ABCDEF0123456789abcdef", "invalid Core session ID"},
        // Anyone may read the core's command line; the session id that stops it must not be there.
        {prefix + session, session, "Core session ID must differ from the Core pipe address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address + " " + c.sessionId);
        const Reply reply = helper.startCore({c.address, c.sessionId}, kOwner);
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.body, Json({{"code", "invalidRequest"}, {"message", c.message}}).dump());
    }
    // No core is running, yet the answer is not "notRunning": the id is checked before the helper
    // looks for a core.
    EXPECT_EQ(helper.stopCore({"ABC"}, kOwner).body,
              R"({"code":"invalidRequest","message":"invalid Core session ID"})");
}

TEST_F(HelperTasksTest, AnAddressOfAnotherSessionIsAccepted)
{
    HelperTasks& helper = tasks();
    const std::string session = newSessionId();
    const std::string other = newSessionId();
    // Made here and not through startLiveCore, which derives the address from the session id it
    // passes, while this test needs two different ones.
    CorePipeServer pipe(pipeAddress(other));
    const Reply reply = helper.startCore({pipeAddress(other), session}, kOwner);
    ASSERT_EQ(reply.status, 200) << reply.body;
    const Json body = Json::parse(reply.body);
    // The ordered JSON type keeps the order of the text, so this checks that the session id is
    // written first in the reply.
    EXPECT_EQ(body.begin().key(), "sessionId");
    EXPECT_EQ(body["sessionId"], session);
    EXPECT_TRUE(processAlive(body["pid"].get<std::uint32_t>()));
    EXPECT_EQ(reply.contentType, "application/json");
}

TEST_F(HelperTasksTest, ASecondStartStopsTheFirstCore)
{
    HelperTasks& helper = tasks();
    const std::string first = newSessionId();
    const std::string second = newSessionId();
    const std::uint32_t firstPid = startLiveCore(helper, first);
    const std::uint32_t secondPid = startLiveCore(helper, second);
    // Checked without waiting: the first core must have ended by the time the second start has
    // answered.
    EXPECT_FALSE(processAlive(firstPid));
    EXPECT_TRUE(processAlive(secondPid));

    // The first id is now out of date. It must not stop the second core, and the reply repeats the
    // id that was asked for.
    const Reply mismatch = helper.stopCore({first}, kOwner);
    EXPECT_EQ(mismatch.status, 409);
    // Compared as text built from ordered JSON, so the order of the keys counts as well as their
    // values.
    EXPECT_EQ(mismatch.body, Json({{"sessionId", first}, {"stopped", false}, {"reason", "sessionMismatch"}}).dump());
    EXPECT_TRUE(processAlive(secondPid));

    const Reply stopped = helper.stopCore({second}, kOwner);
    EXPECT_EQ(stopped.status, 200);
    EXPECT_EQ(stopped.body, Json({{"sessionId", second}, {"stopped", true}}).dump());
    EXPECT_FALSE(processAlive(secondPid));

    // With no core managed any more, the same id gives "notRunning" and status 200, so repeating a
    // stop is harmless.
    const Reply again = helper.stopCore({second}, kOwner);
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body, Json({{"sessionId", second}, {"stopped", false}, {"reason", "notRunning"}}).dump());
}

TEST_F(HelperTasksTest, AReplacedCoreFileFailsVerificationAndThePreviousCoreStaysStopped)
{
    HelperTasks& helper = tasks();
    const std::string session = newSessionId();
    const std::uint32_t pid = startLiveCore(helper, session);
    // Replaced the way an update would: the running file moved aside, a new one under the old name.
    fs::rename(core(), dir.path() / "KorvelCore.old");
    writeFile(core(), "not the core this helper was built for");

    // The running core is stopped even though its successor fails verification, so a refused start
    // leaves no core at all and the old session reads as not running.
    const Reply reply = helper.startCore({pipeAddress(newSessionId()), newSessionId()}, kOwner);
    EXPECT_EQ(reply.status, 409);
    EXPECT_EQ(reply.body, R"({"code":"coreVerificationFailed","message":"Core executable SHA256 mismatch"})");
    EXPECT_FALSE(processAlive(pid));
    EXPECT_EQ(Json::parse(helper.stopCore({session}, kOwner).body)["reason"], "notRunning");
}

TEST_F(HelperTasksTest, AMissingCoreFailsVerificationWithTheSystemText)
{
    HelperTasks& helper = tasks();
    fs::remove(core());
    const Reply reply = helper.startCore({pipeAddress(newSessionId()), newSessionId()}, kOwner);
    EXPECT_EQ(reply.status, 409);
    const Json body = Json::parse(reply.body);
    EXPECT_EQ(body["code"], "coreVerificationFailed");
    // Only the error number is checked, since the words around it depend on the system.
    EXPECT_NE(body["message"].get<std::string>().find("(os error 2)"), std::string::npos);
}

TEST_F(HelperTasksTest, AFileTheSystemCannotStartFailsTheLaunch)
{
    // The digest expected below is taken from this very text, so verification passes and the
    // failure must come from the launch itself.
    writeFile(core(), "a verified file that is no program\n");
    // Adds the right to execute, so that on POSIX systems the start does not fail merely for want
    // of it.
    fs::permissions(core(), fs::perms::owner_all, fs::perm_options::add);
    HelperSettings settings = this->settings();
    settings.expectedCoreSha256 = digestOf(core());
    HelperTasks& helper = tasks(std::move(settings));

    const std::string session = newSessionId();
    const Reply reply = helper.startCore({pipeAddress(session), session}, kOwner);
    EXPECT_EQ(reply.status, 500);
    const Json body = Json::parse(reply.body);
    EXPECT_EQ(body["code"], "processLaunchFailed");
    // The same failure text goes to the caller and to the ring, as its only line.
    EXPECT_EQ(ring->joined(), body["message"].get<std::string>());
    // A failed launch must not leave a session behind that a later stop would find.
    EXPECT_EQ(Json::parse(helper.stopCore({session}, kOwner).body)["reason"], "notRunning");
}

TEST_F(HelperTasksTest, ACoreThatExitedOnItsOwnIsStoppedWithoutFuss)
{
    HelperTasks& helper = tasks();
    const std::string session = newSessionId();
    std::uint32_t pid = 0;
    {
        // The core takes the variable over from this process when it is launched. The block
        // confines the setting to this one start.
        ScopedEnvironment knobs("KORVEL_FAKE_CORE_KNOBS", R"({"exitAfterMs": 1, "exitCode": 3})");
        pid = startLiveCore(helper, session);
    }
    // The core must be gone before the stop, or the helper would simply end a live process and the
    // case would go untested.
    ASSERT_TRUE(eventually([&] { return !processAlive(pid); }));
    const Reply reply = helper.stopCore({session}, kOwner);
    EXPECT_EQ(reply.status, 200);
    // A core that has ended by itself still counts as stopped for its own session, not as
    // "notRunning".
    EXPECT_EQ(Json::parse(reply.body)["stopped"], true);
}

TEST_F(HelperTasksTest, ACoreThatWillNotDieFailsTheStopAndIsTriedAgain)
{
    auto yields = std::make_shared<std::atomic<bool>>(false);
    HelperSettings settings = this->settings();
    // Wraps the real process, so the start, the pid and the output are genuine and only the
    // termination and the exit code are held back.
    settings.launch = [yields](const VerifiedCore& core, const std::string& address,
                               std::shared_ptr<CoreLogRing> ring) {
        return std::make_unique<StubbornProcess>(launchCoreProcess(core, address, std::move(ring)), yields);
    };
    // While the core holds out, the termination's 1.5 s pass at once; once it yields, time is real again.
    auto now = std::make_shared<std::chrono::steady_clock::time_point>();
    settings.termination.now = [now] { return *now; };
    // The clock moves on by the requested time in either case, which lets the helper's deadline
    // pass. Real sleeping is added only once the core yields, because an actual process then needs
    // actual time to exit.
    settings.termination.sleep = [now, yields](std::chrono::milliseconds duration) {
        if (*yields)
            std::this_thread::sleep_for(duration);
        *now += duration;
    };
    HelperTasks& helper = tasks(std::move(settings));

    const std::string session = newSessionId();
    const std::uint32_t pid = startLiveCore(helper, session);
    const std::string failure = R"({"code":"coreStopFailed","message":"Core did not exit after termination"})";

    const Reply stop = helper.stopCore({session}, kOwner);
    EXPECT_EQ(stop.status, 500);
    EXPECT_EQ(stop.body, failure);
    // A new start must first end the current core. As that fails, the start fails with the same
    // code and does not launch a second core beside the first.
    const Reply start = helper.startCore({pipeAddress(session), newSessionId()}, kOwner);
    EXPECT_EQ(start.status, 500);
    EXPECT_EQ(start.body, failure);
    // Shutdown has no caller to answer, so its failure can be seen only in the ring.
    helper.stopManagedCoreOnShutdown();
    // One line from each path: the stop, the start that had to release the old core, and the
    // shutdown.
    EXPECT_EQ(ring->joined(),
              "Helper could not stop the managed Core: Core did not exit after termination\n"
              "Helper could not release the managed Core: Core did not exit after termination\n"
              "Helper could not stop the managed Core on shutdown: Core did not exit after termination");
    EXPECT_TRUE(processAlive(pid));

    *yields = true;
    // Works only because the helper kept hold of the process after the failed attempts. Had it
    // dropped the session, this would answer "notRunning".
    const Reply retry = helper.stopCore({session}, kOwner);
    EXPECT_EQ(retry.status, 200);
    EXPECT_EQ(Json::parse(retry.body)["stopped"], true);
    EXPECT_FALSE(processAlive(pid));
}

TEST_F(HelperTasksTest, TheCoresStandardErrorFillsTheRing)
{
    HelperTasks& helper = tasks();
    const std::string session = newSessionId();
    {
        ScopedEnvironment knobs("KORVEL_FAKE_CORE_KNOBS", R"({"stderrLines": 150})");
        startLiveCore(helper, session);
    }
    std::string expected;
    for (int i = 51; i <= 150; ++i)
        expected += (i > 51 ? "\n" : "") + std::string("fake_core: noise line ") + std::to_string(i) + " on stderr";
    // The output is read while the core runs, so it may arrive after the start has answered.
    EXPECT_TRUE(eventually([&] { return helper.logs(kOwner).body == expected; })) << helper.logs(kOwner).body;
}

TEST_F(HelperTasksTest, OutputThatIsNotUtf8IsKeptReplacedAndTheCoreWritesOn)
{
#ifdef _WIN32
    copyExecutable(currentExecutablePath().parent_path() / "NoisyCore.exe", core());
#else
    copyExecutable(currentExecutablePath().parent_path() / "NoisyCore", core());
#endif
    HelperSettings settings = this->settings();
    settings.expectedCoreSha256 = digestOf(core());
    HelperTasks& helper = tasks(std::move(settings));
    const std::string session = newSessionId();
    const Reply start = helper.startCore({pipeAddress(session), session}, kOwner);
    ASSERT_EQ(start.status, 200) << start.body;
    const auto pid = Json::parse(start.body)["pid"].get<std::uint32_t>();

    // The noisy core writes more after the broken line than a pipe holds: it gets there only while it is read.
    std::string expected = "before\nbad \xEF\xBF\xBD\xEF\xBF\xBD line";
    // Twenty lines of 4096 characters make over 80 KB, more than the 64 KB a Linux pipe holds by
    // default. If reading stopped at the broken line, the core would block and "last" would not
    // arrive.
    for (int i = 0; i < 20; ++i)
        expected += "\n" + std::string(4096, 'x');
    expected += "\nlast";
    // Only the first 100 characters are shown on failure, which is enough to see the broken line
    // without the long ones.
    EXPECT_TRUE(eventually([&] { return ring->joined() == expected; })) << ring->joined().substr(0, 100);
    EXPECT_TRUE(processAlive(pid));
}

TEST_F(HelperTasksTest, OnlyTheAccountThatStartedTheCoreMayStopItOrReadItsOutput)
{
    const std::string stranger = "1001";
    HelperTasks& helper = tasks();
    EXPECT_EQ(helper.logs(stranger).status, 200); // nobody's output yet
    const std::string session = newSessionId();
    std::uint32_t pid = 0;
    {
        ScopedEnvironment knobs("KORVEL_FAKE_CORE_KNOBS", R"({"stderrLines": 1})");
        pid = startLiveCore(helper, session);
    }
    // Waits until there is output, so that the refusal below concerns lines that really exist.
    ASSERT_TRUE(eventually([&] { return helper.logs(kOwner).body == "fake_core: noise line 1 on stderr"; }));

    // The session id is right and only the account is wrong, yet the reply is the one given for a
    // wrong id, and the core goes on running.
    const Reply stop = helper.stopCore({session}, stranger);
    EXPECT_EQ(stop.status, 409);
    EXPECT_EQ(stop.body, Json({{"sessionId", session}, {"stopped", false}, {"reason", "sessionMismatch"}}).dump());
    EXPECT_TRUE(processAlive(pid));
    const std::string refused =
        R"({"code":"forbidden","message":"the Core output belongs to another account's session"})";
    EXPECT_EQ(helper.logs(stranger).body, refused);

    EXPECT_EQ(helper.stopCore({session}, kOwner).status, 200);
    EXPECT_FALSE(processAlive(pid));
    // The output stays the owner's once the core has gone.
    EXPECT_EQ(helper.logs(stranger).status, 403);
    EXPECT_EQ(helper.logs(kOwner).status, 200);
}

TEST_F(HelperTasksTest, ServiceStopEndsTheManagedCore)
{
    HelperTasks& helper = tasks();
    const std::uint32_t pid = startLiveCore(helper, newSessionId());
    helper.stopManagedCoreOnShutdown();
    EXPECT_FALSE(processAlive(pid));
    // A shutdown that succeeds writes nothing; only a failed one leaves a line.
    EXPECT_EQ(ring->joined(), "");
}

TEST_F(HelperTasksTest, AnyoneCanFillOnlyAFewPlacesOfTheRingWithPingLines)
{
    auto now = std::make_shared<std::chrono::steady_clock::time_point>();
    HelperSettings settings = this->settings();
    // The clock set for termination also governs the limit on ping lines, so time stands still
    // here until the test moves it.
    settings.termination.now = [now] { return *now; };
    HelperTasks& helper = tasks(std::move(settings));
    ring->push("core line");
    // All 200 refusals fall at the same instant. Each is answered with 409, but only ten are
    // written to the ring.
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(helper.ping({"wrong"}).status, 409);
    const auto lines = [&] {
        const std::string text = ring->joined();
        // The last line has no line feed after it, hence the added one.
        return std::count(text.begin(), text.end(), '\n') + 1;
    };
    EXPECT_EQ(ring->joined().substr(0, 10), "core line\n");
    // The core's line and ten ping lines.
    EXPECT_EQ(lines(), 11);
    *now += 5s;
    helper.ping({"wrong"});
    // Five seconds are not enough for another line, so this refusal is answered but not logged.
    EXPECT_EQ(lines(), 11);
    *now += 1s;
    helper.ping({"wrong"});
    helper.ping({"wrong"});
    // Six seconds after the burst there is room for exactly one more line: of the two refusals
    // just sent, one is logged, and the count goes from 11 to 12.
    EXPECT_EQ(lines(), 12);
}

#ifndef _WIN32
// Reads only the first line and drops its line feed, which suits one-line entries such as "comm".
// A process that is gone gives an empty string.
std::string procText(std::uint32_t pid, const char* name)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
    std::string text;
    std::getline(in, text);
    return text;
}

TEST_F(HelperTasksTest, ACoreFileRewrittenAfterHashingNeverRunsTheNewBytes)
{
    HelperSettings settings = this->settings();
    const fs::path file = core();
    // The helper calls this with a core it has already verified, which makes it the exact moment
    // between the hash and the start.
    settings.launch = [file](const VerifiedCore& verified, const std::string& address,
                             std::shared_ptr<CoreLogRing> output) {
        // In place, between the hash and the start: same file, same permissions, other bytes.
        {
            std::ofstream rewrite(file, std::ios::binary | std::ios::trunc);
            // A script that would run if the file were started by its path again, so a wrong start
            // would succeed and be caught by the digest below, not by a launch error.
            rewrite << "#!/bin/sh\nexec sleep 30\n";
        }
        return launchCoreProcess(verified, address, std::move(output));
    };
    HelperTasks& helper = tasks(std::move(settings));
    const std::uint32_t pid = startLiveCore(helper, newSessionId());
    ASSERT_NE(pid, 0u);
    // The "exe" entry opens the image the process really runs, whatever the file in the folder now
    // holds.
    EXPECT_EQ(digestOf("/proc/" + std::to_string(pid) + "/exe"), standinDigest());
    // Under its own name, not a descriptor number.
    EXPECT_EQ(procText(pid, "comm"), kCoreExecutableName);
}

TEST_F(HelperTasksTest, ACoreFileOrFolderOthersMayWriteIsRefused)
{
    struct Case {
        const char* name;
        fs::perms file;
        fs::perms folder;
        std::string message;
    };
    // This is mode 0755. The cases below add one thing each: 0775 and 0757 for the file, 0775 and
    // 01777 for the folder.
    const auto normal = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
                        | fs::perms::others_exec;
    const Case cases[] = {
        {"file writable by the group", normal | fs::perms::group_write, normal,
         "Core executable is writable by other users"},
        {"file writable by anyone", normal | fs::perms::others_write, normal,
         "Core executable is writable by other users"},
        {"folder writable by the group", normal, normal | fs::perms::group_write,
         "Core folder is writable by other users"},
        {"folder writable by anyone, sticky", normal, fs::perms::all | fs::perms::sticky_bit,
         "Core folder is writable by other users"},
    };
    HelperTasks& helper = tasks();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both modes are set in every round, so nothing is left over from the case before. They
        // replace the old bits outright, and the umask plays no part.
        fs::permissions(core(), c.file);
        fs::permissions(dir.path(), c.folder);
        const Reply reply = helper.startCore({pipeAddress(newSessionId()), newSessionId()}, kOwner);
        EXPECT_EQ(reply.status, 409);
        EXPECT_EQ(reply.body, Json({{"code", "coreVerificationFailed"}, {"message", c.message}}).dump());
    }
    // With the modes back to normal the same helper accepts the same file, which shows that the
    // refusals came from the permissions alone.
    fs::permissions(core(), normal);
    fs::permissions(dir.path(), normal);
    EXPECT_NE(startLiveCore(helper, newSessionId()), 0u);
}

// No request follows the start, so the helper has to collect the ended child by itself. The entry
// under /proc is checked because it remains for as long as an ended child has not been waited for.
TEST_F(HelperTasksTest, ACoreThatExitsIsCollectedAtOnce)
{
    HelperTasks& helper = tasks();
    std::uint32_t pid = 0;
    {
        ScopedEnvironment knobs("KORVEL_FAKE_CORE_KNOBS", R"({"exitAfterMs": 1})");
        pid = startLiveCore(helper, newSessionId());
    }
    // No zombie waits for the next request: the process is gone from the table.
    EXPECT_TRUE(eventually([&] { return !fs::exists("/proc/" + std::to_string(pid)); }));
}
#endif

#ifdef _WIN32
// What happens to the core when the helper ends without stopping it: the helper's handles close.
TEST_F(HelperTasksTest, ACoreWhoseHandlesCloseWithoutAStopEnds)
{
    const std::string session = newSessionId();
    // Stays open to the end of the test, so the core cannot be ending merely because its pipe went
    // away.
    CorePipeServer pipe(pipeAddress(session));
    const VerifiedCore verified = verifyCoreExecutable(core(), standinDigest());
    // Launched directly and not through HelperTasks, so no stop request can play a part in how the
    // core ends.
    auto process = launchCoreProcess(verified, pipeAddress(session), ring);
    const std::uint32_t pid = process->pid();
    ASSERT_TRUE(processAlive(pid));
    // Destroying the object closes its handles, as the end of the helper process would.
    process.reset();
    EXPECT_TRUE(eventually([&] { return !processAlive(pid); }));
}

TEST_F(HelperTasksTest, ACoreHeldOpenForWritingFailsVerificationWithTheSharingViolation)
{
    HelperTasks& helper = tasks();
    // This handle shares both reading and writing, so the conflict arises from the helper's side:
    // it opens the file without allowing others to write, which an existing writer rules out.
    const HANDLE writer = CreateFileW(core().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    const Reply reply = helper.startCore({pipeAddress(newSessionId()), newSessionId()}, kOwner);
    // Closed before the checks, so that the file is free again whatever they find.
    CloseHandle(writer);
    EXPECT_EQ(reply.status, 409);
    const Json body = Json::parse(reply.body);
    EXPECT_EQ(body["code"], "coreVerificationFailed");
    // Error 32 is the Windows sharing violation, which tells this case from a missing file or a
    // wrong digest under the same code.
    EXPECT_NE(body["message"].get<std::string>().find("(os error 32)"), std::string::npos) << body["message"];
}
#endif

} // namespace
} // namespace korvel::helper
