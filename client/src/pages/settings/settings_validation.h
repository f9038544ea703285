#pragma once

// The checks of the settings dialogs and the texts they show, kept apart from the widgets so that every rule is
// tested without pixels. A check gives the error text, or none when the text may be written.

#include "enum/enum.h"
#include "l10n/app_localizations.h"
#include "models/core_settings.h"

#include <QString>

#include <optional>

namespace korvel::settings {

inline constexpr qint64 kGuardIntervalMin = 5;
inline constexpr qint64 kGuardIntervalMax = 600;
inline constexpr qint64 kGuardIntervalDefault = 30;

// A decimal integer (blanks around it allowed); none for anything else, an integer that does not fit in 64 bits
// included.
std::optional<qint64> parseInteger(const QString& text);

// A number setting: not empty, an integer, in the setting's range; the messages name it by its label.
std::optional<QString> numberSettingError(const CoreSetting<qint64>& setting, const QString& text,
                                          const l10n::AppLocalizations& l);
// Keep-alive interval: not empty, an integer, 1..3600 seconds.
std::optional<QString> keepAliveError(const QString& text, const l10n::AppLocalizations& l);
// Proxy guard interval: not empty, an integer, 5..600 seconds.
std::optional<QString> guardIntervalError(const QString& text, const l10n::AppLocalizations& l);
// The guard interval to store for an accepted text: clamped into 5..600.
qint64 guardIntervalValue(const QString& text);
// Delay-test URL: not empty, starting with http://, https:// or ftp://.
std::optional<QString> testUrlError(const QString& text, const l10n::AppLocalizations& l);
// Any text but the empty one, for the row titled label.
std::optional<QString> notEmptyError(const QString& text, const QString& label, const l10n::AppLocalizations& l);

// A rule's content (trimmed, not empty) for its action, in the form the core reads: an address range of the
// action's family with a prefix in range, ports or ranges of them, a country code, an AS number, a regular
// expression, a name without blanks, rules in parentheses. label names the field in the messages that take one.
std::optional<QString> ruleContentError(RuleAction action, const QString& content, const QString& label,
                                        const l10n::AppLocalizations& l);

// The hosts row's masks.
QString maskIp(const QString& value);
QString maskDomain(const QString& key);

} // namespace korvel::settings
