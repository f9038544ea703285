#pragma once

// The reader behind the safe readers of the theme, TUN and DNS sections. A readable section reads exactly as
// the generated reader reads it; in one that is not, each unreadable field (recursively inside sub-records)
// takes the fallback record's value and every readable field keeps what was stored, so one bad value does not
// wipe the user's other settings at the next save.

#include "base/record.h"

namespace korvel {

// Not an object gives the fallback whole.
template <IsRecord T>
T readRecordFieldByField(const Json& json, const T& fallback);

namespace detail {

template <class T, class Field>
void readJsonFieldOr(const Json& json, const Field& field, T& out, const T& fallback)
{
    using M = typename Field::Member;
    const Json* value = nullptr;
    for (const char* key : {field.jsonKey, field.altKeys[0], field.altKeys[1], field.altKeys[2]}) {
        if (!key) {
            continue;
        }
        auto it = json.find(key);
        if (it != json.end() && !it->is_null()) {
            value = &*it;
            break;
        }
    }
    try {
        if (field.reader) {
            out.*(field.ptr) = field.reader(value ? *value : Json());
        } else if constexpr (IsRecord<M> && !HasStaticFromJson<M>) {
            if (value) {
                out.*(field.ptr) = readRecordFieldByField<M>(*value, fallback.*(field.ptr));
            }
        } else if (value) {
            out.*(field.ptr) = readValue<M>(*value);
        }
    } catch (const Error&) {
        out.*(field.ptr) = fallback.*(field.ptr);
    }
}

template <class T, class Field>
void readFieldOr(const Json& json, const Field& field, T& out, const T& fallback)
{
    if constexpr (Field::hasJson) {
        readJsonFieldOr(json, field, out, fallback);
    }
}

} // namespace detail

template <IsRecord T>
T readRecordFieldByField(const Json& json, const T& fallback)
{
    if (!json.is_object()) {
        return fallback;
    }
    try {
        return readRecord<T>(json);
    } catch (const Error&) {
    }
    T out{};
    std::apply([&](const auto&... f) { (detail::readFieldOr(json, f, out, fallback), ...); }, recordFields<T>());
    return out;
}

} // namespace korvel
