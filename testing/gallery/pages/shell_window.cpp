// The client's window frame: the 40 px header with its buttons over the home screen, with the navigation rail
// beside the pages in the wide layout and the floating tab bar below them at the phone width. The chosen page is the
// real screen as its own gallery page shows it (the dashboard; a second picture the account tab); the pages not shown
// stay placeholders. Then the start-up error screen.

#include "gallery.h"

#include "async/clock.h"
#include "l10n/app_localizations.h"
#include "providers/runtime_providers.h"
#include "providers/screen_state.h"
#include "providers/setting_providers.h"
#include "shell/home_page.h"
#include "shell/init_error_screen.h"
#include "shell/navigation_items.h"
#include "shell/placeholder_page.h"
#include "shell/window_header.h"
#include "state/container.h"

#include <QPointer>
#include <QPushButton>

namespace korvel::gallery {
namespace {

// The container and clock live as long as the page.
struct Scene : QObject {
    std::unique_ptr<state::Container> container;
    ManualClock clock;
};

QWidget* shellWindowPage(PageContext& ctx, PageLabel label, const QString& sceneName)
{
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, QStringLiteral("US")});
    // Made before the shell, which asks for the chosen page as it is built; the others are never shown here.
    const QPointer<QWidget> body = pageScene(sceneName, ctx);
    auto source = shell::navigationItemsSource([label, body](PageLabel page, QWidget* parent) -> QWidget* {
        if (page == label && body) {
            body->setParent(parent);
            return body;
        }
        return new shell::PlaceholderPage(enumName(page), parent);
    });
    auto* scene = new Scene;
    scene->container = std::make_unique<state::Container>(QList<state::Override>{
        providers::navigationItemsSourceProvider.overrideWithValue(providers::NavigationItemsSource(source))});
    state::Container& container = *scene->container;
    container.notifier(providers::viewSizeProvider)
        .setState(Size{static_cast<double>(ctx.size().width()), static_cast<double>(ctx.size().height() - 40)});
    AppSettingProps settings = container.read(providers::appSettingProvider);
    settings.openLogs = true;
    container.notifier(providers::appSettingProvider).setState(settings);
    container.notifier(providers::currentPageLabelProvider).setState(label);

    auto* pages = new shell::HomePageView(container, scene->clock);
    auto* home = new shell::HomePage(
        container, pages, pages,
        [&container](PageLabel page) { container.notifier(providers::currentPageLabelProvider).setState(page); }, {});
    QWidget* frame = shell::windowHeaderContainer(home);
    frame->setAutoFillBackground(true);
    scene->setParent(frame);
    // A page the shell did not take (none of its items) goes with the frame.
    if (body && !body->parent()) {
        body->setParent(frame);
        body->hide();
    }
    return frame;
}

KORVEL_GALLERY_PAGE("shell-window", "Shell: window header and the home screen's navigation", [](PageContext& ctx) {
    return shellWindowPage(ctx, PageLabel::dashboard, QStringLiteral("dashboard-ready"));
});
KORVEL_GALLERY_PAGE("shell-window-profile", "Shell: the home screen with the profile page chosen",
                    [](PageContext& ctx) {
                        return shellWindowPage(ctx, PageLabel::profile, QStringLiteral("home-account"));
                    });

// The start-up error screen, a second time just after Copy Details was pressed.
QWidget* initErrorPage(bool copied)
{
    // A trace of several steps, as a real one has, so the box's lines and the page's spacing show.
    auto* screen = new shell::InitErrorScreen(QStringLiteral("The database file is damaged: file is not a database"),
                                              QStringLiteral("during loading the configuration and the database\n"
                                                             "  at Startup::loadProfiles\n"
                                                             "  at Startup::initGlobalState\n"
                                                             "  at Startup::run"));
    if (copied) {
        screen->copyButton()->click();
    }
    return screen;
}

KORVEL_GALLERY_PAGE("shell-init-error", "Shell: the start-up error screen",
                    [](PageContext&) { return initErrorPage(false); });
KORVEL_GALLERY_PAGE("shell-init-error-copied", "Shell: the start-up error screen after Copy Details",
                    [](PageContext&) { return initErrorPage(true); });

} // namespace
} // namespace korvel::gallery
