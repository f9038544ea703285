/*
 * Converts numbers for the record templates: JSON numbers to qint64 or double, with a TypeError
 * for other types, and doubles to their text form.
 */
#include "base/record.h"

#include <charconv>

namespace korvel::detail {

void throwType(const char* expected, const Json& got)
{
    throw TypeError(QStringLiteral("type '") + jsonTypeName(got) + QStringLiteral("' is not a subtype of type '")
                    + QString::fromLatin1(expected) + QLatin1Char('\''));
}

qint64 readInteger(const Json& j)
{
    if (j.is_number_integer()) {
        return j.is_number_unsigned() ? static_cast<qint64>(j.get<quint64>()) : j.get<qint64>();
    }
    if (j.is_number_float()) {
        const double d = j.get<double>();
        if (std::isnan(d)) {
            return 0;
        }
        // The bound is 2^63, which a double holds exactly, unlike the qint64 maximum. Casting a
        // value outside the range is undefined, so 1e19 saturates here, while -2.9 reaches the
        // cast and gives -2.
        if (d >= 9.2233720368547758e18) {
            return std::numeric_limits<qint64>::max();
        }
        if (d <= -9.2233720368547758e18) {
            return std::numeric_limits<qint64>::min();
        }
        return static_cast<qint64>(std::trunc(d));
    }
    throwType("int", j);
}

double readDouble(const Json& j)
{
    if (j.is_number_float()) {
        return j.get<double>();
    }
    // Tested before is_number_integer, which is also true for unsigned values; read as qint64,
    // those above its maximum would turn negative.
    if (j.is_number_unsigned()) {
        return static_cast<double>(j.get<quint64>());
    }
    if (j.is_number_integer()) {
        return static_cast<double>(j.get<qint64>());
    }
    throwType("double", j);
}

QString formDouble(double v)
{
    if (std::isnan(v)) {
        return QStringLiteral("NaN");
    }
    if (std::isinf(v)) {
        return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    }
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    QString s = QString::fromLatin1(buf, end - buf);
    // to_chars writes 2.0 as "2", so ".0" is added to mark it as a double; "1e+30" stays as it is.
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e'))) {
        s += QStringLiteral(".0");
    }
    return s;
}

} // namespace korvel::detail
