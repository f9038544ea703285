/*
 * Converts loosely typed JSON into text, integers and integer lists. jsonAt lets callers look up a
 * key without testing for it, and the readers take its null as a missing value. safeParseInt does
 * the number work for the required and list variants.
 */
#include "models/panel_values.h"

#include "base/record.h"
#include "models/bool_to_int_converter.h"

namespace korvel {

const Json& jsonAt(const Json& map, const char* key)
{
    // Static because a reference to it is returned; a found value instead points into map and
    // lives no longer than map does.
    static const Json null;
    const auto it = map.find(key);
    return it == map.end() ? null : *it;
}

QString textForm(const Json& value) { return value.is_null() ? QString() : jsonValueText(value); }

QString trimmedTextForm(const Json& value) { return textForm(value).trimmed(); }

std::optional<QString> safeParseString(const Json& value)
{
    return value.is_null() ? std::nullopt : std::optional<QString>(jsonValueText(value));
}

std::optional<qint64> safeParseInt(const Json& value)
{
    if (value.is_number()) {
        return detail::readInteger(value);
    }
    if (value.is_string()) {
        return BoolToIntConverter::fromText(qstr(value));
    }
    return std::nullopt;
}

qint64 safeParseIntRequired(const Json& value) { return safeParseInt(value).value_or(0); }

std::optional<QList<qint64>> safeParseIntList(const Json& value)
{
    if (!value.is_array()) {
        return std::nullopt;
    }
    QList<qint64> out;
    for (const Json& element : value) {
        if (const auto v = safeParseInt(element)) {
            out.append(*v);
        }
    }
    return out;
}

} // namespace korvel
