#pragma once

// A list that keeps the newest maxLength items (0: no bound). Changed in place by add and clear; an owner that
// publishes it to watchers copies it first, so every published state is a different object.

#include <QList>

#include "base/assert.h"
#include "base/record.h"

namespace korvel {

template <class T>
class FixedList {
public:
    explicit FixedList(qsizetype maxLength, QList<T> items = {}) : _maxLength(maxLength), _items(std::move(items))
    {
        KORVEL_ASSERT(maxLength >= 0, _maxLength = 0);
        trim();
    }

    void add(const T& item)
    {
        _items.append(item);
        trim();
    }
    void clear() { _items.clear(); }
    FixedList copyWith() const { return FixedList(_maxLength, _items); }

    // A copy of the items, oldest first; later changes to the list do not reach it.
    QList<T> list() const { return _items; }
    const T& operator[](qsizetype i) const { return _items[i]; }
    qsizetype size() const { return _items.size(); }
    bool isEmpty() const { return _items.isEmpty(); }
    qsizetype maxLength() const { return _maxLength; }

    // Published states compare by identity of their contents' values.
    bool operator==(const FixedList& other) const = default;

private:
    void trim()
    {
        if (_maxLength > 0 && _items.size() > _maxLength) {
            _items.remove(0, _items.size() - _maxLength);
        }
    }

    qsizetype _maxLength;
    QList<T> _items;
};

// As a record field: the string form and hash of its items.
template <class T>
QString korvelFormValue(const FixedList<T>& list)
{
    return formValue(list.list());
}
template <class T>
size_t korvelHashValue(const FixedList<T>& list)
{
    return hashValue(list.list());
}

} // namespace korvel
