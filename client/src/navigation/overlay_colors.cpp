/*
 * Reads colours and fonts for overlays out of the theme in force at a widget, or the application's
 * theme when the widget is null. Both functions look the theme up on each call and return plain
 * values, so a result kept across a theme change goes stale and has to be asked for again.
 */
#include "navigation/overlay_colors.h"

#include "ui/theme.h"

namespace korvel::navigation {

OverlayColors overlayColors(const QWidget* widget)
{
    const ui::Theme& theme = widget ? ui::Theme::of(widget) : ui::Theme::app();
    return OverlayColors{
        .surface = theme.surface(),
        .surfaceContainer = theme.surfaceContainer(),
        .surfaceContainerLow = theme.surfaceContainerLow(),
        .surfaceContainerHigh = theme.surfaceContainerHigh(),
        .onSurface = theme.onSurface(),
        .onSurfaceVariant = theme.onSurfaceVariant(),
        .primary = theme.primary(),
        .secondaryContainer = theme.secondaryContainer(),
        .onSecondaryContainer = theme.onSecondaryContainer(),
        .outlineVariant = theme.outlineVariant(),
        .error = theme.error(),
        .onError = theme.onError(),
        .errorContainer = theme.errorContainer(),
        .onErrorContainer = theme.onErrorContainer(),
        .inverseSurface = theme.inverseSurface(),
        .onInverseSurface = theme.onInverseSurface(),
    };
}

QFont overlayFont(const QWidget* widget, OverlayText text)
{
    const ui::Theme& theme = widget ? ui::Theme::of(widget) : ui::Theme::app();
    switch (text) {
    case OverlayText::dialogTitle:
        return theme.font(ui::TextRole::headlineSmall);
    case OverlayText::message:
        return theme.font(ui::TextRole::labelLarge);
    case OverlayText::menuEntry:
        return theme.font(ui::TextRole::bodyMedium);
    case OverlayText::subMenuTitle:
        return theme.font(ui::TextRole::bodySmall);
    }
    // Every OverlayText value returns above; this default font serves only a value outside the
    // enum.
    return {};
}

} // namespace korvel::navigation
