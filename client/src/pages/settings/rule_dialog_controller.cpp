/*
 * Holds the state behind the rule form and turns it into a Rule. The two fields validate through
 * contentError and targetError, the first of which also reads the current action, so a change of
 * action can alter whether the same text is accepted. Changes to the action and flags are
 * announced through changed(), and submit() builds a rule only after both fields pass. Separately,
 * ruleTargetState sorts a finished rule's target for display.
 */
#include "pages/settings/rule_dialog_controller.h"

#include "pages/settings/settings_validation.h"
#include "util/snowflake.h"

namespace korvel::settings {

namespace {

bool hasLineBreak(const QString& text) { return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')); }

} // namespace

// Without a rule the form starts from the first entry of actions() and of targets(), so the order
// of those lists decides the defaults. l is kept by reference and must outlive the controller.
RuleDialogController::RuleDialogController(const std::optional<Rule>& rule, const l10n::AppLocalizations& l,
                                           QObject* parent)
    : QObject(parent),
      _l(l),
      _rule(rule),
      _action(rule ? rule->ruleAction : actions().first()),
      _content(new widgets::FormField(
          rule ? rule->content.value_or(QString()) : QString(),
          [this](const QString& text) { return contentError(text); }, this)),
      _target(new widgets::FormField(
          rule ? rule->ruleTarget.value_or(QString()) : targets().first(),
          [this](const QString& text) { return targetError(text); }, this)),
      _noResolve(rule && rule->noResolve),
      _src(rule && rule->src)
{
}

QStringList RuleDialogController::targets()
{
    QStringList names;
    for (const RuleTarget target : {RuleTarget::DIRECT, RuleTarget::REJECT, RuleTarget::MATCH}) {
        names << enumName(target);
    }
    return names;
}

QList<RuleAction> RuleDialogController::actions() { return addedRuleActions(); }

bool RuleDialogController::allowsCommas(RuleAction action)
{
    return action == RuleAction::AND || action == RuleAction::OR || action == RuleAction::NOT;
}

void RuleDialogController::setAction(RuleAction action)
{
    if (_action == action) {
        return;
    }
    // Must be set before the validation below, because contentError reads _action.
    _action = action;
    // The content's form depends on the action: a message about the one before would be stale.
    if (_content->error()) {
        _content->validate();
    }
    emit changed();
}

bool RuleDialogController::showsParams() const { return ruleActionHasParams(_action); }

void RuleDialogController::setNoResolve(bool on)
{
    _noResolve = on;
    emit changed();
}

void RuleDialogController::setSrc(bool on)
{
    _src = on;
    emit changed();
}

// The checks run from general to specific and the first failure gives the message. For example
// "a,b" under AND passes the comma check and goes on to ruleContentError, while under DOMAIN it
// stops at the comma.
std::optional<QString> RuleDialogController::contentError(const QString& text) const
{
    const QString label = _l.content();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return _l.emptyTip(label);
    }
    if (hasLineBreak(trimmed)) {
        return _l.lineBreakTip(label);
    }
    // A comma would end the content and start the target or a flag of the rule line.
    if (!allowsCommas(_action) && trimmed.contains(QLatin1Char(','))) {
        return _l.commaTip(label);
    }
    return ruleContentError(_action, trimmed, label, _l);
}

std::optional<QString> RuleDialogController::targetError(const QString& text) const
{
    const QString label = _l.ruleTarget();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return _l.emptyTip(label);
    }
    if (hasLineBreak(trimmed)) {
        return _l.lineBreakTip(label);
    }
    if (trimmed.contains(QLatin1Char(','))) {
        return _l.commaTip(label);
    }
    return std::nullopt;
}

std::optional<Rule> RuleDialogController::submit()
{
    // Both fields are validated before either result is tested, so two bad fields show their
    // messages together.
    const bool contentValid = _content->validate();
    const bool targetValid = _target->validate();
    if (!contentValid || !targetValid) {
        return std::nullopt;
    }
    Rule rule;
    // An edited rule keeps its id and order, so it still stands for the same entry; only a new one
    // draws an id.
    rule.id = _rule ? _rule->id : Snowflake::next();
    rule.ruleAction = _action;
    rule.content = _content->text().trimmed();
    rule.ruleTarget = _target->text().trimmed();
    rule.noResolve = _noResolve;
    rule.src = _src;
    rule.order = _rule ? _rule->order : std::nullopt;
    return rule;
}

// Compares without regard to case, so "direct" counts as DIRECT. A missing target becomes an empty
// string and ends as invalid.
RuleTargetState ruleTargetState(const Rule& rule)
{
    // Tested first, so a SUB_RULE is invalid even when its target reads "DIRECT".
    if (rule.ruleAction == RuleAction::SUB_RULE) {
        return RuleTargetState::invalid;
    }
    const QString target = rule.ruleTarget.value_or(QString()).toUpper();
    if (target == QLatin1String("DIRECT")) {
        return RuleTargetState::direct;
    }
    if (target == QLatin1String("REJECT")) {
        return RuleTargetState::reject;
    }
    if (target == QLatin1String("MATCH")) {
        return RuleTargetState::match;
    }
    return RuleTargetState::invalid;
}

} // namespace korvel::settings
