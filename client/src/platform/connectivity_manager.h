#pragma once

// What the client shows of the local network follows the platform's connectivity events: each event is the list
// of connection kinds now present (repeated equal lists are delivered once). On Wi-Fi the network's name is asked
// for; otherwise it is cleared at once, so a stale name never survives a switch to cable.
//
// The shell's connectivity manager owns one for the screen tree's life, feeds it the platform's events and binds
// the callbacks to CurrentSSID and to the root's refresh of the local and public addresses:
//   ConnectivityManager connectivity(wifiSsid, setCurrentSsid, onConnectivityChanged);
//   platform connectivity event -> connectivity.deliver(kinds)

#include "base/enumeration.h"
#include "async/lifetime.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace korvel::platform {

KORVEL_ENUM(ConnectivityKind, wifi, ethernet, vpn, mobile, bluetooth, other, none)
KORVEL_ENUM(WifiSsidPermission, granted, denied)

class WifiSsidManager {
public:
    virtual ~WifiSsidManager() = default;
    // The name of the Wi-Fi network the machine is on; none when it is on none.
    virtual QCoro::Task<std::optional<QString>> getSsid() = 0;
};

// The WLAN service on Windows; elsewhere always none.
std::unique_ptr<WifiSsidManager> platformWifiSsidManager();

// The system's connectivity events as lists of connection kinds, from Qt's network information (the network list
// manager on Windows, NetworkManager on Linux). It tells the medium of the default route, not whether a VPN is up.
// Where the system offers no backend, no event ever comes.
class ConnectivityEvents : public QObject {
    Q_OBJECT
public:
    explicit ConnectivityEvents(QObject* parent = nullptr);

    // The kinds now present; empty when unknown.
    QList<ConnectivityKind> current() const;

signals:
    void changed(const QList<ConnectivityKind>& kinds);
};

class ConnectivityManager {
public:
    using SsidSink = std::function<void(std::optional<QString>)>;
    using ChangeSink = std::function<void(const QList<ConnectivityKind>&)>;

    ConnectivityManager(WifiSsidManager& wifi, SsidSink setCurrentSsid, ChangeSink onConnectivityChanged);

    void deliver(const QList<ConnectivityKind>& kinds);

    // Whether an event should start a public-address check: when the presence of a VPN is the same as at the
    // previous event (none before the first). The client's own TUN adapter coming or going changes nothing outside.
    bool takePublicIpCheck(const QList<ConnectivityKind>& kinds);

private:
    QCoro::Task<> askSsid();

    WifiSsidManager& _wifi;
    const SsidSink _setCurrentSsid;
    const ChangeSink _onChanged;
    std::optional<QList<ConnectivityKind>> _last;
    bool _lastVpn = false;
    Lifetime _lifetime;
};

} // namespace korvel::platform
