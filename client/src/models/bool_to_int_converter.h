#pragma once

#include "base/json.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace korvel {

// Integer fields that may arrive as booleans or text: true 1, false 0, an integer itself, integer text (sign,
// surrounding white space and a 0x prefix allowed) its value; anything else, floats included, 0.
struct BoolToIntConverter {
    static qint64 fromJson(const Json& value);
    static Json toJson(qint64 value) { return Json(value); }
    // The text rule alone: none for text that is not an integer.
    static std::optional<qint64> fromText(const QString& text);
};

} // namespace korvel
