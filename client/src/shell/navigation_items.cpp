#include "shell/navigation_items.h"

#include "l10n/app_localizations.h"
#include "navigation/navigation.h"

#include <memory>

namespace korvel::shell {

QString navigationLabel(const NavigationItem& item)
{
    QString key = enumName(item.label);
    if (item.label == PageLabel::profile && item.description) {
        key = *item.description;
    }
    const auto* texts = l10n::AppLocalizations::current();
    return texts ? texts->byKey(key) : key;
}

std::function<QList<NavigationItem>(bool, bool, bool)> navigationItemsSource(PageBuilder builder)
{
    // The builders are made once: a list for equal switches equals the last one, so nothing is rebuilt for it.
    auto items = std::make_shared<const QList<NavigationItem>>(navigation::Navigation::getItems(builder));
    return [items, builder](bool openLogs, bool hasMore, bool hasStore) {
        QList<NavigationItem> out = *items;
        const QList<NavigationItem> offered = navigation::Navigation::getItems(builder, openLogs, hasMore, hasStore);
        for (qsizetype i = 0; i < out.size(); ++i) {
            out[i].modes = offered.at(i).modes;
        }
        return out;
    };
}

} // namespace korvel::shell
