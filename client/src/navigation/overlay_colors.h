#pragma once

// The colour roles and text styles the overlays paint with, taken from the theme in force at a widget.

#include <QColor>
#include <QFont>

class QWidget;

namespace korvel::navigation {

struct OverlayColors {
    QColor surface;
    QColor surfaceContainer;
    QColor surfaceContainerLow;
    QColor surfaceContainerHigh;
    QColor onSurface;
    QColor onSurfaceVariant;
    QColor primary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor outlineVariant;
    QColor error;
    QColor onError;
    QColor errorContainer;
    QColor onErrorContainer;
    QColor inverseSurface;
    QColor onInverseSurface;
};

OverlayColors overlayColors(const QWidget* widget);

enum class OverlayText { dialogTitle, message, menuEntry, subMenuTitle };
QFont overlayFont(const QWidget* widget, OverlayText text);

} // namespace korvel::navigation
