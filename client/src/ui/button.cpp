/*
 * Keeps each button's variant in a dynamic property, where the style can find it without knowing
 * these classes; kind() reads the same property back, so there is no second copy to keep in step.
 */
#include "ui/button.h"

#include "ui/material_style.h"

namespace korvel::ui {

Button::Button(ButtonKind kind, const QString& text, QWidget* parent) : QPushButton(text, parent) { setKind(kind); }

Button::Button(ButtonKind kind, const QIcon& icon, const QString& text, QWidget* parent)
    : QPushButton(icon, text, parent)
{
    setKind(kind);
}

ButtonKind Button::kind() const { return buttonKindOf(this); }

void Button::setKind(ButtonKind kind)
{
    // Setting a dynamic property neither lays out nor repaints the button, hence the two calls at
    // the end.
    setProperty(kButtonKindProperty, static_cast<int>(kind));
    setFlat(kind == ButtonKind::text);
    updateGeometry();
    update();
}

IconButton::IconButton(IconButtonKind kind, const QIcon& icon, QWidget* parent) : QToolButton(parent)
{
    setIcon(icon);
    setIconSize(QSize(24, 24));
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    // QToolButton takes focus by Tab alone; this adds the click.
    setFocusPolicy(Qt::StrongFocus);
    setKind(kind);
}

IconButtonKind IconButton::kind() const
{
    return static_cast<IconButtonKind>(property(kIconButtonKindProperty).toInt());
}

void IconButton::setKind(IconButtonKind kind)
{
    setProperty(kIconButtonKindProperty, static_cast<int>(kind));
    update();
}

} // namespace korvel::ui
