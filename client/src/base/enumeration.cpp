/*
 * Builds an enumeration's name table from the macro's member list and finds names by exact,
 * case-sensitive linear search. A position in either list doubles as the enumerator's numeric
 * value, because the header casts between the two, so members must count up from 0 without gaps.
 */
#include "base/enumeration.h"

#include "base/assert.h"

namespace korvel {

EnumNames::EnumNames(const char* typeName, const char* memberList, std::initializer_list<const char*> externals)
    : _typeName(QString::fromLatin1(typeName))
{
    // The list arrives as source text: "rule, global, direct" splits into parts with leading
    // spaces, which trimming removes.
    for (const QString& part : QString::fromLatin1(memberList).split(QLatin1Char(','))) {
        _names.append(part.trimmed());
    }
    if (externals.size() == 0) {
        _externals = _names;
    } else {
        for (const char* e : externals) {
            _externals.append(QString::fromUtf8(e));
        }
    }
    // Unequal counts would leave members without a spelling; when asserts are not fatal, the
    // member names replace the whole external list.
    KORVEL_ASSERT(_externals.size() == _names.size(), _externals = _names);
}

int EnumNames::indexOfName(QStringView name) const
{
    for (int i = 0; i < _names.size(); ++i) {
        if (_names[i] == name) {
            return i;
        }
    }
    return -1;
}

int EnumNames::indexOfExternal(QStringView external) const
{
    for (int i = 0; i < _externals.size(); ++i) {
        if (_externals[i] == external) {
            return i;
        }
    }
    return -1;
}

QString unsupportedEnumMessage(const EnumNames& names, const QString& valueAsRead)
{
    return QLatin1Char('`') + valueAsRead + QStringLiteral("` is not one of the supported values: ")
           + names.externals().join(QStringLiteral(", "));
}

QString missingEnumMessage(const EnumNames& names)
{
    return QStringLiteral("A value must be provided. Supported values: ")
           + names.externals().join(QStringLiteral(", "));
}

} // namespace korvel
