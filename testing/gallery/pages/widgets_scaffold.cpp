// The page scaffold: a page with its title, actions, loading bar, keyword chips and floating button, and the same
// page searching.

#include "gallery.h"

#include "assets/assets.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "navigation/page_route.h"
#include "ui/button.h"
#include "ui/theme.h"
#include "widgets/page_scaffold.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace korvel::gallery {
namespace {

QWidget* connectionsPage(PageContext& ctx, bool searching)
{
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    auto* navigator = new navigation::Navigator;
    navigator->push(new navigation::PageRoute([](QWidget* parent) { return new QWidget(parent); }, ctx.isMobile()));
    navigator->push(new navigation::PageRoute(
        [&ctx, searching](QWidget* parent) {
            auto* list = new QListWidget;
            list->setFrameShape(QFrame::NoFrame);
            // Rows on the page's 16 px edge, under the chips, spaced as the client's list rows are.
            list->setSpacing(6);
            list->setFont(ctx.theme().font(ui::TextRole::bodyMedium));
            for (const char* line : {"TCP  www.example.com:443  Proxy HK-01", "UDP  8.8.8.8:53  DIRECT",
                                     "TCP  api.example.org:443  Proxy JP-02", "TCP  cdn.example.net:80  DIRECT",
                                     "TCP  mail.example.com:993  Proxy US-03"}) {
                list->addItem(QString::fromLatin1(line));
            }
            const QColor icon = ctx.theme().onSurfaceVariant();
            widgets::CommonScaffoldProps props;
            props.title = QStringLiteral("Connections");
            auto* body = new QWidget;
            auto* column = new QVBoxLayout(body);
            column->setContentsMargins(10, 0, 10, 0);
            column->addWidget(list);
            props.body = body;
            props.loading = !searching;
            // As the client's lists do: a query keeps the rows that contain it.
            props.searchState =
                AppBarSearchState{[list](const QString& query) {
                                      for (int row = 0; row < list->count(); ++row) {
                                          QListWidgetItem* item = list->item(row);
                                          item->setHidden(!item->text().contains(query, Qt::CaseInsensitive));
                                      }
                                  },
                                  true, std::nullopt};
            props.actions = {widgets::appBarIconButton(QStringLiteral("delete_sweep"), icon, QStringLiteral("clear"))};
            props.floatingActionButton =
                new ui::Button(ui::ButtonKind::fab,
                               assets::icon(QStringLiteral("pause"), ctx.theme().onPrimaryContainer()), QString());
            auto* scaffold = new widgets::CommonScaffold(std::move(props), parent);
            for (const char* keyword : {"tcp", "example.com", "Proxy HK-01"}) {
                scaffold->addKeyword(QString::fromLatin1(keyword));
            }
            if (searching) {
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
