// What the client makes of the machine's network on Windows: the interfaces' types as Qt reads them from the
// system (the local address prefers Wi-Fi by them), the Wi-Fi name from the WLAN service, and the connectivity
// events. Wine's machine has a loopback and wired (or virtual) interfaces and no wireless one.

#include "platform/connectivity_manager.h"
#include "registry.h"
#include "support/event_wait.h"
#include "util/utils.h"

#include <QNetworkInformation>
#include <QNetworkInterface>

#include <gtest/gtest.h>

namespace korvel::platform {
namespace {

QString describe(const QNetworkInterface& iface)
{
    return QStringLiteral("%1 (%2), type %3")
        .arg(iface.name(), iface.humanReadableName())
        .arg(static_cast<int>(iface.type()));
}

TEST(WindowsConnectivity, TheSystemReportsTheInterfacesTypesAndNoneIsWireless)
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    ASSERT_FALSE(interfaces.isEmpty());
    bool loopback = false;
    for (const QNetworkInterface& iface : interfaces) {
        SCOPED_TRACE(describe(iface).toStdString());
        loopback = loopback || iface.type() == QNetworkInterface::Loopback;
        EXPECT_NE(iface.type(), QNetworkInterface::Wifi);
        EXPECT_NE(iface.type(), QNetworkInterface::Unknown);
    }
    EXPECT_TRUE(loopback) << "the system's interface list carries its types";
}

// The local address prefers Wi-Fi interfaces (utils::isWifi). On Windows an interface's name is an internal id
// ("ethernet_32769") that holds none of the words the rule looks for, so the system's type tells, and else the shown
// name: "wlan", "wi-fi", "en0" and "eth0" count, the last by the rule's own word (wine shows its wired interface as
// eth0). The loopback is never one.
TEST(WindowsConnectivity, AnInterfaceIsTakenForWiFiByItsSystemTypeOrItsShownName)
{
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        SCOPED_TRACE(describe(iface).toStdString());
        const QString id = iface.name().toLower();
        EXPECT_FALSE(id.contains(QStringLiteral("wlan")) || id.contains(QStringLiteral("wi-fi")) || id == u"en0"
                     || id == u"eth0");
        const QString shown = iface.humanReadableName().toLower();
        const bool byShownName = shown.contains(QStringLiteral("wlan")) || shown.contains(QStringLiteral("wi-fi"))
                                 || shown == u"en0" || shown == u"eth0";
        EXPECT_EQ(utils::isWifi(iface), iface.type() == QNetworkInterface::Wifi || byShownName);
        if (iface.type() == QNetworkInterface::Loopback) {
            EXPECT_FALSE(utils::isWifi(iface));
        }
    }
}

TEST(WindowsConnectivity, TheLocalAddressIsNoLoopbackAddress)
{
    const QString address = utils::getLocalIpAddress();
    if (address.isEmpty()) {
        GTEST_SKIP() << "the machine has no address outside loopback";
    }
    const QHostAddress host(address);
    EXPECT_FALSE(host.isNull()) << address.toStdString();
    EXPECT_FALSE(host.isLoopback()) << address.toStdString();
}

TEST(WindowsConnectivity, AMachineWithoutWirelessHasNoWiFiName)
{
    const std::unique_ptr<WifiSsidManager> wifi = platformWifiSsidManager();
    EXPECT_EQ(testing::awaitTask(wifi->getSsid()), std::nullopt);

    // The shell's manager, fed what the system reports: the name is cleared at once, never asked for.
    QList<std::optional<QString>> names;
    QList<QList<ConnectivityKind>> changes;
    ConnectivityManager manager(
        *wifi, [&](std::optional<QString> ssid) { names.append(ssid); },
        [&](const QList<ConnectivityKind>& kinds) { changes.append(kinds); });
    manager.deliver({ConnectivityKind::ethernet});
    EXPECT_EQ(names, QList<std::optional<QString>>{std::nullopt});
    EXPECT_EQ(changes, QList<QList<ConnectivityKind>>{{ConnectivityKind::ethernet}});
}

TEST(WindowsConnectivity, TheConnectivityEventsReportTheMediumNotWiFi)
{
    const ConnectivityEvents events;
    if (!QNetworkInformation::instance()) {
        GTEST_SKIP() << "no network information backend loads: the SDK ships no networkinformation plug-in "
                        "(qnetworklistmanager), so the client gets no connectivity events on Windows";
    }
    const QList<ConnectivityKind> now = events.current();
    if (now.isEmpty() && windows_tests::runsUnderWine()) {
        GTEST_SKIP() << "wine's network list manager reports no reachability";
    }
    EXPECT_FALSE(now.contains(ConnectivityKind::wifi));
}

} // namespace
} // namespace korvel::platform
