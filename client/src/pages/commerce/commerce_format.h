#pragma once

// The money text of the commerce screens.

#include <QString>

namespace korvel::commerce {

// The symbol and the cents as units with two decimals; a negative amount keeps its minus in front.
QString formatCents(const QString& symbol, qint64 cents);

} // namespace korvel::commerce
