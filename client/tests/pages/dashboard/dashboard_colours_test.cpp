// The dashboard's texts on what they stand on, for the light and the dark theme of several seeds: the connect
// disk's label, the mode strip's segments, the subscription block's orange and the node row's delay chip.

#include "pages/dashboard/card_surface.h"
#include "pages/dashboard/connect_button.h"
#include "pages/dashboard/mode_switch.h"
#include "pages/dashboard/proxy_selector.h"
#include "pages/dashboard/proxy_selector_row.h"
#include "pages/dashboard/subscription_card.h"
#include "pages/screen/readable_colour.h"
#include "ui/color_ext.h"
#include "ui/theme.h"

#include <gtest/gtest.h>

namespace korvel::dashboard {
namespace {

using screen::kTextContrast;
using ui::color_ext::contrastRatio;

struct Look {
    const char* label;
    bool dark;
    material::Argb seed;
};

const Look kLooks[] = {
    {"light, default seed", false, ui::kFallbackSeed},
    {"dark, default seed", true, ui::kFallbackSeed},
    {"light, amber", false, 0xFFFFC107},
    {"dark, amber", true, 0xFFFFC107},
    {"light, violet", false, 0xFF8A2BE2},
    {"dark, violet", true, 0xFF8A2BE2},
};

ui::Theme themeOf(const Look& look)
{
    ui::ThemeSettings settings;
    settings.dark = look.dark;
    settings.seed = look.seed;
    return ui::Theme(settings);
}

QColor over(const QColor& below, const QColor& above)
{
    return ui::color_ext::blend(below, QColor(above.red(), above.green(), above.blue()), above.alphaF());
}

TEST(DashboardColoursTest, TextsReadOnWhatTheyStandOn)
{
    for (const Look& look : kLooks) {
        SCOPED_TRACE(look.label);
        const ui::Theme theme = themeOf(look);
        const QColor card = floatingCardSurface(theme);
        for (const bool running : {false, true}) {
            SCOPED_TRACE(running ? "running" : "stopped");
            const ConnectPalette disk = connectPalette(theme, running, true);
            EXPECT_GE(contrastRatio(disk.ink, disk.gradientStart), kTextContrast);
            EXPECT_GE(contrastRatio(disk.ink, disk.gradientEnd), kTextContrast);
        }
        const ModeStripColours strip = modeStripColours(theme);
        EXPECT_GE(contrastRatio(strip.other, over(card, strip.track)), kTextContrast);
        EXPECT_GE(contrastRatio(strip.chosen, over(over(card, strip.track), strip.thumb)), kTextContrast);
        EXPECT_GE(contrastRatio(cardToneColour(CardTone::warning, theme.primary(), theme), card), kTextContrast);
        // The row's tint of the accent is a tenth in dark and 6 % in light, the pointer's layer 5 % more, the
        // chip's own 14 %: the delay reads with and without the pointer on the row.
        const QColor row = ui::color_ext::blend(card, theme.primary(), look.dark ? 0.1 : 0.06);
        const QColor hovered = ui::color_ext::blend(row, theme.primary(), 0.05);
        for (const DelayTone tone : {DelayTone::good, DelayTone::fair, DelayTone::poor}) {
            const QColor ink = delayToneInk(tone, theme, theme.primary());
            for (const QColor& under : {row, hovered}) {
                EXPECT_GE(contrastRatio(ink, ui::color_ext::blend(under, ink, 0.14)), kTextContrast)
                    << static_cast<int>(tone);
            }
        }
    }
}

TEST(DashboardColoursTest, DarkBlocksAreDarkAndTheirTextReads)
{
    for (const Look& look : kLooks) {
        SCOPED_TRACE(look.label);
        const ui::Theme theme = themeOf(look);
        for (const screen::ToneBlock& block : {screen::primaryBlock(theme), screen::tertiaryBlock(theme)}) {
            EXPECT_GE(contrastRatio(block.ink, block.fill), kTextContrast);
            if (look.dark) {
                // The scheme's own containers are the seed's tone, as bright on a dark page as on a light one.
                EXPECT_LT(ui::color_ext::relativeLuminance(block.fill), 0.1);
            }
        }
        if (look.dark) {
            EXPECT_LT(ui::color_ext::relativeLuminance(connectPalette(theme, false, true).gradientStart), 0.1);
            EXPECT_LT(ui::color_ext::relativeLuminance(modeStripColours(theme).thumb), 0.1);
        }
    }
}

} // namespace
} // namespace korvel::dashboard
