/*
 * Animates child widgets by painting them through a graphics effect that holds an opacity, a scale
 * and a turn, which leaves their layout geometry alone. Animation controllers supply a value
 * between 0 and 1, plain functions map it to a transform, and the widgets here hand that to the
 * effect on each change. ChildSwitcher keeps replaced children until they have animated out, while
 * the cross slide owns two children and moves between them. The rest covers a one-time entrance, a
 * shrink on long press, a turning icon and a slightly enlarged dragged child.
 */
#include "widgets/effects.h"

#include "assets/assets.h"
#include "ui/motion.h"
#include "ui/theme.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace korvel::widgets {

namespace {

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

bool atRest(const ChildTransform& t) { return t.opacity >= 1.0 && t.scale == 1.0 && t.turns == 0.0; }

} // namespace

// A widget has room for one graphics effect, so a transform that is not at rest replaces an effect
// of another kind. At rest only a TransformEffect is removed; others are left in place.
void TransformEffect::set(QWidget* widget, const ChildTransform& transform, QPointF origin)
{
    auto* effect = qobject_cast<TransformEffect*>(widget->graphicsEffect());
    if (atRest(transform)) {
        if (effect) {
            // Passing null deletes the effect, so a widget at rest is painted directly again.
            widget->setGraphicsEffect(nullptr);
        }
        return;
    }
    if (!effect) {
        effect = new TransformEffect;
        widget->setGraphicsEffect(effect);
    }
    effect->_transform = transform;
    // Curves that overshoot can push the opacity outside 0..1. The scale is kept as given, so the
    // overshoot remains visible there.
    effect->_transform.opacity = clamp01(transform.opacity);
    effect->_origin = origin;
    effect->update();
}

ChildTransform TransformEffect::of(const QWidget* widget)
{
    const auto* effect = qobject_cast<const TransformEffect*>(widget->graphicsEffect());
    return effect ? effect->_transform : ChildTransform{};
}

// The origin is a fraction of the rectangle, (0.5, 0.5) being its centre. QTransform applies the
// calls to a point from last to first: move the origin to zero, scale, turn, move back. Half scale
// about the centre of a 100 x 40 rectangle at (0, 0) takes its corner (0, 0) to (25, 10).
QTransform TransformEffect::transformAt(const QRectF& rect) const
{
    const QPointF origin(rect.x() + _origin.x() * rect.width(), rect.y() + _origin.y() * rect.height());
    QTransform transform;
    transform.translate(origin.x(), origin.y());
    transform.rotate(_transform.turns * 360.0);
    transform.scale(_transform.scale, _transform.scale);
    transform.translate(-origin.x(), -origin.y());
    return transform;
}

// A turned or grown child reaches past its own rectangle; the area repainted has to cover it, or the corners are
// cut off and left stale.
QRectF TransformEffect::boundingRectFor(const QRectF& rect) const
{
    // The untransformed rectangle stays included for a shrunken child, and the extra pixel leaves
    // room for smoothed edges.
    return transformAt(rect).mapRect(rect).united(rect).adjusted(-1, -1, 1, 1);
}

void TransformEffect::draw(QPainter* painter)
{
    // Nothing would be visible, so the child is not even rendered into a pixmap.
    if (_transform.opacity <= 0.0 || _transform.scale == 0.0) {
        return;
    }
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
    const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
    painter->save();
    // Multiplied in, so a fade already set on the painter still counts.
    painter->setOpacity(painter->opacity() * _transform.opacity);
    // Without antialiasing a turned pixmap gets stair-stepped edges.
    painter->setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
    painter->setTransform(transformAt(source.translated(offset - source.topLeft())), true);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

// Nothing shows until v reaches 0.3, by which time a fully shown old child leaving alongside has
// gone. At v = 0.65 the curve is read at 0.5; at v = 1 the child is at rest.
ChildTransform fadeThroughIn(double v)
{
    const double t = ui::curves::decelerate().valueForProgress(clamp01((v - 0.3) / 0.7));
    return {t, 0.92 + 0.08 * t, 0.0};
}

// At v = 0.85 the curve is read at 0.5, and from 0.7 downwards the opacity is 0. The size does not
// change.
ChildTransform fadeThroughOut(double v)
{
    // Going out the value runs from 1 down to 0; the old child is gone after the first 30 % of that.
    const double gone = ui::curves::standard().valueForProgress(clamp01((1.0 - v) / 0.3));
    return {1.0 - gone, 1.0, 0.0};
}

namespace {

// The back curves leave the range 0..1, so the scale is held at 0 or above, as a negative one
// would mirror the child. At c = 0 the child has no size and is turned by 0.8 of a circle; at c =
// 1 it has full size and a whole turn, which looks upright.
ChildTransform rotationScaleAt(double c) { return {0.6 + 0.4 * c, std::max(0.0, c), 0.8 + 0.2 * c}; }
ChildTransform fadeScaleAt(double c) { return {clamp01(c), 0.4 + 0.6 * c, 0.0}; }

} // namespace

ChildTransform fadeRotationScaleIn(double v) { return rotationScaleAt(ui::curves::easeOutBack().valueForProgress(v)); }
// The value falls from 1 to 0 on the way out, so the curve is passed through backwards.
ChildTransform fadeRotationScaleOut(double v) { return rotationScaleAt(ui::curves::easeInBack().valueForProgress(v)); }
ChildTransform fadeScaleIn(double v) { return fadeScaleAt(ui::curves::easeInBack().valueForProgress(v)); }
ChildTransform fadeScaleOut(double v) { return fadeScaleAt(ui::curves::easeOutBack().valueForProgress(v)); }

ChildSwitcher::ChildSwitcher(Qt::Alignment alignment, Transform in, Transform out, QPointF origin, QWidget* parent)
    : QWidget(parent), _alignment(alignment), _in(std::move(in)), _out(std::move(out)), _origin(origin)
{
}

// Sends the incoming child on its way out and starts the entrance of the new one. Children
// replaced in quick succession each keep their own entry and controller, so several can be leaving
// at once. Null just empties the switcher; the current child again changes nothing.
void ChildSwitcher::setChild(QWidget* child)
{
    if (child == _current) {
        return;
    }
    for (auto it = _entries.begin(); it != _entries.end();) {
        if (!it->incoming) {
            ++it;
            continue;
        }
        // Cleared before reversing, because apply() chooses the outgoing transform by this flag
        // and the status handler removes only entries without it.
        it->incoming = false;
        // A child replaced before its entrance moved is already out: reversed, it would never finish and stay.
        if (it->controller->value() <= 0) {
            if (it->widget) {
                // Deferred deletion keeps the widget alive until control returns to the event
                // loop, so setChild can be called from one of its own handlers.
                it->widget->deleteLater();
            }
            it->controller->deleteLater();
            it = _entries.erase(it);
            continue;
        }
        it->controller->reverse();
        ++it;
    }
    _current = child;
    if (child) {
        child->setParent(this);
        auto* controller = new ui::AnimationController(kDurationMs, this);
        _entries.push_back({child, controller, true});
        const QPointer<QWidget> widget(child);
        // The entry is looked up by widget on each change instead of being captured, since erasing
        // other entries moves it within the list.
        connect(controller, &ui::AnimationController::valueChanged, this, [this, widget] {
            for (const Entry& e : _entries) {
                if (e.widget == widget) {
                    apply(e);
                }
            }
        });
        connect(controller, &ui::AnimationController::statusChanged, this, [this, controller](ui::AnimationStatus s) {
            if (s != ui::AnimationStatus::dismissed) {
                return;
            }
            // An old child that has animated out goes.
            const auto it = std::find_if(_entries.begin(), _entries.end(),
                                         [&](const Entry& e) { return e.controller == controller; });
            if (it != _entries.end() && !it->incoming) {
                if (it->widget) {
                    it->widget->deleteLater();
                }
                _entries.erase(it);
                // The controller is the sender of the signal being handled here, so it cannot be
                // deleted on the spot.
                controller->deleteLater();
                // The size hint covers leaving children too, so it may shrink only now.
                updateGeometry();
            }
        });
        // Placed and given its starting transform before show(), so it never flashes up at full
        // strength. The show() is needed because setParent hides a widget.
        place(child);
        apply(_entries.back());
        child->show();
        child->raise();
        controller->forward();
    }
    updateGeometry();
}

// Includes children still animating out, oldest first.
QList<QWidget*> ChildSwitcher::children() const
{
    QList<QWidget*> list;
    for (const Entry& entry : _entries) {
        if (entry.widget) {
            list.append(entry.widget);
        }
    }
    return list;
}

// Both directions read the same controller. A child turned back midway keeps its value but is
// drawn by the outgoing function from then on.
void ChildSwitcher::apply(const Entry& entry)
{
    if (!entry.widget) {
        return;
    }
    const double v = entry.controller->value();
    TransformEffect::set(entry.widget, entry.incoming ? _in(v) : _out(v), _origin);
}

// Takes the largest width and height over current and leaving children, so a big old child is not
// cut off while a smaller one comes in.
QSize ChildSwitcher::sizeHint() const
{
    QSize size(0, 0);
    for (const Entry& entry : _entries) {
        if (entry.widget) {
            size = size.expandedTo(entry.widget->sizeHint());
        }
    }
    return size;
}

QSize ChildSwitcher::minimumSizeHint() const
{
    QSize size(0, 0);
    for (const Entry& entry : _entries) {
        if (entry.widget) {
            size = size.expandedTo(entry.widget->minimumSizeHint());
        }
    }
    return size;
}

// The hint, raised to the minimum and cut to the box, gives the size; an expanding direction takes
// the whole box instead. Centred in a box of 200 x 40, a child of 60 x 20 lands at (70, 10). Left
// and right swap in right-to-left layouts.
void ChildSwitcher::place(QWidget* widget)
{
    QSize size = widget->sizeHint().expandedTo(widget->minimumSizeHint()).boundedTo(this->size());
    if (widget->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag) {
        size.setWidth(width());
    }
    if (widget->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag) {
        size.setHeight(height());
    }
    widget->setGeometry(QStyle::alignedRect(layoutDirection(), _alignment, size, rect()));
}

void ChildSwitcher::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (const Entry& entry : _entries) {
        if (entry.widget) {
            place(entry.widget);
        }
    }
}

FadeThroughBox::FadeThroughBox(QWidget* parent, Qt::Alignment alignment)
    : ChildSwitcher(alignment, fadeThroughIn, fadeThroughOut, {0.5, 0.5}, parent)
{
}

FadeRotationScaleBox::FadeRotationScaleBox(QWidget* parent, Qt::Alignment alignment)
    : ChildSwitcher(alignment, fadeRotationScaleIn, fadeRotationScaleOut, {0.5, 0.5}, parent)
{
}

// The origin is the middle of the left edge, so a left-aligned child grows from the edge it is
// pinned to.
FadeScaleBox::FadeScaleBox(QWidget* parent)
    : ChildSwitcher(Qt::AlignLeft | Qt::AlignVCenter, fadeScaleIn, fadeScaleOut, {0.0, 0.5}, parent)
{
}

FadeScaleEnterBox::FadeScaleEnterBox(QWidget* child, QWidget* parent)
    : QWidget(parent), _child(child), _controller(new ui::AnimationController(ChildSwitcher::kDurationMs, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    // Applied up front, so the child is not seen at full size before the first step of the
    // animation.
    TransformEffect::set(child, transformAt(0));
    connect(_controller, &ui::AnimationController::valueChanged, this,
            [this](double v) { TransformEffect::set(_child, transformAt(v)); });
}

// The fade is over once the eased value reaches 0.3, while the scale grows from 0.7 over the whole
// run. An eased value of 0.15 gives an opacity of 0.5.
ChildTransform FadeScaleEnterBox::transformAt(double v)
{
    const double a = ui::curves::easeInOut().valueForProgress(clamp01(v));
    return {clamp01(a / 0.3), 0.7 + 0.3 * ui::curves::decelerate().valueForProgress(a), 0.0};
}

void FadeScaleEnterBox::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The entrance plays on the first show only; hiding and showing the box again does not repeat
    // it.
    if (!_played) {
        _played = true;
        _controller->forward();
    }
}

AnimatedCrossSlide::AnimatedCrossSlide(QWidget* first, QWidget* second, CrossSlideState state, QWidget* parent)
    : QWidget(parent),
      _first(first),
      _second(second),
      _state(state),
      _controller(new ui::AnimationController(kDurationMs, this))
{
    _first->setParent(this);
    _second->setParent(this);
    if (state == CrossSlideState::showSecond) {
        // Value 0 stands for the first child and 1 for the second. It is set before the signals
        // are connected, so the start needs just the one relayout below.
        _controller->setValue(1);
    }
    connect(_controller, &ui::AnimationController::valueChanged, this, &AnimatedCrossSlide::relayout);
    connect(_controller, &ui::AnimationController::statusChanged, this, &AnimatedCrossSlide::relayout);
    relayout();
}

void AnimatedCrossSlide::setState(CrossSlideState state)
{
    if (state == _state) {
        return;
    }
    _state = state;
    if (state == CrossSlideState::showSecond) {
        _controller->forward();
    } else {
        _controller->reverse();
    }
    relayout();
}

// Deletes the old child at once, so it must not be called from one of that child's own handlers.
// The new child must not be null, as relayout uses both without checking.
void AnimatedCrossSlide::setSecond(QWidget* second)
{
    if (second == _second) {
        return;
    }
    delete _second;
    _second = second;
    _second->setParent(this);
    _second->show();
    relayout();
}

// Goes by the status, not the value: the child being moved to is on top and takes input from the
// start of the run.
QWidget* AnimatedCrossSlide::topChild() const
{
    const ui::AnimationStatus s = _controller->status();
    return s == ui::AnimationStatus::forward || s == ui::AnimationStatus::completed ? _second : _first;
}

QSize AnimatedCrossSlide::sizeHint() const
{
    // The size follows linearly from the first child's to the second's, the width as well as the height: a
    // narrower level coming in does not squeeze the wider one on its way out.
    const double t = _controller->value();
    const QSize a = _first->sizeHint();
    const QSize b = _second->sizeHint();
    const auto between = [t](int from, int to) { return static_cast<int>(std::lround(from + (to - from) * t)); };
    // Heights of 100 and 300 give 150 at t = 0.25.
    return {std::max(between(a.width(), b.width()), 0), between(a.height(), b.height())};
}

// The height is the full interpolated one, so a layout that respects minimum sizes cannot squeeze
// the slide below it during the run.
QSize AnimatedCrossSlide::minimumSizeHint() const
{
    return {topChild()->minimumSizeHint().width(), sizeHint().height()};
}

bool AnimatedCrossSlide::event(QEvent* event)
{
    // A child's size hint changed (a nested slide moving): place both again, so the height follows it.
    if (event->type() == QEvent::LayoutRequest) {
        relayout();
    }
    return QWidget::event(event);
}

void AnimatedCrossSlide::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Derives position, fade, stacking, input and visibility from the controller alone, so it can be
// run again at any time, as the resize, layout and animation handlers do.
void AnimatedCrossSlide::relayout()
{
    const double t = _controller->value();
    // The first child moves linearly and the second along an eased curve. In a slide 200 wide the
    // first is at x = -100 when t = 0.5, while the second goes from x = 200 to 0.
    const double firstValue = 1.0 - t;
    const double secondValue = ui::curves::easeOut().valueForProgress(t);
    const int w = width();
    // Both children pinned to the top and left edges, at their own heights, and at least as wide as the slide: while
    // the width moves between the two, neither is squeezed below its own width (its text would wrap mid-slide).
    _first->setGeometry(static_cast<int>(std::lround(-(1.0 - firstValue) * w)), 0,
                        std::max(w, _first->sizeHint().width()), std::max(_first->sizeHint().height(), height()));
    _second->setGeometry(static_cast<int>(std::lround((1.0 - secondValue) * w)), 0,
                         std::max(w, _second->sizeHint().width()), std::max(_second->sizeHint().height(), height()));
    TransformEffect::set(_first, {firstValue, 1.0, 0.0});
    TransformEffect::set(_second, {secondValue, 1.0, 0.0});
    QWidget* top = topChild();
    QWidget* bottom = top == _first ? _second : _first;
    top->raise();
    // Set both ways on each pass, because the two children swap roles when the direction changes.
    top->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    bottom->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    top->setEnabled(true);
    // The child below takes no focus; one fully hidden is not drawn at all.
    bottom->setEnabled(false);
    top->setVisible(true);
    const ui::AnimationStatus status = _controller->status();
    bottom->setVisible(status == ui::AnimationStatus::forward || status == ui::AnimationStatus::reverse);
    // The size hint has moved with the value, so the parent has to lay out again; a slide nested
    // directly in another reaches it through the LayoutRequest handled in event().
    updateGeometry();
}

// Times the long press itself: a press starts the timer, its timeout shrinks the child to 0.95 and
// calls back, and the release lets the child grow again.
EffectGestureDetector::EffectGestureDetector(QWidget* child, std::function<void()> onLongPress, QWidget* parent)
    : QWidget(parent),
      _onLongPress(std::move(onLongPress)),
      _scale(new ui::AnimationController(ui::durations::stateChange, this)),
      _hold(new QTimer(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    _hold->setSingleShot(true);
    _hold->setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    connect(_hold, &QTimer::timeout, this, &EffectGestureDetector::beginLongPress);
    connect(_scale, &ui::AnimationController::valueChanged, this, [this, child](double v) {
        const double eased = ui::curves::easeOut().valueForProgress(v);
        TransformEffect::set(child, {1.0, 1.0 - 0.05 * eased, 0.0});
    });
}

// Repeats the formula of the handler in the constructor; the two must stay alike for this to
// report what is drawn.
double EffectGestureDetector::scale() const
{
    return 1.0 - 0.05 * ui::curves::easeOut().valueForProgress(_scale->value());
}

// The callback fires while the button is still down, not on release.
void EffectGestureDetector::beginLongPress()
{
    _held = true;
    _scale->forward();
    if (_onLongPress) {
        _onLongPress();
    }
}

void EffectGestureDetector::endLongPress()
{
    _held = false;
    _scale->reverse();
}

// Arrives only for presses the child did not accept, since Qt passes ignored mouse events on to
// the parent.
void EffectGestureDetector::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        _hold->start();
    }
    QWidget::mousePressEvent(event);
}

void EffectGestureDetector::mouseReleaseEvent(QMouseEvent* event)
{
    // Stopped first, so that a release before the interval has passed counts as a plain click and
    // starts no hold.
    _hold->stop();
    if (_held) {
        endLongPress();
    }
    QWidget::mouseReleaseEvent(event);
}

CommonExpandIcon::CommonExpandIcon(bool expanded, QWidget* parent)
    : QWidget(parent), _expanded(expanded), _controller(new ui::AnimationController(ui::durations::stateChange, this))
{
    if (expanded) {
        // An icon created expanded starts already turned, without animating.
        _controller->setValue(1);
    }
    connect(_controller, &ui::AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

void CommonExpandIcon::setExpanded(bool expanded)
{
    if (expanded == _expanded) {
        return;
    }
    _expanded = expanded;
    if (expanded) {
        _controller->forward();
    } else {
        _controller->reverse();
    }
}

// Half a turn at most, so the expanded icon stands upside down.
double CommonExpandIcon::turns() const { return 0.5 * ui::curves::standard().valueForProgress(_controller->value()); }

void CommonExpandIcon::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int side = std::min(width(), height());
    const QPixmap icon = assets::iconPixmap(QStringLiteral("expand_more"), ui::Theme::of(this).onSurfaceVariant(), side,
                                            devicePixelRatioF());
    // With the painter's origin at the centre, the icon turns in place; it is then drawn from
    // minus half its side.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(turns() * 360.0);
    painter.drawPixmap(QPointF(-side / 2.0, -side / 2.0), icon);
}

// Reaches 1.02 at v = 1. At v = 0 it is exactly 1, for which TransformEffect::set removes the
// effect.
double proxyDecoratorScale(double v) { return 1.0 + 0.02 * ui::curves::easeInOut().valueForProgress(clamp01(v)); }

void commonProxyDecorator(QWidget* child, int index, double v)
{
    Q_UNUSED(index)
    TransformEffect::set(child, {1.0, proxyDecoratorScale(v), 0.0});
}

} // namespace korvel::widgets
