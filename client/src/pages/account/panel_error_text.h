#pragma once

// The text an account screen shows for a failed panel call: the failure's own message without the "Exception: "
// noise, a fixed text when the panel's reply could not be read, and never an empty text.

#include <QString>

#include <exception>

namespace korvel::account {

// A failure of reading the panel's reply: a type error, a format or parse error, or a text that names one.
bool isPanelTechnicalParseError(const std::exception_ptr& error);
bool isPanelTechnicalParseError(const QString& text);

QString formatPanelError(const std::exception_ptr& error);
QString formatPanelError(const QString& text);

} // namespace korvel::account
