// The mobile tab bar with five pages, its highlight caught midway from the second tab to the third; an empty bar;
// and at the page's foot, where the home page puts it, the bar at rest on the second tab.

#include "gallery.h"

#include "ui/animation.h"
#include "widgets/tab_bar.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvel::gallery {
namespace {

QList<widgets::TabBarItem> items()
{
    return {
        {QStringLiteral("dashboard"), QStringLiteral("Dashboard")},
        {QStringLiteral("article"), QStringLiteral("Proxies")},
        {QStringLiteral("folder"), QStringLiteral("Profiles")},
        {QStringLiteral("storefront"), QStringLiteral("Store")},
        {QStringLiteral("more_horiz"), QStringLiteral("More")},
    };
}

constexpr int kMobileWidth = 420;

QLabel* caption(const QString& text)
{
    auto* label = new QLabel(text);
    label->setContentsMargins(28, 16, 28, 4);
    return label;
}

QWidget* tabBarPage(PageContext& ctx)
{
    auto* outer = new QWidget;
    outer->setAutoFillBackground(true);
    auto* centre = new QHBoxLayout(outer);
    centre->setContentsMargins(0, 0, 0, 0);
    // The bar belongs to the mobile layout (600 wide at most): on a wide window the scene keeps a phone's width.
    auto* page = new QWidget;
    page->setMaximumWidth(kMobileWidth);
    centre->addWidget(page);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(0);
    auto* text = new QLabel(QStringLiteral("Page content behind the bar"));
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text, 1);

    column->addWidget(caption(QStringLiteral("Moving from Proxies to Profiles")));
    auto* moving = new widgets::IosLiquidTabBar(items(), 1, [](int) {});
    moving->setCurrentIndex(2);
    // Held at a fifth of the move, where the ease-out curve has covered about half the way; the tabs' shorter change
    // of icon scale and label style is about as far along.
    moving->moveController()->stop();
    moving->moveController()->setValue(0.2);
    column->addWidget(moving);

    column->addWidget(caption(QStringLiteral("Empty")));
    column->addWidget(new widgets::IosLiquidTabBar({}, 0, [](int) {}));
    column->addWidget(caption(QStringLiteral("At rest on Proxies")));
    column->addWidget(new widgets::IosLiquidTabBar(items(), 1, [](int) {}));
    Q_UNUSED(ctx)
    return outer;
}

KORVEL_GALLERY_PAGE("widgets-tab-bar", "Widgets: mobile tab bar midway between two tabs, empty, and at rest",
                    tabBarPage);

} // namespace
} // namespace korvel::gallery
