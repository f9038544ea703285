#pragma once

// Reading stored rule texts leniently: older versions wrote core keywords, whole rule lines or words such as
// "direct" into the rule-action column, and scene names in other spellings. Neither reader ever fails.

#include "enum/enum.h"

#include <QString>

#include <optional>

namespace korvel::database {

struct StoredRuleAction {
    RuleAction action = RuleAction::DOMAIN;
    std::optional<QString> content;
    std::optional<QString> target;
};

// The action a stored text names, with the content and target a whole rule line in it carries:
//   "" -> DOMAIN; a member name ("DOMAIN_SUFFIX") or core keyword ("DOMAIN-SUFFIX") -> that action;
//   "direct", "reject", "match" in any case -> DOMAIN with that word upper-cased as target;
//   a text with a comma -> the parsed rule line (its sub-rule as target when it has no target);
//   anything else -> DOMAIN.
StoredRuleAction parseStoredRuleAction(const QString& text);

// "added", "disabled" or "custom" after trimming, matched exactly; anything else is no scene.
std::optional<RuleScene> parseStoredRuleScene(const std::optional<QString>& text);

} // namespace korvel::database
