#pragma once

// Material 3 progress indicators, determinate (a value in 0..1) or indeterminate (no value). The indeterminate
// motion runs only while the indicator is shown and its animation scope is active.

#include <QIcon>
#include <QWidget>
#include <optional>
#include <utility>

class QAbstractButton;

namespace korvel::ui {

class AnimationController;

// One cycle of the indeterminate ring.
inline constexpr int kIndeterminateCycleMs = 1333;

// The indeterminate ring's arc at a cycle position 0..1: start and span in degrees, counted as QPainter::drawArc
// does (anticlockwise from three o'clock).
std::pair<double, double> indeterminateArc(double phase);

class ProgressIndicator : public QWidget {
    Q_OBJECT

public:
    std::optional<double> value() const { return _value; }
    // Clamped to 0..1; none makes the indicator indeterminate.
    void setValue(std::optional<double> value);
    bool isIndeterminate() const { return !_value; }
    // The indeterminate cycle's position, 0..1.
    double phase() const;
    bool isAnimating() const;

protected:
    ProgressIndicator(int cycleMs, QWidget* parent);
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void syncMotion();

    std::optional<double> _value;
    AnimationController* _cycle; // child
};

// A 4 high bar: indicator in primary over a secondary-container track.
class LinearProgress : public ProgressIndicator {
    Q_OBJECT

public:
    explicit LinearProgress(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The indicator's extent as shares of the width, for the current value or phase.
    std::pair<double, double> segment() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A 48 x 48 ring with a 4 wide arc from twelve o'clock, clockwise.
class CircularProgress : public ProgressIndicator {
    Q_OBJECT

public:
    explicit CircularProgress(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The arc in this colour rather than the theme's primary (a ring on a primary badge); invalid for the theme's.
    void setColor(const QColor& color);
    QColor color() const { return _color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _color;
};

// A button while its request runs: its label stays, a small turning ring (in the button's content colour) takes the
// icon's place, and it takes no press; the style draws it in its enabled colours, so it reads as working rather than
// unavailable. After, the given icon comes back and the caller's own enabled state rules again. The button never
// narrows while busy, so nothing beside it moves.
void setButtonBusy(QAbstractButton* button, bool busy, const QString& label, const QIcon& icon = {});
bool isButtonBusy(const QAbstractButton* button);

} // namespace korvel::ui
