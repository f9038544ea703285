#pragma once

// The fixed style sheet of rich texts: per selector, CSS declarations in the colours of the current scheme. The
// text browser understands most of it (colours, fonts, margins, line heights, table borders); what it does not
// know it skips.

#include "material/scheme.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace korvel::richtext {

// Font sizes (logical pixels) of the text theme's styles the sheet uses; a missing one takes the sheet's default.
struct RichHtmlFontSizes {
    std::optional<double> headlineSmall;
    std::optional<double> titleLarge;
    std::optional<double> titleMedium;
    std::optional<double> titleSmall;
};

using RichHtmlStyles = QList<std::pair<QString, QString>>; // selector, declarations

// The body's font size (logical pixels) and its line height as a multiple of it.
inline constexpr double kBodyFontSize = 14;
inline constexpr double kBodyLineHeight = 1.65;

RichHtmlStyles buildRichHtmlStyles(const material::Scheme& scheme, const RichHtmlFontSizes& fonts = {});
// The rules as one style sheet text.
QString richHtmlStyleSheet(const RichHtmlStyles& styles);
// A colour of the scheme at an opacity, as the style sheet writes it ("#AARRGGBB").
QString cssColor(material::Argb color, double opacity = 1.0);

// The sheet for the text browser: every translucent colour laid on the surface once, as the browser paints a
// background both on a table cell and on each paragraph in it, and would darken where the two overlap.
RichHtmlStyles opaqueOn(const RichHtmlStyles& styles, material::Argb surface);
// The fragment as the text browser can draw it: the boxes (info-box, faq-item, oneclick-block) become one-cell
// tables, as the browser gives a div no box of its own, only a band behind each paragraph; the buttons (html-btn)
// become button objects (an image element whose address holds the label), as a table cell has no round corners
// and fills the width.
QString blockBoxes(const QString& fragment, const material::Scheme& scheme);
// The one-click banner's fill and edge, opaque on the surface. Its one-cell table carries only the fill, by which
// the view finds it and draws the banner rounded behind the text (the browser's cells have square corners).
struct BannerLook {
    material::Argb fill;
    material::Argb edge;
};
BannerLook oneClickLook(const material::Scheme& scheme);
// The image address of a button object with that label, and the label of a button object's address (none for
// any other address).
QString buttonObjectName(const QString& label);
std::optional<QString> buttonObjectLabel(const QString& name);

} // namespace korvel::richtext
