#include "shell/navigation_items.h"

#include "l10n/app_localizations.h"

#include <memory>

namespace korvel::shell {
namespace {

struct Items {
    NavigationItem dashboard, connections, resources, logs, plans, more, profile;
};

NavigationItem item(const PageBuilder& builder, QString icon, PageLabel label, bool keep = true)
{
    NavigationItem made;
    made.icon = std::move(icon);
    made.label = label;
    made.keep = keep;
    made.builder = NavigationItem::Builder([builder, label](QWidget* parent) { return builder(label, parent); });
    return made;
}

QList<NavigationItemMode> modes(std::initializer_list<NavigationItemMode> list) { return QList(list); }

} // namespace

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
    auto items = std::make_shared<Items>();
    items->dashboard = item(builder, QStringLiteral("space_dashboard"), PageLabel::dashboard);
    items->dashboard.modes = modes({NavigationItemMode::mobile, NavigationItemMode::desktop});
    items->connections = item(builder, QStringLiteral("ballot"), PageLabel::connections, false);
    items->connections.description = QStringLiteral("connectionsDesc");
    items->connections.modes = modes({NavigationItemMode::more});
    items->resources = item(builder, QStringLiteral("storage"), PageLabel::resources, false);
    items->resources.description = QStringLiteral("resourcesDesc");
    items->resources.modes = modes({NavigationItemMode::more});
    items->logs = item(builder, QStringLiteral("adb"), PageLabel::logs, false);
    items->logs.description = QStringLiteral("logsDesc");
    items->plans = item(builder, QStringLiteral("shopping_bag"), PageLabel::plans, false);
    items->more = item(builder, QStringLiteral("apps"), PageLabel::more, false);
    items->profile = item(builder, QStringLiteral("person"), PageLabel::profile, false);
    items->profile.description = QStringLiteral("profileDesc");
    items->profile.modes = modes({NavigationItemMode::mobile, NavigationItemMode::desktop});
    return [items](bool openLogs, bool hasMore, bool hasStore) {
        NavigationItem logs = items->logs;
        if (openLogs) {
            logs.modes = modes({NavigationItemMode::desktop, NavigationItemMode::more});
        }
        NavigationItem plans = items->plans;
        if (hasStore) {
            plans.modes = modes({NavigationItemMode::desktop, NavigationItemMode::mobile});
        }
        NavigationItem more = items->more;
        if (hasMore) {
            more.modes = modes({NavigationItemMode::desktop, NavigationItemMode::mobile});
        }
        return QList<NavigationItem>{items->dashboard, items->connections, items->resources, logs, plans, more,
                                     items->profile};
    };
}

} // namespace korvel::shell
