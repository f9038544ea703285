#pragma once

// The title of a one-row tile: the tile's height is fixed, so a title longer than its row wraps to a second line in
// a smaller size of the type scale instead of losing its end, and the header sits a little higher to make room.

class QWidget;

namespace korvel::widgets {
class CommonCard;
class TooltipText;
} // namespace korvel::widgets

namespace korvel::dashboard {

// The header's top padding in a tile.
inline constexpr int kTileHeaderTop = 10;

// Lets a title wrap to two lines, the second size taking over once it wraps.
void wrapTileTitle(widgets::TooltipText* title, const QWidget* themed);
// The same for the header of a card built with an Info, which also moves up to the tile's padding.
void fitTileHeader(widgets::CommonCard* card);

} // namespace korvel::dashboard
