#pragma once

// Fractional order keys over "0-9A-Za-z" whose plain text order is the order of the items: an item moves between
// two neighbours by taking one new key, without renumbering the others. Stateless.

#include <QString>
#include <QStringList>

#include <optional>

namespace korvel {

class Indexing {
public:
    // A key strictly between a and b; an absent a means before every key, an absent b after every key.
    // Throws FormatError on invalid keys or when a is not less than b.
    static QString generateKeyBetween(const std::optional<QString>& a, const std::optional<QString>& b);
    // n ascending keys for an empty list: "a0", "a1", ...
    static QStringList generateNKeysBetween(int n);
};

} // namespace korvel
