/*
 * Feeds pointer and key events into one tap() supplied by the subclass. A mouse press only arms
 * the row and the release decides, while a key acts at once on being pressed.
 */
#include "widgets/pressable.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace korvel::widgets {

void Pressable::enterEvent(QEnterEvent* event)
{
    _hovered = true;
    update();
    QWidget::enterEvent(event);
}

void Pressable::leaveEvent(QEvent* event)
{
    _hovered = false;
    _pressed = false;
    update();
    QWidget::leaveEvent(event);
}

void Pressable::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && isTappable()) {
        _pressed = true;
        update();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void Pressable::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && _pressed) {
        // Cleared before tap(), so the row is already at rest whatever the action does.
        _pressed = false;
        update();
        // Qt keeps sending the mouse to the pressed widget, so a release may land outside.
        // PullToRefresh relies on this to cancel a press with a far-off release.
        if (rect().contains(event->position().toPoint())) {
            tap();
        }
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void Pressable::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (isTappable() && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        tap();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace korvel::widgets
