#pragma once

// Animation controllers for the screens. A controller drives a value between 0 and 1 forward, in reverse, to a
// target or in a loop, on a QVariantAnimation, so Qt's animation timer paces it and a ManualAnimationDriver can
// step it in tests. A controller whose owning widget lies in an inactive AnimationScope holds still until the
// scope is active again (a page not shown, a window without focus).

#include <QEasingCurve>
#include <QObject>
#include <QPointer>
#include <optional>

class QVariantAnimation;
class QWidget;

namespace korvel::ui {

enum class AnimationStatus {
    dismissed, // at rest at 0
    forward,   // moving towards 1
    reverse,   // moving towards 0
    completed, // at rest at 1
};

// Marks a widget's subtree whose animations may run only while the scope is active. Scopes nest: a subtree is
// active when every scope above it is. The scope belongs to its widget.
class AnimationScope : public QObject {
    Q_OBJECT

public:
    explicit AnimationScope(QWidget* host);
    ~AnimationScope() override;

    // The scope placed on exactly this widget, or none.
    static AnimationScope* on(const QWidget* widget);
    // False when any scope at or above the widget is inactive.
    static bool isActiveAt(const QWidget* widget);

    bool isActive() const { return _active; }
    void setActive(bool active);

signals:
    void activeChanged(bool active);

private:
    QWidget* _host; // owns this scope
    bool _active = true;
};

class AnimationController : public QObject {
    Q_OBJECT

public:
    // A parent widget places the controller under that widget's animation scopes.
    explicit AnimationController(int durationMs, QObject* parent = nullptr);
    ~AnimationController() override;

    int duration() const { return _durationMs; }
    void setDuration(int ms);
    // The duration of reverse runs; 0 means the same as forward.
    int reverseDuration() const { return _reverseDurationMs; }
    void setReverseDuration(int ms);

    double value() const { return _value; }
    // Stops any run and jumps; at 0 the status becomes dismissed, at 1 completed.
    void setValue(double value);
    AnimationStatus status() const { return _status; }
    bool isAnimating() const;
    // Running but held by an inactive scope.
    bool isHeld() const { return _held; }

    // From the given or the current value to 1 (forward) or 0 (reverse), in the share of the duration that the
    // remaining distance takes.
    void forward(std::optional<double> from = {});
    void reverse(std::optional<double> from = {});
    // To any value in 0..1 along the curve; durationMs < 0 takes the share of the duration, as forward does.
    void animateTo(double target, int durationMs = -1, const QEasingCurve& curve = QEasingCurve::Linear);
    // Loops 0 -> 1 (or 0 -> 1 -> 0 with pingPong) from the current value until stop().
    void repeat(bool pingPong = false);
    // Stops where it is; the status stays as it was (a stopped run is no error, its end just never comes).
    void stop();
    // Stops and returns to 0.
    void reset() { setValue(0); }

signals:
    void valueChanged(double value);
    void statusChanged(AnimationStatus status);

private:
    friend class AnimationScope;

    void runTo(double target, int durationMs, const QEasingCurve& curve);
    void onAnimationValue(double value);
    void onFinished();
    void setStatus(AnimationStatus status);
    void setValueInternal(double value);
    void syncWithScope();

    QVariantAnimation* _animation; // child
    int _durationMs;
    int _reverseDurationMs = 0;
    double _value = 0;
    double _target = 0;
    bool _repeating = false;
    bool _pingPong = false;
    bool _held = false;
    AnimationStatus _status = AnimationStatus::dismissed;
};

// A value drawn from a controller through a curve, with its own curve for reverse runs (the forward curve when
// none is given). The curve of the direction a run started in stays until the controller comes to rest, so a run
// turned around midway does not jump between curves.
class CurvedValue : public QObject {
    Q_OBJECT

public:
    CurvedValue(AnimationController* controller, QEasingCurve curve, std::optional<QEasingCurve> reverseCurve = {});
    double value() const;

private:
    AnimationController* _controller; // parent
    QEasingCurve _curve;
    std::optional<QEasingCurve> _reverseCurve;
    std::optional<AnimationStatus> _runDirection;
};

} // namespace korvel::ui
