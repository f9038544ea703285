// Sheet frames: content shown by showSheet (a bottom sheet on mobile, a side sheet otherwise) without actions, and
// by showExtend (a page on mobile, a side sheet otherwise) with an action.

#include "gallery.h"

#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "navigation/page_route.h"
#include "navigation/sheets.h"
#include "ui/button.h"
#include "widgets/list_item.h"
#include "widgets/sheet_scaffold.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvel::gallery {
namespace {

QWidget* options(QWidget* parent)
{
    auto* body = new QWidget(parent);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);
    int index = 0;
    for (const char* stack : {"system", "gvisor", "mixed"}) {
        widgets::ListItemProps props;
        props.title = widgets::ListItem::titleText(QString::fromLatin1(stack));
        props.delegate = widgets::RadioDelegate{index++ == 1, [] {}};
        column->addWidget(new widgets::ListItem(std::move(props), nullptr, body));
    }
    column->addStretch(1);
    return body;
}

QWidget* sheetPage(PageContext& ctx, bool extend)
{
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    auto* navigator = new navigation::Navigator;
    navigator->push(new navigation::PageRoute(
        [](QWidget* parent) {
            auto* page = new QLabel(QStringLiteral("Settings"), parent);
            page->setAlignment(Qt::AlignCenter);
            return page;
        },
        ctx.isMobile()));
    ctx.afterShow([navigator, extend] {
        const navigation::SheetBuilder builder = [extend](QWidget* parent, navigation::SheetType type) {
            QList<QWidget*> actions;
            if (extend) {
                actions << new ui::Button(ui::ButtonKind::text, QStringLiteral("Save"));
            }
            // The same stack choice both ways; shown by showExtend it is saved by its action.
            return new widgets::AdaptiveSheetScaffold(type, options(nullptr), QStringLiteral("Stack"), actions, parent);
        };
        if (extend) {
            navigation::ExtendProps props;
            props.maxWidth = 400;
            navigation::showExtend(navigator, builder, props);
        } else {
            navigation::showSheet(navigator, builder);
        }
    });
    return navigator;
}

KORVEL_GALLERY_PAGE("widgets-sheet", "Sheet frame: bottom or side sheet without actions",
                    [](PageContext& ctx) { return sheetPage(ctx, false); });
KORVEL_GALLERY_PAGE("widgets-sheet-extend", "Sheet frame: page or side sheet with an action",
                    [](PageContext& ctx) { return sheetPage(ctx, true); });

} // namespace
} // namespace korvel::gallery
