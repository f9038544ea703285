// The column grid packing mixed spans (8 columns with 8 px gaps, as the feature sheet uses it) and closed
// container cards that open into a page, opened and caught midway.

#include "gallery.h"

#include "async/clock.h"
#include "navigation/navigator.h"
#include "navigation/page_route.h"
#include "util/detached.h"
#include "widgets/card.h"
#include "widgets/column_grid.h"
#include "widgets/container_transform.h"
#include "widgets/list_item.h"
#include "widgets/list_item_card.h"
#include "widgets/page_scaffold.h"
#include "widgets/tooltip_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvel::gallery {
namespace {

QWidget* gridPage(PageContext& ctx)
{
    const ui::Theme& theme = ctx.theme();
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    auto* grid = new widgets::Grid(8, 8, 8);
    const struct {
        const char* label;
        int span;
        std::optional<int> cells;
    } tiles[] = {
        {"TUN 4x2", 4, 2},
        {"System proxy 4x1", 4, 1},
        {"Intranet IP 2x1", 2, 1},
        {"Campus 2x1", 2, 1},
        {"Chain proxy 8 wide, own height", 8, std::nullopt},
        {"Detection 4x1", 4, 1},
        {"Rules 2x2", 2, 2},
        {"Scripts 2x1", 2, 1},
        {"Span 9 (full)", 9, 1},
    };
    for (const auto& t : tiles) {
        // Two lines in the next size down before the ellipsis, as the dashboard's tiles take their titles.
        auto* label = new widgets::TooltipText(QString::fromLatin1(t.label));
        label->setContentsMargins(10, 6, 10, 6);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setMaxLines(2, theme.font(ui::TextRole::labelMedium));
        widgets::CommonCardOptions options;
        options.type = widgets::CommonCardType::filled;
        grid->addItem(new widgets::CommonCard(label, options, [] {}), t.span, t.cells);
    }
    // At most the width of the side sheet the grid stands in: wider, eight columns make giant tiles.
    grid->setMaximumWidth(480);
    column->addWidget(grid);
    column->addSpacing(16);
    auto* caption = new QLabel(QStringLiteral("Container transform: closed cards"));
    caption->setFont(theme.font(ui::TextRole::titleSmall));
    column->addWidget(caption);
    for (const char* name : {"Rule set", "Override script"}) {
        column->addWidget(new widgets::OpenContainer(
            [name](QWidget* parent, widgets::OpenContainer::Action) {
                auto* label = new QLabel(QString::fromLatin1(name));
                label->setContentsMargins(16, 16, 16, 16);
                return new widgets::CommonCard(
                    label, widgets::CommonCardOptions{}, [] {}, nullptr, parent);
            },
            [](QWidget* parent, widgets::OpenContainer::Close) { return new QLabel(QStringLiteral("page"), parent); }));
    }
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

// A card grown into its page.
QWidget* containerPage(PageContext& ctx, qint64 atMs)
{
    auto* clock = new ManualClock;
    auto* navigator = new navigation::Navigator(nullptr, *clock);
    QObject::connect(navigator, &QObject::destroyed, [clock] { delete clock; });
    auto* container = new QPointer<widgets::OpenContainer>;
    navigator->push(new navigation::PageRoute(
        [container](QWidget* parent) {
            // The page below in a darker container colour, so the surface-coloured container shows as it grows.
            auto* page = new QWidget(parent);
            page->setAutoFillBackground(true);
            QPalette below = page->palette();
            below.setColor(QPalette::Window, ui::Theme::app().surfaceContainerHighest());
            page->setPalette(below);
            auto* column = new QVBoxLayout(page);
            column->setContentsMargins(16, 16, 16, 16);
            *container = new widgets::OpenContainer(
                [](QWidget* parent, widgets::OpenContainer::Action) {
                    auto* label = new QLabel(QStringLiteral("Rule set"));
                    label->setContentsMargins(16, 16, 16, 16);
                    return new widgets::CommonCard(
                        label, widgets::CommonCardOptions{}, [] {}, nullptr, parent);
                },
                [](QWidget* parent, widgets::OpenContainer::Close) {
                    // What a row opens in the mobile view: a page of its own (title, way back) over grouped rows.
                    auto* rows = new QWidget;
                    auto* column = new QVBoxLayout(rows);
                    column->setContentsMargins(16, 16, 16, 16);
                    column->setSpacing(0);
                    const QList<std::pair<const char*, const char*>> rules = {{"DOMAIN-SUFFIX", "example.com, Proxy"},
                                                                              {"DOMAIN-KEYWORD", "ads, REJECT"},
                                                                              {"IP-CIDR", "10.0.0.0/8, DIRECT"},
                                                                              {"GEOIP", "CN, DIRECT"},
                                                                              {"MATCH", "Proxy"}};
                    for (int i = 0; i < rules.size(); ++i) {
                        widgets::CommonInputListItemProps props;
                        props.title = widgets::ListItem::titleText(QString::fromLatin1(rules[i].first));
                        props.subtitle = widgets::ListItem::subtitleText(QString::fromLatin1(rules[i].second));
                        props.isFirst = i == 0;
                        props.isLast = i == rules.size() - 1;
                        props.onTap = [] {};
                        column->addWidget(new widgets::CommonInputListItem(std::move(props)));
                    }
                    column->addStretch(1);
                    widgets::CommonScaffoldProps props;
                    props.title = QStringLiteral("Rule set");
                    props.body = rows;
                    return new widgets::CommonScaffold(std::move(props), parent);
                },
                {}, true, page);
            column->addWidget(*container);
            for (int row = 1; row <= 12; ++row) {
                column->addWidget(new QLabel(QStringLiteral("Row %1 below the card").arg(row), page));
            }
            column->addStretch(1);
            return page;
        },
        ctx.isMobile()));
    clock->advance(1000);
    ctx.afterShow([clock, container, atMs] {
        if (*container) {
            detached((*container)->openContainer(), container->data());
        }
        delete container;
        clock->advance(atMs);
    });
    return navigator;
}

KORVEL_GALLERY_PAGE("widgets-grid", "Widgets: column grid and container transform", gridPage);
KORVEL_GALLERY_PAGE("widgets-container-open", "Widgets: a card grown into its page",
                    [](PageContext& ctx) { return containerPage(ctx, widgets::OpenContainer::kTransitionMs); });
// Half way: the container is still growing towards the whole area; the page finished its fade-in over the card at
// two fifths of the time, so it covers the card whole (a third of the way shows both titles, one through the other).
KORVEL_GALLERY_PAGE("widgets-container-midway", "Widgets: a card caught midway through growing into its page",
                    [](PageContext& ctx) { return containerPage(ctx, widgets::OpenContainer::kTransitionMs / 2); });

} // namespace
} // namespace korvel::gallery
