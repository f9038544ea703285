// The popup menu: opened from an icon button at the window's right edge on its main entries (one without an
// action, dimmed), slid over to a sub-menu, caught midway through the slide, and following its button after the
// window grew.

#include "gallery.h"

#include "assets/assets.h"
#include "navigation/navigator.h"
#include "navigation/page_route.h"
#include "navigation/popup.h"
#include "ui/button.h"
#include "widgets/effects.h"
#include "widgets/popup_menu.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace korvel::gallery {
namespace {

// Makes a new list at each call. The menu's builder and popupPage both call it, and popupPage
// takes the sub-menu by its index, so Format has to stay third (index 2) or that call has to
// change with it.
QList<PopupMenuItemData> entries()
{
    // Format has sub-items and no action of its own. Sort keys, like Redo below, has neither an
    // action nor sub-items.
    PopupMenuItemData format{QStringLiteral("Format"), {}, QStringLiteral("code"), {}};
    format.subItems = {{QStringLiteral("Indent with spaces"), [] {}, std::nullopt, {}},
                       {QStringLiteral("Indent with tabs"), [] {}, std::nullopt, {}},
                       {QStringLiteral("Sort keys"), {}, std::nullopt, {}}};
    return {{QStringLiteral("Undo"), [] {}, QStringLiteral("undo"), {}},
            {QStringLiteral("Redo (nothing to redo)"), {}, QStringLiteral("redo"), {}},
            format,
            {QStringLiteral("Save"), [] {}, QStringLiteral("save"), {}}};
}

enum class Shown { main, subMenu, midway, resized };

// The window grows while the popup is open: the navigator is first laid out narrower than the window, the popup
// opens at the button's place there, then the navigator takes the whole width; the popup follows the button
// to the right edge.
QWidget* resizedPopupPage(PageContext& ctx, navigation::Navigator* navigator, navigation::PopupBox::Open* opener)
{
    constexpr int kNarrower = 160;
    auto* holder = new QWidget;
    // The holder has no layout, so the navigator's size is set by hand in the steps below.
    // setParent also hides a widget, hence the explicit show() later.
    navigator->setParent(holder);
    // On the heap because two callbacks share it after this function has returned. It is freed
    // with the holder, so the wait condition may be asked only while the holder lives.
    auto* resized = new bool(false);
    QObject::connect(holder, &QObject::destroyed, [resized] { delete resized; });
    // The holder's size is read only after it is shown, when it is final. In a holder 1000 wide
    // the navigator starts at 840 and grows to 1000.
    ctx.afterShow([holder, navigator, opener, resized] {
        navigator->setGeometry(0, 0, holder->width() - kNarrower, holder->height());
        navigator->show();
        // Delivers the pending show and layout events, so the button is at its place in the narrow
        // layout before the popup is opened from it.
        QCoreApplication::processEvents();
        (*opener)({});
        delete opener;
        // The holder is the timer's context object, so the callback is dropped if the holder is
        // destroyed within the 300 ms.
        QTimer::singleShot(300, holder, [holder, navigator, resized] {
            navigator->setGeometry(0, 0, holder->width(), holder->height());
            *resized = true;
        });
    });
    // The popup's own animation may end before the window grows, so the flag is checked too;
    // otherwise the page could count as ready while still narrow.
    ctx.waitFor([navigator, resized] {
        auto* route = navigator->currentRoute();
        return *resized && qobject_cast<navigation::PopupRoute*>(route) && route->animationValue() >= 1.0;
    });
    return holder;
}

// Builds a page whose button opens the menu, then opens the menu in code. The page's builder
// stores the button's open function in opener, and the callback run after the page is shown calls
// it and brings the menu to the state asked for.
QWidget* popupPage(PageContext& ctx, Shown shown)
{
    auto* navigator = new navigation::Navigator;
    // On the heap because the page's builder fills it and a later callback uses it. Whoever calls
    // it deletes it, so the builder must have run before that and must not run again afterwards.
    auto* opener = new navigation::PopupBox::Open;
    navigator->push(new navigation::PageRoute(
        [opener](QWidget* parent) {
            auto* page = new QWidget(parent);
            auto* column = new QVBoxLayout(page);
            column->setContentsMargins(16, 8, 8, 8);
            auto* bar = new QHBoxLayout;
            auto* title = new QLabel(QStringLiteral("override.js"), page);
            title->setFont(ui::Theme::app().font(ui::TextRole::titleLarge));
            // The stretch gives the title all the spare width, which pushes the button to the
            // right edge.
            bar->addWidget(title, 1);
            bar->addWidget(new navigation::PopupBox(
                [opener](QWidget* parent, navigation::PopupBox::Open open) {
                    *opener = std::move(open);
                    return new ui::IconButton(
                        ui::IconButtonKind::standard,
                        assets::icon(QStringLiteral("more_vert"), ui::Theme::app().onSurfaceVariant()), parent);
                },
                [](QWidget* parent) { return new widgets::CommonPopupMenu(entries(), parent); }, page));
            column->addLayout(bar);
            column->addStretch(1);
            return page;
        },
        ctx.isMobile()));
    // Leaves before the callback below is registered, so opener is called and deleted once, by
    // resizedPopupPage.
    if (shown == Shown::resized) {
        return resizedPopupPage(ctx, navigator, opener);
    }
    ctx.afterShow([navigator, opener, shown] {
        (*opener)({});
        delete opener;
        if (shown == Shown::main) {
            return;
        }
        // Opening pushes a popup route, so the current route is now the popup. If either cast
        // fails, the page stays as it is and no sub-menu is opened.
        auto* route = qobject_cast<navigation::PopupRoute*>(navigator->currentRoute());
        auto* menu = route ? qobject_cast<widgets::CommonPopupMenu*>(route->content()) : nullptr;
        if (!menu) {
            return;
        }
        menu->items()->openSubMenu(entries()[2]);
        if (shown == Shown::midway) {
            // Held a third of the way through, so both levels show.
            widgets::AnimatedCrossSlide* slide = menu->items()->slide();
            // The controller is stopped first, since a running animation would overwrite the value
            // at its next step.
            slide->controller()->stop();
            slide->controller()->setValue(0.35);
        }
    });
    // Waits for the popup to finish opening, not for the slide between levels: in the midway state
    // the slide is stopped and would never reach its end.
    ctx.waitFor([navigator] {
        auto* route = navigator->currentRoute();
        return qobject_cast<navigation::PopupRoute*>(route) && route->animationValue() >= 1.0;
    });
    return navigator;
}

KORVEL_GALLERY_PAGE("widgets-popup", "Widgets: popup menu on its main entries",
                    [](PageContext& ctx) { return popupPage(ctx, Shown::main); });
KORVEL_GALLERY_PAGE("widgets-popup-sub", "Widgets: popup menu slid over to a sub-menu",
                    [](PageContext& ctx) { return popupPage(ctx, Shown::subMenu); });
KORVEL_GALLERY_PAGE("widgets-popup-midway", "Widgets: popup menu midway through the slide",
                    [](PageContext& ctx) { return popupPage(ctx, Shown::midway); });
KORVEL_GALLERY_PAGE("widgets-popup-resized", "Widgets: popup menu following its button after the window grew",
                    [](PageContext& ctx) { return popupPage(ctx, Shown::resized); });

} // namespace
} // namespace korvel::gallery
