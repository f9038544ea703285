#pragma once

// Sections of the stored configuration document.

#include "base/record.h"
#include "enum/enum.h"

#include <QSizeF>

#include <optional>

namespace korvel {

struct TextScale {
    bool enable = false;
    double scale = 1.0;
};
KORVEL_RECORD(TextScale, KORVEL_FIELD(enable), KORVEL_FIELD(scale))

struct WindowProps {
    double width = 0.0;
    double height = 0.0;
    std::optional<double> top;
    std::optional<double> left;

    // Null gives the default record.
    static WindowProps fromJson(const Json& json);
    // The remembered size, or 750 x 600 when it is empty.
    QSizeF size() const;
};
KORVEL_RECORD(WindowProps, KORVEL_FIELD(width), KORVEL_FIELD(height), KORVEL_FIELD(top), KORVEL_FIELD(left))

} // namespace korvel
