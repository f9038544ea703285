#pragma once

// Small parts the commerce pages share: a themed text label, an icon label and the hand-over of an ended session to
// login.

#include "ui/theme.h"

#include <QColor>
#include <QCoroTask>

#include <functional>

class QAbstractButton;
class QLabel;
class QObject;
class QString;
class QWidget;

namespace korvel::state {
class Container;
}
namespace korvel::widgets {
class CommonScaffold;
class StatusMessage;
} // namespace korvel::widgets

namespace korvel::commerce {

// The Back of the app bar the scaffold shows now (it builds its bar again on some changes and hides the old one until
// it goes); null without one.
QAbstractButton* appBarBack(const widgets::CommonScaffold* scaffold);

// A label in the theme's font for role, in color; it wraps unless wrap is false. The text shows as it is, never as
// rich text: panel texts (plan names, payment methods) would otherwise load what their markup names, local files
// included.
QLabel* textLabel(const QString& text, QWidget* parent, ui::TextRole role, const QColor& color, bool bold = false,
                  bool wrap = true);
// One line that ends in an ellipsis when the width is short (the full text as its tooltip then); plain text too.
QLabel* elidedLabel(const QString& text, QWidget* parent, ui::TextRole role, const QColor& color, bool bold = false);
// Under a parent with a style sheet the labels' palettes no longer count: gives every label below parent its
// palette's text colour (and a transparent ground) as a sheet of its own.
void keepLabelColours(QWidget* parent);
// A Material icon of size x size in color, as a fixed-size label.
QLabel* iconLabel(const QString& icon, const QColor& color, int size, QWidget* parent);
// Gives the label's text the theme's role now and again after every theme change, while the label lives.
void followThemeColour(QLabel* label, ui::ColorRole role);
// An icon label like iconLabel whose colour is the theme's role, drawn again after every theme change.
QLabel* themedIconLabel(const QString& icon, ui::ColorRole role, int size, QWidget* parent);

// The green of a good state (in stock, a deduction, a completed order): dark on the light theme, light on the dark
// one, so that it reads on either's surfaces; and the faint green ground of a pill behind it.
QColor successInk(const ui::Theme& theme);
QColor successGround(const ui::Theme& theme);

// The orange of a warning (the checkout's status, the give-up question) and the share of it a warning box's ground
// takes.
inline constexpr QColor kWarningOrange(0xFF, 0x98, 0x00);
inline constexpr double kWarningTint = 0.14;

// The widest a form, a list or its buttons grow on a desktop window, for reading.
inline constexpr int kReadableWidth = 760;
// A holder that keeps content at most width wide and centred in it (on a phone the content fills it).
QWidget* readableColumn(QWidget* content, int width = kReadableWidth);

// Sends the user to the login screen after the panel said the session has ended.
QCoro::Task<> expireSession(state::Container* container);

} // namespace korvel::commerce
