/*
 * Tells whether focus came from the keyboard and draws the focus ring, moving it inwards in the
 * content colour where primary would fade into an opaque container.
 */
#include "ui/focus.h"

#include "ui/color_ext.h"
#include "ui/paint.h"

#include <QWidget>

#include <algorithm>

namespace korvel::ui {

bool hasKeyboardFocus(const QWidget* widget)
{
    // Qt marks the window while its focus last moved by keyboard and clears the mark on a click.
    return widget && widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void drawFocusRing(QPainter* painter, const QRectF& rect, double radius, const QColor& primary)
{
    strokeRounded(painter, rect, radius, primary, kFocusRingWidth);
}

void drawFocusRing(QPainter* painter, const QRectF& rect, double radius, const QColor& primary, const QColor& container,
                   const QColor& content)
{
    constexpr double kNonTextContrast = 3;
    // The contrast ratio ignores alpha, so a container that is not fully opaque keeps the primary
    // ring untested; one equal to primary gives 1 and takes the inner ring.
    if (container.alpha() < 255 || color_ext::contrastRatio(primary, container) >= kNonTextContrast) {
        drawFocusRing(painter, rect, radius, primary);
        return;
    }
    const double inset = kFocusRingWidth;
    strokeRounded(painter, rect.adjusted(inset, inset, -inset, -inset), std::max(0.0, radius - inset), content,
                  kFocusRingWidth);
}

} // namespace korvel::ui
