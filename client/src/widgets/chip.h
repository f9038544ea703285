#pragma once

// The small chip of search bars and list filters: an action chip whose press runs the callback, or a deletable
// chip whose remove mark (or Delete/Backspace) runs it; with an optional avatar icon and label style.

#include "ui/chip.h"
#include "ui/color_ext.h"

#include <functional>
#include <optional>

namespace korvel::widgets {

enum class ChipType { action, delete_ };

ui::Chip* commonChip(const QString& label, std::function<void()> onPressed, ChipType type, const QIcon& avatar = {},
                     std::optional<ui::TextStyle> labelStyle = {}, QWidget* parent = nullptr);

} // namespace korvel::widgets
