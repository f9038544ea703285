#pragma once

// The dialog that adds or edits one global rule, bound to RuleDialogController. Confirming stores the rule through
// its save function and finishes with it only once it is stored; a refused rule keeps the dialog open as typed,
// with the reason under the fields.

#include "pages/settings/rule_dialog_controller.h"
#include "widgets/dialog.h"

#include <optional>

class QAbstractButton;
class QAction;
class QMenu;
class QLabel;

namespace korvel::ui {
class TextField;
class Chip;
class Button;
} // namespace korvel::ui

namespace korvel::settings {

class RuleDialog : public widgets::CommonDialog {
    Q_OBJECT

public:
    // state shows the action choice (null: the action button does nothing); without save the dialog finishes at
    // once with the checked rule.
    RuleDialog(const std::optional<Rule>& rule, app::GlobalState* state, RuleSave save = {}, QWidget* parent = nullptr);

    RuleDialogController& controller() { return *_controller; }
    ui::TextField* contentField() const { return _content; }
    ui::TextField* targetField() const { return _target; }
    // The arrow in the target field and the menu of targets it opens.
    QAction* openTargetsAction() const { return _openTargets; }
    QMenu* targetsMenu() const { return _targets; }
    // Opens the choice of the rule's action.
    ui::Button* actionButton() const { return _actionButton; }
    ui::Button* confirmButton() const { return _confirm; }
    // Why the last confirmation was not stored; hidden until one was refused.
    QLabel* errorLabel() const { return _error; }
    const std::optional<Rule>& result() const { return _result; }

    // Checks the fields and stores the rule; a second confirmation while one is being stored is ignored.
    void submit();

private:
    void sync();
    QCoro::Task<> chooseAction();
    QCoro::Task<> save(Rule rule);

    RuleDialogController* _controller; // child
    app::GlobalState* _state;          // not owned
    ui::Button* _actionButton;
    ui::TextField* _content;
    ui::TextField* _target;
    QMenu* _targets = nullptr;       // child of the target field
    QAction* _openTargets = nullptr; // owned by the target field
    QWidget* _params;
    ui::Chip* _src;
    ui::Chip* _noResolve;
    QLabel* _error;
    ui::Button* _confirm;
    RuleSave _save;
    bool _saving = false;
    std::optional<Rule> _result;
};

// Shows the dialog through state; the rule it stored, none when dismissed.
QCoro::Task<std::optional<Rule>> showRuleDialog(app::GlobalState& state, std::optional<Rule> rule, RuleSave save);

} // namespace korvel::settings
