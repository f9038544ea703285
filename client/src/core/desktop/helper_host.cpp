#include "core/desktop/helper_host.h"

#include <algorithm>

namespace korvel::core {

bool HelperPortGuard::isInstalledHelperListening() const
{
    const QList<qint64> listeners = _host.listenerPids(_port);
    const auto service = _host.servicePid();
    if (listeners.size() != 1 || !service || listeners.first() != *service || !_host.runsHelper(*service)) {
        return false;
    }
    // A socket another account bound is not the service's, whichever process now holds it (a reused pid, the
    // helper's executable started by that account).
    const QList<qint64> accounts = _host.listenerAccounts(_port);
    const std::optional<qint64> account = _host.serviceAccount();
    return std::all_of(accounts.begin(), accounts.end(), [&](qint64 owner) { return account && owner == *account; });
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
