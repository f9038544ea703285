// The column grid packing mixed spans (8 columns with 8 px gaps, as the feature sheet uses it) and closed
// container cards that open into a page.

#include "gallery.h"

#include "widgets/card.h"
#include "widgets/column_grid.h"
#include "widgets/container_transform.h"

#include <QLabel>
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
        auto* label = new QLabel(QString::fromLatin1(t.label));
        label->setWordWrap(true);
        label->setContentsMargins(12, 12, 12, 12);
        widgets::CommonCardOptions options;
        options.type = widgets::CommonCardType::filled;
        grid->addItem(new widgets::CommonCard(label, options, [] {}), t.span, t.cells);
    }
    column->addWidget(grid);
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

KORVEL_GALLERY_PAGE("widgets-grid", "Widgets: column grid and container transform", gridPage);

} // namespace
} // namespace korvel::gallery
