#pragma once

// The spacing scale of the screens. A page's content keeps `page` from the window's edge, a card's content `card`
// from the card's edge; gaps between and inside them take the steps.

namespace korvel::ui::spacing {

inline constexpr int xs = 4;
inline constexpr int sm = 8;
inline constexpr int md = 12;
inline constexpr int lg = 16;
inline constexpr int xl = 24;
inline constexpr int xxl = 32;

inline constexpr int page = lg;
inline constexpr int card = md;

} // namespace korvel::ui::spacing
