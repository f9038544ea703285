/*
 * Turns a loosely typed JSON value into a 64-bit integer. fromJson settles booleans and integers
 * itself and hands text to fromText, whose empty result becomes 0; fromText strips sign and prefix
 * before it parses the digits.
 */
#include "models/bool_to_int_converter.h"

#include <QString>

namespace korvel {

qint64 BoolToIntConverter::fromJson(const Json& value)
{
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    if (value.is_number_integer()) {
        return value.is_number_unsigned() ? static_cast<qint64>(value.get<quint64>()) : value.get<qint64>();
    }
    if (!value.is_string()) {
        return 0;
    }
    return fromText(qstr(value)).value_or(0);
}

std::optional<qint64> BoolToIntConverter::fromText(const QString& input)
{
    QString text = input.trimmed();
    bool negative = false;
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) {
        negative = text.startsWith(QLatin1Char('-'));
        text = text.mid(1);
    }
    int base = 10;
    if (text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
        base = 16;
        text = text.mid(2);
    }
    // Qt's parser would accept another sign or prefix, so only bare digits may reach it: "-0x1F"
    // arrives as "1F" and gives -31, while "+-5" leaves "-5" and is rejected.
    if (text.isEmpty() || !std::all_of(text.cbegin(), text.cend(), [base](QChar c) {
            return base == 16 ? QStringLiteral("0123456789abcdefABCDEF").contains(c) : c.isDigit() && c.unicode() < 128;
        })) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, base);
    if (!ok) {
        return std::nullopt;
    }
    return negative ? -v : v;
}

} // namespace korvel
