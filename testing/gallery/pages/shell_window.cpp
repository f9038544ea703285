// The client's window frame: the 40 px header with its buttons over the home screen's navigation rail and a
// placeholder page; at the mobile width the rail gives way to the page alone.

#include "gallery.h"

#include "l10n/app_localizations.h"
#include "providers/runtime_providers.h"
#include "providers/screen_state.h"
#include "providers/setting_providers.h"
#include "shell/navigation_items.h"
#include "shell/navigation_rail.h"
#include "shell/placeholder_page.h"
#include "shell/window_header.h"
#include "state/container.h"

#include <QStackedWidget>

namespace korvel::gallery {
namespace {

QWidget* shellWindowPage(PageContext& ctx)
{
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, QStringLiteral("US")});
    auto source = shell::navigationItemsSource([](PageLabel label, QWidget* parent) -> QWidget* {
        return new shell::PlaceholderPage(enumName(label), parent);
    });
    auto* container = new state::Container(
        {providers::navigationItemsSourceProvider.overrideWithValue(providers::NavigationItemsSource(source))});
    container->notifier(providers::viewSizeProvider)
        .setState(Size{static_cast<double>(ctx.size().width()), static_cast<double>(ctx.size().height() - 40)});
    AppSettingProps settings = container->read(providers::appSettingProvider);
    settings.openLogs = true;
    container->notifier(providers::appSettingProvider).setState(settings);

    auto* pages = new QStackedWidget;
    pages->addWidget(new shell::PlaceholderPage(QStringLiteral("dashboard")));
    auto* home = new shell::AppSidebarContainer(pages, *container, [container](PageLabel label) {
        container->notifier(providers::currentPageLabelProvider).setState(label);
    });
    QWidget* frame = shell::windowHeaderContainer(home);
    frame->setAutoFillBackground(true);
    QObject::connect(frame, &QObject::destroyed, [container] { delete container; });
    return frame;
}

KORVEL_GALLERY_PAGE("shell-window", "Shell: window header and navigation rail", shellWindowPage);

} // namespace
} // namespace korvel::gallery
