// The mobile tab bar with five pages, the second chosen, over some content; an empty bar below it.

#include "gallery.h"

#include "widgets/tab_bar.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvel::gallery {
namespace {

QWidget* tabBarPage(PageContext& ctx)
{
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 16, 0, 0);
    auto* text = new QLabel(QStringLiteral("Page content behind the bar"));
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text, 1);
    const QList<widgets::TabBarItem> items = {
        {QStringLiteral("dashboard"), QStringLiteral("Dashboard")},
        {QStringLiteral("article"), QStringLiteral("Proxies")},
        {QStringLiteral("folder"), QStringLiteral("Profiles")},
        {QStringLiteral("storefront"), QStringLiteral("Store")},
        {QStringLiteral("more_horiz"), QStringLiteral("More")},
    };
    column->addWidget(new widgets::IosLiquidTabBar(items, 1, [](int) {}));
    column->addWidget(new widgets::IosLiquidTabBar({}, 0, [](int) {}));
    Q_UNUSED(ctx)
    return page;
}

KORVEL_GALLERY_PAGE("widgets-tab-bar", "Widgets: mobile tab bar", tabBarPage);

} // namespace
} // namespace korvel::gallery
