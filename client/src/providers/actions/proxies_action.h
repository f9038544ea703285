#pragma once

// Proxy groups, choices and delay results: loads the groups from the running core, keeps the user's choice per
// group in the current profile, sends a choice to the core, keeps GLOBAL's choice meaningful when the mode
// becomes global, and drops delay results of an old test URL. Debounced proxy changes wait per group, so a quick
// change in another group never drops this group's change.

#include "async/lifetime.h"
#include "models/app_state.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace korvel::actions {

class Actions;

class ProxiesAction {
public:
    static constexpr qint64 kRetryDelayMs = 200;
    static constexpr qint64 kChangeProxyDebounceMs = 600;
    static constexpr qint64 kGroupsAfterChangeMs = 120;
    static constexpr qint64 kGroupsAfterTestUrlMs = 300;

    explicit ProxiesAction(Actions& actions) : _actions(actions) {}
    ~ProxiesAction() { _lifetime.end(); }

    // Never throws; a failure (also "retry error" after only empty answers) is logged and Groups kept.
    QCoro::Task<> updateGroups(int maxAttempts = 3);
    void updateGroupsDebounce(std::optional<qint64> durationMs = std::nullopt);
    void setDelay(const Delay& delay);
    // The pending mark, then the core's measure of the proxy under the URL (-1 for a failure, which is logged and
    // never thrown); nothing is stored once the actions have gone.
    QCoro::Task<> measureDelay(QString name, QString url);
    QCoro::Task<> updateProviders();
    void updateCurrentGroupName(const QString& groupName);
    // The name actually stored.
    QString updateCurrentSelectedMap(const QString& groupName, const QString& proxyName);
    QCoro::Task<> changeProxy(QString groupName, QString proxyName, bool resetConnections = true);
    void changeProxyDebounce(const QString& groupName, const QString& proxyName);
    QCoro::Task<> clearComputedGroupFixedSelection(QString groupName);
    // The name stored for GLOBAL, or none.
    std::optional<QString> fixGlobalGroupProxySelection();
    void pruneStaleDelayCache();
    void onEffectiveTestUrlChanged();

    // The debouncer tag of a group's proxy change.
    static QString changeProxyTag(const QString& groupName);
    static bool isSpecialProxy(const QString& name);

private:
    std::optional<Group> findGroup(const QString& name) const;
    static std::optional<QString> findFirstAvailableProxy(const Group& group);
    QString handleGlobalGroupSpecialProxy(const QString& groupName, const QString& proxyName) const;
    void syncRuleGroupProxyToGlobal(const QString& globalName);
    void storeProfile(const Profile& profile);

    Actions& _actions;
    Lifetime _lifetime;
};

} // namespace korvel::actions
