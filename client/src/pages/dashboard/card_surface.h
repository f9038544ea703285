#pragma once

// The surface of the dashboard's floating card, which the subscription block and the node row stand on: their
// fixed colours are made readable against it.

#include <QColor>

namespace korvel::ui {
class Theme;
}

namespace korvel::dashboard {

QColor floatingCardSurface(const ui::Theme& theme);

} // namespace korvel::dashboard
