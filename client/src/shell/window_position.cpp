/*
 * Picks the window's start corner in passes: the remembered corner if a display contains it, then
 * centring on the display under the cursor, then on the primary one. Displays without a visible
 * position are passed over except in the last pass.
 */
#include "shell/window_position.h"

namespace korvel::shell {

std::optional<QRectF> visibleArea(const DisplayInfo& display)
{
    if (!display.visiblePosition) {
        return std::nullopt;
    }
    // A scale of zero or less counts as 1.0, which keeps the division valid; a size of 2560 x 1440
    // at 2.0 gives 1280 x 720.
    const double scale = display.scaleFactor.value_or(1.0) > 0 ? display.scaleFactor.value_or(1.0) : 1.0;
    const QSizeF size = display.visibleSize.value_or(display.size / scale);
    return QRectF(*display.visiblePosition, size);
}

bool areaContains(const QRectF& area, QPointF point)
{
    // With the far edges excluded, a point on the border of two adjoining displays belongs to one
    // of them.
    return point.x() >= area.left() && point.y() >= area.top() && point.x() < area.left() + area.width()
           && point.y() < area.top() + area.height();
}

QPoint windowPosition(const WindowProps& props, const QList<DisplayInfo>& displays, QPoint cursor, QSize windowSize)
{
    const double x = props.left.value_or(0);
    const double y = props.top.value_or(0);
    if (x != 0 || y != 0) {
        for (const DisplayInfo& display : displays) {
            const std::optional<QRectF> area = visibleArea(display);
            if (area && areaContains(*area, QPointF(x, y))) {
                return QPoint(qRound(x), qRound(y));
            }
        }
    }
    std::optional<QRectF> target;
    for (const DisplayInfo& display : displays) {
        const std::optional<QRectF> area = visibleArea(display);
        if (area && areaContains(*area, cursor)) {
            target = area;
            break;
        }
    }
    if (!target) {
        for (const DisplayInfo& display : displays) {
            if (display.primary) {
                target = visibleArea(display);
                if (!target) {
                    target = QRectF(QPointF(0, 0), display.visibleSize.value_or(display.size));
                }
                break;
            }
        }
    }
    if (!target) {
        return QPoint(0, 0);
    }
    const QPointF centre = target->center();
    // An 800 x 600 window on an area of 1920 x 1040 at 0, 0: centre 960, 520, corner 560, 220.
    return QPoint(qRound(centre.x() - windowSize.width() / 2.0), qRound(centre.y() - windowSize.height() / 2.0));
}

} // namespace korvel::shell
