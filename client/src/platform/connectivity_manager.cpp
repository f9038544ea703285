/*
 * Turns the system's network state into lists of connection kinds and passes changes on to two
 * callbacks. ConnectivityEvents reads reachability and medium from Qt and emits the combined list;
 * ConnectivityManager drops repeats, updates the Wi-Fi name and then reports the change. The name
 * is fetched by a coroutine that may finish after later events, or after the manager is gone, so
 * it checks a lifetime watch before it touches the object.
 */
#include "platform/connectivity_manager.h"

#include "util/common_print.h"
#include "util/detached.h"

#include <QNetworkInformation>

#ifdef Q_OS_WIN
#include "platform/win32/win32_system.h"
#endif

#ifdef Q_OS_LINUX
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#endif

namespace korvel::platform {
namespace {

class PlatformWifiSsidManager : public WifiSsidManager {
public:
    QCoro::Task<std::optional<QString>> getSsid() override
    {
#ifdef Q_OS_WIN
        const std::optional<std::string> ssid = win32::wifiSsid();
        if (ssid) {
            // The name arrives as raw bytes and is read as UTF-8.
            co_return QString::fromUtf8(ssid->data(), static_cast<qsizetype>(ssid->size()));
        }
#endif
        co_return std::nullopt;
    }
};

// Qt loads every network information plug-in while it looks for NetworkManager's, the GLib one with GIO and the
// libraries under it (about 1 MB resident for the rest of the run); without NetworkManager on the system bus none of
// them would serve, so they are not loaded then.
bool backendCanServe()
{
#ifdef Q_OS_LINUX
    const QDBusConnection bus = QDBusConnection::systemBus();
    // The connection test must come first: without a bus connection, interface() returns null.
    return bus.isConnected() && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.NetworkManager"));
#else
    return true;
#endif
}

} // namespace

std::unique_ptr<WifiSsidManager> platformWifiSsidManager() { return std::make_unique<PlatformWifiSsidManager>(); }

ConnectivityEvents::ConnectivityEvents(QObject* parent) : QObject(parent)
{
    // The order matters, since loadDefaultBackend is what loads the plug-ins. After the early
    // return the object stays usable but emits nothing.
    if (!backendCanServe() || !QNetworkInformation::loadDefaultBackend()) {
        CommonPrint::log(QStringLiteral("no connectivity events on this system"));
        return;
    }
    QNetworkInformation* info = QNetworkInformation::instance();
    // The signals' own arguments are ignored and both properties read again, so one switch of
    // network can emit the same list twice; ConnectivityManager::deliver drops the repeat. Nothing
    // is emitted for the state at construction, which a caller has to read through current().
    const auto deliver = [this] { emit changed(current()); };
    connect(info, &QNetworkInformation::reachabilityChanged, this, deliver);
    connect(info, &QNetworkInformation::transportMediumChanged, this, deliver);
}

QList<ConnectivityKind> ConnectivityEvents::current() const
{
    const QNetworkInformation* info = QNetworkInformation::instance();
    if (!info || info->reachability() == QNetworkInformation::Reachability::Unknown) {
        // An empty list means unknown, while a list holding none means known to be offline.
        return {};
    }
    if (info->reachability() == QNetworkInformation::Reachability::Disconnected) {
        return {ConnectivityKind::none};
    }
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return {ConnectivityKind::ethernet};
    case QNetworkInformation::TransportMedium::WiFi:
        return {ConnectivityKind::wifi};
    case QNetworkInformation::TransportMedium::Cellular:
        return {ConnectivityKind::mobile};
    case QNetworkInformation::TransportMedium::Bluetooth:
        return {ConnectivityKind::bluetooth};
    case QNetworkInformation::TransportMedium::Unknown:
        // An unknown medium on a reachable network is reported as other, not as offline.
        break;
    }
    return {ConnectivityKind::other};
}

ConnectivityManager::ConnectivityManager(WifiSsidManager& wifi, SsidSink setCurrentSsid,
                                         ChangeSink onConnectivityChanged)
    : _wifi(wifi), _setCurrentSsid(std::move(setCurrentSsid)), _onChanged(std::move(onConnectivityChanged))
{
}

void ConnectivityManager::deliver(const QList<ConnectivityKind>& kinds)
{
    // _last has no value at first, so even an empty first list is delivered. The comparison heeds
    // order: the same kinds in another order count as a change.
    if (_last == kinds) {
        return;
    }
    // Stored before the callbacks run, so a callback that delivers the same list again returns at
    // once.
    _last = kinds;
    if (kinds.contains(ConnectivityKind::wifi)) {
        detached(askSsid(), _lifetime.watch(), "ConnectivityManager");
    } else {
        _setCurrentSsid(std::nullopt);
    }
    // On Wi-Fi this may run before the network's name is known.
    _onChanged(kinds);
}

bool ConnectivityManager::takePublicIpCheck(const QList<ConnectivityKind>& kinds)
{
    const bool vpn = kinds.contains(ConnectivityKind::vpn);
    // Each call replaces the remembered state, so call it once per event. Events without, with and
    // with a VPN give true, false and true; asking twice about the second would give true the
    // second time.
    const bool same = _lastVpn == vpn;
    _lastVpn = vpn;
    return same;
}

QCoro::Task<> ConnectivityManager::askSsid()
{
    // Taken before the wait and kept in the coroutine, so the test afterwards needs no member of
    // an object that may be gone.
    const LifetimeWatch alive = _lifetime.watch();
    // Whichever answer arrives last wins; a newer event's answer may overtake an older one.
    const std::optional<QString> ssid = co_await _wifi.getSsid();
    if (!alive) {
        co_return;
    }
    if (ssid) {
        CommonPrint::log(QStringLiteral("Wi-fi SSID: %1 ").arg(*ssid));
    }
    // An answer of none is passed on too and clears the name shown.
    _setCurrentSsid(ssid);
}

} // namespace korvel::platform
