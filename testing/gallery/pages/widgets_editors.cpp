// The list and map editors: with changes (Reset offered), with a selection, empty, the map editor's rows, and the
// map editor read only.

#include "gallery.h"

#include "app/global_state.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "navigation/page_route.h"
#include "widgets/list_editor.h"
#include "widgets/list_item.h"
#include "widgets/map_editor.h"

#include <QLabel>

namespace korvel::gallery {
namespace {

// Selects which state of the list or map editor a gallery entry shows. One builder serves all
// five: it loads English texts, pushes a blank page and then the editor onto a navigator, and
// returns the navigator. The two map looks differ in a read-only flag alone. The list looks share
// one page type and are told apart by their starting entries and by calls made on the page's
// controller once it exists. The editors share a single global state object.
enum class Look { changed, selecting, empty, map, readOnlyMap };

app::GlobalState& globalState()
{
    // Created on the first call and kept until the program ends, so the reference handed to the
    // editors stays valid however long their pages live.
    static app::GlobalState state;
    return state;
}

QWidget* editorPage(PageContext& ctx, Look look)
{
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    auto* navigator = new navigation::Navigator;
    // A blank page lies underneath, so the editor is the second route and has something to go back
    // to.
    navigator->push(new navigation::PageRoute([](QWidget* parent) { return new QWidget(parent); }, ctx.isMobile()));
    navigator->push(new navigation::PageRoute(
        [look](QWidget* parent) -> QWidget* {
            const auto text = [](const QString& t) { return widgets::ListItem::titleText(t); };
            if (look == Look::map || look == Look::readOnlyMap) {
                return new widgets::MapInputPage(
                    QStringLiteral("Hosts"),
                    {{"router.lan", "192.168.1.1"}, {"nas.lan", "192.168.1.20"}, {"printer.lan", "192.168.1.30"}},
                    [](const QString& key, const QString&) { return widgets::ListItem::titleText(key); },
                    [](const QString&, const QString& value) { return widgets::ListItem::subtitleText(value); },
                    globalState(), std::nullopt, std::nullopt, look == Look::readOnlyMap, Clock::system(), parent);
            }
            const QStringList domains = look == Look::empty ? QStringList()
                                                            : QStringList{"localhost", "*.lan", "10.0.0.0/8",
                                                                          "192.168.0.0/16", "*.example.com"};
            auto* page = new widgets::ListInputPage(QStringLiteral("Bypass domains"), domains, text, 512, globalState(),
                                                    Clock::system(), parent);
            if (look == Look::changed) {
                // The change goes through the controller after construction, so the list differs
                // from the one the page was given, which is the case where Reset is offered.
                // "*.local" is not among the five starting entries.
                page->controller().applyAddOrEdit(std::nullopt,
                                                  widgets::AddDialogResult{std::nullopt, QStringLiteral("*.local")});
            } else if (look == Look::selecting) {
                // Rows are picked by their text, not their index, so these strings must match
                // entries of domains exactly. Each is toggled once; a second toggle would undo the
                // first.
                page->controller().toggleSelected(QStringLiteral("*.lan"));
                page->controller().toggleSelected(QStringLiteral("10.0.0.0/8"));
            }
            return page;
        },
        ctx.isMobile()));
    return navigator;
}

KORVEL_GALLERY_PAGE("widgets-editor-list", "List editor: changed, Reset offered",
                    [](PageContext& ctx) { return editorPage(ctx, Look::changed); });
KORVEL_GALLERY_PAGE("widgets-editor-selecting", "List editor: two rows selected",
                    [](PageContext& ctx) { return editorPage(ctx, Look::selecting); });
KORVEL_GALLERY_PAGE("widgets-editor-empty", "List editor: no data",
                    [](PageContext& ctx) { return editorPage(ctx, Look::empty); });
KORVEL_GALLERY_PAGE("widgets-editor-map", "Map editor: keys and values",
                    [](PageContext& ctx) { return editorPage(ctx, Look::map); });
KORVEL_GALLERY_PAGE("widgets-editor-map-read-only", "Map editor: read only, no actions",
                    [](PageContext& ctx) { return editorPage(ctx, Look::readOnlyMap); });

} // namespace
} // namespace korvel::gallery
