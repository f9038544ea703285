#pragma once

// The added-rules page: the global rules as rows (action, content, target coloured by kind; rules that cannot be
// used globally in the error state with an info button), Add or Delete and Select all in the app bar, the empty
// state when there are none. Bound to AddedRulesController.

#include "pages/settings/added_rules_controller.h"
#include "pages/settings/rule_dialog_controller.h"
#include "pages/settings/setting_row.h"

#include <QWidget>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace korvel::ui {
class Button;
}

namespace korvel::widgets {
class BaseScaffold;
}

namespace korvel::settings {

// Where a row dragged from index from lands when let go at y: the number of other rows whose middle lies above y
// (mids are the rows' middles in list order, in the same coordinates as y).
int dropIndex(const QList<int>& mids, int from, int y);

class AddedRulesView : public QWidget {
    Q_OBJECT

public:
    AddedRulesView(const PageEnv& env, QWidget* parent = nullptr);

    AddedRulesController& controller() { return *_controller; }
    // The rule rows in list order.
    QList<QWidget*> rows() const { return _rowWidgets; }
    // What a rule row shows: its action keyword, its content and, for a rule whose target is gone, the button that
    // tells why.
    struct RowTexts {
        QLabel* action = nullptr;
        QLabel* content = nullptr;
        QAbstractButton* info = nullptr;
    };
    // In list order, as rows().
    QList<RowTexts> rowTexts() const { return _rowTexts; }
    widgets::BaseScaffold* scaffold() const { return _scaffold; }
    // Add, in the app bar while nothing is selected; null otherwise.
    ui::Button* addButton() const { return _add; }
    // Shown while there is no rule; null otherwise.
    QWidget* emptyView() const { return _empty; }

private:
    void rebuild();
    QWidget* ruleRow(const Rule& rule, bool selected, bool selecting);
    // A row's handle is held (from) and moved to the global y; the indicator shows where it would land.
    void dragTo(int from, int globalY);
    void drop(int from, int globalY);
    QList<int> rowMids() const;

    PageEnv _env;
    AddedRulesController* _controller; // child
    widgets::BaseScaffold* _scaffold;  // child
    QWidget* _body;
    QVBoxLayout* _column;
    QList<QWidget*> _rowWidgets;
    QList<RowTexts> _rowTexts;
    QWidget* _dropLine = nullptr; // child of _body
    ui::Button* _add = nullptr;
    QWidget* _empty = nullptr;
};

// The colour a rule's target is drawn in.
QColor ruleTargetColor(RuleTargetState state);

} // namespace korvel::settings
