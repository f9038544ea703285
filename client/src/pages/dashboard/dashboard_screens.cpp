#include "pages/dashboard/dashboard_screens.h"

#include "app/app_controller.h"
#include "app/application.h"
#include "app/global_state.h"
#include "navigation/navigator.h"
#include "pages/dashboard/dashboard_view.h"
#include "providers/actions/actions.h"
#include "providers/actions/core_action.h"
#include "providers/actions/setup_action.h"
#include "providers/core_derived_state.h"
#include "state/container.h"
#include "util/common_print.h"
#include "util/detached.h"

#include <QPointer>

namespace korvel::dashboard {

namespace {

DashboardHooks hooksFor(const screen::ScreenContext& context)
{
    DashboardHooks hooks;
    app::Application* app = context.application;
    actions::Actions* actions = context.actions;
    state::Container* container = context.container;
    if (actions) {
        hooks.updateStatus = [actions](bool start) { return actions->setup().updateStatus(start); };
        hooks.restartCore = [actions] { actions->core().restartCore(); };
        hooks.changeMode = [actions](Mode mode) { actions->setup().changeMode(mode); };
    }
    if (app) {
        hooks.updateSystemProxy = [app] { app->appController().updateSystemProxy(); };
        hooks.showNotifier = [app](const QString& text) { app->globalState().showNotifier(text); };
        hooks.showAlert = [app](const QString& text, const QString& actionText, std::function<void()> action) {
            app->globalState().showNotifier(text, MessageActionState{actionText, std::move(action)});
        };
        hooks.confirm = [app](QString text) { return app->globalState().showMessage(text); };
        if (const auto& info = app->globalState().packageInfo()) {
            hooks.version = info->version;
        }
    }
    if (container) {
        hooks.storeSwitch = [container]() -> qint64 {
            const auto config = container->read(providers::remoteConfigProvider);
            return config ? config->storeSwitch : 1;
        };
    }
    hooks.toPage = context.toPage;
    return hooks;
}

// Pushes a route another library defines; a name nobody defines yet is logged, not fatal.
void pushRoute(QWidget* from, const QString& name)
{
    navigation::Navigator* navigator = navigation::Navigator::rootOf(from);
    if (!navigator) {
        return;
    }
    navigation::Route* route = nullptr;
    try {
        route = navigator->createNamed(name);
    } catch (...) {
        CommonPrint::logCaught(QStringLiteral("opening %1 from the dashboard").arg(name));
        return;
    }
    if (route) {
        detached(navigator->push(route), navigator);
    }
}

QWidget* buildDashboard(const screen::ScreenContext& context, QWidget* parent)
{
    if (!context.container || !context.application) {
        return new QWidget(parent);
    }
    auto* view = new DashboardView(*context.container, context.application->debouncer(), hooksFor(context), parent);
    QObject::connect(view, &DashboardView::noticeCenterRequested, view, [view] { pushRoute(view, kNoticeRoute); });
    QObject::connect(view, &DashboardView::featureSheetRequested, view,
                     [view] { pushRoute(view, kFeatureSheetRoute); });
    QObject::connect(view, &DashboardView::nodeSheetRequested, view, [view] { pushRoute(view, kNodeSheetRoute); });
    return view;
}

} // namespace

screen::Screens screens()
{
    screen::Screens screens;
    screens.tabs.append({PageLabel::dashboard, buildDashboard});
    return screens;
}

} // namespace korvel::dashboard
