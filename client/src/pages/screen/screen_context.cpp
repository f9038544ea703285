/*
 * Finds a route, a tab page or a view by walking every library's list in the order given, so when
 * two libraries offer the same key the earlier one wins. The result points into the caller's list
 * and holds only while that list stays alive and unchanged.
 */
#include "pages/screen/screen_context.h"

namespace korvel::screen {

const ScreenRoute* findRoute(const QList<Screens>& all, const navigation::RouteName& name)
{
    for (const Screens& screens : all) {
        for (const ScreenRoute& route : screens.routes) {
            if (route.name == name) {
                return &route;
            }
        }
    }
    return nullptr;
}

const TabPage* findTab(const QList<Screens>& all, PageLabel label)
{
    for (const Screens& screens : all) {
        for (const TabPage& tab : screens.tabs) {
            if (tab.label == label) {
                return &tab;
            }
        }
    }
    return nullptr;
}

const ScreenView* findView(const QList<Screens>& all, ViewName name)
{
    for (const Screens& screens : all) {
        for (const ScreenView& view : screens.views) {
            if (view.name == name) {
                return &view;
            }
        }
    }
    return nullptr;
}

} // namespace korvel::screen
