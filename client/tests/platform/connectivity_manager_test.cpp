/*
 * Checks how lists of network kinds become Wi-Fi name updates, change events and decisions to look
 * up the public address. Tests deliver the lists by hand and hold back the Wi-Fi answers, so they
 * fix the order in which answers arrive. Names and changes come back through two callbacks that
 * write into the fixture. On Linux a further test runs without a system bus.
 */
#include "platform/connectivity_manager.h"

#include "async/completion.h"

#include "support/event_wait.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <deque>

namespace korvel::platform {
namespace {

using Kinds = QList<ConnectivityKind>;

// Answers each question when the test says so.
class HeldWifi : public WifiSsidManager {
public:
    // A deque, because adding a question at the back leaves references to the earlier ones valid.
    std::deque<Completer<std::optional<QString>>> questions;

    QCoro::Task<std::optional<QString>> getSsid() override
    {
        questions.emplace_back();
        const Future<std::optional<QString>> answer = questions.back().future();
        co_return co_await answer;
    }
};

class ConnectivityManagerTest : public ::testing::Test {
protected:
    HeldWifi wifi;
    // The starting text tells "never called" from an empty value, which means that there is no
    // Wi-Fi name.
    std::optional<QString> ssid = QStringLiteral("unset");
    QList<Kinds> changes;
    // Declared last and so destroyed first, while the members its callbacks write to still exist.
    ConnectivityManager manager{wifi, [this](std::optional<QString> value) { ssid = value; },
                                [this](const Kinds& kinds) { changes.append(kinds); }};
};

TEST_F(ConnectivityManagerTest, WifiNameIsAskedOnWifiAndClearedAtOnceOnCable)
{
    manager.deliver({ConnectivityKind::wifi});
    ASSERT_EQ(wifi.questions.size(), 1u);
    EXPECT_EQ(changes, QList<Kinds>{{ConnectivityKind::wifi}});
    wifi.questions.front().complete(QStringLiteral("Home"));
    EXPECT_EQ(ssid, QStringLiteral("Home"));

    manager.deliver({ConnectivityKind::ethernet});
    EXPECT_EQ(ssid, std::nullopt);
    EXPECT_EQ(wifi.questions.size(), 1u);

    // The same list again is no event.
    manager.deliver({ConnectivityKind::ethernet});
    EXPECT_EQ(changes.size(), 2);
}

TEST_F(ConnectivityManagerTest, LastAnswerWinsAndNoneArrivesAfterTheEnd)
{
    manager.deliver({ConnectivityKind::wifi});
    // The added VPN makes this a new list, so the name is asked again while the first question is
    // still open.
    manager.deliver({ConnectivityKind::wifi, ConnectivityKind::vpn});
    ASSERT_EQ(wifi.questions.size(), 2u);
    wifi.questions[1].complete(QStringLiteral("Office"));
    // The older question is answered last and its name stays: the order of arrival counts, not the
    // order of asking.
    wifi.questions[0].complete(QStringLiteral("Home"));
    EXPECT_EQ(ssid, QStringLiteral("Home"));

    auto other = std::make_unique<ConnectivityManager>(
        wifi, [this](std::optional<QString> value) { ssid = value; }, [](const Kinds&) {});
    other->deliver({ConnectivityKind::wifi});
    // Destroyed with its question still open. The answer below must not reach the callback, which
    // would set the name to "Late".
    other.reset();
    wifi.questions.back().complete(QStringLiteral("Late"));
    EXPECT_EQ(ssid, QStringLiteral("Home"));
}

TEST_F(ConnectivityManagerTest, PublicAddressIsCheckedUnlessOnlyAVpnCameOrWent)
{
    // No VPN is remembered before the first event.
    EXPECT_TRUE(manager.takePublicIpCheck({ConnectivityKind::wifi}));
    // Each call remembers whether a VPN was present, so the order of these calls matters. A check
    // is due only if that has not changed: here the VPN came, next it stays while the network
    // changes, and then it goes.
    EXPECT_FALSE(manager.takePublicIpCheck({ConnectivityKind::wifi, ConnectivityKind::vpn}));
    EXPECT_TRUE(manager.takePublicIpCheck({ConnectivityKind::ethernet, ConnectivityKind::vpn}));
    EXPECT_FALSE(manager.takePublicIpCheck({ConnectivityKind::ethernet}));
    EXPECT_TRUE(manager.takePublicIpCheck({ConnectivityKind::wifi}));

    ConnectivityManager fresh{wifi, [](std::optional<QString>) {}, [](const Kinds&) {}};
    EXPECT_FALSE(fresh.takePublicIpCheck({ConnectivityKind::vpn}));
    EXPECT_TRUE(fresh.takePublicIpCheck({ConnectivityKind::vpn, ConnectivityKind::wifi}));
}

#ifdef Q_OS_LINUX
TEST(ConnectivityEventsTest, WithoutNetworkManagerNoPlugInIsLoadedAndNothingIsKnown)
{
    // A system bus that is not there: set before this process first asks for it.
    const QTemporaryDir dir;
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + QFile::encodeName(dir.filePath(QStringLiteral("no-bus"))));
    const ConnectivityEvents events;
    EXPECT_TRUE(events.current().isEmpty());

    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    // The maps file names the libraries loaded into this process, so a loaded plug-in would show
    // its folder here.
    EXPECT_FALSE(maps.readAll().contains("/networkinformation/"));
}
#endif

} // namespace
} // namespace korvel::platform
