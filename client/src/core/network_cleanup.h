#pragma once

// The one place that switches the system proxy on and off for the client. While the system proxy points at the
// client a marker file (system_proxy_active.marker in the home directory, holding "1") says so, so that the next
// start can repair what a crash, a killed process or a power loss left behind.
//
// Clearing touches the system proxy only when this client set it: the marker is there, this run set it, or the
// setting points at the client's own port on the loopback address. A proxy the user or another program set is
// left alone.

#include "core/system_proxy.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace korvel::core {

class NetworkCleanup {
public:
    using DnsFlush = std::function<QCoro::Task<>()>;

    // Runs the program with the arguments and waits for it to end; failures and exit codes are ignored.
    static DnsFlush commandFlush(QString program, QStringList arguments);
    // "ipconfig /flushdns" on Windows; nothing elsewhere.
    static DnsFlush platformFlush();

    // proxy: not owned, none where there is no system proxy to manage (every operation then answers false or does
    // nothing). homeDir holds the marker file.
    NetworkCleanup(SystemProxy* proxy, const QString& homeDir, DnsFlush flushDns = platformFlush());

    // Sets the system proxy and, when that took effect, the marker; false for a port below 1 or without a proxy.
    QCoro::Task<bool> startSystemProxy(int port, QStringList bypassDomain);
    // Clears the system proxy when it is the client's (ownPort: the client's mixed port, 0 when unknown), then
    // the marker, whatever the answer; with flushDns the DNS cache too. False when the clearing failed or there
    // is no proxy; true when there was nothing of the client's to clear. A failure of the proxy passes on and
    // leaves the marker.
    QCoro::Task<bool> stopSystemProxy(bool flushDns = false, int ownPort = 0);
    // At start: with a marker left from an abnormal exit, clears the system proxy and flushes the DNS cache.
    QCoro::Task<> recoverFromAbnormalExit();
    // Never fails.
    QCoro::Task<> flushSystemDnsCache();

    // Marker operations; file-system failures are swallowed, the marker is advisory.
    void markProxyActive();
    void clearProxyMarker();
    bool hasStaleProxyMarker() const;
    QString markerPath() const { return _markerPath; }

private:
    QCoro::Task<bool> isClientsProxy(int ownPort);

    SystemProxy* _proxy;
    QString _markerPath;
    DnsFlush _flushDns;
    // The port this run set the system proxy to, until it clears it.
    std::optional<int> _setPort;
};

} // namespace korvel::core
