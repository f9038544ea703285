/*
 * Works on the id sets of the state container by replacing a key's whole set through setValue,
 * which is what tells the watchers.
 */
#include "core/rule_selection.h"

namespace korvel::core {

QSet<qint64> RuleSelectionRef::watchSelectedRuleIds(const QString& key, QObject* screen, std::function<void()> rebuild)
{
    _items.watch(key, screen, std::move(rebuild));
    return _items.value(key);
}

void RuleSelectionRef::toggleRuleSelection(const QString& key, qint64 id)
{
    QSet<qint64> selected = _items.value(key);
    if (!selected.remove(id)) {
        selected.insert(id);
    }
    _items.setValue(key, std::move(selected));
}

void RuleSelectionRef::selectAllRules(const QString& key, const QSet<qint64>& ids)
{
    const QSet<qint64> selected = _items.value(key);
    // Tests for a subset: with {1, 2, 3} selected, ids {1, 2} clears everything, 3 included.
    _items.setValue(key, selected.contains(ids) ? QSet<qint64>() : ids);
}

} // namespace korvel::core
