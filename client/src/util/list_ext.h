#pragma once

// Small operations on lists, sets and maps used for display and batching.

#include <QList>
#include <QSet>

#include "base/collections.h"

#include <functional>

namespace korvel::list_ext {

// Removes the oldest items (from the front) so that at most maxLength remain; 0 means no bound.
template <class T>
void truncate(QList<T>& list, qsizetype maxLength)
{
    if (maxLength > 0 && list.size() > maxLength) {
        list.remove(0, list.size() - maxLength);
    }
}

template <class T>
T safeLast(const QList<T>& list, const T& fallback)
{
    return list.isEmpty() ? fallback : list.last();
}

// Consecutive chunks of `size` items; the last holds the rest; an empty list gives none.
template <class T>
QList<QList<T>> chunks(const QList<T>& list, qsizetype size = 50)
{
    QList<QList<T>> out;
    for (qsizetype i = 0; i < list.size(); i += size) {
        out.append(list.mid(i, size));
    }
    return out;
}

// The item at oldIndex removed and inserted at newIndex, both indexes used as given.
template <class T>
QList<T> copyAndReorder(const QList<T>& list, qsizetype oldIndex, qsizetype newIndex)
{
    QList<T> out = list;
    T item = out.takeAt(oldIndex);
    out.insert(newIndex, item);
    return out;
}

// The elements with separator between each two neighbours.
template <class T>
QList<T> separated(const QList<T>& list, const T& separator)
{
    QList<T> out;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0) {
            out.append(separator);
        }
        out.append(list[i]);
    }
    return out;
}

template <class T>
void addOrRemove(QSet<T>& set, const T& value)
{
    if (!set.remove(value)) {
        set.insert(value);
    }
}

template <class T>
void addOrRemove(Set<T>& set, const T& value)
{
    if (!set.remove(value)) {
        set.insert(value);
    }
}

// Stores compute() under key when absent; returns the stored value.
template <class M, class K, class F>
auto updateCacheValue(M& map, const K& key, F&& compute)
{
    auto it = map.find(key);
    if (it == map.end()) {
        it = map.insert(key, compute());
    }
    return *it;
}

} // namespace korvel::list_ext
