#include "ui/switch.h"

#include "ui/animation.h"
#include "ui/control_colors.h"
#include "ui/material_style.h"
#include "ui/motion.h"
#include "ui/paint.h"

#include <QPainter>
#include <QStyleOption>

namespace korvel::ui {
namespace {

constexpr double kTrackWidth = 52;
constexpr double kTrackHeight = 32;
constexpr int kMargin = 4; // room for the state layer around the handle

} // namespace

Switch::Switch(QWidget* parent)
    : QAbstractButton(parent),
      _slide(new AnimationController(durations::stateChange, this)),
      _curve(new CurvedValue(_slide, curves::standard()))
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::toggled, this, &Switch::followCheckState);
    connect(_slide, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

QSize Switch::sizeHint() const
{
    return {static_cast<int>(kTrackWidth) + 2 * kMargin, static_cast<int>(kTrackHeight) + 2 * kMargin};
}

double Switch::handlePosition() const { return _curve->value(); }

bool Switch::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void Switch::checkStateSet() { followCheckState(); }

void Switch::followCheckState()
{
    // A switch that is not on screen yet has nothing to slide.
    // Reached both from setChecked and from toggled (a click only emits the latter); the second call finds the
    // handle already on its way.
    const AnimationStatus heading = isChecked() ? AnimationStatus::forward : AnimationStatus::reverse;
    if (!isVisible()) {
        _slide->setValue(isChecked() ? 1 : 0);
    } else if (_slide->status() != heading) {
        isChecked() ? _slide->forward() : _slide->reverse();
    }
}

void Switch::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    ControlState state = controlState(option);
    state.checked = isChecked();
    state.pressed = isDown();
    const SwitchColors c = switchColors(Theme::of(this), state);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track((width() - kTrackWidth) / 2, (height() - kTrackHeight) / 2, kTrackWidth, kTrackHeight);
    fillRounded(&p, track, kTrackHeight / 2, c.track);
    strokeRounded(&p, track, kTrackHeight / 2, c.trackOutline, 2);

    const double t = handlePosition();
    const QPointF centre(track.left() + kTrackHeight / 2 + t * (kTrackWidth - kTrackHeight), track.center().y());
    // The handle grows from 16 to 24 as it slides on, and to 28 while pressed.
    const double diameter = state.pressed && state.enabled ? c.handleDiameter : 16 + 8 * t;
    fillCircle(&p, centre, 40, c.stateLayer);
    fillCircle(&p, centre, diameter, c.handle);
}

} // namespace korvel::ui
