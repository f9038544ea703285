#pragma once

// The multi-selection of the rule lists of the settings views, kept in the state container so that a list,
// its toolbar and its items see the same selection: a set of rule ids per list key. Every change publishes a
// new set.

#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

namespace korvel::core {

// The state container's family of selected-item sets, one per text key (empty for a key never touched).
class SelectionItems {
public:
    virtual ~SelectionItems() = default;

    virtual QSet<qint64> value(const QString& key) const = 0;
    // Replaces the key's set; its watchers are told.
    virtual void setValue(const QString& key, QSet<qint64> ids) = 0;
    // Calls onChange after every change of the key's set while context lives.
    virtual QMetaObject::Connection watch(const QString& key, QObject* context, std::function<void()> onChange) = 0;
};

class RuleSelectionRef {
public:
    explicit RuleSelectionRef(SelectionItems& items) : _items(items) {}

    // The selection now; rebuild runs after each change while screen lives.
    QSet<qint64> watchSelectedRuleIds(const QString& key, QObject* screen, std::function<void()> rebuild);
    QSet<qint64> readSelectedRuleIds(const QString& key) const { return _items.value(key); }
    void toggleRuleSelection(const QString& key, qint64 id);
    // Clears the selection when it already holds every id of ids (an empty ids included); otherwise the
    // selection becomes exactly ids.
    void selectAllRules(const QString& key, const QSet<qint64>& ids);
    void clearRuleSelection(const QString& key) { _items.setValue(key, {}); }

private:
    SelectionItems& _items;
};

} // namespace korvel::core
