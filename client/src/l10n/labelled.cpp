/*
 * Joins a label and its value, choosing the colon by the prefix of the current locale name, so
 * zh_CN and zh_TW are treated alike.
 */
#include "l10n/labelled.h"

#include "l10n/messages_all.h"

namespace korvel::l10n {

QString labelled(const QString& label, const QString& value)
{
    const QString locale = currentLocaleName();
    const bool fullWidth = locale.startsWith(QLatin1String("zh")) || locale.startsWith(QLatin1String("ja"));
    return label + (fullWidth ? QStringLiteral("\uFF1A") : QStringLiteral(": ")) + value;
}

} // namespace korvel::l10n
