#pragma once

// The behaviour every notifier and self-refreshing screen shares.
//
// updateShouldNotify: watchers hear of a new state only when it differs from the old one. Records, enumerations,
// numbers and texts compare by value (a NaN never equals itself, so it always notifies). Lists, maps, sets and
// bounded lists compare by identity, since code that changes one publishes a new collection: a copy of the
// same collection counts as the same, a newly built one as different even with equal elements (two empty
// collections share no data and count as the same).

#include "base/collections.h"
#include "util/fixed_list.h"

#include <QList>

#include <functional>
#include <optional>
#include <utility>

namespace korvel {

template <class T>
bool updateShouldNotify(const T& previous, const T& next)
{
    return !(previous == next);
}

template <class T>
bool updateShouldNotify(const QList<T>& previous, const QList<T>& next)
{
    return previous.constData() != next.constData() || previous.size() != next.size();
}

template <class K, class V>
bool updateShouldNotify(const Map<K, V>& previous, const Map<K, V>& next)
{
    return updateShouldNotify(previous.entries(), next.entries());
}

template <class T>
bool updateShouldNotify(const Set<T>& previous, const Set<T>& next)
{
    return updateShouldNotify(previous.values(), next.values());
}

template <class T>
bool updateShouldNotify(const FixedList<T>& previous, const FixedList<T>& next)
{
    return updateShouldNotify(previous.list(), next.list());
}

// Mixed into a notifier (CRTP) that offers `const T& state() const` and `void setState(T)`; the container asks
// updateShouldNotify before it tells the watchers.
template <class Derived, class T>
class AutoDisposeNotifierMixin {
public:
    const T& value() const { return self().state(); }

    // The builder's result replaces the state; no result (nullopt) changes nothing.
    template <class Builder>
    void update(Builder builder)
    {
        std::optional<T> next = builder(value());
        if (next) {
            self().setState(std::move(*next));
        }
    }

    bool updateShouldNotify(const T& previous, const T& next) const
    {
        return korvel::updateShouldNotify(previous, next);
    }

private:
    const Derived& self() const { return static_cast<const Derived&>(*this); }
    Derived& self() { return static_cast<Derived&>(*this); }
};

// Mixed into an asynchronous notifier (CRTP) whose data is a list and which offers `void setData(QList<E>)`:
// setting a value publishes it as loaded data (not loading, no error).
template <class Derived, class E>
class AsyncNotifierMixin {
public:
    void setValue(QList<E> value) { static_cast<Derived&>(*this).setData(std::move(value)); }
};

} // namespace korvel
