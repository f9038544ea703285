#pragma once

// The tolerant value readers of the panel's records: both panel families send numbers as numbers or as text and
// plain values where text is expected, so these convert instead of failing. Each takes any JSON value, null
// standing for a missing key.

#include "base/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvel {

// The value under key, null when the key is missing or map is not an object.
const Json& jsonAt(const Json& map, const char* key);

// Text as it is, null as "", any other value in its JSON form (12 -> "12", 1.5 -> "1.5", true -> "true").
QString textForm(const Json& value);
// The same, trimmed.
QString trimmedTextForm(const Json& value);
// Null none, anything else its text form.
std::optional<QString> safeParseString(const Json& value);
// Null none; an integer itself; a real number truncated toward zero; text by the integer text rule of
// BoolToIntConverter (none when it does not read); booleans, lists and objects none.
std::optional<qint64> safeParseInt(const Json& value);
// safeParseInt with none as 0.
qint64 safeParseIntRequired(const Json& value);
// A list gives safeParseInt of its elements, those giving none left out; anything else none.
std::optional<QList<qint64>> safeParseIntList(const Json& value);

} // namespace korvel
