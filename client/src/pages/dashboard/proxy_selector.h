#pragma once

// The node selection row of the dashboard's floating card: which group it describes, whether the account has
// anything usable, the member and proxy the group really uses, the row's text and the delay chip. The row
// changes nothing itself; a tap opens the node sheet, or the subscription alert when nothing is usable.

#include "base/collections.h"
#include "models/core_records.h"
#include "models/profile.h"
#include "pages/dashboard/dashboard_hooks.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace korvel::state {
class Container;
class Subscription;
} // namespace korvel::state

namespace korvel::dashboard {

// The profile the subscription loader makes from the account's subscription.
inline constexpr qint64 kSubscriptionProfileId = 999999;

struct ProxySelection {
    std::optional<QString> memberName;
    std::optional<QString> proxyName;
    QString groupTestUrl;
    QString proxyTestUrl;
    bool showChain = false;

    bool operator==(const ProxySelection&) const = default;
};

enum class DelayTone { none, good, fair, poor };

// The first name that is "GLOBAL" or contains it in any case, else the first name; none for no names.
std::optional<QString> chooseGroupName(const QList<QString>& names);
bool hasMembers(const std::optional<QString>& groupName, const QList<Group>& groups);
bool isAvailable(const QList<Profile>& profiles, const QList<QString>& groupNames, bool subscriptionValid);
// The fixed choice when non-empty, else now when non-empty, else none.
std::optional<QString> preferFixedThenNow(const std::optional<QString>& fixed, const std::optional<QString>& now);
// fixedChoices: the current profile's stored choice per group.
ProxySelection resolveSelection(const QString& groupName, const QList<Group>& groups,
                                const Map<QString, QString>& fixedChoices);
QString displayText(bool members, bool available, const ProxySelection& selection,
                    const std::optional<QString>& statusMessage);
// Green below 100 ms, orange below 200, red from 200; nothing for no value, testing (0) or failed (< 0).
DelayTone delayTone(const std::optional<qint64>& delayMs);

class ProxySelectorController : public QObject {
    Q_OBJECT
public:
    ProxySelectorController(state::Container& container, DashboardHooks hooks, QObject* parent = nullptr);

    bool available() const { return _available; }
    bool members() const { return _members; }
    const ProxySelection& selection() const { return _selection; }
    const QString& text() const { return _text; }
    // The delay of the proxy shown; none hides the chip.
    std::optional<qint64> delay() const;
    DelayTone tone() const { return delayTone(delay()); }

    // A tap or the activate key: the node sheet when available, the subscription alert otherwise.
    void activate();
    // The subscription alert: the status text and the way to the plans page.
    void showSubscriptionAlert();

signals:
    void changed();
    // The node sheet should open.
    void openSheet();

private:
    void refresh();

    state::Container& _container;
    DashboardHooks _hooks;
    std::optional<QString> _groupName;
    bool _available = false;
    bool _members = false;
    ProxySelection _selection;
    QString _text;
    std::optional<qint64> _delay;
    // The watch on the delay of the proxy shown, replaced when that proxy or its test URL changes.
    std::optional<QString> _delayKey;
    state::Subscription* _delayWatch = nullptr;
};

} // namespace korvel::dashboard
