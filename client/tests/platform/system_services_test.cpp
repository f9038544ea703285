/*
 * Checks how the helper gets installed with elevated rights and how the system version is chosen,
 * with fakes in place of the machine. The fixture joins the Windows and System objects under test
 * to a recorded elevation, a staged port with its processes, a clock moved by hand and a counted
 * ping. A test arranges these, runs authorizeCore through drive, then compares the answer with
 * what was started, ended and pinged. A task that waits on the clock gets no further by itself, so
 * it needs drive or a similar loop that advances the time.
 */
#include "platform/system_services.h"

#include "l10n/app_localization_texts.h"

#include "support/event_wait.h"

#include <QHash>

#include <gtest/gtest.h>

namespace korvel::platform {
namespace {

using core::WindowsHelperReadiness;
using korvel::testing::awaitTask;
using korvel::testing::waitUntil;

// The elevation the test sees: the programs it was asked to start and the answer it gives.
class RecordingElevation : public Elevation {
public:
    // One entry per call, the path and the arguments joined by a space, so one comparison covers
    // both the command and the number of prompts.
    QStringList started;
    qint64 resultCode = 42;
    QHash<QString, WriteProtection> protection;
    std::function<void()> onRunas;

    qint64 runas(const QString& path, const QString& arguments) override
    {
        // The call is recorded first, then the hook runs, then the answer goes back. A hook can
        // therefore make the helper ready before the caller learns that the elevation succeeded.
        started.append(path + QLatin1Char(' ') + arguments);
        if (onRunas) {
            onRunas();
        }
        return resultCode;
    }
    WriteProtection writeProtection(const QString& path) override
    {
        // A path the test does not list counts as protected, so only tests about write protection
        // need to fill the map.
        return protection.value(path, WriteProtection::protectedFromUser);
    }
};

// The port and the installed service as the test arranges them.
class StagedHost : public core::HelperHost {
public:
    QList<qint64> listeners;
    std::optional<qint64> service;
    QList<qint64> helpers;
    QList<qint64> ended;

    // The port asked about is ignored: whatever the test lists is listening on it.
    QList<qint64> listenerPids(quint16) const override { return listeners; }
    QList<qint64> listenerAccounts(quint16) const override { return {}; }
    std::optional<qint64> servicePid() const override { return service; }
    std::optional<qint64> serviceAccount() const override { return std::nullopt; }
    bool runsHelper(qint64 pid) const override { return helpers.contains(pid); }
    QString processImage(qint64 pid) const override { return QStringLiteral("C:\\other\\%1.exe").arg(pid); }
    bool terminate(qint64 pid) override
    {
        // Ending a process also takes it off the port, so a later look at the listeners finds the
        // port free.
        ended.append(pid);
        listeners.removeAll(pid);
        return true;
    }
};

const QString kHelper = QStringLiteral("C:/Program Files/Korvel/KorvelHelperService.exe");
const QString kFolder = QStringLiteral("C:/Program Files/Korvel");

class SystemServicesTest : public ::testing::Test {
protected:
    SystemServicesTest()
    {
        auto recording = std::make_unique<RecordingElevation>();
        // Taken before ownership moves into windows; the pointer is good only as long as windows
        // keeps the object.
        elevation = recording.get();
        windows = std::make_unique<Windows>(
            std::move(recording), guard, kHelper,
            [this](std::optional<qint64> timeoutMs, bool) -> QCoro::Task<WindowsHelperReadiness> {
                // Counts unready pings too. The answer is ready once readyAtMs is set and reached,
                // but not when the caller passes a time limit of zero or less.
                ++pings;
                const bool ready = readyAtMs && clock.nowMs() >= *readyAtMs && (!timeoutMs || *timeoutMs > 0);
                co_return ready ? WindowsHelperReadiness::ready : WindowsHelperReadiness::notReady;
            },
            clock);
        system = std::make_unique<System>(*windows, [] { return std::optional<int>(10); });
    }

    // Runs the task to its end, moving the clock by 100 ms whenever it waits.
    template <class T>
    T drive(QCoro::Task<T> task)
    {
        // 200 steps of 100 ms allow 20 s of clock time, well above the 6 s wait for a helper.
        // After each step the task gets up to 20 ms of real time to go on.
        auto pending = korvel::testing::start(std::move(task));
        for (int i = 0; i < 200 && !pending->done; ++i) {
            clock.advance(100);
            waitUntil([&] { return pending->done; }, 20);
        }
        EXPECT_TRUE(pending->done);
        // An exception that ended the task is thrown again here, so a test can catch StateError
        // around drive as around a plain call.
        if (pending->error) {
            std::rethrow_exception(pending->error);
        }
        return *pending->value;
    }

    // Ready from the moment the elevated installation starts plus the delay.
    void readyAfterInstall(qint64 delayMs)
    {
        // The clock is read when runas is called, not when the hook is set, so the delay counts
        // from the installation.
        elevation->onRunas = [this, delayMs] { readyAtMs = clock.nowMs() + delayMs; };
    }

    // The order of these members matters: destruction runs from last to first, so system goes
    // before the windows it refers to, and windows before the guard, the host and the clock.
    ManualClock clock;
    StagedHost host;
    core::HelperPortGuard guard{host};
    RecordingElevation* elevation = nullptr;
    std::optional<qint64> readyAtMs;
    int pings = 0;
    std::unique_ptr<Windows> windows;
    std::unique_ptr<System> system;
};

// The code none means there was nothing to do; success is kept for a run that installed the
// helper.
TEST_F(SystemServicesTest, ReadyHelperNeedsNothing)
{
    readyAtMs = 0;
    EXPECT_EQ(drive(system->authorizeCore()), AuthorizeCode::none);
    EXPECT_TRUE(elevation->started.isEmpty());
}

TEST_F(SystemServicesTest, ConcurrentAuthorisationsShareOneElevation)
{
    // The polls after the installation come at 0, 1, 2 and 3 s. With a delay of 2.5 s the first
    // three find no helper and the fourth does.
    readyAfterInstall(2'500);
    // Both calls start before the clock moves, so the second meets a run still under way and has
    // to join it; otherwise two commands would be recorded.
    auto first = korvel::testing::start(system->authorizeCore());
    auto second = korvel::testing::start(system->authorizeCore());
    for (int i = 0; i < 100 && !(first->done && second->done); ++i) {
        clock.advance(100);
        waitUntil([&] { return first->done && second->done; }, 20);
    }
    ASSERT_TRUE(first->done && second->done);
    EXPECT_EQ(first->value, AuthorizeCode::success);
    EXPECT_EQ(second->value, AuthorizeCode::success);
    EXPECT_EQ(elevation->started, QStringList{kHelper + QStringLiteral(" install")});
    // Two pings before the installation, then one a second until the helper answers at 3 s.
    EXPECT_EQ(pings, 6);
    // A later call starts a new run.
    EXPECT_EQ(drive(system->authorizeCore()), AuthorizeCode::none);
}

TEST_F(SystemServicesTest, RefusedPromptOrSilentHelperIsAnError)
{
    // An elevation answer of 5 counts as a failed start, 42 as a good one. readyAtMs stays empty
    // throughout, so in the second half the polling runs to its end.
    elevation->resultCode = 5;
    EXPECT_EQ(drive(system->authorizeCore()), AuthorizeCode::error);
    EXPECT_EQ(pings, 2); // no wait for a helper that was never started

    elevation->resultCode = 42;
    pings = 0;
    const qint64 start = clock.nowMs();
    EXPECT_EQ(drive(system->authorizeCore()), AuthorizeCode::error);
    // Six polls a second apart; instant pings leave the last second of the 6 s unused.
    EXPECT_EQ(pings, 2 + Windows::kReadyRounds);
    EXPECT_GE(clock.nowMs() - start, Windows::kReadyWaitMs - Windows::kReadyPollMs);
    EXPECT_LE(clock.nowMs() - start, Windows::kReadyWaitMs + 100);
}

TEST_F(SystemServicesTest, ForeignListenerOnThePortIsReportedNotKilled)
{
    // The helpers list stays empty, so runsHelper denies 4321 and the listener counts as foreign.
    host.listeners = {4321};
    try {
        drive(system->authorizeCore());
        ADD_FAILURE() << "the authorisation went on";
    } catch (const StateError& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), l10n::AppLocalizationTexts().helperPortTaken());
    }
    EXPECT_TRUE(host.ended.isEmpty());
    EXPECT_TRUE(elevation->started.isEmpty());
}

TEST_F(SystemServicesTest, OwnOldHelperOnThePortIsEndedBeforeTheInstallation)
{
    // The process is both on the port and known as a helper, and it takes both for it to be ended.
    host.listeners = {777};
    host.helpers = {777};
    readyAfterInstall(0);
    EXPECT_EQ(drive(system->authorizeCore()), AuthorizeCode::success);
    EXPECT_EQ(host.ended, QList<qint64>{777});
    EXPECT_EQ(elevation->started.size(), 1);
}

TEST_F(SystemServicesTest, HelperPathTheUserCanChangeIsNeverElevated)
{
    struct Case {
        const char* name;
        QString path;
        WriteProtection protection;
    };
    const Case cases[] = {
        {"folder writable", kFolder, WriteProtection::writableByUser},
        {"helper writable", kHelper, WriteProtection::writableByUser},
        {"folder unreadable", kFolder, WriteProtection::unknown},
    };
    for (const Case& c : cases) {
        // Replacing the map leaves just the path of this case different from the protected
        // default. A helper that could be ended waits on the port, so an empty ended list shows
        // that the check comes before the port is cleared.
        elevation->protection = {{c.path, c.protection}};
        host.listeners = {777};
        host.helpers = {777};
        try {
            drive(system->authorizeCore());
            ADD_FAILURE() << c.name << ": the authorisation went on";
        } catch (const StateError& error) {
            EXPECT_EQ(QString::fromUtf8(error.what()), l10n::AppLocalizationTexts().helperFolderWritable()) << c.name;
        }
        EXPECT_TRUE(elevation->started.isEmpty()) << c.name;
        EXPECT_TRUE(host.ended.isEmpty()) << c.name;
    }
}

TEST(SystemVersion, DeviceVersionFirstThenTheVersionTextThenTen)
{
    struct Case {
        const char* name;
        std::optional<int> device;
        QString text;
        int version;
    };
    // The device's number wins even over a text that says otherwise: 11 beside "Windows 10 Pro"
    // gives 11. A text counts only with a number above zero after "Windows", hence 10 and not 12
    // for Debian.
    const Case cases[] = {
        {"device", 11, QStringLiteral("Windows 10 Pro"), 11},
        {"text", std::nullopt, QStringLiteral("Windows 11 Pro"), 11},
        {"text with blanks", std::nullopt, QStringLiteral("Microsoft Windows   8"), 8},
        {"no number", std::nullopt, QStringLiteral("Windows Server"), 10},
        {"zero", std::nullopt, QStringLiteral("Windows 0"), 10},
        {"other system", std::nullopt, QStringLiteral("Debian GNU/Linux 12"), 10},
    };
    StagedHost host;
    core::HelperPortGuard guard(host);
    Windows windows(platformElevation(), guard, kHelper, [](std::optional<qint64>, bool) {
        return []() -> QCoro::Task<WindowsHelperReadiness> { co_return WindowsHelperReadiness::ready; }();
    });
    for (const Case& c : cases) {
        int probes = 0;
        System system(
            windows,
            [&] {
                ++probes;
                return c.device;
            },
            c.text);
        // The second call must give the same version without another probe, so init has to
        // remember its result.
        EXPECT_EQ(awaitTask(system.init()), c.version) << c.name;
        EXPECT_EQ(awaitTask(system.init()), c.version) << c.name;
        EXPECT_EQ(probes, 1) << c.name;
    }
}

} // namespace
} // namespace korvel::platform
