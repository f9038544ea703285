#pragma once

// Views that animate their content and hold no logic: child switchers (fade through, fade-rotate-scale,
// fade-scale), the one-time entrance of a card, the cross slide between two children, the press-and-hold shrink,
// the turning expand arrow and the lift of a dragged row. Every animation runs on ui::AnimationController, so
// Qt's animation timer paces it and tests step it with a ManualAnimationDriver.

#include "ui/animation.h"

#include <QGraphicsEffect>
#include <QPointer>
#include <QTransform>
#include <QWidget>

#include <functional>
#include <vector>

class QTimer;

namespace korvel::widgets {

// How a child is drawn at one moment of a transition.
struct ChildTransform {
    double opacity = 1.0;
    double scale = 1.0;
    double turns = 0.0; // whole turns, clockwise
};

// Draws its widget with a ChildTransform around an origin given as a share of the widget's size ((0.5, 0.5) is
// the centre). set() removes the effect once the transform is at rest.
class TransformEffect : public QGraphicsEffect {
    Q_OBJECT

public:
    static void set(QWidget* widget, const ChildTransform& transform, QPointF origin = {0.5, 0.5});
    static ChildTransform of(const QWidget* widget);

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    QTransform transformAt(const QRectF& rect) const;

    ChildTransform _transform;
    QPointF _origin;
};

// The transforms of the three switchers at animation value v (0 to 1, before their curves), for the child coming
// in and the child going out.
ChildTransform fadeThroughIn(double v);
ChildTransform fadeThroughOut(double v);
ChildTransform fadeRotationScaleIn(double v);
ChildTransform fadeRotationScaleOut(double v);
ChildTransform fadeScaleIn(double v);
ChildTransform fadeScaleOut(double v);

// Switches from one child to the next with a transition of 300 ms: the new child animates in while the old ones
// animate out, stacked (old ones under the new one) and placed by the alignment. The switcher owns its children.
class ChildSwitcher : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDurationMs = 300;

    QWidget* child() const { return _current; }
    // Shows child (null: nothing) with the transition; the old child goes once it has animated out. The same
    // child again does nothing.
    void setChild(QWidget* child);
    // The children on show, old ones first.
    QList<QWidget*> children() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    using Transform = std::function<ChildTransform(double v)>;
    ChildSwitcher(Qt::Alignment alignment, Transform in, Transform out, QPointF origin, QWidget* parent);
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Entry {
        QPointer<QWidget> widget;
        ui::AnimationController* controller; // child of the switcher
        bool incoming;
    };
    void place(QWidget* widget);
    void apply(const Entry& entry);

    Qt::Alignment _alignment;
    Transform _in;
    Transform _out;
    QPointF _origin;
    QPointer<QWidget> _current;
    std::vector<Entry> _entries;
};

// The old child fades out, then the new one fades in (Material fade through); centre-left by default.
class FadeThroughBox : public ChildSwitcher {
    Q_OBJECT
public:
    explicit FadeThroughBox(QWidget* parent = nullptr, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
};

// The new child turns in the last fifth of a turn, fading from 0.6 and growing from nothing along ease-out-back;
// the old one leaves the same way backwards along ease-in-back. Centred by default.
class FadeRotationScaleBox : public ChildSwitcher {
    Q_OBJECT
public:
    explicit FadeRotationScaleBox(QWidget* parent = nullptr, Qt::Alignment alignment = Qt::AlignCenter);
};

// The new child fades in and grows from 0.4 along ease-in-back (first a little smaller, still unseen); the old one
// leaves along ease-out-back. Centre-left.
class FadeScaleBox : public ChildSwitcher {
    Q_OBJECT
public:
    explicit FadeScaleBox(QWidget* parent = nullptr);
};

// Plays a one-time entrance around its child when first shown: opaque after the first 30 % and growing from 0.7
// over 300 ms. Showing it again does not replay it.
class FadeScaleEnterBox : public QWidget {
    Q_OBJECT

public:
    explicit FadeScaleEnterBox(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return _child; }
    ui::AnimationController* controller() const { return _controller; }

    // The entrance at animation value v (the controller's value before the ease-in-out).
    static ChildTransform transformAt(double v);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* _child;
    ui::AnimationController* _controller; // child
    bool _played = false;
};

enum class CrossSlideState { showFirst, showSecond };

// Slides between two children in 250 ms: the second comes in from the right (ease-out) while the first leaves to
// the left fading (linear), and back. The child on top sets the height, which follows linearly; the child below
// takes no input or focus. Owns both children.
class AnimatedCrossSlide : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDurationMs = 250;

    AnimatedCrossSlide(QWidget* first, QWidget* second, CrossSlideState state, QWidget* parent = nullptr);

    CrossSlideState state() const { return _state; }
    void setState(CrossSlideState state);
    QWidget* first() const { return _first; }
    QWidget* second() const { return _second; }
    // Replaces the second child (the old one is deleted).
    void setSecond(QWidget* second);
    ui::AnimationController* controller() const { return _controller; }
    // The child drawn on top: the second while moving to it or resting there.
    QWidget* topChild() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    QWidget* _first;
    QWidget* _second;
    CrossSlideState _state;
    ui::AnimationController* _controller; // child
};

// Shrinks its child to 0.95 while it is held down (200 ms, ease-out) and calls onLongPress once the hold lasts
// the platform's press-and-hold time. No tap action of its own.
class EffectGestureDetector : public QWidget {
    Q_OBJECT

public:
    EffectGestureDetector(QWidget* child, std::function<void()> onLongPress, QWidget* parent = nullptr);
    double scale() const;
    // A long press starts or ends (the timer's and the release's work; tests call them directly).
    void beginLongPress();
    void endLongPress();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> _onLongPress;
    ui::AnimationController* _scale; // child: 0 at rest (scale 1) .. 1 held (scale 0.95)
    QTimer* _hold;                   // child
    bool _held = false;
};

// The chevron that turns half a turn while its section is expanded (200 ms, standard easing).
class CommonExpandIcon : public QWidget {
    Q_OBJECT

public:
    explicit CommonExpandIcon(bool expanded, QWidget* parent = nullptr);
    bool isExpanded() const { return _expanded; }
    void setExpanded(bool expanded);
    // The current turn, 0 .. 0.5.
    double turns() const;
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _expanded;
    ui::AnimationController* _controller; // child
};

// The lift of a row being dragged in a reorderable list: its scale at the drag animation's value v.
double proxyDecoratorScale(double v);
// Draws the floating copy at that scale.
void commonProxyDecorator(QWidget* child, int index, double v);

} // namespace korvel::widgets
