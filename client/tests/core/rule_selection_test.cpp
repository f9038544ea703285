// The rule lists' multi-selection over an in-memory family of selected-item sets.

#include "core/rule_selection.h"

#include <QHash>
#include <gtest/gtest.h>

namespace korvel::core {
namespace {

// Keeps one set per key and announces each write with the key. All watchers share one signal, so
// each connection filters by its own key.
class MemoryItems : public QObject, public SelectionItems {
    Q_OBJECT
public:
    QSet<qint64> value(const QString& key) const override { return _sets.value(key); }
    void setValue(const QString& key, QSet<qint64> ids) override
    {
        // Stored before the signal goes out, so a watcher that reads the set in its callback gets
        // the new one.
        _sets.insert(key, std::move(ids));
        emit changed(key);
    }
    QMetaObject::Connection watch(const QString& key, QObject* context, std::function<void()> onChange) override
    {
        // The context object bounds the connection: Qt drops it when that object is destroyed, and
        // the callback is not run after that.
        return connect(this, &MemoryItems::changed, context, [key, onChange](const QString& changedKey) {
            if (changedKey == key) {
                onChange();
            }
        });
    }

signals:
    void changed(const QString& key);

private:
    QHash<QString, QSet<qint64>> _sets;
};

class RuleSelectionTest : public ::testing::Test {
protected:
    MemoryItems items;
    RuleSelectionRef selection{items};
};

TEST_F(RuleSelectionTest, TogglingTwiceLeavesTheSelectionAsItWas)
{
    selection.toggleRuleSelection("rules", 1);
    EXPECT_EQ(selection.readSelectedRuleIds("rules"), (QSet<qint64>{1}));
    selection.toggleRuleSelection("rules", 2);
    selection.toggleRuleSelection("rules", 2);
    EXPECT_EQ(selection.readSelectedRuleIds("rules"), (QSet<qint64>{1}));
}

TEST_F(RuleSelectionTest, SelectAllReplacesOrClearsTheSelection)
{
    selection.toggleRuleSelection("rules", 1);
    selection.toggleRuleSelection("rules", 4);
    selection.selectAllRules("rules", {1, 2, 3});
    EXPECT_EQ(selection.readSelectedRuleIds("rules"), (QSet<qint64>{1, 2, 3}));
    // The same ids are already selected in full, so this second call clears them.
    selection.selectAllRules("rules", {1, 2, 3});
    EXPECT_TRUE(selection.readSelectedRuleIds("rules").isEmpty());

    selection.toggleRuleSelection("rules", 5);
    // An empty list also ends in an empty selection; the 5 does not survive it.
    selection.selectAllRules("rules", {});
    EXPECT_TRUE(selection.readSelectedRuleIds("rules").isEmpty());
}

TEST_F(RuleSelectionTest, ListsKeepTheirOwnSelectionsAndWatchersHearTheirChanges)
{
    QObject screen;
    int rebuilds = 0;
    // Watching returns the current selection without running the callback, so the count starts at
    // 0.
    EXPECT_TRUE(selection.watchSelectedRuleIds("profile rules", &screen, [&] { ++rebuilds; }).isEmpty());
    selection.toggleRuleSelection("global rules", 7);
    EXPECT_EQ(rebuilds, 0);
    selection.toggleRuleSelection("profile rules", 8);
    selection.clearRuleSelection("profile rules");
    // One for the toggle and one for the clear; the change under "global rules" added none.
    EXPECT_EQ(rebuilds, 2);
    EXPECT_EQ(selection.readSelectedRuleIds("global rules"), (QSet<qint64>{7}));
    EXPECT_TRUE(selection.readSelectedRuleIds("profile rules").isEmpty());
}

} // namespace
} // namespace korvel::core

#include "rule_selection_test.moc"
