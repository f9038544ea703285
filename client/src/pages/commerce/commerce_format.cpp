/*
 * Writes cents as money text in whole-number arithmetic, so nothing is rounded.
 */
#include "pages/commerce/commerce_format.h"

#include <cstdlib>

namespace korvel::commerce {

QString formatCents(const QString& symbol, qint64 cents)
{
    const qint64 magnitude = std::llabs(cents);
    // The remainder is padded to two digits: with "$", -1205 gives -$12.05, not -$12.5.
    const QString number = QStringLiteral("%1.%2").arg(magnitude / 100).arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    return (cents < 0 ? QStringLiteral("-") : QString()) + symbol + number;
}

} // namespace korvel::commerce
