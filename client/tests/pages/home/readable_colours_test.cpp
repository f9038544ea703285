// The fixed colours of the logs and the proxies' delay chips read on their surfaces in the light and the dark
// theme, and keep their own shade where it already reads.

#include "l10n/app_localizations.h"
#include "pages/home/logs_view.h"
#include "pages/home/proxy_card.h"
#include "pages/screen/readable_colour.h"
#include "ui/color_ext.h"
#include "ui/theme.h"

#include <gtest/gtest.h>

namespace korvel::home {
namespace {

using screen::kTextContrast;
using ui::color_ext::contrastRatio;

ui::Theme themeOf(bool dark)
{
    ui::ThemeSettings settings;
    settings.dark = dark;
    return ui::Theme(settings);
}

TEST(ReadableColoursTest, LogLevelsReadOnTheSurface)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const ui::Theme theme = themeOf(dark);
        const QColor surface = theme.surface();
        for (const LogLevel level : {LogLevel::debug, LogLevel::warning, LogLevel::error, LogLevel::silent}) {
            SCOPED_TRACE(enumName(level).toStdString());
            const std::optional<QColor> text = logLevelTextColor(level, surface);
            ASSERT_TRUE(text.has_value());
            EXPECT_GE(contrastRatio(*text, surface), kTextContrast);
            // A level's own colour stays where it reads with the tenth to spare a painted layer's rounding takes.
            if (contrastRatio(*home::logLevelColor(level), surface) >= kTextContrast + 0.1) {
                EXPECT_EQ(*text, *home::logLevelColor(level));
            }
        }
        EXPECT_FALSE(logLevelTextColor(LogLevel::info, surface).has_value());
    }
    // The dark page keeps every level's own colour but silent's dark grey.
    const QColor darkSurface = themeOf(true).surface();
    EXPECT_EQ(logLevelTextColor(LogLevel::debug, darkSurface), home::logLevelColor(LogLevel::debug));
    EXPECT_EQ(logLevelTextColor(LogLevel::error, darkSurface), home::logLevelColor(LogLevel::error));
}

TEST(ReadableColoursTest, DelayFiguresReadOnEitherCard)
{
    const l10n::AppLocalizations& texts = l10n::AppLocalizations::load({QStringLiteral("en"), {}, {}});
    for (const bool dark : {false, true}) {
        const ui::Theme theme = themeOf(dark);
        for (const QColor& card : {theme.surfaceContainerLow(), theme.secondaryContainer()}) {
            for (const qint64 delay : {-1, 80, 900}) {
                SCOPED_TRACE(QStringLiteral("%1 theme, card %2, %3 ms")
                                 .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"), ui::color_ext::hex(card))
                                 .arg(delay)
                                 .toStdString());
                const QColor ink = delayChipInk(delayChipLook(delay, texts), card, theme.primary());
                EXPECT_GE(contrastRatio(ink, ui::color_ext::blend(card, ink, kDelayChipTint)), kTextContrast);
            }
        }
    }
    const DelayChipLook untested = delayChipLook(std::nullopt, texts);
    EXPECT_EQ(delayChipInk(untested, QColor(Qt::white), QColor(Qt::blue)), QColor(Qt::blue));
}

} // namespace
} // namespace korvel::home
