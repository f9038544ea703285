#pragma once

// The rules of the dialog that adds or edits one global rule: the action (DOMAIN for a new rule), the content and
// the target (DIRECT for a new rule), and the two flags of actions that take parameters. Texts are trimmed, and a
// comma or line break that would change the rule line is refused (commas only inside the logic actions' content);
// the content must have the form its action reads (ruleContentError).

#include "l10n/app_localizations.h"
#include "models/rule.h"
#include "widgets/input_dialog.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace korvel::settings {

// Stores the rule the dialog finished with; the text to show when it was not stored (none: stored).
using RuleSave = std::function<QCoro::Task<std::optional<QString>>(Rule)>;

class RuleDialogController : public QObject {
    Q_OBJECT

public:
    RuleDialogController(const std::optional<Rule>& rule, const l10n::AppLocalizations& l, QObject* parent = nullptr);

    const std::optional<Rule>& rule() const { return _rule; }

    // DIRECT, REJECT, MATCH.
    static QStringList targets();
    static QList<RuleAction> actions();
    // Whether the action's content may hold commas (the logic actions nest rules).
    static bool allowsCommas(RuleAction action);

    RuleAction action() const { return _action; }
    void setAction(RuleAction action);
    // The Source IP and No resolve cards show for actions that take parameters.
    bool showsParams() const;
    widgets::FormField& content() { return *_content; }
    widgets::FormField& target() { return *_target; }
    bool noResolve() const { return _noResolve; }
    bool src() const { return _src; }
    void setNoResolve(bool on);
    void setSrc(bool on);

    std::optional<QString> contentError(const QString& text) const;
    std::optional<QString> targetError(const QString& text) const;
    // The rule when both fields are valid: the edited rule's id and order key, or a new id and no key.
    std::optional<Rule> submit();

signals:
    void changed();

private:
    const l10n::AppLocalizations& _l;
    std::optional<Rule> _rule;
    RuleAction _action = RuleAction::DOMAIN;
    widgets::FormField* _content; // child
    widgets::FormField* _target;  // child
    bool _noResolve = false;
    bool _src = false;
};

// How a listed rule's target shows: the three fixed targets, or invalid (a SUB-RULE, any other target).
enum class RuleTargetState { direct, reject, match, invalid };
RuleTargetState ruleTargetState(const Rule& rule);

} // namespace korvel::settings
