/*
 * Strips white space, underscores and hyphens from the lower-cased type before one comparison, so
 * "Tes_Siv" selects tessiv.
 */
#include "enum/panel_enum.h"

namespace korvel {

PanelKind panelKindFromOssType(const std::optional<QString>& type)
{
    QString word;
    for (const QChar c : type.value_or(QString()).toLower()) {
        if (!c.isSpace() && c != u'_' && c != u'-') {
            word += c;
        }
    }
    return word == u"tessiv" ? PanelKind::tessiv : PanelKind::v2board;
}

} // namespace korvel
