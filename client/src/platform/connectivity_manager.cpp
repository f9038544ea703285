#include "platform/connectivity_manager.h"

#include "util/common_print.h"
#include "util/detached.h"

#ifdef Q_OS_WIN
#include "platform/win32/win32_system.h"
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
            co_return QString::fromUtf8(ssid->data(), static_cast<qsizetype>(ssid->size()));
        }
#endif
        co_return std::nullopt;
    }
};

} // namespace

std::unique_ptr<WifiSsidManager> platformWifiSsidManager() { return std::make_unique<PlatformWifiSsidManager>(); }

ConnectivityManager::ConnectivityManager(WifiSsidManager& wifi, SsidSink setCurrentSsid,
                                         ChangeSink onConnectivityChanged)
    : _wifi(wifi), _setCurrentSsid(std::move(setCurrentSsid)), _onChanged(std::move(onConnectivityChanged))
{
}

void ConnectivityManager::deliver(const QList<ConnectivityKind>& kinds)
{
    if (_last == kinds) {
        return;
    }
    _last = kinds;
    if (kinds.contains(ConnectivityKind::wifi)) {
        detached(askSsid(), _lifetime.watch(), "ConnectivityManager");
    } else {
        _setCurrentSsid(std::nullopt);
    }
    _onChanged(kinds);
}

bool ConnectivityManager::takePublicIpCheck(const QList<ConnectivityKind>& kinds)
{
    const bool vpn = kinds.contains(ConnectivityKind::vpn);
    const bool same = _lastVpn == vpn;
    _lastVpn = vpn;
    return same;
}

QCoro::Task<> ConnectivityManager::askSsid()
{
    const LifetimeWatch alive = _lifetime.watch();
    // Whichever answer arrives last wins; a newer event's answer may overtake an older one.
    const std::optional<QString> ssid = co_await _wifi.getSsid();
    if (!alive) {
        co_return;
    }
    if (ssid) {
        CommonPrint::log(QStringLiteral("Wi-fi SSID: %1 ").arg(*ssid));
    }
    _setCurrentSsid(ssid);
}

} // namespace korvel::platform
