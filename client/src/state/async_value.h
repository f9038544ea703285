#pragma once

// The value of an asynchronous entry: loading, data or error. While loading again, and after an error, it carries
// the last data it had, so a screen keeps showing it.

#include "base/errors.h"

#include <exception>
#include <optional>
#include <utility>

#include <QString>

namespace korvel::state {

template <class T>
class AsyncValue {
public:
    using ValueType = T;

    // Loading, without data.
    AsyncValue() = default;

    static AsyncValue loading(std::optional<T> previous = std::nullopt)
    {
        return AsyncValue(Kind::loading, std::move(previous), nullptr);
    }
    static AsyncValue data(T value) { return AsyncValue(Kind::data, std::move(value), nullptr); }
    static AsyncValue failed(std::exception_ptr error, std::optional<T> previous = std::nullopt)
    {
        return AsyncValue(Kind::error, std::move(previous), std::move(error));
    }

    bool isLoading() const { return _kind == Kind::loading; }
    bool hasData() const { return _kind == Kind::data; }
    bool hasError() const { return _kind == Kind::error; }
    // The data, or the data carried while loading again or after an error.
    const std::optional<T>& valueOrNull() const { return _value; }
    std::exception_ptr error() const { return _error; }
    // The error's message; empty without an error.
    QString errorText() const { return korvel::errorText(_error); }

    // The same condition with equal data and the same error object.
    friend bool operator==(const AsyncValue& a, const AsyncValue& b)
    {
        return a._kind == b._kind && a._value == b._value && a._error == b._error;
    }

private:
    enum class Kind { loading, data, error };

    AsyncValue(Kind kind, std::optional<T> value, std::exception_ptr error)
        : _kind(kind), _value(std::move(value)), _error(std::move(error))
    {
    }

    Kind _kind = Kind::loading;
    std::optional<T> _value;
    std::exception_ptr _error;
};

} // namespace korvel::state
