#pragma once

// Small parts the commerce pages share: a themed text label and the hand-over of an ended session to login.

#include "ui/theme.h"

#include <QCoroTask>

class QColor;
class QLabel;
class QString;
class QWidget;

namespace korvel::state {
class Container;
}

namespace korvel::commerce {

// A label in the theme's font for role, in color; it wraps unless wrap is false.
QLabel* textLabel(const QString& text, QWidget* parent, ui::TextRole role, const QColor& color, bool bold = false,
                  bool wrap = true);

// Sends the user to the login screen after the panel said the session has ended.
QCoro::Task<> expireSession(state::Container* container);

} // namespace korvel::commerce
