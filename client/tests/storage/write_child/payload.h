#pragma once

// What the write child writes in round i, so the killing test knows both whole contents.

#include <QByteArray>
#include <QString>

namespace korvel::storage::write_child {

inline constexpr qsizetype kRawBytes = 4 * 1024 * 1024;
inline constexpr qsizetype kPreferenceChars = 1024 * 1024;
inline constexpr qsizetype kConfigChars = 2 * 1024 * 1024;

inline char letter(int round) { return round % 2 ? 'B' : 'A'; }
inline QByteArray rawContent(int round) { return QByteArray(kRawBytes, letter(round)); }
inline QString preferenceValue(int round) { return QString(kPreferenceChars, QLatin1Char(letter(round))); }
inline QString configText(int round)
{
    return QStringLiteral("proxies: []\n# ") + QString(kConfigChars, QLatin1Char(letter(round)));
}

} // namespace korvel::storage::write_child
