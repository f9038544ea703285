#pragma once

// The overlay routes' common part: a barrier over the whole navigator (colour, dismissible, blurred snapshot of
// what is behind) and a piece of content placed and animated above it. Routes below stay visible.

#include "navigation/barrier.h"
#include "navigation/route.h"

#include <QGraphicsEffect>

namespace korvel::navigation {

struct BarrierStyle {
    QColor color;
    bool dismissible = true;
    bool blur = false;
};

class ModalRoute : public Route {
    Q_OBJECT
public:
    explicit ModalRoute(BarrierStyle barrier, RouteName name = {}, QVariant arguments = {});

    bool opaque() const override { return false; }
    const BarrierStyle& barrierStyle() const { return _barrierStyle; }
    ModalBarrier* barrier() const { return _barrier; }
    QWidget* content() const { return _content; }

protected:
    // The overlay's own widget, a child of parent.
    virtual QWidget* createContent(QWidget* parent) = 0;
    // Geometry and look of the content for one frame (v: 0 hidden .. 1 shown) in an area of the given size.
    virtual void placeContent(const QRect& area, double v) = 0;
    virtual double barrierStrength(double v) const { return v; }

    QWidget* createWidget(QWidget* host) final;
    void layoutIn(const QRect& area) final;
    void applyAnimation(double v) final;

private:
    BarrierStyle _barrierStyle;
    QPointer<ModalBarrier> _barrier;
    QPointer<QWidget> _content;
};

// Opacity, scale around an origin and a shift, painted over a widget while it moves in or out. set() drops the
// effect again once the widget stands still and fully shown, so a resting overlay paints like any widget.
class TransitionEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    static void set(QWidget* widget, double opacity, double scale = 1.0, QPointF origin = {}, QPointF shift = {});
    double opacity() const { return _opacity; }
    QPointF shift() const { return _shift; }

protected:
    void draw(QPainter* painter) override;

private:
    double _opacity = 1.0;
    double _scale = 1.0;
    QPointF _origin;
    QPointF _shift;
};

} // namespace korvel::navigation
