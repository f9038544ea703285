/*
 * Drives each controller's value with a QVariantAnimation and holds it while a scope above it is
 * inactive. forward(), reverse() and animateTo() meet in runTo(); frames come back through
 * onAnimationValue(), the end of a finite run through onFinished(). Two process-wide tables, the
 * scopes by host widget and the live controllers, let a scope reach the controllers beneath it.
 * They have no lock, so this belongs to the GUI thread.
 */
#include "ui/animation.h"

#include "base/assert.h"

#include <QHash>
#include <QSet>
#include <QVariantAnimation>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace korvel::ui {
namespace {

QHash<const QWidget*, AnimationScope*>& scopes()
{
    static auto* map = new QHash<const QWidget*, AnimationScope*>(); // outlives widgets left at exit
    return *map;
}

// Every live controller, so a scope change reaches the ones beneath it. There are tens, not thousands.
QSet<AnimationController*>& controllers()
{
    static auto* set = new QSet<AnimationController*>();
    return *set;
}

// Starts with the object itself. A controller with no widget among its parents gets null, which
// isActiveAt() takes as active, so no scope holds it.
const QWidget* hostWidget(const QObject* object)
{
    for (const QObject* o = object; o; o = o->parent()) {
        if (o->isWidgetType()) {
            return static_cast<const QWidget*>(o);
        }
    }
    return nullptr;
}

} // namespace

AnimationScope::AnimationScope(QWidget* host) : QObject(host), _host(host)
{
    // One scope per host: the table has a single slot for a widget.
    KORVEL_ASSERT(!scopes().contains(host), return );
    scopes().insert(host, this);
}

AnimationScope::~AnimationScope()
{
    // The entry goes first, so isActiveAt() no longer sees this scope and the controllers that it
    // alone held resume.
    if (scopes().value(_host) == this) {
        scopes().remove(_host);
        for (AnimationController* c : controllers()) {
            c->syncWithScope();
        }
    }
}

AnimationScope* AnimationScope::on(const QWidget* widget) { return scopes().value(widget); }

bool AnimationScope::isActiveAt(const QWidget* widget)
{
    const auto& map = scopes();
    if (map.isEmpty()) {
        return true;
    }
    // parentWidget() also leads out of a window to its owner, so a dialog under an inactive page
    // is held with it.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (const auto it = map.constFind(w); it != map.constEnd() && !(*it)->_active) {
            return false;
        }
    }
    return true;
}

void AnimationScope::setActive(bool active)
{
    if (active == _active) {
        return;
    }
    _active = active;
    const auto all = controllers(); // a controller's reaction may create or destroy others
    for (AnimationController* c : all) {
        // Skips a controller that an earlier one's reaction deleted; the copy still has its
        // pointer.
        if (controllers().contains(c)) {
            c->syncWithScope();
        }
    }
    emit activeChanged(active);
}

AnimationController::AnimationController(int durationMs, QObject* parent)
    : QObject(parent), _animation(new QVariantAnimation(this)), _durationMs(std::max(0, durationMs))
{
    controllers().insert(this);
    connect(_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { onAnimationValue(v.toDouble()); });
    connect(_animation, &QAbstractAnimation::finished, this, &AnimationController::onFinished);
}

AnimationController::~AnimationController()
{
    controllers().remove(this);
    // The child animation is destroyed later, in ~QObject, and must not call back into a
    // controller already half gone.
    _animation->disconnect(this);
}

void AnimationController::setDuration(int ms) { _durationMs = std::max(0, ms); }
void AnimationController::setReverseDuration(int ms) { _reverseDurationMs = std::max(0, ms); }

// A paused run counts too, so a held controller is still animating.
bool AnimationController::isAnimating() const { return _animation->state() != QAbstractAnimation::Stopped; }

// Between the ends the status stays as it was: setValue(0.4) on a completed controller leaves it
// completed.
void AnimationController::setValue(double value)
{
    _animation->stop();
    _repeating = false;
    _held = false;
    const double v = std::clamp(value, 0.0, 1.0);
    setValueInternal(v);
    if (v == 0) {
        setStatus(AnimationStatus::dismissed);
    } else if (v == 1) {
        setStatus(AnimationStatus::completed);
    }
}

void AnimationController::forward(std::optional<double> from)
{
    if (from) {
        setValue(*from);
    }
    // At 0.25 with a duration of 200 the run takes 200 * 0.75 = 150 ms, so the speed does not
    // depend on the start.
    runTo(1, static_cast<int>(std::lround(_durationMs * (1 - _value))), QEasingCurve::Linear);
}

void AnimationController::reverse(std::optional<double> from)
{
    if (from) {
        setValue(*from);
    }
    const int full = _reverseDurationMs > 0 ? _reverseDurationMs : _durationMs;
    runTo(0, static_cast<int>(std::lround(full * _value)), QEasingCurve::Linear);
}

void AnimationController::animateTo(double target, int durationMs, const QEasingCurve& curve)
{
    const double t = std::clamp(target, 0.0, 1.0);
    if (durationMs < 0) {
        const int full = t < _value && _reverseDurationMs > 0 ? _reverseDurationMs : _durationMs;
        durationMs = static_cast<int>(std::lround(full * std::abs(t - _value)));
    }
    runTo(t, durationMs, curve);
}

void AnimationController::runTo(double target, int durationMs, const QEasingCurve& curve)
{
    // Stopped before _repeating is cleared: Qt emits finished when an endless loop is stopped, and
    // onFinished() must still see a loop then. The key values below also need a stopped animation,
    // so that onAnimationValue() drops what setting them emits.
    _animation->stop();
    _repeating = false;
    _held = false;
    _target = target;
    const AnimationStatus direction = target >= _value ? AnimationStatus::forward : AnimationStatus::reverse;
    if (durationMs <= 0 || target == _value) {
        setValueInternal(target);
        // The status follows the direction, not the value: a run from 0 up to 0.5 also ends
        // completed.
        setStatus(direction == AnimationStatus::forward ? AnimationStatus::completed : AnimationStatus::dismissed);
        return;
    }
    _animation->setKeyValues({{0.0, _value}, {1.0, target}});
    _animation->setDuration(durationMs);
    _animation->setEasingCurve(curve);
    _animation->setLoopCount(1);
    setStatus(direction);
    _animation->start();
    // Must follow start(), since a stopped animation is left alone: a run begun in an inactive
    // scope is held at once.
    syncWithScope();
}

void AnimationController::repeat(bool pingPong)
{
    KORVEL_ASSERT(_durationMs > 0, return );
    _animation->stop();
    _repeating = true;
    _pingPong = pingPong;
    _held = false;
    if (pingPong) {
        _animation->setKeyValues({{0.0, 0.0}, {0.5, 1.0}, {1.0, 0.0}});
        _animation->setDuration(2 * _durationMs);
    } else {
        _animation->setKeyValues({{0.0, 0.0}, {1.0, 1.0}});
        _animation->setDuration(_durationMs);
    }
    _animation->setEasingCurve(QEasingCurve::Linear);
    _animation->setLoopCount(-1);
    // Read before start(), which goes back to time 0 and can overwrite _value. At 0.25 with a
    // duration of 1000 this is 250, where both shapes stand at 0.25: a quarter of the plain loop,
    // or a quarter of the way to the ping-pong's peak at 1000.
    const int startAt = static_cast<int>(std::lround(_value * _durationMs));
    setStatus(AnimationStatus::forward);
    _animation->start();
    _animation->setCurrentTime(startAt);
    syncWithScope();
}

void AnimationController::stop()
{
    _animation->stop();
    _repeating = false;
    _held = false;
}

void AnimationController::onAnimationValue(double value)
{
    if (_animation->state() == QAbstractAnimation::Stopped) {
        return; // the key values being replaced, not a frame
    }
    setValueInternal(value);
    if (_repeating && _pingPong) {
        // The first half of the doubled loop climbs, the second falls.
        setStatus(_animation->currentLoopTime() < _durationMs ? AnimationStatus::forward : AnimationStatus::reverse);
    }
}

void AnimationController::onFinished()
{
    if (_repeating) {
        return;
    }
    const bool up = _status == AnimationStatus::forward;
    setValueInternal(_target);
    setStatus(up ? AnimationStatus::completed : AnimationStatus::dismissed);
}

void AnimationController::setStatus(AnimationStatus status)
{
    if (status == _status) {
        return;
    }
    _status = status;
    emit statusChanged(status);
}

void AnimationController::setValueInternal(double value)
{
    if (value == _value) {
        return;
    }
    _value = value;
    emit valueChanged(value);
}

// Nothing else here pauses the animation, so Paused means held by a scope. The host is looked up
// anew on each call.
void AnimationController::syncWithScope()
{
    const QAbstractAnimation::State state = _animation->state();
    if (state == QAbstractAnimation::Stopped) {
        _held = false;
        return;
    }
    const bool active = AnimationScope::isActiveAt(hostWidget(parent()));
    if (state == QAbstractAnimation::Running && !active) {
        _animation->pause();
    } else if (state == QAbstractAnimation::Paused && active) {
        _animation->resume();
    }
    _held = !active;
}

CurvedValue::CurvedValue(AnimationController* controller, QEasingCurve curve, std::optional<QEasingCurve> reverseCurve)
    : QObject(controller), _controller(controller), _curve(std::move(curve)), _reverseCurve(std::move(reverseCurve))
{
    // The first direction after a rest wins: reverse() from 1 and then forward() midway keeps the
    // reverse curve until the controller is completed. A ping-pong loop begun at rest never rests
    // at its turns, so it stays on the forward curve.
    connect(controller, &AnimationController::statusChanged, this, [this](AnimationStatus status) {
        if (status == AnimationStatus::dismissed || status == AnimationStatus::completed) {
            _runDirection.reset();
        } else if (!_runDirection) {
            _runDirection = status;
        }
    });
    const AnimationStatus now = controller->status();
    if (now == AnimationStatus::forward || now == AnimationStatus::reverse) {
        _runDirection = now;
    }
}

double CurvedValue::value() const
{
    const double t = _controller->value();
    const bool reverse = _runDirection.value_or(_controller->status()) == AnimationStatus::reverse;
    if (reverse && _reverseCurve) {
        return _reverseCurve->valueForProgress(t);
    }
    return _curve.valueForProgress(t);
}

} // namespace korvel::ui
