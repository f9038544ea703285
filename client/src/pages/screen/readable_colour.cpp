#include "pages/screen/readable_colour.h"

#include "material/color_math.h"
#include "material/hct.h"
#include "ui/color_ext.h"
#include "ui/theme.h"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

namespace korvel::screen {
namespace {

// Relative luminance (0..1) that reaches ratio against y, on the lighter or the darker side; may leave 0..1.
double luminanceFor(double y, double ratio, bool lighter)
{
    return lighter ? ratio * (y + 0.05) - 0.05 : (y + 0.05) / ratio - 0.05;
}

QColor solved(const material::Hct& hct, double y, int alpha)
{
    QColor out = QColor::fromRgba(material::solveHct(hct.hue(), hct.chroma(), material::lstarFromY(y * 100.0)));
    out.setAlpha(alpha);
    return out;
}

// The colour of hct's hue and chroma nearest background that reaches ratio on the given side; none when the side
// has no room for it.
std::optional<QColor> onSide(const material::Hct& hct, const QColor& background, double ratio, bool lighter, int alpha)
{
    const double y = ui::color_ext::relativeLuminance(background);
    // Eight-bit rounding can leave the solved colour a hair short: aim a little past the ratio.
    for (const double aim : {ratio, ratio + 0.05, ratio + 0.15, ratio + 0.4}) {
        const double target = luminanceFor(y, aim, lighter);
        if (target < 0.0 || target > 1.0) {
            return std::nullopt;
        }
        QColor out = solved(hct, target, alpha);
        if (ui::color_ext::contrastRatio(out, background) >= ratio) {
            return out;
        }
    }
    return std::nullopt;
}

QColor compute(const QColor& colour, const QColor& background, double ratio)
{
    if (ui::color_ext::contrastRatio(colour, background) >= ratio) {
        return colour;
    }
    const material::Hct hct = material::Hct::fromArgb(colour.rgba() | 0xFF000000u);
    const bool lighter = ui::color_ext::relativeLuminance(colour) > ui::color_ext::relativeLuminance(background);
    if (const std::optional<QColor> same = onSide(hct, background, ratio, lighter, colour.alpha())) {
        return *same;
    }
    if (const std::optional<QColor> other = onSide(hct, background, ratio, !lighter, colour.alpha())) {
        return *other;
    }
    // Neither side reaches it (a ratio above what the background allows): the end that comes nearest.
    const bool towardsWhite =
        ui::color_ext::contrastRatio(Qt::white, background) > ui::color_ext::contrastRatio(Qt::black, background);
    return solved(hct, towardsWhite ? 1.0 : 0.0, colour.alpha());
}

} // namespace

QColor readableOn(const QColor& colour, const QColor& background, double ratio)
{
    // Painting asks for the same few pairs on every row and frame; solving HCT is not free.
    using Key = std::tuple<QRgb, QRgb, double>;
    thread_local std::map<Key, QColor> known;
    const Key key{colour.rgba(), background.rgb(), ratio};
    if (const auto found = known.find(key); found != known.end()) {
        return found->second;
    }
    if (known.size() > 256) {
        known.clear();
    }
    const QColor out = compute(colour, background, ratio);
    known.emplace(key, out);
    return out;
}

QColor readableOnTint(const QColor& colour, const QColor& surface, double tint, double ratio)
{
    // The tint follows the colour it is made of: a few rounds settle both. The painted tint's alpha is rounded
    // to eight bits, which can darken or lighten it by a step: aim a little past the ratio.
    const double aim = ratio + 0.1;
    QColor out = readableOn(colour, ui::color_ext::blend(surface, colour, tint), aim);
    for (int round = 0; round < 4; ++round) {
        const QColor next = readableOn(colour, ui::color_ext::blend(surface, out, tint), aim);
        if (next == out) {
            break;
        }
        out = next;
    }
    return out;
}

ToneBlock primaryBlock(const ui::Theme& theme)
{
    if (theme.isDark()) {
        return {theme.secondaryContainer(), theme.secondaryFixed()};
    }
    return {theme.primaryContainer(), theme.onPrimaryContainer()};
}

ToneBlock tertiaryBlock(const ui::Theme& theme)
{
    if (theme.isDark()) {
        return {theme.onTertiaryFixedVariant(), theme.tertiaryFixed()};
    }
    return {theme.tertiaryContainer(), theme.onTertiaryContainer()};
}

ToneBlock errorBlock(const ui::Theme& theme)
{
    if (theme.isDark()) {
        return {ui::color_ext::blend(theme.surfaceContainerHigh(), theme.errorContainer(), 0.45),
                theme.onErrorContainer()};
    }
    return {theme.errorContainer(), theme.onErrorContainer()};
}

} // namespace korvel::screen
