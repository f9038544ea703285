#pragma once

// The name a navigator knows a route by. Made only explicitly, so a navigator or a route table takes a declared
// name and never a bare string: each library declares its names once, as constants.

#include <QHashFunctions>
#include <QString>

namespace korvel::navigation {

class RouteName {
public:
    RouteName() = default;
    explicit RouteName(QString text) : _text(std::move(text)) {}

    const QString& text() const { return _text; }
    bool isEmpty() const { return _text.isEmpty(); }

    friend bool operator==(const RouteName& a, const RouteName& b) { return a._text == b._text; }
    friend bool operator!=(const RouteName& a, const RouteName& b) { return !(a == b); }
    friend size_t qHash(const RouteName& name, size_t seed = 0) noexcept { return qHash(name._text, seed); }

private:
    QString _text;
};

} // namespace korvel::navigation
