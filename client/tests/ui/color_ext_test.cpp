/*
 * Checks the colour arithmetic behind the theme: opacity, darkening, blending, luminance and the
 * colours derived from a scheme. Fixed inputs are compared with results worked out by hand, while
 * the scheme tests compute what they expect from the scheme they passed in. The tests share no
 * state, so they can run in any order.
 */
#include "ui/color_ext.h"

#include <gtest/gtest.h>

#include <limits>

namespace korvel::ui {
namespace {

TEST(ColorExt, OpacityDarkenHex)
{
    const QColor c = QColor::fromRgba(0xFF336699);
    // The number in the name is not the percentage for opacity10: alpha 15 is about 6 % of 255.
    // For the other two it is, as 0.8 * 255 = 204 and 0.38 * 255 = 96.9, rounded to 97.
    EXPECT_EQ(color_ext::opacity10(c).alpha(), 15);
    EXPECT_EQ(color_ext::opacity80(c).alpha(), 204);
    EXPECT_EQ(color_ext::opacity38(c).alpha(), 97);
    EXPECT_EQ(color_ext::hex(c), u"#336699");
    EXPECT_EQ(color_ext::darken(c, 0), c);
    EXPECT_EQ(color_ext::darken(c, 101), QColor(0, 0, 0));
    // The amount comes off the HSL lightness in points: white at 1.0 less 10 points gives 0.9.
    EXPECT_NEAR(color_ext::darken(QColor(255, 255, 255), 10).lightnessF(), 0.9, 0.01);
    EXPECT_EQ(color_ext::blendDarken(c, true, 1.0), QColor(255, 255, 255));
    EXPECT_EQ(color_ext::blendDarken(c, false, 0.0), c);
    EXPECT_FALSE(logLevelColor(LogLevel::info).has_value());
    EXPECT_EQ(logLevelColor(LogLevel::debug)->rgba(), 0xFFBDBDBDu);
}

TEST(ColorExt, RelativeLuminance)
{
    const struct {
        const char* name;
        QRgb color;
        double luminance;
    } cases[] = {
        {"black", 0xFF000000, 0.0},
        {"white", 0xFFFFFFFF, 1.0},
        {"red", 0xFFFF0000, 0.2126},
        {"green", 0xFF00FF00, 0.7152},
        {"blue", 0xFF0000FF, 0.0722},
        {"grey 128", 0xFF808080, 0.2158605},
        {"low channel on the linear part", 0xFF0A0A0A, 10 / 255.0 / 12.92},
        {"alpha ignored", 0x00FFFFFF, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Grey 128 is 0.502 of full, and ((0.502 + 0.055) / 1.055) ^ 2.4 gives about 0.2159.
        // Channel 10 is low enough for the linear part of the curve, a plain division by 12.92.
        EXPECT_NEAR(color_ext::relativeLuminance(QColor::fromRgba(c.color)), c.luminance, 1e-6);
    }
}

TEST(ColorExt, Blend)
{
    const QColor from = QColor::fromRgba(0x80FF0000);
    const QColor to = QColor::fromRgba(0xFF0000FF);
    EXPECT_EQ(color_ext::blend(from, to, 0.0), from);
    EXPECT_EQ(color_ext::blend(from, to, 1.0), to);
    // A quarter of the way, alpha included: red 255 - 63.75 gives 191, blue 63.75 gives 64, alpha
    // 128 + 127 * 0.25 gives 160.
    EXPECT_EQ(color_ext::blend(from, to, 0.25), QColor(191, 0, 64, 160));
    EXPECT_EQ(color_ext::blend(from, to, 2.0), QColor(0, 0, 255, 255)) << "clamped beyond the target";
    // Comparisons with NaN are false, so an ordinary clamp lets it through; it has to end at the
    // start colour.
    EXPECT_EQ(color_ext::blend(from, to, std::numeric_limits<double>::quiet_NaN()), from);
}

TEST(ColorExt, ToPureBlack)
{
    const material::Scheme dark = material::schemeFromSeed(0xFF1976D2, material::Variant::content, true);
    EXPECT_EQ(color_ext::toPureBlack(dark, false), dark);

    const material::Scheme black = color_ext::toPureBlack(dark, true);
    EXPECT_EQ(black.surface, 0xFF000000u);
    EXPECT_EQ(black.background(), 0xFF000000u);
    const QColor container = QColor::fromRgba(dark.surfaceContainer);
    const QColor darker = QColor::fromRgba(black.surfaceContainer);
    EXPECT_NEAR(darker.lightnessF(), container.lightnessF() - 0.05, 0.005);
    EXPECT_EQ(darker.alpha(), 255);
    // Putting the two changed fields back lets one comparison of whole schemes cover the remaining
    // fields.
    material::Scheme rest = black;
    rest.surface = dark.surface;
    rest.surfaceContainer = dark.surfaceContainer;
    EXPECT_EQ(rest, dark) << "only the surface and the surface container change";
}

TEST(ColorExt, DarkenedContainersBlendTowardsBlackInLightAndWhiteInDark)
{
    const struct {
        const char* name;
        bool dark;
        QColor (*derive)(const material::Scheme&);
        material::Argb material::Scheme::*base;
        double t;
    } cases[] = {
        {"darken3PrimaryContainer light", false, color_ext::darken3PrimaryContainer,
         &material::Scheme::primaryContainer, 0.3},
        {"darken3PrimaryContainer dark", true, color_ext::darken3PrimaryContainer, &material::Scheme::primaryContainer,
         0.3},
        {"darken2SecondaryContainer light", false, color_ext::darken2SecondaryContainer,
         &material::Scheme::secondaryContainer, 0.2},
        {"darken2SecondaryContainer dark", true, color_ext::darken2SecondaryContainer,
         &material::Scheme::secondaryContainer, 0.2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const material::Scheme scheme = material::schemeFromSeed(0xFF795548, material::Variant::tonalSpot, c.dark);
        const QColor base = QColor::fromRgba(scheme.*c.base);
        const int target = c.dark ? 255 : 0;
        const QColor derived = c.derive(scheme);
        // A channel of 200 at 0.3 becomes 200 - 60 = 140 in light and 200 + 16.5 = 216.5 in dark;
        // the tolerance of half a step allows for rounding either way.
        EXPECT_NEAR(derived.red(), base.red() + (target - base.red()) * c.t, 0.5);
        EXPECT_NEAR(derived.green(), base.green() + (target - base.green()) * c.t, 0.5);
        EXPECT_NEAR(derived.blue(), base.blue() + (target - base.blue()) * c.t, 0.5);
        EXPECT_EQ(derived.alpha(), 255);
    }
}

} // namespace
} // namespace korvel::ui
