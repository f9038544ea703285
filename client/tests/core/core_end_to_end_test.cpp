// The whole core control over the real pipe: the lifecycle starts the stand-in core directly or through the
// stand-in helper (both real processes), calls go through, a crash is reported and a restart works. The clock
// is manual, so no limit runs out unless a test moves it.

#include "core/core_controller.h"
#include "core/desktop/core_manifest.h"
#include "core/desktop/core_session.h"
#include "core/desktop/direct_core_launcher.h"
#include "core/desktop/helper_host.h"
#include "core/desktop/windows_helper_launcher.h"
#include "http_server/http_server.h"
#include "log_capture.h"
#include "plugins/vyre_api/pipe_address.h"
#include "plugins/vyre_api/vyre_api.h"
#include "support/event_wait.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace korvel::core {
namespace {

using korvel::testing::awaitTask;
using korvel::testing::waitUntil;
using testing::LogCapture;

// Builds a real controller, lifecycle and pipe transport around a core process and checks what the
// controller reports as that process starts, answers, crashes and stops. A test first chooses the
// way to launch, with buildDirect, or with helperPort set and then buildWithHelper, and only then
// calls start. awaitTask and waitUntil wait in real time up to kWaitMs, while the code under test
// reads the fixture's manual clock. Process ids and the session's owner tell which launcher was
// used. The destructor closes the controller before it ends the helper.
constexpr int kWaitMs = 10'000;
// One canonical string is the program started, the path the helper client expects and the body of
// the impostor's ping, so the three cannot differ by a symlink or a relative segment.
const QString kHelper = QFileInfo(KORVEL_FAKE_HELPER).canonicalFilePath();
// Written to the manifest and also handed to the helper as its digest, so the two agree without
// hashing the core's file.
const QString kDigest = QString(64, QLatin1Char('c'));

// Keeps crash messages in order of arrival and ignores the other events, so comparing the whole
// list also shows a crash reported twice.
class Crashes : public CoreEventListener {
public:
    void onLog(const Log&) override {}
    void onDelay(const Delay&) override {}
    void onRequest(const TrackerInfo&) override {}
    void onLoaded(const QString&) override {}
    void onCrash(const QString& message) override { messages << message; }
    void onGeoUpdate(const QString&, bool, bool, const std::optional<QString>&) override {}
    QStringList messages;
};

// Members are destroyed in reverse order of declaration. The controller comes last so that it goes
// first, while the pipe, the api, the clock and the events it was built on still exist.
class EndToEndTest : public ::testing::Test {
protected:
    EndToEndTest()
    {
        api.initApp();
        // Put in the test's own environment because a child process gets its environment when it
        // starts. A test that needs other knobs must replace this value before it starts its core.
        qputenv("KORVEL_FAKE_CORE_KNOBS", "{\"logEveryMs\": 0}");
        events.addListener(&crashes);
        QFile manifest(CoreManifest::pathIn(dir.path()));
        manifest.open(QIODevice::WriteOnly);
        // The file is closed when `manifest` goes out of scope at the end of the constructor, so
        // the text is on disk before a test has the helper client read it.
        manifest.write("{\"coreSha256\": \"" + kDigest.toUtf8() + "\"}");
    }

    ~EndToEndTest() override
    {
        // Null when a test built no controller or has already reset it. The exception is caught
        // here because one that left a destructor would terminate the whole test program.
        if (controller) {
            EXPECT_NO_THROW(awaitTask(controller->close(), kWaitMs));
        }
        // Comes after the close, so the helper is still running for whatever stopping the core
        // asks of it.
        if (helper.state() != QProcess::NotRunning) {
            helper.kill();
            helper.waitForFinished();
        }
        // Later tests may run in this same process and would otherwise inherit the knobs.
        qunsetenv("KORVEL_FAKE_CORE_KNOBS");
    }

    // The resolver passed in is the one difference between a direct run and a helper run;
    // transport, clock and controller are set up alike for both.
    void build(DesktopCoreLifecycle::LauncherResolver launchers)
    {
        // A factory, so the lifecycle can ask for a new transport when it starts again; each one
        // is made for the same pipe address.
        auto lifecycle = std::make_unique<DesktopCoreLifecycle>(
            [this] { return std::make_unique<IPCCoreTransport>(pipe, api, clock); }, std::move(launchers), clock);
        // The asset loader gives back the asset's name as its content, so no bundled file is
        // needed.
        controller = std::make_unique<CoreController>(std::move(lifecycle), events, paths, clock,
                                                      [](const QString& asset) { return asset.toUtf8(); });
    }

    void buildDirect()
    {
        build([this]() -> QCoro::Task<std::shared_ptr<CoreProcessLauncher>> {
            // A copy (DEVELOPING.md, "Coroutines and asynchrony").
            std::shared_ptr<CoreProcessLauncher> launcher = direct;
            co_return launcher;
        });
    }

    // The lifecycle with the helper client on the helper port, trusting the stand-in helper's pid file.
    void buildWithHelper()
    {
        // helperPort must be set by now: the base URL below is formatted from its present value
        // and does not follow a later change.
        guard = std::make_unique<HelperPortGuard>(*helperHost, helperPort);
        WindowsHelperClient::Options options;
        options.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(helperPort);
        options.helperPath = [] { return kHelper; };
        const QString manifest = CoreManifest::pathIn(dir.path());
        // The manifest is read when the client calls this, not when the options are built; the
        // path is captured by value.
        options.readCoreSha256 = [manifest] { return CoreManifest::readCoreSha256(manifest); };
        options.listenerIsInstalledHelper = [this] { return guard->isInstalledHelperListening(); };
        helperClient = std::make_unique<WindowsHelperClient>(std::move(options), clock);
        // The launcher refers to *helperClient, which the fixture owns. The client is therefore
        // declared before the resolver and outlives it at teardown.
        resolver = std::make_shared<WindowsHelperLauncherResolver>(
            direct, std::make_shared<WindowsHelperLauncher>(*helperClient),
            [this] { return helperClient->readiness(); });
        build([this] { return resolver->resolve(); });
    }

    // The stand-in helper on a port the system picks; helperPort is that port.
    void startHelper(const Json& knobs)
    {
        // The helper's output goes straight to the test's own, so nothing has to read it here.
        helper.setProcessChannelMode(QProcess::ForwardedChannels);
        helper.start(kHelper, {QStringLiteral("0"), pidFile, KORVEL_FAKE_CORE, dumpJson(knobs)});
        ASSERT_TRUE(helper.waitForStarted());
        // The pid file is the sign that the helper is up. The port file is opened right after
        // without a wait of its own, so it has to be there by the time the pid file is.
        ASSERT_TRUE(waitUntil([this] { return QFile::exists(pidFile); }, kWaitMs));
        QFile portFile(pidFile + QStringLiteral(".port"));
        ASSERT_TRUE(portFile.open(QIODevice::ReadOnly));
        // toUInt gives 0 for text that is no number, and the check for 0 below catches that.
        helperPort = static_cast<quint16>(portFile.readAll().trimmed().toUInt());
        ASSERT_NE(helperPort, 0);
    }

    // Dereferences the session without a check, so call it only between a successful start and the
    // next stop. Tests copy the pid out, since a restart brings another session.
    const DesktopCoreSession& session() const { return *controller->lifecycle().state().session; }

    // No process with that id is left (not even one waiting to be reaped).
    static bool processGone(qint64 pid) { return !QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }

    ManualClock clock;
    plugins::VyreApi api;
    const QString pipe = QString::fromStdString(plugins::corePipeAddress(createCoreSessionId().toStdString()));
    QTemporaryDir dir;
    AppPath paths{AppPath::Dirs{dir.filePath("home"), dir.path(), dir.path(), dir.path()}};
    CoreEventManager events;
    Crashes crashes;
    std::shared_ptr<DirectCoreLauncher> direct = std::make_shared<DirectCoreLauncher>(KORVEL_FAKE_CORE, clock);

    quint16 helperPort = 0; // set by whatever plays the helper
    const QString pidFile = dir.filePath("KorvelHelperService.pid");
    // Takes pidFile, so it has to be declared after it.
    std::unique_ptr<HelperHost> helperHost = platformHelperHost(kHelper, pidFile);
    std::unique_ptr<HelperPortGuard> guard;
    QProcess helper;
    std::unique_ptr<WindowsHelperClient> helperClient;
    std::shared_ptr<WindowsHelperLauncherResolver> resolver;

    std::unique_ptr<CoreController> controller;
};

TEST_F(EndToEndTest, ADirectCoreAnswersCrashesAndStartsAgain)
{
    // Replaces the constructor's knobs before the start, adding the one stderr line that the log
    // check below waits for.
    qputenv("KORVEL_FAKE_CORE_KNOBS", "{\"logEveryMs\": 0, \"stderrLines\": 1}");
    LogCapture logs;
    buildDirect();
    awaitTask(controller->start(), kWaitMs);
    ASSERT_TRUE(controller->isConnected());
    const qint64 first = session().pid();
    EXPECT_EQ(session().owner(), CoreProcessOwner::direct);

    EXPECT_TRUE(awaitTask(controller->init(10), kWaitMs));
    EXPECT_EQ(awaitTask(controller->getDelay("http://t", "DIRECT"), kWaitMs).name, "DIRECT");
    // Logged in chunks as they come.
    EXPECT_TRUE(waitUntil([&] { return logs.texts(LogLevel::warning).join(QString()).contains("noise line 1"); }));

    awaitTask(controller->crash(), kWaitMs);
    // The answer to the crash call and the crash event are separate things, so the test waits for
    // the listener as well.
    ASSERT_TRUE(waitUntil([&] { return !crashes.messages.isEmpty(); }, kWaitMs));
    EXPECT_EQ(crashes.messages, QStringList{"core done"});
    EXPECT_EQ(controller->lifecycle().state().phase, DesktopCorePhase::failed);

    // Starts straight from the failed phase, with no stop in between.
    awaitTask(controller->start(), kWaitMs);
    ASSERT_TRUE(controller->isConnected());
    const qint64 second = session().pid();
    EXPECT_NE(second, first);
    EXPECT_TRUE(awaitTask(controller->startListener(), kWaitMs));

    awaitTask(controller->stop(), kWaitMs);
    EXPECT_EQ(controller->lifecycle().state().phase, DesktopCorePhase::idle);
    // Checked once, without waiting: a finished stop of a direct core means that the process has
    // already been reaped.
    EXPECT_TRUE(processGone(second));
}

TEST_F(EndToEndTest, AnExitNotSeenWithinTenSecondsIsUnconfirmedUntilTheNextStopSeesIt)
{
    buildDirect();
    awaitTask(controller->start(), kWaitMs);
    const qint64 pid = session().pid();

    // Taken from the lifecycle as a Future that can be examined without running the event loop.
    // Awaiting it would run the loop, which could then notice the exit before the limit.
    const Future<> unconfirmed = controller->lifecycle().stop();
    clock.advance(kDirectCoreExitWaitMs); // before the event loop has seen the exit
    // Moving the clock alone settles the stop; result() then rethrows its failure.
    ASSERT_TRUE(unconfirmed.isReady());
    try {
        unconfirmed.result();
        FAIL() << "the stop was confirmed";
    } catch (const DesktopCoreFailure& failure) {
        EXPECT_EQ(failure.code(), "process_exit_unconfirmed");
    }

    // This wait does run the event loop, so the exit is seen and the lifecycle gets from
    // unconfirmed to idle.
    awaitTask(controller->stop(), kWaitMs);
    EXPECT_EQ(controller->lifecycle().state().phase, DesktopCorePhase::idle);
    EXPECT_TRUE(processGone(pid));
}

TEST_F(EndToEndTest, AReadyHelperStartsAndStopsTheCore)
{
    // The same digest as in the manifest, which is what lets the client take this helper as ready.
    startHelper({{"digest", kDigest.toStdString()}});
    buildWithHelper();
    awaitTask(controller->start(), kWaitMs);
    ASSERT_TRUE(controller->isConnected());
    EXPECT_EQ(session().owner(), CoreProcessOwner::windowsHelper);
    const qint64 pid = session().pid();
    // The session has to name the core's process, not the helper that launched it.
    EXPECT_NE(pid, helper.processId());
    EXPECT_TRUE(awaitTask(controller->init(10), kWaitMs));
    EXPECT_NE(awaitTask(controller->getTraffic(false), kWaitMs), (Traffic{})); // the core's figures, not the stand-by

    awaitTask(controller->stop(), kWaitMs);
    EXPECT_EQ(controller->lifecycle().state().phase, DesktopCorePhase::idle);
    // Waits, unlike the direct case: the core is the helper's child, so it is the helper that
    // reaps it, in its own time.
    EXPECT_TRUE(waitUntil([pid] { return processGone(pid); }));
}

TEST_F(EndToEndTest, HelperVerificationAndLaunchFailuresFallBackToADirectCore)
{
    const char* codes[] = {"coreVerificationFailed", "processLaunchFailed"};
    for (const char* code : codes) {
        SCOPED_TRACE(code);
        // A new capture for each round, so the warning of the first code cannot satisfy the check
        // for the second.
        LogCapture logs;
        // The digest matches, so the helper counts as ready and the refusal comes only when it is
        // asked to start the core.
        startHelper(
            {{"digest", kDigest.toStdString()}, {"startError", {{"status", 409}, {"code", code}, {"message", "no"}}}});
        buildWithHelper();
        awaitTask(controller->start(), kWaitMs);
        ASSERT_TRUE(controller->isConnected());
        EXPECT_EQ(session().owner(), CoreProcessOwner::direct);
        EXPECT_TRUE(logs.texts(LogLevel::warning).join('\n').contains("falling back to direct Core"));
        awaitTask(controller->close(), kWaitMs);
        // Gone before the next round replaces the guard, client and resolver that its launcher
        // resolver uses.
        controller.reset();
        helper.kill();
        helper.waitForFinished();
        // A pid file left behind would end the next startHelper's wait at once and have it read
        // the old port.
        QFile::remove(pidFile);
        QFile::remove(pidFile + QStringLiteral(".port"));
    }
}

TEST_F(EndToEndTest, AHelperPortHeldByAnotherProgramIsNotTrusted)
{
    // Answers the ping exactly as the helper would, but is not the process of the helper's pid file.
    standin::HttpServer impostor(clock);
    helperPort = impostor.port();
    impostor.handle("/ping", [](const standin::HttpRequest&) {
        return standin::HttpReply::text(kHelper.toUtf8()).header("x-quillon-helper-protocol", "6");
    });
    buildWithHelper();
    awaitTask(controller->start(), kWaitMs);
    ASSERT_TRUE(controller->isConnected());
    EXPECT_EQ(session().owner(), CoreProcessOwner::direct);
    // One ping and no start: the client did ask, got a fitting answer and still went no further
    // with this listener.
    EXPECT_EQ(impostor.countTo("/ping"), 1);
    EXPECT_EQ(impostor.countTo("/start"), 0);
}

} // namespace
} // namespace korvel::core
