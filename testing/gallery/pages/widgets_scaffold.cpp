// The page scaffold: a page with its title, actions, loading bar, keyword chips and floating button, and the same
// page searching.

#include "gallery.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "navigation/page_route.h"
#include "ui/button.h"
#include "ui/theme.h"
#include "widgets/list_item.h"
#include "widgets/page_scaffold.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvel::gallery {
namespace {

// Builds a navigator with the connections page on top. The searching variant differs in two ways:
// it has no loading bar, and it enters search with a query once shown.
QWidget* connectionsPage(PageContext& ctx, bool searching)
{
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    auto* navigator = new navigation::Navigator;
    // An empty page goes in first, so the connections page is not the bottom route of the
    // navigator.
    navigator->push(new navigation::PageRoute([](QWidget* parent) { return new QWidget(parent); }, ctx.isMobile()));
    // The builder holds ctx by reference, so ctx must still exist when the builder runs; searching
    // is copied.
    navigator->push(new navigation::PageRoute(
        [&ctx, searching](QWidget* parent) {
            // The client's rows: the address as the title, protocol and chain below it.
            auto* list = new QScrollArea;
            list->setFrameShape(QFrame::NoFrame);
            list->setWidgetResizable(true);
            auto* rows = new QWidget;
            auto* rowsLayout = new QVBoxLayout(rows);
            rowsLayout->setContentsMargins(0, 0, 0, 0);
            rowsLayout->setSpacing(0);
            // Each row with the text a query is looked for in.
            QList<std::pair<widgets::ListItem*, QString>> items;
            // The details contain a middle dot outside ASCII, so they are decoded as UTF-8; read
            // as Latin-1 the dot would come out as two characters.
            for (const auto& [address, detail] : {std::pair{"www.example.com:443", "TCP \u00B7 Proxy HK-01"},
                                                  std::pair{"8.8.8.8:53", "UDP \u00B7 DIRECT"},
                                                  std::pair{"api.example.org:443", "TCP \u00B7 Proxy JP-02"},
                                                  std::pair{"cdn.example.net:80", "TCP \u00B7 DIRECT"},
                                                  std::pair{"mail.example.com:993", "TCP \u00B7 Proxy US-03"}}) {
                widgets::ListItemProps row;
                row.title = widgets::ListItem::titleText(QString::fromUtf8(address));
                row.subtitle = widgets::ListItem::subtitleText(QString::fromUtf8(detail));
                auto* item = new widgets::ListItem(std::move(row), nullptr, rows);
                rowsLayout->addWidget(item);
                items.append({item, QString::fromUtf8(address) + QLatin1Char(' ') + QString::fromUtf8(detail)});
            }
            // Keeps the rows at the top, also when a query has hidden some of them and the rest no
            // longer fill the height.
            rowsLayout->addStretch(1);
            list->setWidget(rows);
            const QColor icon = ctx.theme().onSurfaceVariant();
            widgets::CommonScaffoldProps props;
            props.title = QStringLiteral("Connections");
            props.body = list;
            // The loading bar is shown on the plain page only.
            props.loading = !searching;
            // As the client's lists do: a query keeps the rows that contain it.
            props.searchState = AppBarSearchState{[items](const QString& query) {
                                                      // The list is copied into the callback, but its
                                                      // pointers refer to the rows on the page, so the
                                                      // callback may be used only while those rows exist.
                                                      for (const auto& [item, text] : items) {
                                                          item->setVisible(text.contains(query, Qt::CaseInsensitive));
                                                      }
                                                  },
                                                  true, std::nullopt};
            props.actions = {widgets::appBarIconButton(QStringLiteral("delete_sweep"), icon, QStringLiteral("clear"))};
            props.floatingActionButton =
                new ui::Button(ui::ButtonKind::fab,
                               assets::icon(QStringLiteral("pause"), ctx.theme().onPrimaryContainer()), QString());
            // props is moved from here, so whatever the scaffold should receive through it has to
            // be set above this line.
            auto* scaffold = new widgets::CommonScaffold(std::move(props), parent);
            // Keywords are added through the finished scaffold, not through props. Plain ASCII
            // text is enough for Latin-1 here, unlike the row details.
            for (const char* keyword : {"tcp", "example.com", "Proxy HK-01"}) {
                scaffold->addKeyword(QString::fromLatin1(keyword));
            }
            if (searching) {
                // Runs once the page is on screen. Search mode is entered first, and the text is
                // set in it afterwards.
                ctx.afterShow([scaffold] {
                    scaffold->state().enterSearch();
                    scaffold->state().setSearchText(QStringLiteral("example"));
                });
            }
            return scaffold;
        },
        ctx.isMobile()));
    return navigator;
}

KORVEL_GALLERY_PAGE("widgets-scaffold", "Page scaffold: title, actions, loading, keywords, floating button",
                    [](PageContext& ctx) { return connectionsPage(ctx, false); });
KORVEL_GALLERY_PAGE("widgets-scaffold-search", "Page scaffold: searching",
                    [](PageContext& ctx) { return connectionsPage(ctx, true); });

} // namespace
} // namespace korvel::gallery
