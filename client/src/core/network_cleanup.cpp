/*
 * Switches the system proxy on and off through the given SystemProxy and records in memory and in
 * a marker file that the client did so. Stopping first decides from those records, or from the
 * port, whether the setting is the client's, then drops the records and may flush the DNS cache.
 * Recovery is such a stop, taken when a marker is found, so it has to run before startSystemProxy
 * writes the marker of the new run.
 */
#include "core/network_cleanup.h"

#include "util/app_path.h"
#include "util/common_print.h"
#include "util/file_ext.h"
#include "async/completion.h"

#include <QFile>
#include <QProcess>
#include <QTimer>

namespace korvel::core {

NetworkCleanup::DnsFlush NetworkCleanup::commandFlush(QString program, QStringList arguments)
{
    // program and arguments live in the function object, not in the coroutine's frame; they are
    // last read before the first co_await.
    return [program = std::move(program), arguments = std::move(arguments)]() -> QCoro::Task<> {
        QProcess process;
        const Completer<> ended;
        // Resumed on a later turn: the process must not end with this frame while it is still signalling.
        const auto end = [&process, ended] { QTimer::singleShot(0, &process, [ended] { ended.complete(); }); };
        QObject::connect(&process, &QProcess::finished, end);
        QObject::connect(&process, &QProcess::errorOccurred, [end](QProcess::ProcessError error) {
            // A process that cannot start emits no finished signal, so without this the wait would
            // never end. A crash is followed by finished and needs nothing here.
            if (error == QProcess::FailedToStart) {
                end();
            }
        });
        // Started directly, not through a shell: nothing here is ever read as a command line.
        process.start(program, arguments);
        co_await ended.future();
    };
}

NetworkCleanup::DnsFlush NetworkCleanup::platformFlush()
{
#ifdef Q_OS_WIN
    return commandFlush(QStringLiteral("ipconfig"), {QStringLiteral("/flushdns")});
#else
    return []() -> QCoro::Task<> { co_return; };
#endif
}

NetworkCleanup::NetworkCleanup(SystemProxy* proxy, const QString& homeDir, DnsFlush flushDns)
    : _proxy(proxy),
      _markerPath(joinPath(homeDir, QStringLiteral("system_proxy_active.marker"))),
      _flushDns(std::move(flushDns))
{
}

QCoro::Task<bool> NetworkCleanup::startSystemProxy(int port, QStringList bypassDomain)
{
    if (!_proxy || port < 1) {
        co_return false;
    }
    const bool started = co_await _proxy->startProxy(port, std::move(bypassDomain));
    if (!started) {
        co_return false;
    }
    // Recorded only after the proxy took effect: a marker for a refused start would let a later
    // stop switch off someone else's setting.
    _setPort = port;
    markProxyActive();
    co_return true;
}

QCoro::Task<bool> NetworkCleanup::stopSystemProxy(bool flushDns, int ownPort)
{
    if (!_proxy) {
        co_return false;
    }
    bool stopped = true;
    // Asked before the records are dropped below, because the answer is read from them.
    const bool ours = co_await isClientsProxy(ownPort);
    if (ours) {
        stopped = co_await _proxy->stopProxy();
    } else {
        CommonPrint::log(QStringLiteral("system proxy not set by this client, left as it is"));
    }
    // Both records go, even when stopProxy answered false; either one left behind would make
    // isClientsProxy claim a proxy that another program sets later.
    _setPort.reset();
    clearProxyMarker();
    if (flushDns) {
        co_await flushSystemDnsCache();
    }
    co_return stopped;
}

QCoro::Task<bool> NetworkCleanup::isClientsProxy(int ownPort)
{
    if (hasStaleProxyMarker() || _setPort) {
        co_return true;
    }
    if (ownPort < 1) {
        co_return false;
    }
    try {
        const std::optional<int> port = co_await _proxy->loopbackPort();
        // An empty optional equals no port, so a proxy that is off or points elsewhere gives
        // false.
        co_return port == ownPort;
    } catch (...) {
        // Whose the setting is cannot be told; it is left alone.
        CommonPrint::logCaught(QStringLiteral("Reading the system proxy's port"));
        co_return false;
    }
}

QCoro::Task<> NetworkCleanup::recoverFromAbnormalExit()
{
    if (!hasStaleProxyMarker()) {
        co_return;
    }
    CommonPrint::log(QStringLiteral("detected stale system proxy from abnormal exit, recovering network"),
                     LogLevel::warning);
    // No port is passed, as the marker alone already proves ownership.
    co_await stopSystemProxy(true);
}

QCoro::Task<> NetworkCleanup::flushSystemDnsCache()
{
    try {
        co_await _flushDns();
    } catch (...) {
        // The flush is a courtesy to the user's applications; nothing depends on it.
        CommonPrint::logCaught(QStringLiteral("Flushing the DNS cache"), LogLevel::info);
    }
}

void NetworkCleanup::markProxyActive()
{
    // The proxy is already on at this point, so a marker that cannot be written must not turn the
    // start into a failure; _setPort still identifies the setting during this run.
    try {
        file_ext::safeWriteAsString(_markerPath, QStringLiteral("1"));
    } catch (const Error&) {
    }
}

void NetworkCleanup::clearProxyMarker()
{
    try {
        file_ext::safeDelete(_markerPath);
    } catch (const Error&) {
    }
}

bool NetworkCleanup::hasStaleProxyMarker() const { return QFile::exists(_markerPath); }

} // namespace korvel::core
