#include "platform/single_instance_gate.h"

#include "l10n/app_localization_texts.h"

#include "support/event_wait.h"

#include <QDir>
#include <QLocalServer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace korvel::platform {
namespace {

using korvel::testing::waitUntil;

// A deadline for one launch: generous, as the sanitizer build runs the hundred launches beside these on two cores.
constexpr int kLaunchDeadlineMs = 90000;

// Launches of the gate as real processes, on one channel and lock file.
class SingleInstanceTest : public ::testing::Test {
protected:
    ~SingleInstanceTest() override
    {
        for (const auto& process : processes) {
            process->kill();
            process->waitForFinished(5000);
        }
        // The socket a killed first instance leaves behind.
        QLocalServer::removeServer(
            QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)).filePath(channel));
    }

    QProcess* launch(const QStringList& arguments, const QString& lockPath = {})
    {
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral(KORVEL_INSTANCE_PROBE),
                       QStringList{channel, lockPath.isEmpty() ? this->lockPath() : lockPath} + arguments);
        processes.push_back(std::move(process));
        return processes.back().get();
    }

    // A first instance that has said so.
    QProcess* launchFirst()
    {
        QProcess* first = launch({});
        EXPECT_TRUE(waitUntil([&] { return first->canReadLine(); }, kLaunchDeadlineMs));
        EXPECT_EQ(first->readLine(), "first\n");
        return first;
    }

    QString lockPath() const { return QDir(home.path()).filePath(QStringLiteral("Korvel.lock")); }

    // What the first instance received, one JSON array per later launch.
    static QStringList received(QProcess* first)
    {
        QStringList lines;
        while (first->canReadLine()) {
            lines.append(QString::fromUtf8(first->readLine()).trimmed());
        }
        return lines;
    }

    QTemporaryDir home;
    const QString channel = QStringLiteral("korvel-test-") + QUuid::createUuid().toString(QUuid::Id128);
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(SingleInstanceTest, HundredConcurrentLaunchesAllReachTheFirstAndNoneRuns)
{
    QProcess* first = launchFirst();
    constexpr int kLaunches = 100;
    std::vector<QProcess*> later;
    for (int i = 0; i < kLaunches; ++i) {
        later.push_back(launch({QStringLiteral("arg%1").arg(i), QStringLiteral("--flag")}));
    }
    for (QProcess* process : later) {
        ASSERT_TRUE(process->waitForFinished(60000));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0);
        // A launch that became a first instance would have said so.
        EXPECT_TRUE(process->readAllStandardOutput().isEmpty());
    }
    QStringList lines;
    ASSERT_TRUE(waitUntil(
        [&] {
            lines += received(first);
            return lines.size() >= kLaunches;
        },
        30000));
    lines.sort();
    QStringList expected;
    for (int i = 0; i < kLaunches; ++i) {
        expected.append(QStringLiteral("got [\"arg%1\",\"--flag\"]").arg(i));
    }
    expected.sort();
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(SingleInstanceTest, LaunchWithoutArgumentsSendsAnEmptyArray)
{
    QProcess* first = launchFirst();
    QProcess* later = launch({});
    ASSERT_TRUE(later->waitForFinished(kLaunchDeadlineMs));
    EXPECT_EQ(later->exitCode(), 0);
    ASSERT_TRUE(waitUntil([&] { return first->canReadLine(); }, kLaunchDeadlineMs));
    EXPECT_EQ(received(first), QStringList{QStringLiteral("got []")});
}

TEST_F(SingleInstanceTest, LockHeldByAnotherProcessStopsALaunchWhoseChannelIsFree)
{
    launchFirst();
    // This process's own gate on another channel: the channel does not stop it, the lock does.
    SingleInstanceGate gate(platformInstanceChannel(channel + QStringLiteral("-other")), lockPath());
    EXPECT_EQ(gate.ensure({}), InstanceRole::second);
    EXPECT_FALSE(gate.lock().held());
}

TEST_F(SingleInstanceTest, CrashedInstanceLeavesNoStaleLockOrChannel)
{
    QProcess* first = launchFirst();
    SingleInstanceLock lock(lockPath());
    EXPECT_EQ(lock.acquire(), LockOutcome::heldElsewhere);
    first->kill();
    ASSERT_TRUE(first->waitForFinished(10000));

    EXPECT_EQ(lock.acquire(), LockOutcome::held);
    EXPECT_EQ(lock.acquire(), LockOutcome::held);
    lock.releaseSync();
    EXPECT_FALSE(lock.held());
    // The socket file the dead instance left does not make the next launch a second one.
    launchFirst();
}

TEST_F(SingleInstanceTest, UnopenableLockFileFailsLoudlyInsteadOfPassingForASecondLaunch)
{
    QProcess* process = launch({}, QDir(home.path()).filePath(QStringLiteral("missing/Korvel.lock")));
    ASSERT_TRUE(process->waitForFinished(kLaunchDeadlineMs));
    EXPECT_EQ(process->exitCode(), 2);
    // The log line comes first; the message for the user is the last line.
    const QString errors = QString::fromUtf8(process->readAllStandardError()).trimmed();
    EXPECT_EQ(errors.section(QLatin1Char('\n'), -1), l10n::AppLocalizationTexts().instanceLockFailed());
    EXPECT_TRUE(process->readAllStandardOutput().isEmpty());
}

TEST(SingleInstanceGateMessages, ArgumentsDecodeAsTextOrNotAtAll)
{
    struct Case {
        const char* name;
        QByteArray message;
        std::optional<QStringList> arguments;
    };
    const Case cases[] = {
        {"empty array", "[]", QStringList{}},
        {"strings", R"(["--minimized","C:\\x y"])", QStringList{"--minimized", "C:\\x y"}},
        {"other values as text", R"(["a",1,true])", QStringList{"a", "1", "true"}},
        {"object", R"({"a":1})", std::nullopt},
        {"not JSON", "garbage", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SingleInstanceGate::decodeArguments(c.message), c.arguments) << c.name;
    }
    const QStringList arguments{QStringLiteral("ünï \"q\""), QString()};
    EXPECT_EQ(SingleInstanceGate::decodeArguments(SingleInstanceGate::encodeArguments(arguments)), arguments);
}

} // namespace
} // namespace korvel::platform
