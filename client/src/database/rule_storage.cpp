/*
 * Turns stored rule action and scene texts into enumeration values, trying the exact forms first
 * and the looser ones after, and ending in a default instead of an error. The row readers call
 * both functions for each rule and link they decode.
 */
#include "database/rule_storage.h"

#include "base/errors.h"
#include "models/rule.h"

namespace korvel::database {

StoredRuleAction parseStoredRuleAction(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return {RuleAction::DOMAIN, std::nullopt, std::nullopt};
    }
    if (auto action = enumFromName<RuleAction>(trimmed)) {
        return {*action, std::nullopt, std::nullopt};
    }
    if (auto action = ruleActionFromValue(trimmed)) {
        return {*action, std::nullopt, std::nullopt};
    }
    // Upper-casing serves this comparison only; the lookups above and the parsing below see the
    // text in its stored case.
    const QString upper = trimmed.toUpper();
    if (upper == u"DIRECT" || upper == u"REJECT" || upper == u"MATCH") {
        return {RuleAction::DOMAIN, std::nullopt, upper};
    }
    if (trimmed.contains(QLatin1Char(','))) {
        try {
            const Rule rule = Rule::parse(trimmed, 0);
            return {rule.ruleAction, rule.content, rule.ruleTarget ? rule.ruleTarget : rule.subRule};
        } catch (const Error&) {
            // Not a rule line after all: read as the plain default below.
        }
    }
    return {RuleAction::DOMAIN, std::nullopt, std::nullopt};
}

std::optional<RuleScene> parseStoredRuleScene(const std::optional<QString>& text)
{
    // A NULL column is already a valid state, a link without a scene.
    if (!text) {
        return std::nullopt;
    }
    // enumFromName compares exactly, so "Added" stays no scene.
    return enumFromName<RuleScene>(text->trimmed());
}

} // namespace korvel::database
