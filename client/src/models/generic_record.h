#pragma once

// Class templates as records (Result<T>, VM2<A, B>, ...). The template gives a static fields() with its
// KORVEL_FIELD list and a static recordName() that shows its type arguments; these give it equality, hash and
// the string form, the same as KORVEL_RECORD gives a plain record.

#include "base/record.h"

#include <QStringList>

namespace korvel {

// The name of a field type as the string forms of generic records show it ("List<String>", "IpInfo?").
template <class T>
QString typeName()
{
    if constexpr (std::is_same_v<T, bool>) {
        return QStringLiteral("bool");
    } else if constexpr (std::is_integral_v<T>) {
        return QStringLiteral("int");
    } else if constexpr (std::is_floating_point_v<T>) {
        return QStringLiteral("double");
    } else if constexpr (std::is_same_v<T, QString>) {
        return QStringLiteral("String");
    } else if constexpr (std::is_same_v<T, Json>) {
        return QStringLiteral("dynamic");
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        return QStringLiteral("DateTime");
    } else if constexpr (std::is_same_v<T, std::chrono::microseconds>) {
        return QStringLiteral("Duration");
    } else if constexpr (KorvelEnum<T>) {
        return enumNames<T>().typeName();
    } else if constexpr (detail::IsOptional<T>::value) {
        return typeName<typename detail::IsOptional<T>::Inner>() + QLatin1Char('?');
    } else if constexpr (detail::IsList<T>::value) {
        return QStringLiteral("List<") + typeName<typename detail::IsList<T>::Inner>() + QLatin1Char('>');
    } else if constexpr (detail::IsSet<T>::value) {
        return QStringLiteral("Set<") + typeName<typename detail::IsSet<T>::Inner>() + QLatin1Char('>');
    } else if constexpr (detail::IsMap<T>::value) {
        return QStringLiteral("Map<") + typeName<typename detail::IsMap<T>::Key>() + QStringLiteral(", ")
               + typeName<typename detail::IsMap<T>::Value>() + QLatin1Char('>');
    } else if constexpr (IsRecord<T>) {
        return recordName<T>();
    } else {
        static_assert(detail::alwaysFalse<T>, "no type name for this field type");
    }
}

// "Name<A, B>"
template <class... Ts>
QString genericName(const char* name)
{
    return QString::fromLatin1(name) + QLatin1Char('<') + QStringList{typeName<Ts>()...}.join(QStringLiteral(", "))
           + QLatin1Char('>');
}

template <class T>
concept GenericRecord = requires
{
    T::fields();
    {
        T::recordName()
        } -> std::same_as<QString>;
};

template <GenericRecord T>
const auto& korvelRecordFields(const T*)
{
    return T::fields();
}
template <GenericRecord T>
QString korvelRecordName(const T*)
{
    return T::recordName();
}
template <GenericRecord T>
bool operator==(const T& a, const T& b)
{
    return recordEquals(a, b);
}
template <GenericRecord T>
size_t qHash(const T& v, size_t seed = 0)
{
    return recordHash(v) ^ seed;
}
template <GenericRecord T>
Json korvelRecordToJson(const T& v)
{
    return recordFieldsToJson(v);
}
template <GenericRecord T>
T korvelRecordRead(const Json& j, const T*)
{
    return readRecordFields<T>(j);
}
template <GenericRecord T>
QString korvelRecordString(const T& v)
{
    return recordToString(v);
}

} // namespace korvel
