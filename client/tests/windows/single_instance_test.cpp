// The single-instance gate as main() builds it, over the named pipe and the LockFileEx lock of a real (wine)
// Windows: the first launch runs, a later one hands its arguments over and ends, a lock that cannot be opened fails.

#include "platform/instance_channel.h"
#include "platform/single_instance_gate.h"
#include "registry.h"
#include "support/event_wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace korvel::platform {
namespace {

class WindowsSingleInstance : public ::testing::Test {
protected:
    std::unique_ptr<SingleInstanceGate> gate(const QString& name, const QString& lock) const
    {
        return std::make_unique<SingleInstanceGate>(platformInstanceChannel(name), lock);
    }

    QTemporaryDir home;
    const QString lockPath = home.filePath(QStringLiteral("Korvel.lock"));
    const QString name = QStringLiteral("korvel-units-") + QUuid::createUuid().toString(QUuid::Id128);
};

const QStringList kLaunchArguments{QStringLiteral("--hidden"), QStringLiteral("korvel://import?url=x y"),
                                   QStringLiteral("C:\\Users\\Zo\u00eb\\profile.yaml")};

TEST_F(WindowsSingleInstance, ASecondLaunchIsSecondAndHandsItsArgumentsToTheFirst)
{
    const auto first = gate(name, lockPath);
    QList<QStringList> received;
    QObject::connect(first.get(), &SingleInstanceGate::secondInstance,
                     [&](const QStringList& arguments) { received.append(arguments); });
    ASSERT_EQ(first->ensure({QStringLiteral("--first")}), InstanceRole::first);
    EXPECT_TRUE(first->lock().held());
    EXPECT_TRUE(QFile::exists(lockPath));

    const auto second = gate(name, lockPath);
    EXPECT_EQ(second->ensure(kLaunchArguments), InstanceRole::second);
    EXPECT_FALSE(second->lock().held());
    if (!testing::waitUntil([&] { return !received.isEmpty(); }) && windows_tests::runsUnderWine()) {
        GTEST_SKIP() << "wine ignores FILE_FLAG_FIRST_PIPE_INSTANCE: the second gate's own try at serving makes a "
                        "second pipe instance (closed again at once), and the message it then writes is lost; "
                        "FirstInstanceHearsALaunchsArgumentsOverThePipe shows the pipe itself";
    }
    EXPECT_EQ(received, QList<QStringList>{kLaunchArguments});
}

// The pipe between a launch and the first instance, as a launch writes to it, without the launch's own try at
// serving the name first.
TEST_F(WindowsSingleInstance, FirstInstanceHearsALaunchsArgumentsOverThePipe)
{
    const auto first = gate(name, lockPath);
    QList<QStringList> received;
    QObject::connect(first.get(), &SingleInstanceGate::secondInstance,
                     [&](const QStringList& arguments) { received.append(arguments); });
    ASSERT_EQ(first->ensure({}), InstanceRole::first);

    const std::unique_ptr<InstanceChannel> launch = platformInstanceChannel(name);
    ASSERT_TRUE(launch->notify(SingleInstanceGate::encodeArguments(kLaunchArguments)));
    ASSERT_TRUE(testing::waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QList<QStringList>{kLaunchArguments});

    // Each launch is heard, one message each; one that is no argument list is dropped.
    ASSERT_TRUE(launch->notify("not json"));
    ASSERT_TRUE(launch->notify(SingleInstanceGate::encodeArguments({QStringLiteral("--third")})));
    ASSERT_TRUE(testing::waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received.last(), QStringList{QStringLiteral("--third")});
    // Nobody serving another name: the launch learns that nobody heard it.
    EXPECT_FALSE(platformInstanceChannel(name + QStringLiteral("-nobody"))->notify("[]"));
}

TEST_F(WindowsSingleInstance, TheLockFileKeepsOutALaunchThatMissesThePipe)
{
    const auto first = gate(name, lockPath);
    ASSERT_EQ(first->ensure({}), InstanceRole::first);
    // Another pipe name (as a launch racing the first one's pipe would see): LockFileEx still refuses it.
    const auto other = gate(name + QStringLiteral("-other"), lockPath);
    EXPECT_EQ(other->ensure({QStringLiteral("--other")}), InstanceRole::second);
    EXPECT_FALSE(other->lock().held());
}

TEST_F(WindowsSingleInstance, TheNameAndTheLockAreFreeAgainOnceTheFirstEnds)
{
    {
        const auto first = gate(name, lockPath);
        ASSERT_EQ(first->ensure({}), InstanceRole::first);
        first->lock().releaseSync();
        EXPECT_FALSE(first->lock().held());
    }
    const auto next = gate(name, lockPath);
    EXPECT_EQ(next->ensure({}), InstanceRole::first);
    EXPECT_TRUE(next->lock().held());
}

TEST_F(WindowsSingleInstance, ALockFileThatCannotBeOpenedFails)
{
    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"in a folder that does not exist", home.filePath(QStringLiteral("missing/folder/Korvel.lock"))},
        {"a folder in its place", home.path()},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto failing = gate(name + QString::number(index++), c.path);
        EXPECT_EQ(failing->ensure({}), InstanceRole::failed);
        EXPECT_FALSE(failing->lock().held());
        EXPECT_FALSE(failing->failureText().isEmpty());
    }
}

} // namespace
} // namespace korvel::platform
