/*
 * Draws linear and circular progress and puts a turning ring on busy buttons. An
 * AnimationController supplies the phase for all indeterminate motion, and each change of it
 * triggers a repaint that works out the shape afresh. In the indicators, setValue and the show and
 * hide events meet in syncMotion, which decides whether the cycle runs. A busy button instead owns
 * a named cycle as a direct child, and that child's existence is the busy state.
 */
#include "ui/progress.h"

#include "ui/animation.h"
#include "ui/control_colors.h"
#include "ui/motion.h"
#include "ui/paint.h"

#include <QAbstractButton>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <tuple>

namespace korvel::ui {
namespace {

constexpr int kLinearCycleMs = 1800;
constexpr double kStroke = 4;
// Holds the button's own minimum width while setButtonBusy has it raised.
const char* const kIdleMinimumWidth = "korvelIdleMinimumWidth";
const char* const kBusyIconCycleName = "busyIconCycle";

// An icon that draws the indeterminate arc at its cycle's current position. It is drawn opaque, so the style tints
// it in the button's content colour like any other icon.
class BusyRingIconEngine : public QIconEngine {
public:
    // The cycle belongs to the button, while copies of the icon may live longer. The QPointer then
    // turns null and the ring is drawn at phase 0.
    explicit BusyRingIconEngine(AnimationController* cycle) : _cycle(cycle) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        // A ninth of the width but at least 2: 18 gives 2, 27 gives 3. The inset of a whole stroke
        // leaves room for the half that falls outside the path.
        const double stroke = std::max(2.0, rect.width() / 9.0);
        const QRectF ring = QRectF(rect).adjusted(stroke, stroke, -stroke, -stroke);
        const auto [startDeg, spanDeg] = indeterminateArc(_cycle ? _cycle->value() : 0.0);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(Qt::black, stroke, Qt::SolidLine, Qt::RoundCap));
        painter->drawArc(ring, static_cast<int>(startDeg * 16), static_cast<int>(spanDeg * 16));
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        // A new pixmap's content is undefined, and tinting goes by alpha, so it must start out
        // transparent.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, pixmap.rect(), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new BusyRingIconEngine(_cycle); }

private:
    QPointer<AnimationController> _cycle;
};

} // namespace

// Head and tail are clockwise angles from twelve o'clock. Phase 0 gives (90, -10); at 0.5 the head
// is at 540 and the tail at 270, which gives (-180, -280).
std::pair<double, double> indeterminateArc(double phase)
{
    // The arc grows over the first half of the cycle and shrinks over the second while it turns.
    const double grow = phase < 0.5 ? curves::standard().valueForProgress(phase * 2) : 1.0;
    const double shrink = phase < 0.5 ? 0.0 : curves::standard().valueForProgress(phase * 2 - 1);
    const double head = 270 * grow + 540 * phase;
    const double tail = 270 * shrink + 540 * phase;
    // The fixed 10 degrees keep the arc visible when head and tail meet. The span is negative
    // because drawArc counts anticlockwise.
    return {90 - tail, -(10 + head - tail)};
}

ProgressIndicator::ProgressIndicator(int cycleMs, QWidget* parent)
    : QWidget(parent), _cycle(new AnimationController(cycleMs, this))
{
    connect(_cycle, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

// Clamping comes before the comparison, so 1.5 on an indicator already at 1 changes nothing. An
// empty value differs from every number, so switching to indeterminate gets through.
void ProgressIndicator::setValue(std::optional<double> value)
{
    if (value) {
        value = std::clamp(*value, 0.0, 1.0);
    }
    if (value == _value) {
        return;
    }
    _value = value;
    syncMotion();
    update();
}

double ProgressIndicator::phase() const { return _cycle->value(); }
// A held cycle does not count as animating here, whereas syncMotion asks the cycle alone and so
// does not restart a held one.
bool ProgressIndicator::isAnimating() const { return _cycle->isAnimating() && !_cycle->isHeld(); }

void ProgressIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    syncMotion();
}

void ProgressIndicator::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    syncMotion();
}

// Can be called at any time: it acts only when the wanted state differs from the cycle's, so a
// running cycle is not thrown back to its start. Stopping resets the phase, and the next run
// begins at 0.
void ProgressIndicator::syncMotion()
{
    const bool run = isIndeterminate() && isVisible();
    if (run && !_cycle->isAnimating()) {
        _cycle->repeat();
    } else if (!run && _cycle->isAnimating()) {
        _cycle->stop();
        _cycle->setValue(0);
    }
}

LinearProgress::LinearProgress(QWidget* parent) : ProgressIndicator(kLinearCycleMs, parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize LinearProgress::sizeHint() const { return {240, static_cast<int>(kStroke)}; }

std::pair<double, double> LinearProgress::segment() const
{
    if (const auto v = value()) {
        return {0.0, *v};
    }
    // The head runs ahead on a decelerating curve, the tail follows on the standard one.
    const double t = phase();
    // The factor 1.3 brings the head to the end once its curve passes about 0.77, while the tail
    // stays at 0 until its own passes about 0.23. Both are 0 at phase 0 and 1 at phase 1, so the
    // bar is empty where the cycle wraps.
    const double head = std::min(1.0, curves::decelerate().valueForProgress(t) * 1.3);
    const double tail = std::clamp(curves::standard().valueForProgress(t) * 1.3 - 0.3, 0.0, 1.0);
    return {tail, head};
}

void LinearProgress::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const ProgressColors c = progressColors(Theme::of(this));
    const QRectF track(0, (height() - kStroke) / 2, width(), kStroke);
    fillRounded(&p, track, kStroke / 2, c.track);
    const auto [from, to] = segment();
    if (to > from) {
        // On a 240 wide track, a value of 0.25 gives a bar of 60 from the left edge.
        const QRectF bar(track.left() + from * track.width(), track.top(), (to - from) * track.width(), kStroke);
        fillRounded(&p, bar, kStroke / 2, isEnabled() ? c.indicator : Theme::of(this).outlineVariant());
    }
}

CircularProgress::CircularProgress(QWidget* parent) : ProgressIndicator(kIndeterminateCycleMs, parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize CircularProgress::sizeHint() const { return {48, 48}; }

void CircularProgress::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ProgressColors c = progressColors(Theme::of(this));
    // At 48 x 48 the side is 36; the stroke adds 2 all round, which leaves 4 free at each edge.
    const double side = std::min(width(), height()) - kStroke - 8;
    const QRectF ring((width() - side) / 2, (height() - side) / 2, side, side);
    double startDeg = 90;
    double spanDeg = 0;
    if (const auto v = value()) {
        p.setPen(QPen(c.track, kStroke));
        p.drawEllipse(ring);
        spanDeg = -360 * *v;
    } else {
        std::tie(startDeg, spanDeg) = indeterminateArc(phase());
    }
    // With round caps even an empty arc could leave a dot, so a value of 0 shows the track alone.
    if (spanDeg != 0) {
        const QColor indicator = _color.isValid() ? _color : c.indicator;
        p.setPen(
            QPen(isEnabled() ? indicator : Theme::of(this).outlineVariant(), kStroke, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(ring, static_cast<int>(startDeg * 16), static_cast<int>(spanDeg * 16));
    }
}

void CircularProgress::setColor(const QColor& color)
{
    _color = color;
    update();
}

// Repeated busy calls update only the label; the ring keeps turning and the saved width is not
// overwritten by the raised one. The icon is used only when busy is false, and enabling the button
// again is left to the caller.
void setButtonBusy(QAbstractButton* button, bool busy, const QString& label, const QIcon& icon)
{
    if (!button) {
        return;
    }
    button->setText(label);
    auto* cycle =
        button->findChild<AnimationController*>(QLatin1String(kBusyIconCycleName), Qt::FindDirectChildrenOnly);
    if (busy) {
        // A busy button takes no second press; the style still draws it in its enabled colours.
        button->setEnabled(false);
        if (!cycle) {
            // A button not yet shown has no laid-out width, so its size hint stands in. The old
            // minimum must be saved before it is raised.
            const int width = button->isVisible() ? button->width() : button->sizeHint().width();
            button->setProperty(kIdleMinimumWidth, button->minimumWidth());
            button->setMinimumWidth(std::max(button->minimumWidth(), width));
            cycle = new AnimationController(kIndeterminateCycleMs, button);
            cycle->setObjectName(QLatin1String(kBusyIconCycleName));
            QObject::connect(cycle, &AnimationController::valueChanged, button, [button] {
                if (button->isVisible()) {
                    button->update();
                }
            });
            cycle->repeat();
            // QIcon takes ownership of the engine.
            button->setIcon(QIcon(new BusyRingIconEngine(cycle)));
        }
        return;
    }
    if (cycle) {
        // Deleted at once, not later, so that isButtonBusy is false on return and a new busy call
        // starts a fresh cycle.
        delete cycle;
        button->setMinimumWidth(button->property(kIdleMinimumWidth).toInt());
    }
    button->setIcon(icon);
}

bool isButtonBusy(const QAbstractButton* button)
{
    return button
           && button->findChild<AnimationController*>(QLatin1String(kBusyIconCycleName), Qt::FindDirectChildrenOnly);
}

} // namespace korvel::ui
