#pragma once

// Campus-network mode pins the proxy servers' addresses in the core's hosts table: the service's published
// entries, or the current profile's server domains resolved as seen from the chosen operator line. The mode lives
// in the core configuration patch (hosts, use-hosts), two preference entries (the last switch and the domains the
// mode put in) and the override-DNS switch; the tile shows what the patch says.

#include "base/collections.h"
#include "models/profile.h"
#include "models/remote_config.h"
#include "pages/dashboard/campus_hosts.h"
#include "state/entries.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace korvel::state {
class Container;
}

namespace korvel::storage {
class Preferences;
}

namespace korvel::dashboard {

enum class CampusOperator { automatic, telecom, unicom, mobile };

inline const QList<CampusOperator> kCampusOperators = {CampusOperator::automatic, CampusOperator::telecom,
                                                       CampusOperator::unicom, CampusOperator::mobile};
// The line's name as the service publishes it (not translated).
QString campusOperatorLabel(CampusOperator op);
// The client subnet sent with every resolver query; none for the automatic line.
std::optional<QString> campusOperatorSubnet(CampusOperator op);

// The chosen line, in memory only: automatic at every start.
extern const state::ValueProvider<CampusOperator> campusOperatorProvider;

inline const QString kCampusEnabledKey = QStringLiteral("campus_network_enabled");
inline const QString kCampusManagedKeysKey = QStringLiteral("campus_managed_hosts_keys");

// The on-state the tile shows: use-hosts on and either override-DNS on or some hosts entry.
bool isCampusNetworkEnabledSync(state::Container& container);
// The managed domains of a stored value: a JSON list's non-blank texts, trimmed; anything else gives none.
QSet<QString> parseManagedHostKeys(const std::optional<QString>& stored);
// The patch's hosts without the managed domains, plus the given hosts (which replace equal domains).
HostsMap mergeCampusHosts(const HostsMap& current, const QSet<QString>& managed, const HostsMap& added);
// Same domains with the same addresses, whatever the order.
bool sameHosts(const HostsMap& a, const HostsMap& b);

// A step of switching on that found nothing to pin; shown as "Exception: " and the text.
class CampusError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CampusHooks {
    // The remote configuration known now, and a fetch when none is.
    std::function<std::optional<RemoteConfig>()> currentRemoteConfig;
    std::function<QCoro::Task<RemoteConfig>()> fetchRemoteConfig;
    // The server domains of a profile (its file, else the core's view of it).
    std::function<QCoro::Task<QStringList>(Profile profile)> profileDomains;
    std::function<QCoro::Task<HostsMap>(QStringList domains, std::optional<QString> subnet)> resolve;
    std::function<QCoro::Task<>()> restartCore;
    // Downloads a subscription profile again.
    std::function<QCoro::Task<>(Profile profile)> updateProfile;
    // Asks before switching on; true only when confirmed.
    std::function<QCoro::Task<bool>()> confirmEnable;
    // The short confirmation that closes itself.
    std::function<void(const QString& text)> showMessage;
    // A failed switch, as a transient notice.
    std::function<void(const QString& text)> showError;
    // The operator picker; none when dismissed.
    std::function<QCoro::Task<std::optional<CampusOperator>>(CampusOperator current)> pickOperator;
};

class CampusNetwork : public QObject {
    Q_OBJECT
public:
    // container and preferences outlive the object.
    CampusNetwork(state::Container& container, storage::Preferences& preferences, CampusHooks hooks,
                  QObject* parent = nullptr);

    bool shownEnabled() const;
    CampusOperator currentOperator() const;

    // The switch was turned: asks, then switches on; or switches off.
    QCoro::Task<> toggle(bool on);
    QCoro::Task<> enable();
    QCoro::Task<> disable();
    // The operator picker, and the switch-on again with the new line while the mode is on.
    QCoro::Task<> pickOperator();
    // After a subscription update: pins the new servers when the mode is on; true when the hosts changed and the
    // core restarted. Failures other than "nothing to pin" reach the caller.
    QCoro::Task<bool> refreshHostsIfEnabled();

    // The stored on-state: the flag, else the managed set, else use-hosts with override-DNS.
    QCoro::Task<bool> storedEnabled();
    QCoro::Task<> applyEnabled(bool enabled, HostsMap hosts = {});
    QCoro::Task<QSet<QString>> loadManagedHostKeys();
    QCoro::Task<> saveManagedHostKeys(QSet<QString> keys);

signals:
    // The patch, the override-DNS switch or the operator changed.
    void changed();

private:
    QCoro::Task<RemoteConfig> remoteConfig();
    // The hosts to pin: the published ones, else the current profile's resolved; throws CampusError for none.
    QCoro::Task<HostsMap> campusHosts(bool forRefresh, bool* nothing);
    QCoro::Task<> runEnable();
    QCoro::Task<> runDisable();
    void fail(const std::exception_ptr& error);

    state::Container& _container;
    storage::Preferences& _preferences;
    CampusHooks _hooks;
};

} // namespace korvel::dashboard
