#pragma once

// Insertion-ordered map and set for record fields. Iteration and JSON keep the order in which entries were
// added; equality ignores order (two maps with the same entries in another order are equal). Both are
// implicitly shared like Qt containers, so copying a record that holds them is cheap.

#include <QHash>
#include <QList>
#include <QSet>

#include <initializer_list>
#include <utility>

namespace korvel {

template <class K, class V>
class Map {
public:
    using Entry = std::pair<K, V>;
    using const_iterator = typename QList<Entry>::const_iterator;

    Map() = default;
    Map(std::initializer_list<Entry> entries)
    {
        for (const auto& e : entries) {
            insert(e.first, e.second);
        }
    }

    qsizetype size() const { return _entries.size(); }
    bool isEmpty() const { return _entries.isEmpty(); }
    bool contains(const K& key) const { return _index.contains(key); }
    const_iterator begin() const { return _entries.cbegin(); }
    const_iterator end() const { return _entries.cend(); }
    const QList<Entry>& entries() const { return _entries; }

    // The value under key, or nullptr.
    const V* find(const K& key) const
    {
        auto it = _index.constFind(key);
        return it == _index.cend() ? nullptr : &_entries[*it].second;
    }
    V value(const K& key, const V& fallback = V()) const
    {
        const V* v = find(key);
        return v ? *v : fallback;
    }

    // Replaces the value of an existing key in place; a new key goes to the end.
    void insert(const K& key, const V& value)
    {
        auto it = _index.constFind(key);
        if (it != _index.cend()) {
            _entries[*it].second = value;
            return;
        }
        _index.insert(key, _entries.size());
        _entries.append({key, value});
    }

    bool remove(const K& key)
    {
        auto it = _index.constFind(key);
        if (it == _index.cend()) {
            return false;
        }
        _entries.removeAt(*it);
        reindex();
        return true;
    }

    void clear()
    {
        _entries.clear();
        _index.clear();
    }

    QList<K> keys() const
    {
        QList<K> out;
        out.reserve(_entries.size());
        for (const auto& e : _entries) {
            out.append(e.first);
        }
        return out;
    }

private:
    void reindex()
    {
        _index.clear();
        for (qsizetype i = 0; i < _entries.size(); ++i) {
            _index.insert(_entries[i].first, i);
        }
    }

    QList<Entry> _entries;
    QHash<K, qsizetype> _index;
};

// Same keys with equal values; order does not matter.
template <class K, class V>
bool operator==(const Map<K, V>& a, const Map<K, V>& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (const auto& [key, value] : a) {
        const V* other = b.find(key);
        if (!other || !(*other == value)) {
            return false;
        }
    }
    return true;
}

template <class T>
class Set {
public:
    using const_iterator = typename QList<T>::const_iterator;

    Set() = default;
    Set(std::initializer_list<T> values)
    {
        for (const auto& v : values) {
            insert(v);
        }
    }

    qsizetype size() const { return _values.size(); }
    bool isEmpty() const { return _values.isEmpty(); }
    bool contains(const T& value) const { return _index.contains(value); }
    const_iterator begin() const { return _values.cbegin(); }
    const_iterator end() const { return _values.cend(); }
    const QList<T>& values() const { return _values; }

    // Returns false when the value was already present.
    bool insert(const T& value)
    {
        if (_index.contains(value)) {
            return false;
        }
        _index.insert(value);
        _values.append(value);
        return true;
    }

    bool remove(const T& value)
    {
        if (!_index.remove(value)) {
            return false;
        }
        _values.removeOne(value);
        return true;
    }

    void clear()
    {
        _values.clear();
        _index.clear();
    }

private:
    QList<T> _values;
    QSet<T> _index;
};

template <class T>
bool operator==(const Set<T>& a, const Set<T>& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (const auto& v : a) {
        if (!b.contains(v)) {
            return false;
        }
    }
    return true;
}

} // namespace korvel
