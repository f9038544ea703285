#pragma once

// Records: plain structs with value semantics whose fields are described once, after the struct, by
// KORVEL_RECORD. The description gives every record, with no further code:
//   - equality by value (deep; lists in order, maps and sets regardless of order; NaN equal to itself),
//   - qHash consistent with equality,
//   - the string form  Name(field: value, ...)  via korvel::toString,
//   - the JSON writer (every field, declaration order, nulls included) via korvel::toJson,
//   - the generated JSON reader via korvel::readRecord<T> (missing or null keys keep the field's default;
//     a value of the wrong JSON type throws TypeError; an unknown enumeration name throws InvalidArgument).
// A change is a copy whose fields are then assigned. Fields take their defaults from the member initialisers.
//
//   struct TextScale {                                            // in the header
//       bool enable = false;
//       double scale = 1.0;
//   };
//   KORVEL_RECORD(TextScale, KORVEL_FIELD(enable), KORVEL_FIELD(scale))
//
//   KORVEL_RECORD_DEFINE(TextScale)                               // once, in a source file, same namespace
//
// The header only declares the record's functions and KORVEL_RECORD_DEFINE compiles them, so the field machinery's
// templates are worked through once per record, not in every file that includes the header.
//
// The list must account for every member of the struct, or the build fails naming the record: a member that is
// deliberately no part of the record's value is listed as KORVEL_SKIP(member) and then takes no part in equality,
// hashing, the string form or JSON. (Members are counted by aggregate initialisation, so a record is an aggregate
// and has no array members.)
//
// Field options, chained on KORVEL_FIELD: .key("mixed-port") JSON key; .alt("old_key") a further key read when
// the main one is missing or null; .readWith(fn) a reader Member(const Json&) that also gets null for a missing
// key; .writeWith(fn) a writer Json(const Member&); .required() a missing key fails; .noJson() no JSON form (a field
// whose type has none, a callback say, must say so).
// A record may give itself a static `T fromJson(const Json&)` (used wherever it is read as a value) or its own
// non-template `QString toString(const T&)`. Another value type (no JSON form) can be a field when its namespace
// gives `QString korvelFormValue(const V&)` and `size_t korvelHashValue(const V&)` beside its operator==.

#include "base/collections.h"
#include "base/enumeration.h"
#include "base/errors.h"
#include "base/json.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <chrono>
#include <concepts>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace korvel {

// J: the field has a JSON form. It is part of the type, so a field without one compiles no JSON code.
template <class C, class M, bool J = true>
struct FieldDesc {
    using Class = C;
    using Member = M;
    static constexpr bool hasJson = J;

    const char* fieldName;
    const char* jsonKey;
    M C::*ptr;
    std::array<const char*, 3> altKeys{};
    M (*reader)(const Json&) = nullptr;
    Json (*writer)(const M&) = nullptr;
    bool isRequired = false;

    constexpr FieldDesc key(const char* k) const
    {
        auto c = *this;
        c.jsonKey = k;
        return c;
    }
    constexpr FieldDesc alt(const char* k) const
    {
        auto c = *this;
        for (auto& slot : c.altKeys) {
            if (!slot) {
                slot = k;
                break;
            }
        }
        return c;
    }
    constexpr FieldDesc readWith(M (*fn)(const Json&)) const
    {
        auto c = *this;
        c.reader = fn;
        return c;
    }
    constexpr FieldDesc writeWith(Json (*fn)(const M&)) const
    {
        auto c = *this;
        c.writer = fn;
        return c;
    }
    constexpr FieldDesc required() const
    {
        auto c = *this;
        c.isRequired = true;
        return c;
    }
    constexpr FieldDesc<C, M, false> noJson() const
    {
        return {fieldName, jsonKey, ptr, altKeys, nullptr, nullptr, isRequired};
    }
};

template <class C, class M>
constexpr FieldDesc<C, M> makeField(const char* name, M C::*ptr)
{
    return FieldDesc<C, M>{name, name, ptr};
}

// A member that is deliberately left out of the record.
template <class C, class M>
struct SkippedField {
    M C::*ptr;
};
// Clang before 17 deduces no aggregate's template arguments on its own (the instrumented build is clang's).
template <class C, class M>
SkippedField(M C::*) -> SkippedField<C, M>;

// The name alone marks a record: asking for the fields would compile the field list wherever the question is asked.
template <class T>
concept IsRecord = requires(const T* p)
{
    {
        korvelRecordName(p)
        } -> std::same_as<QString>;
};

template <IsRecord T>
const auto& recordFields()
{
    return korvelRecordFields(static_cast<const T*>(nullptr));
}

template <IsRecord T>
QString recordName()
{
    return korvelRecordName(static_cast<const T*>(nullptr));
}

namespace detail {

template <class>
inline constexpr bool alwaysFalse = false;

template <class T>
struct IsOptional : std::false_type {
};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
    using Inner = T;
};
template <class T>
struct IsList : std::false_type {
};
template <class T>
struct IsList<QList<T>> : std::true_type {
    using Inner = T;
};
template <class T>
struct IsMap : std::false_type {
};
template <class K, class V>
struct IsMap<Map<K, V>> : std::true_type {
    using Key = K;
    using Value = V;
};
template <class T>
struct IsSet : std::false_type {
};
template <class T>
struct IsSet<Set<T>> : std::true_type {
    using Inner = T;
};

template <class T>
concept HasStaticFromJson = requires(const Json& j)
{
    {
        T::fromJson(j)
        } -> std::same_as<T>;
};

[[noreturn]] void throwType(const char* expected, const Json& got);
qint64 readInteger(const Json& j);
double readDouble(const Json& j);
QString formDouble(double v);

inline size_t hashCombine(size_t seed, size_t v)
{
    return seed ^ (v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Converts to any member type, so T{member, ...} made of AnyMember lvalues compiles exactly while there are no more
// initialisers than T has members. Only lvalues convert (a const& operator alone would take temporaries too): a type
// that asks whether a temporary of it would convert to text (QList<QString>'s constructor from one text) must not
// take it for one, or clang, which instantiates that constructor, fails.
struct AnyMember {
    template <class U>
    operator U() const&;
    template <class U>
    operator U() && = delete;
};

template <class T, size_t... I>
constexpr bool initialisableWith(std::index_sequence<I...>)
{
    return requires(AnyMember & member) { T{(void(I), member)...}; };
}

template <class T, size_t N>
inline constexpr bool hasMembers = initialisableWith<T>(std::make_index_sequence<N>{})
                                   && !initialisableWith<T>(std::make_index_sequence<N + 1>{});

template <class C, class M, bool J>
constexpr std::tuple<FieldDesc<C, M, J>> keptField(const FieldDesc<C, M, J>& f)
{
    return {f};
}
template <class C, class M>
constexpr std::tuple<> keptField(const SkippedField<C, M>&)
{
    return {};
}

// The entries without the skipped members.
template <class... E>
constexpr auto keptFields(const std::tuple<E...>& entries)
{
    return std::apply([](const auto&... e) { return std::tuple_cat(keptField(e)...); }, entries);
}

} // namespace detail

// What every record offers, through the functions KORVEL_RECORD declares.
template <IsRecord T>
T readRecord(const Json& j)
{
    return korvelRecordRead(j, static_cast<const T*>(nullptr));
}
template <IsRecord T>
Json toJson(const T& record)
{
    return korvelRecordToJson(record);
}
// Generic string form; a record with its own form declares a non-template toString overload, which wins.
template <IsRecord T>
QString toString(const T& record)
{
    return korvelRecordString(record);
}

// The machinery over the fields, which KORVEL_RECORD_DEFINE compiles.
template <IsRecord T>
T readRecordFields(const Json& j);
template <IsRecord T>
Json recordFieldsToJson(const T& record);
template <IsRecord T>
QString recordToString(const T& record);
template <IsRecord T>
bool recordEquals(const T& a, const T& b);
template <IsRecord T>
size_t recordHash(const T& record);

// ---- values -------------------------------------------------------------------------------------------------

template <class V>
V readValue(const Json& j);

template <class K>
K readMapKey(const std::string& key)
{
    if constexpr (std::is_same_v<K, QString>) {
        return QString::fromStdString(key);
    } else if constexpr (std::is_integral_v<K>) {
        bool ok = false;
        const qint64 v = QString::fromStdString(key).toLongLong(&ok);
        if (!ok) {
            throw TypeError(QStringLiteral("Expected an integer map key, got ") + QString::fromStdString(key));
        }
        return static_cast<K>(v);
    } else if constexpr (KorvelEnum<K>) {
        return enumFromJson<K>(Json(key));
    } else {
        static_assert(detail::alwaysFalse<K>, "unsupported map key type");
    }
}

template <class K>
std::string writeMapKey(const K& key)
{
    if constexpr (std::is_same_v<K, QString>) {
        return key.toStdString();
    } else if constexpr (std::is_integral_v<K>) {
        return std::to_string(key);
    } else if constexpr (KorvelEnum<K>) {
        return enumExternal(key).toStdString();
    } else {
        static_assert(detail::alwaysFalse<K>, "unsupported map key type");
    }
}

template <class V>
V readValue(const Json& j)
{
    if constexpr (std::is_same_v<V, bool>) {
        if (!j.is_boolean()) {
            detail::throwType("bool", j);
        }
        return j.get<bool>();
    } else if constexpr (std::is_integral_v<V>) {
        return static_cast<V>(detail::readInteger(j));
    } else if constexpr (std::is_floating_point_v<V>) {
        return static_cast<V>(detail::readDouble(j));
    } else if constexpr (std::is_same_v<V, QString>) {
        if (!j.is_string()) {
            detail::throwType("String", j);
        }
        return qstr(j);
    } else if constexpr (std::is_same_v<V, Json>) {
        return j;
    } else if constexpr (KorvelEnum<V>) {
        return enumFromJson<V>(j);
    } else if constexpr (detail::IsOptional<V>::value) {
        if (j.is_null()) {
            return std::nullopt;
        }
        return readValue<typename detail::IsOptional<V>::Inner>(j);
    } else if constexpr (detail::IsList<V>::value) {
        if (!j.is_array()) {
            detail::throwType("List", j);
        }
        V out;
        out.reserve(static_cast<qsizetype>(j.size()));
        for (const auto& e : j) {
            out.append(readValue<typename detail::IsList<V>::Inner>(e));
        }
        return out;
    } else if constexpr (detail::IsSet<V>::value) {
        if (!j.is_array()) {
            detail::throwType("Set", j);
        }
        V out;
        for (const auto& e : j) {
            out.insert(readValue<typename detail::IsSet<V>::Inner>(e));
        }
        return out;
    } else if constexpr (detail::IsMap<V>::value) {
        if (!j.is_object()) {
            detail::throwType("Map", j);
        }
        V out;
        for (auto it = j.begin(); it != j.end(); ++it) {
            out.insert(readMapKey<typename detail::IsMap<V>::Key>(it.key()),
                       readValue<typename detail::IsMap<V>::Value>(it.value()));
        }
        return out;
    } else if constexpr (std::is_same_v<V, QDateTime>) {
        if (!j.is_string()) {
            detail::throwType("DateTime", j);
        }
        QDateTime t = QDateTime::fromString(qstr(j), Qt::ISODateWithMs);
        if (!t.isValid()) {
            throw FormatError(QStringLiteral("Invalid date format ") + qstr(j));
        }
        return t;
    } else if constexpr (std::is_same_v<V, std::chrono::microseconds>) {
        return std::chrono::microseconds(detail::readInteger(j));
    } else if constexpr (detail::HasStaticFromJson<V>) {
        return V::fromJson(j);
    } else if constexpr (IsRecord<V>) {
        return readRecord<V>(j);
    } else {
        static_assert(detail::alwaysFalse<V>, "unsupported record field type");
    }
}

template <class V>
Json writeValue(const V& v)
{
    if constexpr (std::is_same_v<V, bool> || std::is_integral_v<V>) {
        return Json(v);
    } else if constexpr (std::is_floating_point_v<V>) {
        return Json(static_cast<double>(v));
    } else if constexpr (std::is_same_v<V, QString>) {
        return jsonFrom(v);
    } else if constexpr (std::is_same_v<V, Json>) {
        return v;
    } else if constexpr (KorvelEnum<V>) {
        return enumToJson(v);
    } else if constexpr (detail::IsOptional<V>::value) {
        return v ? writeValue(*v) : Json(nullptr);
    } else if constexpr (detail::IsList<V>::value || detail::IsSet<V>::value) {
        Json out = Json::array();
        for (const auto& e : v) {
            out.push_back(writeValue(e));
        }
        return out;
    } else if constexpr (detail::IsMap<V>::value) {
        Json out = Json::object();
        for (const auto& [key, value] : v) {
            out[writeMapKey(key)] = writeValue(value);
        }
        return out;
    } else if constexpr (std::is_same_v<V, QDateTime>) {
        return jsonFrom(v.toString(Qt::ISODateWithMs));
    } else if constexpr (std::is_same_v<V, std::chrono::microseconds>) {
        return Json(static_cast<qint64>(v.count()));
    } else if constexpr (IsRecord<V>) {
        return toJson(v);
    } else {
        static_assert(detail::alwaysFalse<V>, "unsupported record field type");
    }
}

template <class V>
QString formValue(const V& v);

template <class Range>
QString formJoined(const Range& r, const char* open, const char* close)
{
    QString out = QString::fromLatin1(open);
    bool first = true;
    for (const auto& e : r) {
        if (!first) {
            out += QStringLiteral(", ");
        }
        first = false;
        out += formValue(e);
    }
    return out + QString::fromLatin1(close);
}

template <class V>
QString formValue(const V& v)
{
    if constexpr (std::is_same_v<V, bool>) {
        return v ? QStringLiteral("true") : QStringLiteral("false");
    } else if constexpr (std::is_integral_v<V>) {
        return QString::number(v);
    } else if constexpr (std::is_floating_point_v<V>) {
        return detail::formDouble(static_cast<double>(v));
    } else if constexpr (std::is_same_v<V, QString>) {
        return v;
    } else if constexpr (std::is_same_v<V, Json>) {
        return dumpJson(v);
    } else if constexpr (KorvelEnum<V>) {
        return enumToString(v);
    } else if constexpr (detail::IsOptional<V>::value) {
        return v ? formValue(*v) : QStringLiteral("null");
    } else if constexpr (detail::IsList<V>::value) {
        return formJoined(v, "[", "]");
    } else if constexpr (detail::IsSet<V>::value) {
        return formJoined(v, "{", "}");
    } else if constexpr (detail::IsMap<V>::value) {
        QString out = QStringLiteral("{");
        bool first = true;
        for (const auto& [key, value] : v) {
            if (!first) {
                out += QStringLiteral(", ");
            }
            first = false;
            out += formValue(key) + QStringLiteral(": ") + formValue(value);
        }
        return out + QLatin1Char('}');
    } else if constexpr (std::is_same_v<V, QDateTime>) {
        return v.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    } else if constexpr (std::is_same_v<V, std::chrono::microseconds>) {
        return QString::number(v.count());
    } else if constexpr (IsRecord<V>) {
        return toString(v);
    } else if constexpr (requires { korvelFormValue(v); }) {
        return korvelFormValue(v);
    } else {
        static_assert(detail::alwaysFalse<V>, "unsupported record field type");
    }
}

template <class V>
bool equalValue(const V& a, const V& b)
{
    if constexpr (std::is_floating_point_v<V>) {
        return a == b || std::memcmp(&a, &b, sizeof(V)) == 0;
    } else if constexpr (detail::IsOptional<V>::value) {
        if (a.has_value() != b.has_value()) {
            return false;
        }
        return !a || equalValue(*a, *b);
    } else if constexpr (detail::IsList<V>::value) {
        if (a.size() != b.size()) {
            return false;
        }
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (!equalValue(a[i], b[i])) {
                return false;
            }
        }
        return true;
    } else if constexpr (detail::IsMap<V>::value) {
        if (a.size() != b.size()) {
            return false;
        }
        for (const auto& [key, value] : a) {
            const auto* other = b.find(key);
            if (!other || !equalValue(value, *other)) {
                return false;
            }
        }
        return true;
    } else {
        return a == b;
    }
}

template <class V>
size_t hashValue(const V& v)
{
    if constexpr (std::is_same_v<V, bool> || std::is_integral_v<V>) {
        return std::hash<qint64>{}(static_cast<qint64>(v));
    } else if constexpr (std::is_floating_point_v<V>) {
        const double d = v;
        return d == 0.0 ? 0 : std::hash<double>{}(d); // 0.0 == -0.0
    } else if constexpr (std::is_same_v<V, QString>) {
        return qHash(v);
    } else if constexpr (std::is_same_v<V, Json>) {
        return std::hash<Json>{}(v);
    } else if constexpr (KorvelEnum<V>) {
        return std::hash<int>{}(static_cast<int>(v));
    } else if constexpr (detail::IsOptional<V>::value) {
        return v ? detail::hashCombine(1, hashValue(*v)) : 0;
    } else if constexpr (detail::IsList<V>::value) {
        size_t h = 17;
        for (const auto& e : v) {
            h = detail::hashCombine(h, hashValue(e));
        }
        return h;
    } else if constexpr (detail::IsSet<V>::value) {
        size_t h = 19; // order-free: sum of element hashes
        for (const auto& e : v) {
            h += hashValue(e) * 0x9e3779b97f4a7c15ULL;
        }
        return h;
    } else if constexpr (detail::IsMap<V>::value) {
        size_t h = 23;
        for (const auto& [key, value] : v) {
            h += detail::hashCombine(hashValue(key), hashValue(value));
        }
        return h;
    } else if constexpr (std::is_same_v<V, QDateTime>) {
        return std::hash<qint64>{}(v.toMSecsSinceEpoch());
    } else if constexpr (std::is_same_v<V, std::chrono::microseconds>) {
        return std::hash<qint64>{}(v.count());
    } else if constexpr (IsRecord<V>) {
        return qHash(v, size_t{0});
    } else if constexpr (requires { korvelHashValue(v); }) {
        return korvelHashValue(v);
    } else {
        static_assert(detail::alwaysFalse<V>, "unsupported record field type");
    }
}

// ---- records ------------------------------------------------------------------------------------------------

namespace detail {

template <class T, class F>
void readField(const Json& j, const F& field, T& out)
{
    using M = typename F::Member;
    static const Json null;
    const Json* value = nullptr;
    auto it = j.find(field.jsonKey);
    if (it != j.end() && !it->is_null()) {
        value = &*it;
    }
    for (const char* alt : field.altKeys) {
        if (value || !alt) {
            break;
        }
        auto a = j.find(alt);
        if (a != j.end() && !a->is_null()) {
            value = &*a;
        }
    }
    if (field.reader) {
        out.*(field.ptr) = field.reader(value ? *value : null);
        return;
    }
    if (!value) {
        if (field.isRequired) {
            if constexpr (KorvelEnum<M>) {
                throw InvalidArgument(missingEnumMessage(enumNames<M>()));
            } else {
                throw TypeError(recordName<T>() + QLatin1Char('.') + QString::fromLatin1(field.fieldName)
                                + QStringLiteral(" is required"));
            }
        }
        return;
    }
    try {
        out.*(field.ptr) = readValue<M>(*value);
    } catch (const TypeError& e) {
        throw TypeError(recordName<T>() + QLatin1Char('.') + QString::fromLatin1(field.fieldName) + QStringLiteral(": ")
                        + e.message());
    }
}

} // namespace detail

template <IsRecord T>
T readRecordFields(const Json& j)
{
    if (!j.is_object()) {
        detail::throwType(recordName<T>().toLatin1().constData(), j);
    }
    T out{};
    std::apply(
        [&](const auto&... f) {
            (
                [&](const auto& field) {
                    if constexpr (std::decay_t<decltype(field)>::hasJson) {
                        detail::readField(j, field, out);
                    }
                }(f),
                ...);
        },
        recordFields<T>());
    return out;
}

template <IsRecord T>
Json recordFieldsToJson(const T& record)
{
    Json out = Json::object();
    std::apply(
        [&](const auto&... f) {
            (
                [&](const auto& field) {
                    if constexpr (std::decay_t<decltype(field)>::hasJson) {
                        const auto& v = record.*(field.ptr);
                        out[field.jsonKey] = field.writer ? field.writer(v) : writeValue(v);
                    }
                }(f),
                ...);
        },
        recordFields<T>());
    return out;
}

template <IsRecord T>
QString recordToString(const T& record)
{
    QString out = recordName<T>() + QLatin1Char('(');
    bool first = true;
    std::apply(
        [&](const auto&... f) {
            (
                [&](const auto& field) {
                    if (!first) {
                        out += QStringLiteral(", ");
                    }
                    first = false;
                    out += QString::fromLatin1(field.fieldName) + QStringLiteral(": ") + formValue(record.*(field.ptr));
                }(f),
                ...);
        },
        recordFields<T>());
    return out + QLatin1Char(')');
}

template <IsRecord T>
bool recordEquals(const T& a, const T& b)
{
    return std::apply([&](const auto&... f) { return (equalValue(a.*(f.ptr), b.*(f.ptr)) && ...); }, recordFields<T>());
}

template <IsRecord T>
size_t recordHash(const T& record)
{
    size_t h = qHash(recordName<T>());
    std::apply([&](const auto&... f) { ((h = detail::hashCombine(h, hashValue(record.*(f.ptr)))), ...); },
               recordFields<T>());
    return h;
}

} // namespace korvel

#define KORVEL_FIELD(f) ::korvel::makeField(#f, &Self::f)
#define KORVEL_SKIP(f)                                                                                                 \
    ::korvel::SkippedField { &Self::f }

// The field list is a template, compiled only where the fields are walked (KORVEL_RECORD_DEFINE, field_fallback.h).
#define KORVEL_RECORD(T, ...)                                                                                          \
    template <std::same_as<T> Self>                                                                                    \
    const auto& korvelRecordFields(const Self*)                                                                        \
    {                                                                                                                  \
        static constexpr auto entries = std::make_tuple(__VA_ARGS__);                                                  \
        static_assert(::korvel::detail::hasMembers<T, std::tuple_size_v<decltype(entries)>>,                           \
                      "KORVEL_RECORD(" #T "): list every member, as KORVEL_FIELD or as KORVEL_SKIP");                  \
        static constexpr auto fields = ::korvel::detail::keptFields(entries);                                          \
        return fields;                                                                                                 \
    }                                                                                                                  \
    inline QString korvelRecordName(const T*) { return QStringLiteral(#T); }                                           \
    bool operator==(const T& a, const T& b);                                                                           \
    size_t qHash(const T& v, size_t seed = 0);                                                                         \
    ::korvel::Json korvelRecordToJson(const T& v);                                                                     \
    T korvelRecordRead(const ::korvel::Json& j, const T*);                                                             \
    QString korvelRecordString(const T& v);

// The functions KORVEL_RECORD declares, in the record's namespace. A record local to a source file may leave some
// unused.
#define KORVEL_RECORD_DEFINE(T)                                                                                        \
    [[maybe_unused]] bool operator==(const T& a, const T& b) { return ::korvel::recordEquals(a, b); }                  \
    [[maybe_unused]] size_t qHash(const T& v, size_t seed) { return ::korvel::recordHash(v) ^ seed; }                  \
    [[maybe_unused]] ::korvel::Json korvelRecordToJson(const T& v) { return ::korvel::recordFieldsToJson(v); }         \
    [[maybe_unused]] T korvelRecordRead(const ::korvel::Json& j, const T*)                                             \
    {                                                                                                                  \
        return ::korvel::readRecordFields<T>(j);                                                                       \
    }                                                                                                                  \
    [[maybe_unused]] QString korvelRecordString(const T& v) { return ::korvel::recordToString(v); }
