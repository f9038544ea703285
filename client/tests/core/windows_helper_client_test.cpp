// The helper protocol's client against a stand-in helper over real HTTP on 127.0.0.1, its limits on a manual
// clock; and the helper launchers over it.

#include "core/desktop/core_manifest.h"
#include "core/desktop/windows_helper_client.h"
#include "core/desktop/windows_helper_launcher.h"
#include "http_server/http_server.h"
#include "log_capture.h"
#include "support/event_wait.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace korvel::core {
namespace {

using korvel::testing::awaitTask;
using korvel::testing::waitUntil;
using standin::HttpReply;
using standin::HttpRequest;
using testing::LogCapture;

const QString kHelperPath = QStringLiteral("C:\\Program Files\\Korvel\\KorvelHelperService.exe");
// A SHA-256 digest in hex has 64 digits, and CoreManifest accepts them in lower case only.
const QString kDigest = QString(64, QLatin1Char('a'));
// Session ids are 32 lower-case hex digits; the client refuses an upper-case or a 31-digit one
// itself.
const QString kSession = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kAddress = QStringLiteral("\\\\.\\pipe\\KorvelCore_fedcba9876543210fedcba9876543210");

// The default protocol "6" is the one the client accepts. Passing std::nullopt leaves the header
// out, which the client reports as null.
HttpReply pingReply(const QByteArray& body, int status = 200, std::optional<QByteArray> protocol = "6")
{
    HttpReply reply = HttpReply::text(body, status);
    if (protocol) {
        reply.header("x-quillon-helper-protocol", *protocol);
    }
    return reply;
}

// Runs the client against a local HTTP server. The client gets the helper path, the digest and the
// listener check as callbacks that read this fixture, so a test can change digest or trusted
// between two calls and the next call sees it.
class HelperClientTest : public ::testing::Test {
protected:
    HelperClientTest()
    {
        WindowsHelperClient::Options options;
        options.baseUrl = server.origin();
        options.helperPath = [] { return kHelperPath; };
        options.readCoreSha256 = [this] {
            // Counts the reads, so a test can tell a remembered digest from one that was read
            // again.
            ++manifestReads;
            return digest;
        };
        options.listenerIsInstalledHelper = [this] { return trusted; };
        client = std::make_unique<WindowsHelperClient>(std::move(options), clock);
    }

    WindowsHelperReadiness readiness(std::optional<qint64> timeoutMs = {}, bool logFailure = true)
    {
        return awaitTask(client->readiness(timeoutMs, logFailure));
    }

    // "pid <n>" or the failure's code.
    QString start(const QString& sessionId = kSession)
    {
        try {
            return QStringLiteral("pid %1").arg(awaitTask(client->start(kAddress, sessionId)).pid);
        } catch (const WindowsHelperException& e) {
            return e.code();
        }
    }

    // "stopped true|false" or the failure's code.
    QString stop()
    {
        try {
            return awaitTask(client->stop(kSession)).stopped ? "stopped true" : "stopped false";
        } catch (const WindowsHelperException& e) {
            return e.code();
        }
    }

    ManualClock clock;
    standin::HttpServer server{clock};
    std::optional<QString> digest = kDigest;
    int manifestReads = 0;
    bool trusted = true;
    // Declared after clock and server, so it is destroyed before them. It is created in the
    // constructor's body, when server can already give its origin.
    std::unique_ptr<WindowsHelperClient> client;
};

// A reply counts as ready only if status, protocol header and executable path all fit. Each other
// reply gives notReady with its own warning, by which the rows are told apart.
TEST_F(HelperClientTest, PingRepliesDecideReadiness)
{
    struct Case {
        const char* name;
        HttpReply reply;
        WindowsHelperReadiness expected;
        QString warning;
    };
    const QByteArray path = kHelperPath.toUtf8();
    // Paths are compared without surrounding white space, without regard to case and with / equal
    // to \. A 409 is sorted by its content: the coreSha256Mismatch code, else a protocol header,
    // else an unrecognized conflict. That last row has no header either, yet it is not reported as
    // a protocol mismatch, so the conflict takes precedence.
    const Case cases[] = {
        {"same path, other case and separators",
         pingReply("  c:/program files/KORVEL/korvelhelperservice.exe\n"),
         WindowsHelperReadiness::ready,
         {}},
        {"no protocol header", pingReply(path, 200, std::nullopt), WindowsHelperReadiness::notReady,
         "helper protocol mismatch: null"},
        {"older protocol", pingReply(path, 200, "5"), WindowsHelperReadiness::notReady, "helper protocol mismatch: 5"},
        {"another executable", pingReply("C:\\Other\\KorvelHelperService.exe"), WindowsHelperReadiness::notReady,
         "helper executable path mismatch"},
        {"a body that is not text", pingReply("\xff\xfe"), WindowsHelperReadiness::notReady,
         "helper ping returned invalid response"},
        {"another core digest",
         HttpReply::json({{"code", "coreSha256Mismatch"}, {"message", "Core SHA256 mismatch"}}, 409)
             .header("x-quillon-helper-protocol", "6"),
         WindowsHelperReadiness::notReady, "Helper Core SHA256 mismatch"},
        {"core file not readable", pingReply("The system cannot find the file specified.", 409),
         WindowsHelperReadiness::notReady, "helper could not access the Core executable"},
        {"conflict of an older helper", pingReply("busy", 409, std::nullopt), WindowsHelperReadiness::notReady,
         "helper returned an unrecognized conflict (protocol null)"},
        {"server error", pingReply("oops", 503), WindowsHelperReadiness::notReady,
         "helper ping returned HTTP 503 (protocol 6)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each row starts with no lines, so a warning of an earlier row cannot
        // satisfy this one.
        LogCapture logs;
        // Keeps the count at one for each row and makes first() the request of this row.
        server.clearRequests();
        server.enqueue("/ping", c.reply);
        EXPECT_EQ(readiness(), c.expected);
        ASSERT_EQ(server.countTo("/ping"), 1);
        EXPECT_EQ(server.requestsTo("/ping").first().query.queryItemValue("coreSha256"), kDigest);
        EXPECT_EQ(logs.texts(LogLevel::warning), c.warning.isEmpty() ? QStringList() : QStringList{c.warning});
    }
}

TEST_F(HelperClientTest, AHelperThatIsNotTheInstalledServiceIsNotReady)
{
    LogCapture logs;
    // The ping reply itself is correct in every respect, so only the listener check can cause the
    // refusal.
    trusted = false;
    server.enqueue("/ping", pingReply(kHelperPath.toUtf8()));
    EXPECT_EQ(readiness(), WindowsHelperReadiness::notReady);
    EXPECT_EQ(logs.texts(LogLevel::warning), QStringList{"helper port is not held by the installed helper service"});
}

TEST_F(HelperClientTest, AMissingManifestIsReadAgainUntilItIsValid)
{
    LogCapture logs;
    digest.reset();
    EXPECT_EQ(readiness(), WindowsHelperReadiness::manifestMissing);
    // The ping carries the digest as a query parameter; without a digest none is sent.
    EXPECT_EQ(server.countTo("/ping"), 0);
    EXPECT_EQ(logs.texts(LogLevel::warning), QStringList{"Core manifest is missing or invalid"});

    digest = kDigest;
    server.handle("/ping", [](const HttpRequest&) { return pingReply(kHelperPath.toUtf8()); });
    EXPECT_EQ(readiness(), WindowsHelperReadiness::ready);
    EXPECT_EQ(readiness(), WindowsHelperReadiness::ready);
    // The first readiness() reads and finds nothing, the second reads a valid digest and the third
    // uses the remembered one: two reads for three calls.
    EXPECT_EQ(manifestReads, 2); // remembered once found
}

TEST_F(HelperClientTest, DeadlinesAndUnreachableHelpersGiveNotReady)
{
    // A time limit of 0 has already run out, so the client answers without sending a ping.
    EXPECT_EQ(readiness(0), WindowsHelperReadiness::notReady);
    EXPECT_EQ(server.countTo("/ping"), 0);

    // Built in place because the log sink holds the object's address.
    std::optional<LogCapture> logs(std::in_place);
    server.enqueue("/ping", pingReply(kHelperPath.toUtf8()).delayed(1'000));
    auto late = startFuture(client->readiness(500));
    // The clock may move only once the ping has arrived. At 500 the client's limit is reached
    // while the reply, held back until 1000, is still pending.
    ASSERT_TRUE(waitUntil([&] { return server.countTo("/ping") == 1; }));
    clock.advance(500);
    ASSERT_TRUE(waitUntil([&] { return late.isReady(); }));
    EXPECT_EQ(late.result(), WindowsHelperReadiness::notReady);
    EXPECT_EQ(logs->texts(LogLevel::warning), QStringList{"helper ping failed: helper ping deadline exceeded"});
    // emplace() destroys the old capture before it builds the new one. The order matters: the
    // destructor sets the sink to null, which would detach the new capture if it ran later.
    logs.emplace();

    server.close();
    // With logFailure false the same failure gives the same result but no warning; the next call,
    // with the default, logs exactly one.
    EXPECT_EQ(readiness(std::nullopt, false), WindowsHelperReadiness::notReady);
    EXPECT_TRUE(logs->texts(LogLevel::warning).isEmpty());
    EXPECT_EQ(readiness(), WindowsHelperReadiness::notReady);
    ASSERT_EQ(logs->texts(LogLevel::warning).size(), 1);
    // Only the prefix is compared, because the rest is the text of the network error.
    EXPECT_TRUE(logs->texts(LogLevel::warning).first().startsWith("helper ping failed: "));
}

TEST_F(HelperClientTest, StartRepliesAreChecked)
{
    struct Case {
        const char* name;
        HttpReply reply;
        QString expected;
    };
    // Success needs status 200, the session id that was sent and a pid other than 0; a well-formed
    // body with status 201 is still unexpectedStatus. For an error status the code comes from the
    // JSON body, and a body without JSON becomes transportError.
    const Case cases[] = {
        {"started", HttpReply::json({{"sessionId", kSession.toStdString()}, {"pid", 4321}}), "pid 4321"},
        {"pid 0", HttpReply::json({{"sessionId", kSession.toStdString()}, {"pid", 0}}), "invalidResponse"},
        {"another session", HttpReply::json({{"sessionId", QString(32, '1').toStdString()}, {"pid", 7}}),
         "invalidResponse"},
        {"not an object", HttpReply::text("ok"), "invalidResponse"},
        {"another success status", HttpReply::json({{"sessionId", kSession.toStdString()}, {"pid", 7}}, 201),
         "unexpectedStatus"},
        {"verification failed",
         HttpReply::json({{"code", "coreVerificationFailed"}, {"message", "Core executable SHA256 mismatch"}}, 409),
         "coreVerificationFailed"},
        {"server error without JSON", HttpReply::text("boom", 500), "transportError"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue("/start", c.reply);
        EXPECT_EQ(start(), c.expected);
    }
    // The rows differ only in the reply, so the first request stands for all of them.
    const HttpRequest request = server.requestsTo("/start").first();
    EXPECT_EQ(request.json(), (Json{{"address", kAddress.toStdString()}, {"sessionId", kSession.toStdString()}}));
    EXPECT_TRUE(request.header("Content-Type").startsWith("application/json"));
}

TEST_F(HelperClientTest, ErrorsKeepTheHelpersCodeAndMessage)
{
    server.enqueue(
        "/start",
        HttpReply::json({{"code", "processLaunchFailed"}, {"message", "Access is denied."}, {"details", {{"os", 5}}}},
                        500));
    try {
        awaitTask(client->start(kAddress, kSession));
        // Without this line the test would pass if start() did not throw.
        FAIL() << "the start succeeded";
    } catch (const WindowsHelperException& e) {
        // The details object is appended as compact JSON. A reply without details shows null in
        // that place, as the fallback warning further down does.
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  "WindowsHelperException(processLaunchFailed, Access is denied., {\"os\":5})");
    }
}

TEST_F(HelperClientTest, ASlowStartFailsAfterTwoSeconds)
{
    // The reply is held back for 60 s on the manual clock, far beyond the client's limit, so it
    // cannot be what ends the call.
    server.enqueue("/start", HttpReply::json({{"sessionId", kSession.toStdString()}, {"pid", 7}}).delayed(60'000));
    auto started = startFuture(client->start(kAddress, kSession));
    ASSERT_TRUE(waitUntil([&] { return server.countTo("/start") == 1; }));
    // The reply's 2 s start once the request is written; the clock moves on until they have run out.
    for (int step = 0; step < 10 && !started.isReady(); ++step) {
        // Waits briefly in real time so that the client can finish writing and start its timer.
        // Advancing before that would not count towards the limit, which is why one step may not
        // be enough.
        waitUntil([&] { return started.isReady(); }, 20);
        clock.advance(kHelperReceiveTimeoutMs);
    }
    ASSERT_TRUE(waitUntil([&] { return started.isReady(); }));
    // Ten steps of 2 s reach 20 000 ms at most, so the call ended through its time limit and not
    // through the delayed reply.
    EXPECT_LT(clock.nowMs(), 60'000);
    try {
        started.result();
        FAIL() << "the start succeeded";
    } catch (const WindowsHelperException& e) {
        EXPECT_EQ(e.code(), "transportError");
        EXPECT_EQ(e.message(), "Helper start request failed");
    }
}

TEST_F(HelperClientTest, SessionIdsOutsideTheFormAreRefusedWithoutARequest)
{
    EXPECT_EQ(start(kSession.toUpper()), "invalidSessionId");
    EXPECT_EQ(start(kSession.left(31)), "invalidSessionId");
    // The count of 0 shows that the client checks the form itself and does not leave it to the
    // helper.
    EXPECT_EQ(server.countTo("/start"), 0);
}

TEST_F(HelperClientTest, StopRepliesAreChecked)
{
    const std::string id = kSession.toStdString();
    struct Case {
        const char* name;
        HttpReply reply;
        QString expected;
    };
    // The reason has to agree with the flag: stopped true goes with no reason or null, stopped
    // false needs one. So true with "x" and false without a reason are both invalidResponse. For
    // an error status the failure's code is taken from reason in a stop result, as with
    // sessionMismatch, or from code in an error body, as with coreStopFailed.
    const Case cases[] = {
        {"stopped", HttpReply::json({{"sessionId", id}, {"stopped", true}}), "stopped true"},
        {"stopped, reason null", HttpReply::json({{"sessionId", id}, {"stopped", true}, {"reason", nullptr}}),
         "stopped true"},
        {"not running", HttpReply::json({{"sessionId", id}, {"stopped", false}, {"reason", "notRunning"}}),
         "stopped false"},
        {"stopped with a reason", HttpReply::json({{"sessionId", id}, {"stopped", true}, {"reason", "x"}}),
         "invalidResponse"},
        {"not stopped without reason", HttpReply::json({{"sessionId", id}, {"stopped", false}}), "invalidResponse"},
        {"another session", HttpReply::json({{"sessionId", QString(32, '1').toStdString()}, {"stopped", true}}),
         "invalidResponse"},
        {"refused", HttpReply::json({{"sessionId", id}, {"stopped", false}, {"reason", "sessionMismatch"}}, 409),
         "sessionMismatch"},
        {"helper failure", HttpReply::json({{"code", "coreStopFailed"}, {"message", "Access is denied."}}, 500),
         "coreStopFailed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue("/stop", c.reply);
        EXPECT_EQ(stop(), c.expected);
    }
    EXPECT_EQ(server.requestsTo("/stop").first().json(), (Json{{"sessionId", id}}));
}

TEST(CoreManifestTest, OnlyALowerCaseDigestCounts)
{
    QTemporaryDir dir;
    const QString path = CoreManifest::pathIn(dir.path());
    EXPECT_EQ(CoreManifest::readCoreSha256(path), std::nullopt); // missing
    // WriteOnly truncates the file, so no text of a longer earlier row is left over. The QFile
    // closes when the lambda returns, before the manifest is read.
    const auto write = [&](const QByteArray& text) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
    };
    // Made of letters only, so toUpper() changes it in every place and left(63) is one digit
    // short.
    const QString digest = QString(63, 'a') + 'b';
    // The first row alone is valid. The row with \\n puts an escaped newline after a correct
    // digest, which a pattern ending in a plain $ would let through. The last three are a number,
    // an array in place of an object, and JSON that is cut off.
    const std::pair<QByteArray, std::optional<QString>> cases[] = {
        {"{\"coreSha256\": \"" + digest.toUtf8() + "\"}", digest},
        {"{\"coreSha256\": \"" + digest.toUpper().toUtf8() + "\"}", std::nullopt},
        {"{\"coreSha256\": \"" + digest.left(63).toUtf8() + "\"}", std::nullopt},
        {"{\"coreSha256\": \"" + digest.toUtf8() + "\\n\"}", std::nullopt},
        {"{\"coreSha256\": 5}", std::nullopt},
        {"[\"" + digest.toUtf8() + "\"]", std::nullopt},
        {"{\"coreSha256\": ", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.toStdString());
        write(text);
        EXPECT_EQ(CoreManifest::readCoreSha256(path), expected);
    }
}

// A launcher that records its starts.
class RecordingLauncher : public CoreProcessLauncher {
public:
    QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString address, QString sessionId) override
    {
        starts << sessionId;
        co_return std::make_shared<HelperCoreLease>(sessionId, 99, *client);
    }
    // Must be set before start(), which dereferences it for the lease; the fixture's constructor
    // does so.
    WindowsHelperClient* client = nullptr;
    QStringList starts;
};

// The base class is built first, so client already exists when the launchers below take a
// reference to it.
class HelperLauncherTest : public HelperClientTest {
protected:
    HelperLauncherTest() { direct->client = client.get(); }

    // "helper", "direct" or the failure's code.
    QString launch(CoreProcessLauncher& launcher)
    {
        try {
            const auto lease = awaitTask(launcher.start(kAddress, kSession));
            // 99 is the pid RecordingLauncher gives its leases. The helper replies use other pids,
            // such as 4321, so the pid tells which launcher made the lease.
            return lease->pid() == 99 ? "direct" : "helper";
        } catch (const WindowsHelperException& e) {
            return e.code();
        }
    }

    std::shared_ptr<RecordingLauncher> direct = std::make_shared<RecordingLauncher>();
    std::shared_ptr<WindowsHelperLauncher> helper = std::make_shared<WindowsHelperLauncher>(*client);
    // Takes both launchers, so it has to be declared after them. It asks the helper first and
    // turns to direct only for certain failures.
    FallbackCoreLauncher fallback{helper, direct};
};

// The pid of 0 makes the start reply invalid. The launcher then sends /stop for the same session,
// and the caller still receives the start's own code although the stop succeeded.
TEST_F(HelperLauncherTest, AFailedHelperStartAsksTheHelperToStopThatSession)
{
    server.enqueue("/start", HttpReply::json({{"sessionId", kSession.toStdString()}, {"pid", 0}}));
    server.enqueue("/stop", HttpReply::json({{"sessionId", kSession.toStdString()}, {"stopped", true}}));
    EXPECT_EQ(launch(*helper), "invalidResponse");
    ASSERT_EQ(server.countTo("/stop"), 1);
    EXPECT_EQ(server.requestsTo("/stop").first().json()["sessionId"], kSession.toStdString());
}

TEST_F(HelperClientTest, StartAndStopGoOnlyToTheInstalledHelperService)
{
    // Ready a moment ago; the port has changed hands since.
    trusted = false;
    // The listener is checked for each start and stop, whatever an earlier check said, and a
    // failed check ends the call before a request is sent.
    EXPECT_EQ(start(), "transportError");
    EXPECT_EQ(stop(), "transportError");
    EXPECT_EQ(server.countTo("/start"), 0);
    EXPECT_EQ(server.countTo("/stop"), 0);
    trusted = true;
    server.enqueue("/start", HttpReply::json({{"sessionId", kSession.toStdString()}, {"pid", 4321}}));
    // The same client works again as soon as the check passes, so the earlier refusal is not
    // remembered.
    EXPECT_EQ(start(), "pid 4321");
}

TEST_F(HelperLauncherTest, AFailedStopAfterAFailedStartIsLoggedAndTheStartsFailurePassesOn)
{
    LogCapture logs;
    server.enqueue("/start", HttpReply::json({{"sessionId", kSession.toStdString()}, {"pid", 0}}));
    // The stop fails as well. Its code may appear only in the warning, because the caller needs
    // the reason why the start failed.
    server.enqueue("/stop", HttpReply::json({{"code", "coreStopFailed"}, {"message", "busy"}}, 500));
    EXPECT_EQ(launch(*helper), "invalidResponse");
    const QStringList warnings = logs.texts(LogLevel::warning);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().startsWith("stopping the session of a failed helper start failed: "))
        << warnings.first().toStdString();
    EXPECT_TRUE(warnings.first().contains("coreStopFailed")) << warnings.first().toStdString();
}

TEST_F(HelperLauncherTest, OnlyVerificationAndLaunchFailuresFallBackToADirectStart)
{
    LogCapture logs;
    const auto failing = [](const char* code) { return HttpReply::json({{"code", code}, {"message", "m"}}, 409); };
    struct Case {
        const char* code;
        QString expected;
    };
    // The first two codes mean that the helper could not verify or launch the Core, and a direct
    // start follows. The third is passed on to the caller unchanged.
    const Case cases[] = {
        {"coreVerificationFailed", "direct"}, {"processLaunchFailed", "direct"}, {"coreStopFailed", "coreStopFailed"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        server.enqueue("/start", failing(c.code));
        EXPECT_EQ(launch(fallback), c.expected);
    }
    // Two entries for three launches: coreStopFailed did not reach the direct launcher.
    EXPECT_EQ(direct->starts, (QStringList{kSession, kSession}));
    // Beside these, each failed start logs that its session could not be stopped (nothing answers /stop here).
    const QStringList warnings =
        logs.texts(LogLevel::warning).filter(QRegularExpression(QStringLiteral("^Helper could not start")));
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_EQ(warnings.first(), "Helper could not start the Core (WindowsHelperException(coreVerificationFailed, m, "
                                "null)); falling back to direct Core");

    server.enqueue("/start", HttpReply::json({{"sessionId", kSession.toStdString()}, {"pid", 4321}}));
    // A helper start that succeeds is returned as it is; pid 4321 shows that the lease is not the
    // direct launcher's.
    EXPECT_EQ(launch(fallback), "helper");
}

TEST_F(HelperLauncherTest, AHelperLeaseStopsThroughTheHelperAndCanRetry)
{
    HelperCoreLease lease(kSession, 4321, *client);
    EXPECT_EQ(lease.owner(), CoreProcessOwner::windowsHelper);
    server.enqueue("/stop", HttpReply::json({{"code", "coreStopFailed"}, {"message", "busy"}}, 500));
    server.enqueue("/stop", HttpReply::json({{"sessionId", kSession.toStdString()}, {"stopped", true}}));
    // The failed stop is not kept as a result, so the lease asks the helper again on the next
    // call.
    EXPECT_THROW(awaitTask(lease.stop()), WindowsHelperException);
    EXPECT_EQ(awaitTask(lease.stop()), (CoreProcessStopResult{true, true}));
    EXPECT_EQ(awaitTask(lease.stop()), (CoreProcessStopResult{true, true})); // kept once it succeeded
    // Three calls but two requests: the third was answered from the kept result.
    EXPECT_EQ(server.countTo("/stop"), 2);
}

TEST_F(HelperLauncherTest, TheResolverPrefersAReadyHelper)
{
    WindowsHelperLauncherResolver resolver(direct, helper, [this] { return client->readiness(); });
    server.enqueue("/ping", pingReply(kHelperPath.toUtf8()));
    // Checks only that the result is not the direct launcher, without requiring it to be the
    // helper object itself.
    EXPECT_NE(awaitTask(resolver.resolve()), direct);
    // This reply has the right status and protocol but names another path, so readiness is
    // notReady and the resolver returns the direct launcher. Readiness is asked anew for each
    // resolve().
    server.enqueue("/ping", pingReply("elsewhere"));
    EXPECT_EQ(awaitTask(resolver.resolve()), direct);
}

} // namespace
} // namespace korvel::core
