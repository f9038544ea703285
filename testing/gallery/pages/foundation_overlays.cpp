// The overlays of the foundation over a stand-in page: a dialog, a sheet (bottom sheet on mobile, side sheet on
// desktop) and a status message (snack bar).

#include "gallery.h"

#include "l10n/app_localizations.h"
#include "navigation/dialog_route.h"
#include "navigation/navigator.h"
#include "navigation/page_route.h"
#include "navigation/sheets.h"
#include "navigation/status_manager.h"
#include "ui/button.h"
#include "ui/material_style.h"
#include "widgets/list_item.h"
#include "widgets/sheet_scaffold.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace korvel::gallery {
namespace {

QLabel* text(const PageContext& ctx, const QString& s, ui::TextRole role)
{
    auto* label = new QLabel(s);
    label->setFont(ctx.theme().font(role));
    label->setWordWrap(true);
    return label;
}

// A page to put overlays over: a title and a list of profiles.
QWidget* standInPage(const PageContext& ctx, QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(text(ctx, QStringLiteral("Profiles"), ui::TextRole::titleLarge));
    auto* list = new QListWidget;
    list->setFrameShape(QFrame::NoFrame);
    for (const char* name : {"Korvel Cloud", "Office", "Travel", "Backup line"}) {
        list->addItem(QString::fromLatin1(name));
    }
    layout->addWidget(list, 1);
    return page;
}

// The navigator with the stand-in page as its first route; step opens the overlay once it is shown.
QWidget* overlayPage(PageContext& ctx, std::function<void(navigation::Navigator*)> step)
{
    auto* navigator = new navigation::Navigator;
    navigator->push(
        new navigation::PageRoute([&ctx](QWidget* parent) { return standInPage(ctx, parent); }, ctx.isMobile()));
    ctx.afterShow([navigator, step] { step(navigator); });
    return navigator;
}

QWidget* dialogPage(PageContext& ctx)
{
    return overlayPage(ctx, [&ctx](navigation::Navigator* navigator) {
        auto* dialog = new QDialog;
        auto* layout = new QVBoxLayout(dialog);
        layout->addWidget(text(ctx, QStringLiteral("Delete profile?"), ui::TextRole::headlineSmall));
        layout->addWidget(text(ctx, QStringLiteral("\"Travel\" and its rules will be removed from this device."),
                               ui::TextRole::bodyMedium));
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(new ui::Button(ui::ButtonKind::text, QStringLiteral("Cancel")));
        auto* remove = new ui::Button(ui::ButtonKind::text, QStringLiteral("Delete"));
        // A destructive choice takes the error colour, as the client's own confirmations do.
        ui::setButtonTone(remove, ui::ButtonTone::error);
        buttons->addWidget(remove);
        layout->addLayout(buttons);
        navigator->push(new navigation::DialogRoute(dialog, true, true)); // blurred, as common dialogs are
    });
}

QWidget* sheetPage(PageContext& ctx)
{
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    return overlayPage(ctx, [](navigation::Navigator* navigator) {
        // In the client's sheet frame (its title bar and close button), with the client's choice rows, the
        // current one marked, each row a target to press.
        navigation::showSheet(navigator, [](QWidget* parent, navigation::SheetType type) {
            auto* body = new QWidget;
            auto* layout = new QVBoxLayout(body);
            layout->setContentsMargins(0, 0, 0, 16);
            layout->setSpacing(0);
            bool first = true;
            for (const char* option : {"By name", "By delay", "As the profile lists them"}) {
                widgets::ListItemProps row;
                row.title = widgets::ListItem::titleText(QString::fromLatin1(option));
                row.delegate = widgets::RadioDelegate{first, [] {}};
                layout->addWidget(new widgets::ListItem(std::move(row), nullptr, body));
                first = false;
            }
            layout->addStretch();
            return new widgets::AdaptiveSheetScaffold(type, body, QStringLiteral("Sort proxies"), {}, parent);
        });
    });
}

QWidget* messagePage(PageContext& ctx)
{
    auto* host = new QWidget;
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(standInPage(ctx, host));
    auto* messages = new navigation::StatusManager(host);
    // Below the pages' top bars, as the client places it (its overlay top offset on Windows).
    messages->setTopOffset(96);
    ctx.afterShow([messages] { messages->message(QStringLiteral("Profile \"Korvel Cloud\" updated")); });
    ctx.waitFor([messages] { return messages->card() && messages->card()->isVisible(); });
    return host;
}

KORVEL_GALLERY_PAGE("foundation-dialog", "Overlays: dialog", dialogPage);
KORVEL_GALLERY_PAGE("foundation-sheet", "Overlays: sheet", sheetPage);
KORVEL_GALLERY_PAGE("foundation-snack-bar", "Overlays: status message", messagePage);

} // namespace
} // namespace korvel::gallery
