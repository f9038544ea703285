#pragma once

// Small views the support pages share: the centred spinner, the centred text, a tinted chip, the body label
// styles and the clearing of a list's rows.

#include "ui/theme.h"

#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QBoxLayout;
class QMargins;
class QScrollArea;
class QVBoxLayout;

namespace korvel::support {

QWidget* centredSpinner(QWidget* parent = nullptr);
QWidget* centredText(const QString& text, QWidget* parent = nullptr);
// A rounded chip of text on a background colour.
QLabel* tintedChip(const QString& text, const QColor& background, const QColor& foreground, QWidget* parent = nullptr);
// A label of a text role in a colour.
QLabel* styledLabel(const QString& text, ui::TextRole role, const QColor& color, QWidget* parent = nullptr);
// The tint of a ticket's priority, stronger as the priority rises: high the error container, medium the secondary
// container at half strength, low and unknown levels the highest surface container.
QColor ticketLevelTint(const ui::Theme& theme, qint64 level);
// "rgba(r,g,b,a)" for style sheets.
QString cssColor(const QColor& color);
// Takes the widgets out of a list's layout, keeping its spacers; they are deleted later, since one of them may be
// the sender of the change that rebuilds the list.
void clearRows(QBoxLayout* rows);
// A frameless scroll area that sizes inner to its width.
QScrollArea* wrapInScroll(QWidget* inner);
// A list's scrolling column: rows go into rows before its closing stretch.
struct RowColumn {
    QScrollArea* scroll;
    QWidget* list; // the scroll area's widget
    QVBoxLayout* rows;
};
RowColumn rowColumn(const QMargins& margins, int spacing);
// A small spinner for buttons and app bars.
QWidget* smallSpinner(int size, QWidget* parent = nullptr);

} // namespace korvel::support

namespace korvel::richtext {
class RichHtmlView;
}

namespace korvel::support {

// Lets a rich text view grow with its document inside a scrolling list: no scroll bars of its own.
void fitToContent(richtext::RichHtmlView* view);
// An icon of the Material set as a label.
QLabel* iconLabel(const QString& name, const QColor& color, int size, QWidget* parent = nullptr);

} // namespace korvel::support
