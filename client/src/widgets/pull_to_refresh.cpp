#include "widgets/pull_to_refresh.h"

#include "ui/animation.h"
#include "ui/motion.h"
#include "ui/progress.h"
#include "ui/theme.h"
#include "util/common_print.h"
#include "util/detached.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace korvel::widgets {
namespace {

bool dragCursor(const QWidget* widget)
{
    if (!widget->testAttribute(Qt::WA_SetCursor)) {
        return false;
    }
    switch (widget->cursor().shape()) {
    case Qt::IBeamCursor:
    case Qt::SizeVerCursor:
    case Qt::SizeHorCursor:
    case Qt::SizeAllCursor:
    case Qt::SizeBDiagCursor:
    case Qt::SizeFDiagCursor:
    case Qt::SplitVCursor:
    case Qt::SplitHCursor:
    case Qt::OpenHandCursor:
    case Qt::ClosedHandCursor:
        return true;
    default:
        return false;
    }
}

bool takesDrags(const QWidget* widget)
{
    // A handle drawn by hand says so with its drag cursor.
    if (dragCursor(widget)) {
        return true;
    }
    if (qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QLineEdit*>(widget)
        || qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget)
        || qobject_cast<const QAbstractSpinBox*>(widget)) {
        return true;
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return label->textInteractionFlags() & Qt::TextSelectableByMouse;
    }
    // A list inside the content that is scrolled down itself scrolls back first.
    if (const auto* inner = qobject_cast<const QAbstractScrollArea*>(widget)) {
        const QScrollBar* bar = inner->verticalScrollBar();
        return bar && bar->value() > bar->minimum();
    }
    return false;
}

QCoro::Task<> runRefresh(QPointer<PullToRefresh> pull, PullToRefresh::Action action, std::function<void()> done)
{
    try {
        co_await action();
    } catch (...) {
        CommonPrint::logCaught(QStringLiteral("refreshing a pulled list"));
    }
    if (pull) {
        done();
    }
}

} // namespace

// The application-wide filter every pull shares: one filter however many pulls exist, made with the first pull and
// gone with the last. The pulls, newest first as separate filters would hear of the event.
class PullInputFilter : public QObject {
public:
    static void add(PullToRefresh* pull)
    {
        if (!_shared) {
            _shared = new PullInputFilter;
            qApp->installEventFilter(_shared);
        }
        _shared->_pulls.prepend(pull);
    }

    static void remove(PullToRefresh* pull)
    {
        if (!_shared) {
            return;
        }
        _shared->_pulls.removeOne(pull);
        if (_shared->_pulls.isEmpty()) {
            delete _shared;
            _shared = nullptr;
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease
            && type != QEvent::Wheel) {
            return false;
        }
        // A pull may go while another handles the event.
        QList<QPointer<PullToRefresh>> pulls;
        pulls.reserve(_pulls.size());
        for (PullToRefresh* pull : std::as_const(_pulls)) {
            pulls.append(pull);
        }
        for (const QPointer<PullToRefresh>& pull : std::as_const(pulls)) {
            if (pull && pull->input(watched, event)) {
                return true;
            }
        }
        return false;
    }

private:
    static inline PullInputFilter* _shared = nullptr;
    QList<PullToRefresh*> _pulls;
};

RefreshRing::RefreshRing(PullToRefresh* pull, QWidget* parent) : QWidget(parent), _pull(pull)
{
    setObjectName(QStringLiteral("refreshRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

QSize RefreshRing::sizeHint() const { return {PullToRefresh::kRingSize, PullToRefresh::kRingSize}; }

void RefreshRing::paintEvent(QPaintEvent*)
{
    const ui::Theme& theme = ui::Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    p.translate(centre);
    p.scale(_pull->scale(), _pull->scale());
    const double disc = PullToRefresh::kDisc;
    // A soft shadow under the disc, as a raised surface casts.
    QColor shadow = theme.shadow();
    for (int i = 3; i >= 1; --i) {
        shadow.setAlphaF(0.07);
        p.setPen(Qt::NoPen);
        p.setBrush(shadow);
        p.drawEllipse(QPointF(0, 1), disc / 2 + i, disc / 2 + i);
    }
    p.setBrush(theme.surfaceContainerHigh());
    p.drawEllipse(QPointF(0, 0), disc / 2, disc / 2);

    const double side = 20;
    const QRectF arc(-side / 2, -side / 2, side, side);
    double startDeg = 90;
    double spanDeg = 0;
    if (_pull->phase() == PullToRefresh::Phase::refreshing || _pull->phase() == PullToRefresh::Phase::finishing) {
        std::tie(startDeg, spanDeg) = ui::indeterminateArc(_pull->cyclePhase());
    } else {
        // While pulled the arc grows towards the threshold and turns with the pull.
        const double share = std::min(1.0, _pull->pull() / PullToRefresh::kThreshold);
        startDeg = 90 - 270 * _pull->pull() / PullToRefresh::kMaxPull;
        spanDeg = -std::max(10.0, 290 * share);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(theme.primary(), PullToRefresh::kStroke, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(arc, static_cast<int>(startDeg * 16), static_cast<int>(spanDeg * 16));
}

PullToRefresh::PullToRefresh(QAbstractScrollArea* area)
    : QObject(area),
      _area(area),
      _ring(new RefreshRing(this, area)),
      _motion(new ui::AnimationController(kSpringBackMs, area)),
      _cycle(new ui::AnimationController(ui::kIndeterminateCycleMs, area)),
      _shrink(new ui::AnimationController(kFinishMs, area))
{
    _ring->hide();
    connect(_motion, &ui::AnimationController::valueChanged, this, [this] { placeRing(); });
    connect(_motion, &ui::AnimationController::statusChanged, this, [this](ui::AnimationStatus status) {
        if (_phase == Phase::springingBack && status == ui::AnimationStatus::dismissed) {
            _ring->hide();
            setPhase(Phase::idle);
        }
    });
    connect(_cycle, &ui::AnimationController::valueChanged, _ring, qOverload<>(&QWidget::update));
    connect(_shrink, &ui::AnimationController::valueChanged, this, [this] { placeRing(); });
    connect(_shrink, &ui::AnimationController::statusChanged, this, [this](ui::AnimationStatus status) {
        if (_phase == Phase::finishing && status == ui::AnimationStatus::completed) {
            _cycle->stop();
            _motion->setValue(0);
            _shrink->setValue(0);
            _ring->hide();
            setPhase(Phase::idle);
        }
    });
    area->installEventFilter(this);
    PullInputFilter::add(this);
}

PullToRefresh::~PullToRefresh() { PullInputFilter::remove(this); }

PullToRefresh* PullToRefresh::of(const QAbstractScrollArea* area)
{
    return area ? area->findChild<PullToRefresh*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

PullToRefresh* PullToRefresh::attach(QAbstractScrollArea* area, Action action)
{
    PullToRefresh* pull = of(area);
    if (!pull) {
        pull = new PullToRefresh(area);
    }
    pull->_action = std::move(action);
    pull->_callbackAction = nullptr;
    return pull;
}

PullToRefresh* PullToRefresh::attach(QAbstractScrollArea* area, CallbackAction action)
{
    PullToRefresh* pull = attach(area, Action());
    pull->_callbackAction = std::move(action);
    return pull;
}

QAbstractScrollArea* PullToRefresh::area() const { return _area; }
double PullToRefresh::pull() const { return _motion->value() * kMaxPull; }
double PullToRefresh::scale() const { return 1.0 - _shrink->value(); }
double PullToRefresh::cyclePhase() const { return _cycle->value(); }
int PullToRefresh::contentShift() const { return _shift; }

bool PullToRefresh::atTop() const
{
    const QScrollBar* bar = _area->verticalScrollBar();
    return !bar || bar->value() <= bar->minimum();
}

bool PullToRefresh::owns(QWidget* receiver) const
{
    QWidget* viewport = _area->viewport();
    if (!receiver || !receiver->isVisible() || (receiver != viewport && !viewport->isAncestorOf(receiver))) {
        return false;
    }
    // A pull of an area nested in this one belongs to that area.
    for (QWidget* w = receiver; w && w != viewport; w = w->parentWidget()) {
        const auto* inner = qobject_cast<const QAbstractScrollArea*>(w);
        if (inner && of(inner)) {
            return false;
        }
    }
    return true;
}

bool PullToRefresh::pressCanPull(QWidget* target) const
{
    for (QWidget* w = target; w && w != _area->viewport(); w = w->parentWidget()) {
        if (takesDrags(w)) {
            return false;
        }
    }
    return true;
}

bool PullToRefresh::isFirstSighting(QEvent* event)
{
    // A mouse or wheel event that a widget ignores goes on to its parents: the same event, seen again.
    const auto* input = static_cast<QSinglePointEvent*>(event);
    if (event->type() == _lastType && input->timestamp() == _lastTimestamp && input->globalPosition() == _lastGlobal) {
        return false;
    }
    _lastType = event->type();
    _lastTimestamp = input->timestamp();
    _lastGlobal = input->globalPosition();
    return true;
}

bool PullToRefresh::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _area && event->type() == QEvent::Resize && _ring->isVisible()) {
        placeRing();
    }
    // The area places its content anew now and then (a resize, a change of the content's size): while the content
    // is shifted, it goes straight back below, before anything is painted.
    if (watched == _content && event->type() == QEvent::Move && !_shifting && _shift != 0
        && _content->y() != _restTop + _shift) {
        placeRing();
    }
    return false;
}

bool PullToRefresh::input(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == _area || _sendingCancel || !watched->isWidgetType() || !_area || !isFirstSighting(event)) {
        return false;
    }
    auto* receiver = static_cast<QWidget*>(watched);
    switch (type) {
    case QEvent::MouseButtonPress:
        return onPress(receiver, static_cast<QMouseEvent*>(event));
    case QEvent::MouseMove:
        return onMove(static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonRelease:
        return onRelease();
    default:
        return onWheel(receiver, static_cast<QWheelEvent*>(event));
    }
}

bool PullToRefresh::onPress(QWidget* receiver, QMouseEvent* event)
{
    _pressed = false;
    if (event->button() != Qt::LeftButton || _phase != Phase::idle || !owns(receiver) || !atTop()
        || !pressCanPull(receiver)) {
        return false;
    }
    _pressed = true;
    _pressAt = event->globalPosition();
    _pressTarget = receiver;
    return false;
}

bool PullToRefresh::onMove(QMouseEvent* event)
{
    if (!_pressed) {
        return false;
    }
    if (!(event->buttons() & Qt::LeftButton)) {
        return onRelease();
    }
    const QPointF moved = event->globalPosition() - _pressAt;
    if (_phase != Phase::pulling) {
        const double along = moved.y();
        const double across = std::abs(moved.x());
        if (along > kSlop && along > across && atTop()) {
            beginPull();
        } else if (-along > kSlop || across > kSlop) {
            // Another kind of drag: it stays with whoever has it.
            _pressed = false;
        }
        return _phase == Phase::pulling;
    }
    setPull(std::clamp((moved.y() - kSlop) * kDragFactor, 0.0, kMaxPull));
    return true;
}

bool PullToRefresh::onRelease()
{
    if (!_pressed) {
        return false;
    }
    _pressed = false;
    if (_phase != Phase::pulling || _wheelPull) {
        return false;
    }
    release();
    return true;
}

bool PullToRefresh::onWheel(QWidget* receiver, QWheelEvent* event)
{
    // Only a trackpad says where its scroll begins and ends; a wheel's notches never pull.
    const Qt::ScrollPhase scrollPhase = event->phase();
    if (scrollPhase == Qt::NoScrollPhase || scrollPhase == Qt::ScrollMomentum) {
        return _phase == Phase::pulling && _wheelPull;
    }
    if (_phase == Phase::pulling && _wheelPull) {
        if (scrollPhase == Qt::ScrollEnd) {
            _wheelPull = false;
            release();
            return true;
        }
        setPull(std::clamp(pull() + event->pixelDelta().y() * kDragFactor, 0.0, kMaxPull));
        return true;
    }
    if (scrollPhase != Qt::ScrollUpdate || _phase != Phase::idle || event->pixelDelta().y() <= 0 || !owns(receiver)
        || !atTop()) {
        return false;
    }
    _wheelPull = true;
    beginPull();
    setPull(std::clamp(event->pixelDelta().y() * kDragFactor, 0.0, kMaxPull));
    return true;
}

void PullToRefresh::beginPull()
{
    _motion->stop();
    _shrink->setValue(0);
    setPhase(Phase::pulling);
    _ring->show();
    _ring->raise();
    placeRing();
    if (!_wheelPull && _pressTarget) {
        // What the press went to lets go without a click, as a release far outside it.
        const QPointF far(-QWIDGETSIZE_MAX, -QWIDGETSIZE_MAX);
        QMouseEvent cancel(QEvent::MouseButtonRelease, far, far, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        _sendingCancel = true;
        QCoreApplication::sendEvent(_pressTarget, &cancel);
        _sendingCancel = false;
    }
}

void PullToRefresh::setPull(double pull) { _motion->setValue(pull / kMaxPull); }

void PullToRefresh::release()
{
    if (pull() >= kThreshold) {
        startRefresh();
        return;
    }
    setPhase(Phase::springingBack);
    if (_motion->value() <= 0) {
        _ring->hide();
        setPhase(Phase::idle);
        return;
    }
    // A short pull goes back in less time than one from the threshold.
    const int ms = std::max(1, static_cast<int>(kSpringBackMs * pull() / kThreshold));
    _motion->animateTo(0, ms, ui::curves::standard());
}

void PullToRefresh::startRefresh()
{
    const int run = ++_run;
    setPhase(Phase::refreshing);
    _motion->animateTo(kThreshold / kMaxPull, kSpringBackMs, ui::curves::standard());
    _cycle->repeat();
    const QPointer self(this);
    const std::function<void()> done = [self, run] {
        if (self) {
            self->endRefresh(run);
        }
    };
    // The action may rebuild the page and with it this area: nothing of this is touched once it has started.
    if (_action) {
        QCoro::Task<> task = runRefresh(self, _action, done);
        detached(std::move(task), self ? static_cast<const QObject*>(self.data()) : qApp);
    } else if (_callbackAction) {
        const CallbackAction action = _callbackAction;
        action(done);
    } else {
        endRefresh(run);
    }
}

void PullToRefresh::endRefresh(int run)
{
    if (run != _run || _phase != Phase::refreshing) {
        return;
    }
    setPhase(Phase::finishing);
    _shrink->animateTo(1, kFinishMs, ui::curves::standard());
}

void PullToRefresh::setPhase(Phase phase)
{
    if (phase == _phase) {
        return;
    }
    _phase = phase;
    emit phaseChanged(phase);
}

void PullToRefresh::placeRing()
{
    if (!_area) {
        return;
    }
    shiftContent();
    const QRect viewport = _area->viewport()->geometry();
    // The disc comes out from under the top edge; at the threshold it stands a little below it, its lower edge where
    // the shifted content begins.
    const int top = viewport.top() + qRound(pull()) - kRingSize + 4;
    _ring->move(viewport.left() + (viewport.width() - kRingSize) / 2, top);
    _ring->raise();
    _ring->update();
}

void PullToRefresh::shiftContent()
{
    // The content of a scroll area comes down inside its viewport; other areas keep theirs where it is, the ring
    // over it.
    auto* scroll = qobject_cast<QScrollArea*>(_area.data());
    QWidget* content = scroll ? scroll->widget() : nullptr;
    if (content != _content) {
        _content = content;
        _shift = 0;
        if (content) {
            content->installEventFilter(this);
        }
    }
    if (!content) {
        return;
    }
    // At rest, or placed anew by the area since the last shift: where the content is now is its place.
    if (_shift == 0 || content->y() != _restTop + _shift) {
        _restTop = content->y();
    }
    const int shift = _phase == Phase::idle ? 0 : qRound(pull() * scale());
    if (content->y() != _restTop + shift) {
        _shifting = true;
        content->move(content->x(), _restTop + shift);
        _shifting = false;
    }
    _shift = shift;
}

} // namespace korvel::widgets
