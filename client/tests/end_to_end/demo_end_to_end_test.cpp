// The local demo end to end, as a user goes through it: sign in with the demo account, the subscription loads,
// connect, change node, test delays, disconnect, exit. The stand-in core is a real process that carries the
// traffic, the demo service answers over loopback, the data lives in a temporary home.

#include "demo_fixture.h"

#include "pages/home/delay_test.h"

#include <gtest/gtest.h>

#include <csignal>

namespace korvel::demo {
namespace {

// One case: every run's core listens on the client's default mixed port.
TEST_F(DemoEndToEndTest, SignInConnectChangeNodeTestDelaysReconnectAfterACoreCrashAndExitLeavingNothingBehind)
{
    launch();
    signInByTyping();
    awaitSubscription();

    setConnected(true);
    const std::optional<int> port = systemProxyPort();
    ASSERT_TRUE(port.has_value());
    // The connection is carried through the port the system proxy names, and the core lists it while it lasts.
    EXPECT_FALSE(fetchThrough(*port, QNetworkProxy::HttpProxy).isEmpty());
    EXPECT_FALSE(fetchThrough(*port, QNetworkProxy::Socks5Proxy).isEmpty());
    // The dashboard's network card learns the public address from the service's lookup.
    EXPECT_TRUE(waitUntil([this] { return container().read(providers::networkDetectionProvider).ipInfo.has_value(); },
                          kWaitMs));

    // Another node of the first selectable group.
    Group group;
    for (const Group& g : container().read(providers::groupsProvider)) {
        if (g.type == GroupType::Selector && g.all.size() > 1) {
            group = g;
            break;
        }
    }
    ASSERT_FALSE(group.name.isEmpty());
    QString other;
    for (const Proxy& p : group.all) {
        if (p.name != group.now.value_or(QString()) && !home::isBuiltinUntestableProxy(p) && !home::isGroupProxy(p)) {
            other = p.name;
            break;
        }
    }
    ASSERT_FALSE(other.isEmpty());
    // Chosen on its card in the node sheet right after connecting, while the sheet's groups and delays refresh.
    ASSERT_NO_FATAL_FAILURE(chooseNode(group.name, other));
    ASSERT_TRUE(waitUntil([&] { return container().read(providers::selectedMapProvider).value(group.name) == other; },
                          kWaitMs));
    EXPECT_TRUE(waitUntil(
        [&] {
            const QList<Group> groups = awaitTask(core().getProxiesGroups(QString(), {}, {}, ProxiesSortType::none));
            for (const Group& g : groups) {
                if (g.name == group.name) {
                    return g.now == other;
                }
            }
            return false;
        },
        kWaitMs));

    // The sheet's latency test fills the delay cache under the effective test URL.
    auto* sheet = visibleChild<dashboard::NodeSheet>(window());
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitUntil([&] { return sheet->latencyButton()->isEnabled(); }, kWaitMs));
    QTest::mouseClick(sheet->latencyButton(), Qt::LeftButton);
    const QString url = container().read(providers::effectiveTestUrlProvider);
    EXPECT_TRUE(
        waitUntil([&] { return !container().read(providers::delayDataSourceProvider).value(url).isEmpty(); }, kWaitMs));
    // Done once the button takes a press again.
    ASSERT_TRUE(waitUntil([&] { return sheet->latencyButton()->isEnabled(); }, kWaitMs));
    ASSERT_NO_FATAL_FAILURE(closeNodeSheet());

    setConnected(false);
    EXPECT_FALSE(systemProxyPort().has_value());

    // A core killed mid-run turns the run off; connecting again starts a new core on the same port.
    setConnected(true);
    const std::optional<qint64> killed = corePid();
    ASSERT_TRUE(killed.has_value());
    ASSERT_EQ(::kill(static_cast<pid_t>(*killed), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([this] { return !container().read(providers::isStartProvider); }, kWaitMs));
    setConnected(true);
    ASSERT_TRUE(corePid().has_value());
    EXPECT_NE(*corePid(), *killed);
    EXPECT_EQ(systemProxyPort(), port);
    EXPECT_FALSE(fetchThrough(*port, QNetworkProxy::HttpProxy).isEmpty());
    setConnected(false);

    // Exit: the core process ends, no proxy stays set, every file reads back.
    const std::optional<qint64> pid = corePid();
    ASSERT_TRUE(pid.has_value());
    awaitTask(application().systemAction().handleExit(), kWaitMs);
    EXPECT_EQ(forcedExits, 1);
    client.reset();
    EXPECT_TRUE(waitUntil([&] { return !processAlive(*pid); }, kWaitMs));
    EXPECT_FALSE(systemProxyPort().has_value());
    expectFilesIntact();
}

} // namespace
} // namespace korvel::demo
