/*
 * Builds a barrier with content above it in one overlay widget and updates both as the animation
 * value moves. createWidget() has to come first: the layout and animation steps use the barrier it
 * makes and return early while there is no widget. Both steps pass the area and the value to
 * placeContent(), which the subclass supplies. TransitionEffect paints a widget faded, scaled and
 * shifted without touching its geometry.
 */
#include "navigation/modal_route.h"

#include "navigation/navigator.h"

#include <QPainter>

namespace korvel::navigation {

ModalRoute::ModalRoute(BarrierStyle barrier, RouteName name, QVariant arguments)
    : Route(std::move(name), std::move(arguments)), _barrierStyle(std::move(barrier))
{
}

QWidget* ModalRoute::createWidget(QWidget* host)
{
    auto* overlay = new QWidget(host);
    overlay->setFocusPolicy(Qt::NoFocus);
    // Siblings stack in creation order, so the barrier is made before the content to lie beneath
    // it.
    _barrier = new ModalBarrier(_barrierStyle.color, _barrierStyle.dismissible, overlay);
    if (_barrierStyle.blur && host->isVisible()) {
        // The routes below as they are now; the snapshot is not refreshed while the overlay is open.
        _barrier->setBackdrop(QPixmap::fromImage(commonBlur(host->grab().toImage())));
    }
    connect(_barrier, &ModalBarrier::dismissRequested, this, [this] {
        if (isCurrent()) {
            navigator()->maybePop();
        }
    });
    _content = createContent(overlay);
    return overlay;
}

void ModalRoute::layoutIn(const QRect& area)
{
    if (!widget()) {
        return;
    }
    widget()->setGeometry(area);
    _barrier->setGeometry(0, 0, area.width(), area.height());
    placeContent(QRect(QPoint(0, 0), area.size()), animationValue());
}

void ModalRoute::applyAnimation(double v)
{
    if (!widget()) {
        return;
    }
    _barrier->setStrength(barrierStrength(v));
    placeContent(QRect(QPoint(0, 0), widget()->size()), v);
}

void TransitionEffect::set(QWidget* widget, double opacity, double scale, QPointF origin, QPointF shift)
{
    const bool resting = opacity >= 1.0 && scale == 1.0 && shift.isNull();
    auto* effect = qobject_cast<TransitionEffect*>(widget->graphicsEffect());
    if (resting) {
        if (effect) {
            // The widget owns its effect, so this deletes it as well.
            widget->setGraphicsEffect(nullptr);
        }
        return;
    }
    if (!effect) {
        effect = new TransitionEffect;
        widget->setGraphicsEffect(effect);
    }
    effect->_opacity = std::clamp(opacity, 0.0, 1.0);
    effect->_scale = scale;
    effect->_origin = origin;
    effect->_shift = shift;
    effect->update();
}

void TransitionEffect::draw(QPainter* painter)
{
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
    painter->save();
    painter->setOpacity(painter->opacity() * _opacity);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Points pass through these steps from the last to the first: origin to zero, scale, then back
    // plus the shift. With origin 100, scale 0.8 and no shift, 0 lands at 20 and 100 stays put.
    painter->translate(_shift + _origin);
    painter->scale(_scale, _scale);
    painter->translate(-_origin);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

} // namespace korvel::navigation
