#pragma once

// Material 3 chips, 32 high with corners of 8: assist chips (an action, with an optional leading icon), filter
// chips (a toggle that shows a check mark while selected) and input chips (an entry with a trailing remove mark,
// also removed by Delete or Backspace while focused).

#include "ui/control_colors.h"

#include <QAbstractButton>

namespace korvel::ui {

class Chip : public QAbstractButton {
    Q_OBJECT

public:
    Chip(ChipKind kind, const QString& text, QWidget* parent = nullptr);

    ChipKind kind() const { return _kind; }
    // Selected is the checked state; filter chips are checkable from the start.
    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected) { setChecked(selected); }

    QSize sizeHint() const override;
    // Where the remove mark of an input chip lies; empty for the other kinds.
    QRect removeRect() const;

signals:
    void removeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool showsCheck() const;

    ChipKind _kind;
    bool _pressOnRemove = false;
};

} // namespace korvel::ui
