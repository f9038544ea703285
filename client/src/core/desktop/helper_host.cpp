#include "core/desktop/helper_host.h"

namespace korvel::core {

bool HelperPortGuard::isInstalledHelperListening() const
{
    const QList<qint64> listeners = _host.listenerPids(_port);
    const auto service = _host.servicePid();
    return listeners.size() == 1 && service && listeners.first() == *service && _host.runsHelper(*service);
}

HelperPortGuard::Release HelperPortGuard::releasePortForInstall()
{
    const QList<qint64> listeners = _host.listenerPids(_port);
    for (const qint64 pid : listeners) {
        if (!_host.runsHelper(pid)) {
            return {Release::Outcome::taken, pid, _host.processImage(pid)};
        }
    }
    if (listeners.isEmpty()) {
        return {};
    }
    for (const qint64 pid : listeners) {
        if (!_host.terminate(pid)) {
            return {Release::Outcome::taken, pid, _host.processImage(pid)};
        }
    }
    return {Release::Outcome::ended, listeners.first(), {}};
}

} // namespace korvel::core
