#pragma once

// Material 3 buttons on Qt's own: the look comes from MaterialStyle, these classes only name the variant.

#include "ui/control_colors.h"

#include <QPushButton>
#include <QToolButton>

namespace korvel::ui {

// The space between a button's icon and its label: 8 beside the buttons' 18 icon, 12 beside a full 24 one (the
// extended floating button's).
constexpr int buttonIconGap(int iconSize) { return iconSize >= 24 ? 12 : 8; }

// Filled, tonal, outlined and text buttons, and the floating action button (56 x 56 with an icon alone,
// extended with a label).
class Button : public QPushButton {
    Q_OBJECT

public:
    explicit Button(ButtonKind kind, const QString& text = {}, QWidget* parent = nullptr);
    Button(ButtonKind kind, const QIcon& icon, const QString& text, QWidget* parent = nullptr);

    ButtonKind kind() const;
    void setKind(ButtonKind kind);
};

// The round 40 x 40 icon button; checkable ones are toggles with a selected look.
class IconButton : public QToolButton {
    Q_OBJECT

public:
    explicit IconButton(IconButtonKind kind, const QIcon& icon = {}, QWidget* parent = nullptr);

    IconButtonKind kind() const;
    void setKind(IconButtonKind kind);
};

} // namespace korvel::ui
