// The popup menu: main entries (one without an action, dimmed) and the same menu slid to a sub-menu.

#include "gallery.h"

#include "navigation/navigator.h"
#include "navigation/popup.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace korvel::gallery {
namespace {

QList<PopupMenuItemData> entries()
{
    PopupMenuItemData format{QStringLiteral("Format"), {}, QStringLiteral("code"), {}};
    format.subItems = {{QStringLiteral("Indent with spaces"), [] {}, std::nullopt, {}},
                       {QStringLiteral("Indent with tabs"), [] {}, std::nullopt, {}}};
    return {{QStringLiteral("Undo"), [] {}, QStringLiteral("undo"), {}},
            {QStringLiteral("Redo (nothing to redo)"), {}, QStringLiteral("redo"), {}},
            format,
            {QStringLiteral("Save"), [] {}, QStringLiteral("save"), {}}};
}

QWidget* popupPage(PageContext& ctx)
{
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(24);
    auto* main = new navigation::PopupMenu(entries());
    row->addWidget(main, 0, Qt::AlignTop);
    auto* sub = new navigation::PopupMenu(entries());
    row->addWidget(sub, 0, Qt::AlignTop);
    row->addStretch(1);
    ctx.afterShow([sub] {
        if (auto* open = sub->findChild<QPushButton*>(QStringLiteral("Format"))) {
            open->click();
        }
    });
    return page;
}

KORVEL_GALLERY_PAGE("widgets-popup", "Widgets: popup menu", popupPage);

} // namespace
} // namespace korvel::gallery
