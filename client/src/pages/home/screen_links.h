#pragma once

// Opening the pages other screens libraries name by route, in place: a side sheet beside wide windows, a page in
// the mobile layout. The home screen's entries (tools rows, the account tab's support entries) use these.

#include "navigation/route.h"
#include "pages/screen/screen_context.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <functional>

namespace korvel::home {

using PageBuilder = std::function<QWidget*(QWidget* parent)>;

// The page of the route that the lower screens libraries define under name, or null when none does.
PageBuilder routePage(const screen::ScreenContext& context, const navigation::RouteName& name,
                      const QVariant& argument = {});
// The view another library offers under name (ScreenContext::view), or null when none does.
PageBuilder namedView(const screen::ScreenContext& context, screen::ViewName name);
// Opens page from from with at most maxWidth beside wide windows; gives what it was closed with.
QCoro::Task<navigation::RouteResult> openExtended(QWidget* from, PageBuilder page, int maxWidth, bool blur = true);

} // namespace korvel::home
