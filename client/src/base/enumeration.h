#pragma once

// Enumerations with names: KORVEL_ENUM declares an enum class and its name table in one go; the external
// spelling (JSON, database, core configuration) is the member name unless KORVEL_ENUM_EXTERNAL gives one per
// member. Readers of external names fail with the exact messages records rely on.
//
//   KORVEL_ENUM(Mode, rule, global, direct)
//   KORVEL_ENUM_EXTERNAL(DnsMode, ("normal", "fake-ip", "redir-host", "hosts"), normal, fakeIp, redirHost, hosts)

#include "base/errors.h"
#include "base/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <concepts>
#include <initializer_list>
#include <optional>

namespace korvel {

class EnumNames {
public:
    EnumNames(const char* typeName, const char* memberList, std::initializer_list<const char*> externals = {});

    const QString& typeName() const { return _typeName; }
    const QStringList& names() const { return _names; }
    const QStringList& externals() const { return _externals; }
    int indexOfName(QStringView name) const;
    int indexOfExternal(QStringView external) const;

private:
    QString _typeName;
    QStringList _names;
    QStringList _externals;
};

template <class E>
concept KorvelEnum = std::is_enum_v<E> && requires(E e)
{
    {
        korvelEnumNames(e)
        } -> std::same_as<const EnumNames&>;
};

template <KorvelEnum E>
const EnumNames& enumNames()
{
    return korvelEnumNames(E{});
}

template <KorvelEnum E>
QList<E> enumValues()
{
    QList<E> out;
    const int n = enumNames<E>().names().size();
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        out.append(static_cast<E>(i));
    }
    return out;
}

template <KorvelEnum E>
int enumIndex(E e)
{
    return static_cast<int>(e);
}

template <KorvelEnum E>
const QString& enumName(E e)
{
    return enumNames<E>().names().at(enumIndex(e));
}

template <KorvelEnum E>
const QString& enumExternal(E e)
{
    return enumNames<E>().externals().at(enumIndex(e));
}

// "GroupType.Selector"
template <KorvelEnum E>
QString enumToString(E e)
{
    return enumNames<E>().typeName() + QLatin1Char('.') + enumName(e);
}

template <KorvelEnum E>
std::optional<E> enumFromName(QStringView name)
{
    const int i = enumNames<E>().indexOfName(name);
    return i < 0 ? std::nullopt : std::optional<E>(static_cast<E>(i));
}

template <KorvelEnum E>
std::optional<E> enumFromExternal(QStringView external)
{
    const int i = enumNames<E>().indexOfExternal(external);
    return i < 0 ? std::nullopt : std::optional<E>(static_cast<E>(i));
}

// "`<value>` is not one of the supported values: a, b, c"
QString unsupportedEnumMessage(const EnumNames& names, const QString& valueAsRead);
// "A value must be provided. Supported values: a, b, c"
QString missingEnumMessage(const EnumNames& names);

// Reads an external name from JSON; anything else (another type included) fails with InvalidArgument.
template <KorvelEnum E>
E enumFromJson(const Json& j)
{
    if (j.is_string()) {
        if (auto e = enumFromExternal<E>(qstr(j))) {
            return *e;
        }
    }
    throw InvalidArgument(unsupportedEnumMessage(enumNames<E>(), jsonValueText(j)));
}

template <KorvelEnum E>
Json enumToJson(E e)
{
    return jsonFrom(enumExternal(e));
}

} // namespace korvel

#define KORVEL_ENUM_UNPAREN(...) __VA_ARGS__

#define KORVEL_ENUM(E, ...)                                                                                            \
    enum class E { __VA_ARGS__ };                                                                                      \
    inline const ::korvel::EnumNames& korvelEnumNames(E)                                                               \
    {                                                                                                                  \
        static const ::korvel::EnumNames names(#E, #__VA_ARGS__);                                                      \
        return names;                                                                                                  \
    }

#define KORVEL_ENUM_EXTERNAL(E, externals, ...)                                                                        \
    enum class E { __VA_ARGS__ };                                                                                      \
    inline const ::korvel::EnumNames& korvelEnumNames(E)                                                               \
    {                                                                                                                  \
        static const ::korvel::EnumNames names(#E, #__VA_ARGS__, {KORVEL_ENUM_UNPAREN externals});                     \
        return names;                                                                                                  \
    }
