#include "pages/home/delay_chip_motion.h"

#include "ui/animation.h"
#include "ui/color_ext.h"

#include <algorithm>

namespace korvel::home {

DelayChipMotion::DelayChipMotion(QObject* parent)
    : QObject(parent), _controller(new ui::AnimationController(kCycleMs, this))
{
    connect(_controller, &ui::AnimationController::valueChanged, this, &DelayChipMotion::onFrame);
}

QColor DelayChipMotion::observe(int row, const QColor& color, bool testing)
{
    const auto it = _chips.find(row);
    if (it == _chips.end()) {
        _chips.insert(row, Chip{color, color, _elapsedMs, false, testing});
        if (testing) {
            startIfIdle();
        }
        return color;
    }
    Chip& chip = *it;
    if (chip.to != color) {
        chip.from = shown(chip);
        chip.to = color;
        chip.startedMs = _elapsedMs;
        chip.changing = true;
    }
    chip.testing = testing;
    if (chip.changing || chip.testing) {
        startIfIdle();
    }
    // A chip that came to rest is noticed by the next frame, which stops the controller when nothing else moves.
    return shown(chip);
}

QColor DelayChipMotion::color(int row) const
{
    const auto it = _chips.constFind(row);
    return it == _chips.constEnd() ? QColor() : shown(*it);
}

double DelayChipMotion::phase() const { return _controller->value(); }

bool DelayChipMotion::isRunning() const { return _controller->isAnimating(); }

QColor DelayChipMotion::shown(const Chip& chip) const
{
    if (!chip.changing) {
        return chip.to;
    }
    const double t = std::clamp((_elapsedMs - chip.startedMs) / kColorMs, 0.0, 1.0);
    return ui::color_ext::blend(chip.from, chip.to, t);
}

void DelayChipMotion::onFrame(double value)
{
    // The controller loops over the arc's cycle; the time since the last frame is the distance moved, past a wrap.
    double moved = value - _lastValue;
    if (moved < 0) {
        moved += 1;
    }
    _lastValue = value;
    _elapsedMs += moved * kCycleMs;

    QList<int> rows;
    for (auto it = _chips.begin(); it != _chips.end(); ++it) {
        Chip& chip = *it;
        if (chip.changing || chip.testing) {
            rows.append(it.key());
        }
        // Painted once more at its end colour, then at rest.
        if (chip.changing && _elapsedMs - chip.startedMs >= kColorMs) {
            chip.changing = false;
        }
    }
    if (!rows.isEmpty()) {
        emit rowsMoved(rows);
    }
    syncRunning();
}

void DelayChipMotion::startIfIdle()
{
    if (!_controller->isAnimating()) {
        _lastValue = _controller->value();
        _controller->repeat();
    }
}

void DelayChipMotion::syncRunning()
{
    const bool moving =
        std::any_of(_chips.cbegin(), _chips.cend(), [](const Chip& chip) { return chip.changing || chip.testing; });
    if (moving) {
        startIfIdle();
    } else if (_controller->isAnimating()) {
        _controller->stop();
    }
}

} // namespace korvel::home
