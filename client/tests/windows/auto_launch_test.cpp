// Launch at logon as the shell drives it on Windows: AutoLaunch over the current user's registry, read back from
// the Run key and the shell's StartupApproved list, which is where Windows (and the user's switch in the system's
// start-up settings) reads and writes it.

#include "platform/auto_launch.h"
#include "registry.h"
#include "support/event_wait.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace korvel::platform {
namespace {

using namespace windows_tests;

const QString kRunKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kApprovedKey =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run");
const QByteArray kSwitchedOn = QByteArray("\x02", 1) + QByteArray(11, '\0');

class WindowsAutoLaunch : public ::testing::Test {
protected:
    ~WindowsAutoLaunch() override
    {
        deleteValue(kRunKey, name);
        deleteValue(kApprovedKey, name);
    }

    std::optional<QString> runValue() const { return readText(kRunKey, name); }
    std::optional<RawValue> approved() const { return readRaw(kApprovedKey, name); }

    // Not the client's own name: a client installed in the same prefix keeps its entry.
    const QString name = QStringLiteral("KorvelUnits-") + QUuid::createUuid().toString(QUuid::Id128);
    // As QCoreApplication::applicationFilePath() gives it: forward slashes, blanks in the path.
    const QString executable = QStringLiteral("C:/Program Files/Korvel Units/Korvel.exe");
    AutoLaunch autoLaunch{platformAutoLaunchRegistry(), executable, name};
};

TEST_F(WindowsAutoLaunch, EnablingWritesTheQuotedPathAndTheApprovedEntryAndDisablingRemovesBoth)
{
    ASSERT_FALSE(testing::awaitTask(autoLaunch.isEnable()));
    ASSERT_TRUE(testing::awaitTask(autoLaunch.enable()));
    EXPECT_EQ(runValue(), QStringLiteral("\"C:\\Program Files\\Korvel Units\\Korvel.exe\""));
    const std::optional<RawValue> entry = approved();
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(entry->bytes, kSwitchedOn);
    EXPECT_TRUE(testing::awaitTask(autoLaunch.isEnable()));

    ASSERT_TRUE(testing::awaitTask(autoLaunch.disable()));
    EXPECT_EQ(runValue(), std::nullopt);
    EXPECT_FALSE(approved().has_value());
    EXPECT_FALSE(testing::awaitTask(autoLaunch.isEnable()));
    // Nothing left to remove is no failure.
    EXPECT_TRUE(testing::awaitTask(autoLaunch.disable()));
}

TEST_F(WindowsAutoLaunch, UpdatingTouchesTheRegistryOnlyTowardsTheWantedState)
{
    testing::awaitTask(autoLaunch.updateStatus(true));
    EXPECT_TRUE(runValue().has_value());
    EXPECT_TRUE(testing::awaitTask(autoLaunch.isEnable()));
    testing::awaitTask(autoLaunch.updateStatus(false));
    EXPECT_EQ(runValue(), std::nullopt);
    EXPECT_FALSE(approved().has_value());
}

// What the registry holds decides, whoever wrote it: the user's switch in the system's start-up settings, an older
// version of the client, another copy of it.
TEST_F(WindowsAutoLaunch, WhatTheRegistryHoldsReadsAsOnOrOff)
{
    const QString quoted = autoLaunch.command();
    const struct {
        const char* name;
        QString run;
        std::optional<QByteArray> approvedBytes;
        bool on;
    } cases[] = {
        {"as the client writes it", quoted, kSwitchedOn, true},
        {"switched off by the user", quoted, QByteArray("\x03", 1) + QByteArray(11, '\x11'), false},
        {"switched off, any odd first byte", quoted, QByteArray("\x01", 1) + QByteArray(11, '\0'), false},
        {"switched on again by the user", quoted, QByteArray("\x06", 1) + QByteArray(11, '\0'), true},
        {"no approved entry (older versions)", quoted, std::nullopt, true},
        {"the path without quotes (older versions)", QStringLiteral("C:\\Program Files\\Korvel Units\\Korvel.exe"),
         kSwitchedOn, true},
        {"another copy of the client", QStringLiteral("\"D:\\Korvel\\Korvel.exe\""), kSwitchedOn, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeText(kRunKey, name, c.run));
        if (c.approvedBytes) {
            ASSERT_TRUE(writeBinary(kApprovedKey, name, *c.approvedBytes));
        } else {
            deleteValue(kApprovedKey, name);
        }
        EXPECT_EQ(testing::awaitTask(autoLaunch.isEnable()), c.on);
    }
}

} // namespace
} // namespace korvel::platform
