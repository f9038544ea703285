#pragma once

// The dialog that adds or edits one global rule, bound to RuleDialogController; it finishes with the rule.

#include "pages/settings/rule_dialog_controller.h"
#include "widgets/dialog.h"

#include <optional>

class QAbstractButton;

namespace korvel::ui {
class TextField;
class Chip;
class Button;
} // namespace korvel::ui

namespace korvel::settings {

class RuleDialog : public widgets::CommonDialog {
    Q_OBJECT

public:
    // state shows the action choice (null: the action button does nothing).
    RuleDialog(const std::optional<Rule>& rule, app::GlobalState* state, QWidget* parent = nullptr);

    RuleDialogController& controller() { return *_controller; }
    ui::TextField* contentField() const { return _content; }
    ui::TextField* targetField() const { return _target; }
    const std::optional<Rule>& result() const { return _result; }

    void submit();

private:
    void sync();
    QCoro::Task<> chooseAction();

    RuleDialogController* _controller; // child
    app::GlobalState* _state;          // not owned
    ui::Button* _actionButton;
    ui::TextField* _content;
    ui::TextField* _target;
    QWidget* _params;
    ui::Chip* _src;
    ui::Chip* _noResolve;
    std::optional<Rule> _result;
};

// Shows the dialog through state; the rule it finished with, none when dismissed.
QCoro::Task<std::optional<Rule>> showRuleDialog(app::GlobalState& state, std::optional<Rule> rule);

} // namespace korvel::settings
