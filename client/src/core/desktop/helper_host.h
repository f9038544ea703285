#pragma once

// Who holds the helper's port. The client trusts the helper port only when the process listening there is the
// installed helper service and the listening socket belongs to the service's account (a port any user may bind
// once the helper has stopped), and before an installation it ends a process there only when that process is the
// installed helper or a copy of its executable; anything else on the port is reported, never killed.

#include "profile/helper_port.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace korvel::core {

inline constexpr quint16 kHelperPort = profile::kHelperServicePort;

// What the platform tells about the port and the installed service, and the one action taken there.
class HelperHost {
public:
    virtual ~HelperHost() = default;

    // The processes listening on the port for the loopback address (the TCP table's owners); empty when
    // nobody does. More than one means the port is shared; 0 stands for a listener whose owner cannot be
    // seen.
    virtual QList<qint64> listenerPids(quint16 port) const = 0;
    // The accounts owning the sockets listening on the port for the loopback address: on Linux the uid of each, from
    // the TCP table. Windows gives none: its table names only processes, and there the service control manager's
    // process of the service decides.
    virtual QList<qint64> listenerAccounts(quint16 port) const = 0;
    // The running process of the installed helper service; none when it is not installed or not running.
    virtual std::optional<qint64> servicePid() const = 0;
    // The account the installed helper service runs as: on Linux the owner of its pid file, which only the service
    // writes. None when it cannot be told.
    virtual std::optional<qint64> serviceAccount() const = 0;
    // Whether the process runs the helper executable (or a replaced copy of it at the same path).
    virtual bool runsHelper(qint64 pid) const = 0;
    // The executable the process runs, for reports; empty when it cannot be read.
    virtual QString processImage(qint64 pid) const = 0;
    // Ends the process at once; false when that was refused.
    virtual bool terminate(qint64 pid) = 0;
};

// The platform's own: on Windows the service control manager's KorvelHelperService and the TCP table;
// elsewhere the helper's pid file (by default "KorvelHelperService.pid" beside the helper) and /proc.
std::unique_ptr<HelperHost> platformHelperHost(const QString& helperPath, const QString& pidFile = {});

class HelperPortGuard {
public:
    struct Release {
        enum class Outcome { free, ended, taken };
        Outcome outcome = Outcome::free;
        // The listener that holds the port (the first one that is no helper).
        std::optional<qint64> pid;
        QString image;
    };

    HelperPortGuard(HelperHost& host, quint16 port = kHelperPort) : _host(host), _port(port) {}

    // The listener of the port is the running installed helper service, and every listening socket there belongs
    // to the service's account.
    bool isInstalledHelperListening() const;
    // Before an installation: ends the listeners when every one is the installed helper or a copy of it;
    // otherwise nothing is ended and the port is reported as taken.
    Release releasePortForInstall();

private:
    HelperHost& _host;
    const quint16 _port;
};

} // namespace korvel::core
