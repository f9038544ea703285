#pragma once

// Colours of fixed meaning (a log level's orange, a delay's green) kept readable on either theme: the hue and
// chroma stay, and only a colour that falls short of the contrast against its background moves in tone.

#include <QColor>

namespace korvel::ui {
class Theme;
}

namespace korvel::screen {

// WCAG AA: body text, and large text and icons.
inline constexpr double kTextContrast = 4.5;
inline constexpr double kGraphicContrast = 3.0;

// colour itself when it reaches ratio on background; otherwise the colour of the same hue and chroma whose tone
// reaches it, on the side of the background colour stands (the other side when that one cannot reach it).
// Background is taken as opaque; colour keeps its alpha.
QColor readableOn(const QColor& colour, const QColor& background, double ratio = kTextContrast);
// The same for a text that stands on surface under a tint of its own colour (share tint, 0 to 1), as a chip's.
QColor readableOnTint(const QColor& colour, const QColor& surface, double tint, double ratio = kTextContrast);

// A filled block of the primary, tertiary or error colour and its text. The scheme's containers are the seed's own
// tone in both themes, a bright block on a dark page: in dark the primary block takes the muted secondary
// container under the light fixed tone (the seed's deep tone stays a saturated patch there), the tertiary block
// the palette's deep tone, and the error block a dark red that the page's surface shows through.
struct ToneBlock {
    QColor fill;
    QColor ink;
};
ToneBlock primaryBlock(const ui::Theme& theme);
ToneBlock tertiaryBlock(const ui::Theme& theme);
ToneBlock errorBlock(const ui::Theme& theme);

} // namespace korvel::screen
