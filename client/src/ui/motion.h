#pragma once

// The easing curves and durations the screens animate with. Cubic curves are Bézier curves from (0, 0) to (1, 1)
// through two control points, as CSS and Material motion name them.

#include <QEasingCurve>

namespace korvel::ui {

namespace curves {

QEasingCurve cubic(double x1, double y1, double x2, double y2);
// The curve played backwards: 1 - curve(1 - t). Linear and cubic curves only.
QEasingCurve flipped(const QEasingCurve& curve);

QEasingCurve linear();
QEasingCurve ease();               // CSS ease (0.25, 0.1, 0.25, 1)
QEasingCurve easeOut();            // (0, 0, 0.58, 1)
QEasingCurve easeInOut();          // (0.42, 0, 0.58, 1)
QEasingCurve easeOutBack();        // (0.175, 0.885, 0.32, 1.275): overshoots its end
QEasingCurve easeInBack();         // (0.6, -0.28, 0.735, 0.045): first moves backwards
QEasingCurve easeOutCubic();       // (0.215, 0.61, 0.355, 1)
QEasingCurve easeOutQuad();        // (0.25, 0.46, 0.45, 0.94)
QEasingCurve standard();           // fast out, slow in (0.4, 0, 0.2, 1)
QEasingCurve decelerate();         // standard decelerate (0, 0, 0.2, 1)
QEasingCurve standardDecelerate(); // Material 3 standard decelerate (0, 0, 0, 1)

} // namespace curves

// Durations in milliseconds.
namespace durations {

inline constexpr int stateChange = 200; // small state changes: icons, colours, ink, scale on press
inline constexpr int popup = 250;       // popups and cross slides
inline constexpr int switcher = 300;    // child switchers, entrances, container transforms
inline constexpr int dialogIn = 150;
inline constexpr int dialogOut = 75;
inline constexpr int sideSheetIn = 300;
inline constexpr int sideSheetOut = 200;
inline constexpr int loadingTurn = 3000;   // one turn of the loading mark
inline constexpr int loadingPoints = 1000; // its points swelling one way

} // namespace durations

} // namespace korvel::ui
