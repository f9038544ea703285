#pragma once

// A label joined to its value in one text, with the colon the current language writes.

#include <QString>

namespace korvel::l10n {

// "label: value"; Chinese and Japanese take a full-width colon and no space.
QString labelled(const QString& label, const QString& value);

} // namespace korvel::l10n
