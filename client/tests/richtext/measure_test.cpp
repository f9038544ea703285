/*
 * Checks text measurements and derived colours against a theme built in the test. Measure lays out
 * a style when it is first asked for and reuses the result, which layoutCount makes visible.
 * CommonTheme mixes a container colour towards black or white.
 */
#include "richtext/common_theme.h"
#include "richtext/measure.h"

#include <gtest/gtest.h>

namespace korvel::richtext {
namespace {

TEST(Measure, LaysOutEachStyleOncePerThemeBuild)
{
    ui::Theme theme(ui::ThemeSettings{.textScale = 1.0});
    Measure measure(theme);
    const double body = measure.bodyMediumHeight();
    EXPECT_GT(body, 0);
    EXPECT_EQ(measure.bodyMediumHeight(), body);
    EXPECT_EQ(measure.layoutCount(), 1);
    EXPECT_GT(measure.titleMediumHeight(), measure.labelSmallHeight());
    EXPECT_EQ(measure.layoutCount(), 3);

    theme.apply(ui::ThemeSettings{.textScale = 1.4});
    // A new Measure reads the changed scale and starts its count again. The bound of 1.2 leaves
    // room below the factor of 1.4 for rounding in the font metrics.
    Measure rebuilt(theme);
    EXPECT_DOUBLE_EQ(rebuilt.textScaleFactor(), 1.4);
    EXPECT_GT(rebuilt.bodyMediumHeight(), body * 1.2);
    EXPECT_EQ(rebuilt.layoutCount(), 1);
}

TEST(Measure, ComputesTheSizeWithoutWidthLimit)
{
    ui::Theme theme;
    Measure measure(theme);
    const QFont font = theme.font(ui::TextRole::bodyMedium);
    const QSizeF one = measure.computeTextSize(QStringLiteral("a fairly long line of text"), font);
    const QSizeF two = measure.computeTextSize(QStringLiteral("a fairly long line\nof text"), font);
    EXPECT_GT(one.width(), two.width());
    EXPECT_NEAR(two.height(), 2 * one.height(), 1.0);
    // The last argument limits the lines: three lines capped at 1 are as high as one.
    EXPECT_NEAR(measure.computeTextSize(QStringLiteral("a\nb\nc"), font, 1).height(), one.height(), 0.5);
}

TEST(CommonTheme, DerivedContainersBlendTowardsTheThemesContrast)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ui::Theme theme(ui::ThemeSettings{.seed = 0xFF6750A4, .dark = dark});
        CommonTheme common(theme);
        const QColor target = dark ? QColor(Qt::white) : QColor(Qt::black);
        // Each channel must be base + (target - base) * t, within one 8-bit step. A base of 0.5
        // with t = 0.3 gives 0.35 in a light theme and 0.65 in a dark one.
        const auto expect = [&](const QColor& base, double t, const QColor& got) {
            EXPECT_NEAR(got.redF(), base.redF() + (target.redF() - base.redF()) * t, 1.0 / 255);
            EXPECT_NEAR(got.greenF(), base.greenF() + (target.greenF() - base.greenF()) * t, 1.0 / 255);
            EXPECT_NEAR(got.blueF(), base.blueF() + (target.blueF() - base.blueF()) * t, 1.0 / 255);
        };
        expect(theme.primaryContainer(), 0.3, common.darken3PrimaryContainer());
        expect(theme.secondaryContainer(), 0.2, common.darken2SecondaryContainer());
    }
}

} // namespace
} // namespace korvel::richtext
