/*
 * Checks the switch that starts the client with the system, against a registry held in memory. The
 * setting lives in two values under one name: a Run value with the path, and an approved entry
 * whose bytes can switch it off. Tests write these values directly to set up an earlier state,
 * await a call and read the registry back.
 */
#include "platform/auto_launch.h"

#include "support/event_wait.h"

#include <gtest/gtest.h>

namespace korvel::platform {
namespace {

using korvel::testing::awaitTask;

const QString kExe = QStringLiteral("C:\\Program Files\\Korvel\\Korvel.exe");
// The path contains a blank, so without the quotes a command line could be split at "Program".
const QString kQuoted = QLatin1Char('"') + kExe + QLatin1Char('"');
// Twelve bytes, 1 + 11. The cases below turn on the first one: 2 and 6 count as on, 1 and 3 as
// off.
const QByteArray kOn = QByteArray("\x02", 1) + QByteArray(11, '\0');

class AutoLaunchTest : public ::testing::Test {
protected:
    AutoLaunchTest()
    {
        auto memory = std::make_unique<MemoryAutoLaunchRegistry>();
        // Taken before the move, which leaves the local pointer null.
        registry = memory.get();
        autoLaunch = std::make_unique<AutoLaunch>(std::move(memory), kExe);
    }

    // Not owned: autoLaunch holds the registry, so this is valid only as long as autoLaunch lives.
    MemoryAutoLaunchRegistry* registry = nullptr;
    std::unique_ptr<AutoLaunch> autoLaunch;
};

TEST_F(AutoLaunchTest, EnableWritesTheQuotedPathAndTheApprovedEntryDisableRemovesBoth)
{
    EXPECT_TRUE(awaitTask(autoLaunch->enable()));
    EXPECT_EQ(registry->runValue(QStringLiteral("Korvel")), kQuoted);
    EXPECT_EQ(registry->approvedValue(QStringLiteral("Korvel")), kOn);
    EXPECT_TRUE(awaitTask(autoLaunch->isEnable()));

    EXPECT_TRUE(awaitTask(autoLaunch->disable()));
    EXPECT_EQ(registry->runValue(QStringLiteral("Korvel")), std::nullopt);
    EXPECT_EQ(registry->approvedValue(QStringLiteral("Korvel")), std::nullopt);
    EXPECT_FALSE(awaitTask(autoLaunch->isEnable()));
    // Disabling twice succeeds too; values that are already gone are no failure.
    EXPECT_TRUE(awaitTask(autoLaunch->disable()));
}

TEST_F(AutoLaunchTest, EnabledOnlyForThisExecutableAndAnEntryTheUserLeftOn)
{
    struct Case {
        const char* name;
        std::optional<QString> run;
        // No value leaves the entry missing, while an empty array writes an empty entry. Both
        // count as on.
        std::optional<QByteArray> approved;
        bool enabled;
    };
    const Case cases[] = {
        {"quoted path, no entry", kQuoted, std::nullopt, true},
        {"path of older versions", kExe, kOn, true},
        {"empty entry", kQuoted, QByteArray(), true},
        {"entry switched on again (6)", kQuoted, QByteArray(1, '\x06'), true},
        {"entry switched off (3)", kQuoted, QByteArray("\x03", 1) + QByteArray(11, '\x11'), false},
        {"entry switched off (1)", kQuoted, QByteArray(1, '\x01'), false},
        {"another executable", QStringLiteral("C:\\Old\\Korvel.exe"), kOn, false},
        {"no Run value", std::nullopt, kOn, false},
    };
    for (const Case& c : cases) {
        // The rows share one registry, so what the previous row wrote has to go first.
        registry->removeRunValue(QStringLiteral("Korvel"));
        registry->removeApprovedValue(QStringLiteral("Korvel"));
        if (c.run) {
            registry->setRunValue(QStringLiteral("Korvel"), *c.run);
        }
        if (c.approved) {
            registry->setApprovedValue(QStringLiteral("Korvel"), *c.approved);
        }
        EXPECT_EQ(awaitTask(autoLaunch->isEnable()), c.enabled) << c.name;
    }
}

TEST_F(AutoLaunchTest, UpdateStatusTouchesTheRegistryOnlyWhenItDiffers)
{
    // Switched off by the user in the system's start-up settings: wanted on rewrites the entry.
    registry->setRunValue(QStringLiteral("Korvel"), kQuoted);
    registry->setApprovedValue(QStringLiteral("Korvel"), QByteArray("\x03", 1) + QByteArray(11, '\0'));
    awaitTask(autoLaunch->updateStatus(true));
    EXPECT_EQ(registry->approvedValue(QStringLiteral("Korvel")), kOn);

    // Already on: an entry of its own form stays as it is.
    registry->setApprovedValue(QStringLiteral("Korvel"), QByteArray(1, '\x06'));
    awaitTask(autoLaunch->updateStatus(true));
    // A needless rewrite would have put the twelve bytes here, so the single 6 proves that nothing
    // was written.
    EXPECT_EQ(registry->approvedValue(QStringLiteral("Korvel")), QByteArray(1, '\x06'));

    awaitTask(autoLaunch->updateStatus(false));
    EXPECT_EQ(registry->runValue(QStringLiteral("Korvel")), std::nullopt);
}

} // namespace
} // namespace korvel::platform
