#pragma once

// The one keyboard-focus look of the screens: the control's state layer and a 2 px ring in the primary colour
// around its shape. Only focus that the keyboard moved shows; a click gives focus without a ring.

#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

namespace korvel::ui {

inline constexpr double kFocusRingWidth = 2;

// Whether the widget holds focus that the keyboard gave it (Tab, arrows), not a click.
bool hasKeyboardFocus(const QWidget* widget);
// The ring, drawn inside rect (so a widget's own rectangle can be passed) with the shape's corner radius.
void drawFocusRing(QPainter* painter, const QRectF& rect, double radius, const QColor& primary);
// The same on a control with a container of its own: where the primary ring would not stand out from the
// container (a filled button is primary itself), the ring goes 2 px inside the edge in the content colour.
void drawFocusRing(QPainter* painter, const QRectF& rect, double radius, const QColor& primary, const QColor& container,
                   const QColor& content);

} // namespace korvel::ui
