#pragma once

#include <QList>
#include <QString>

#include <array>
#include <cstddef>

namespace korvel {

// A list build setting as texts.
template <std::size_t N>
QList<QString> settingList(const std::array<const char*, N>& items)
{
    QList<QString> out;
    out.reserve(N);
    for (const char* item : items) {
        out.append(QString::fromUtf8(item));
    }
    return out;
}

} // namespace korvel
