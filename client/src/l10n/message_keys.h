#pragma once

// The key list that every catalogue holds: the keys in catalogue order and the parameters of the argument keys.

#include <QList>
#include <QString>
#include <QStringList>

namespace korvel::l10n {

struct MessageKey {
    QString name;
    QStringList parameters; // empty for a plain key; the placeholders of an argument key, in argument order
};

// Generated from intl/message_keys.txt.
const QList<MessageKey>& messageKeys();

} // namespace korvel::l10n
