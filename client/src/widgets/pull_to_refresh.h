#pragma once

// Pull-to-refresh for a scroll area. Pulling the content down while the area is at its top (a mouse or touch drag
// that starts on plain content, or a trackpad scrolling on past the top) slides a ring down from the top edge and
// the content of a scroll area down with it, so the ring stands in the gap above the content rather than over it;
// released past the threshold it runs the area's refresh action and turns until the action ends, released short of
// it springs back. Drags that begin on something that needs them (sliders, scroll bars, text fields, selectable
// text, drag handles) stay theirs.

#include <QCoroTask>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;
class QMouseEvent;
class QWheelEvent;

namespace korvel::ui {
class AnimationController;
}

namespace korvel::widgets {

class PullToRefresh;
class PullInputFilter;

// The ring: a small disc with the arc in the theme's primary colour, read at every paint.
class RefreshRing : public QWidget {
    Q_OBJECT

public:
    explicit RefreshRing(PullToRefresh* pull, QWidget* parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PullToRefresh* _pull; // owns the area that owns this ring
};

class PullToRefresh : public QObject {
    Q_OBJECT

public:
    // The action runs until its task ends.
    using Action = std::function<QCoro::Task<>()>;
    // The action runs until it calls done (once; later calls are ignored).
    using CallbackAction = std::function<void(std::function<void()> done)>;

    enum class Phase {
        idle,
        pulling,       // following a drag or a trackpad
        springingBack, // released short of the threshold
        refreshing,    // the action runs
        finishing,     // the action ended: the ring shrinks away
    };

    // The area's pull, made on the first call; a later call only replaces the action. The area owns it.
    static PullToRefresh* attach(QAbstractScrollArea* area, Action action);
    static PullToRefresh* attach(QAbstractScrollArea* area, CallbackAction action);
    static PullToRefresh* of(const QAbstractScrollArea* area);

    // Distances in logical pixels.
    static constexpr double kSlop = 8;         // of drag before a pull begins
    static constexpr double kDragFactor = 0.5; // the ring moves half as far as the pointer
    static constexpr double kThreshold = 64;   // of pull that runs the action on release
    static constexpr double kMaxPull = 96;
    static constexpr int kDisc = 40;
    static constexpr int kRingSize = kDisc + 8; // room for the disc's shadow
    static constexpr double kStroke = 2.5;
    static constexpr int kSpringBackMs = 200;
    static constexpr int kFinishMs = 200;

    ~PullToRefresh() override;

    Phase phase() const { return _phase; }
    bool isRefreshing() const { return _phase == Phase::refreshing; }
    // How far the ring has come down.
    double pull() const;
    // The ring's size while it goes away, 1 otherwise.
    double scale() const;
    // How far the content of a scroll area stands below its place: the pull, taken back as the ring goes away.
    int contentShift() const;
    // The indeterminate cycle's position while refreshing.
    double cyclePhase() const;
    RefreshRing* ring() const { return _ring; }
    QAbstractScrollArea* area() const;

    // Whether a press on the widget leaves its drag alone (the widget, or one of its ancestors up to the area's
    // viewport, needs drags itself).
    bool pressCanPull(QWidget* target) const;

signals:
    void phaseChanged(Phase phase);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class PullInputFilter;

    PullToRefresh(QAbstractScrollArea* area);

    // A mouse or wheel event to any widget, from the one filter every pull shares; true takes it.
    bool input(QObject* watched, QEvent* event);
    bool atTop() const;
    bool owns(QWidget* receiver) const;
    bool isFirstSighting(QEvent* event);
    bool onPress(QWidget* receiver, QMouseEvent* event);
    bool onMove(QMouseEvent* event);
    bool onRelease();
    bool onWheel(QWidget* receiver, QWheelEvent* event);
    void beginPull();
    void setPull(double pull);
    void release();
    void startRefresh();
    void endRefresh(int run);
    void setPhase(Phase phase);
    void placeRing();
    void shiftContent();

    QPointer<QAbstractScrollArea> _area; // owns this
    RefreshRing* _ring;                  // child of the area
    ui::AnimationController* _motion;    // the pull as a share of kMaxPull while not dragged
    ui::AnimationController* _cycle;     // the turning arc while refreshing
    ui::AnimationController* _shrink;    // the ring going away after the action
    Action _action;
    CallbackAction _callbackAction;
    Phase _phase = Phase::idle;
    int _run = 0;
    // The content of a scroll area, its place as the area puts it, and how far below that it stands now.
    QPointer<QWidget> _content;
    int _restTop = 0;
    int _shift = 0;
    bool _shifting = false;

    // A press that may become a pull.
    bool _pressed = false;
    QPointF _pressAt;
    QPointer<QWidget> _pressTarget;
    bool _wheelPull = false;
    bool _sendingCancel = false;
    // The last event seen, so its propagation to the parents is not taken twice.
    int _lastType = 0;
    quint64 _lastTimestamp = 0;
    QPointF _lastGlobal;
};

} // namespace korvel::widgets
