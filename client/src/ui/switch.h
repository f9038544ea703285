#pragma once

// The Material 3 switch: a 52 x 32 track whose handle slides and grows when switched on. Mouse clicks and the
// space key toggle it, as for any checkable button.

#include <QAbstractButton>

namespace korvel::ui {

class AnimationController;
class CurvedValue;

class Switch : public QAbstractButton {
    Q_OBJECT

public:
    explicit Switch(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // Where the handle is: 0 off, 1 on, in between while it slides.
    double handlePosition() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void checkStateSet() override;

private:
    void followCheckState();

    AnimationController* _slide; // child
    CurvedValue* _curve;         // child of _slide
};

} // namespace korvel::ui
