/*
 * Finds a route or view by name in the account, commerce, support and settings screens and wraps
 * its builder in a function that makes the page once a parent is given. An unknown name gives a
 * null function, so callers must test the result before opening it with openExtended.
 */
#include "pages/home/screen_links.h"

#include "navigation/sheets.h"
#include "pages/account/account_screens.h"
#include "pages/commerce/commerce_screens.h"
#include "pages/settings/settings_screens.h"
#include "pages/support/support_screens.h"

namespace korvel::home {

namespace {

const QList<screen::Screens>& lowerScreens()
{
    static const QList<screen::Screens> all{account::screens(), commerce::screens(), support::screens(),
                                            settings::screens()};
    return all;
}

} // namespace

PageBuilder routePage(const screen::ScreenContext& context, const navigation::RouteName& name, const QVariant& argument)
{
    const screen::ScreenRoute* route = screen::findRoute(lowerScreens(), name);
    if (!route) {
        return {};
    }
    // Captured by value: the page may be built after the caller's context and argument are gone.
    return [build = route->build, context, argument](QWidget* parent) { return build(context, argument, parent); };
}

PageBuilder namedView(const screen::ScreenContext& context, screen::ViewName name)
{
    const screen::ScreenView* view = screen::findView(lowerScreens(), name);
    if (!view) {
        return {};
    }
    // The hook is used only for names the tables hold; others have already returned null.
    if (context.view) {
        return [open = context.view, name](QWidget* parent) { return open(name, parent); };
    }
    return [build = view->build, context](QWidget* parent) { return build(context, parent); };
}

QCoro::Task<navigation::RouteResult> openExtended(QWidget* from, PageBuilder page, int maxWidth, bool blur)
{
    navigation::ExtendProps props;
    props.maxWidth = maxWidth;
    props.blur = blur;
    // The sheet type is dropped, so the page is built alike in either presentation.
    const navigation::SheetBuilder builder = [page](QWidget* parent, navigation::SheetType) { return page(parent); };
    navigation::RouteResult result = co_await navigation::showExtend(from, builder, props);
    co_return result;
}

} // namespace korvel::home
