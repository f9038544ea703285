#pragma once

// A row that reacts to the pointer and the keyboard as a whole: it tracks hover and press for its state layer, and
// a left click released inside it or Enter/Space runs tap() while it is tappable.

#include <QWidget>

namespace korvel::widgets {

class Pressable : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Whether a tap does anything.
    virtual bool isTappable() const = 0;
    virtual void tap() = 0;

protected:
    bool isHovered() const { return _hovered; }
    bool isPressed() const { return _pressed; }

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool _hovered = false;
    bool _pressed = false;
};

} // namespace korvel::widgets
