/*
 * Joins the dashboard's widgets and controllers to the running client and registers them as one
 * tab and two routes. The application, the actions and the container are wrapped into hook
 * functions, so the controllers call those instead of the services themselves; what the context
 * lacks leaves its hooks empty. Hooks are needed before the widgets they refer to exist, so they
 * share a guarded pointer that is filled in once the widget is built. The node sheet has one
 * builder, used both by the bottom sheet over the dashboard and by its own route.
 */
#include "pages/dashboard/dashboard_screens.h"

#include "app/app_controller.h"
#include "app/application.h"
#include "app/dialog_service.h"
#include "app/global_state.h"
#include "app/panel_wiring.h"
#include "app/subscription_sync_steps.h"
#include "navigation/cover_watch.h"
#include "navigation/navigator.h"
#include "navigation/sheets.h"
#include "pages/dashboard/dashboard_tiles.h"
#include "pages/dashboard/dashboard_view.h"
#include "pages/dashboard/feature_sheet.h"
#include "pages/dashboard/node_delay.h"
#include "pages/dashboard/node_sheet.h"
#include "pages/dashboard/node_sheet_controller.h"
#include "pages/dashboard/notice_bar.h"
#include "pages/dashboard/notice_bar_controller.h"
#include "pages/dashboard/startup_popups.h"
#include "pages/commerce/commerce_checkout.h"
#include "pages/commerce/plan_lookup.h"
#include "pages/support/support_screens.h"
#include "panel/api_service.h"
#include "panel/session_expiry.h"
#include "panel/subscription_sync.h"
#include "providers/panel_action.h"
#include "providers/panel_notifiers.h"
#include "providers/actions/actions.h"
#include "providers/actions/core_action.h"
#include "providers/actions/setup_action.h"
#include "providers/core_derived_state.h"
#include "providers/proxy_group_state.h"
#include "providers/runtime_providers.h"
#include "l10n/app_localizations.h"
#include "state/container.h"
#include "util/common_print.h"
#include "util/detached.h"

#include <QBoxLayout>
#include <QDialog>
#include <QMetaMethod>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace korvel::dashboard {

namespace {

QCoro::Task<bool> askNextPeriod(app::GlobalState* global)
{
    const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
    QDialog* dialog = app::makeMessageDialog(texts.advanceNextPeriodTitle(), texts.advanceNextPeriodMessage(), true,
                                             texts.cancel(), texts.confirmAdvanceNextPeriod());
    const std::optional<int> code = co_await global->showCommonDialog(dialog);
    // A dialog closed without a result gives an empty optional, which never equals Accepted, so
    // only an explicit confirmation returns true.
    co_return code == QDialog::Accepted;
}

// The subscription block's buttons in the running client; page is the dashboard once it exists.
CardActionHooks cardActionHooks(const screen::ScreenContext& context, std::shared_ptr<QPointer<QWidget>> page)
{
    CardActionHooks hooks;
    app::Application* app = context.application;
    if (!app) {
        return hooks;
    }
    app::GlobalState* global = &app->globalState();
    panel::ApiService* api = &app->api();
    hooks.fetchPlanDetail = [api](qint64 planId) { return api->fetchPlanDetail(planId); };
    // Held through a shared pointer because std::function copies its lambda: every copy of the
    // hook then drives the same loading dialog.
    auto loading = std::make_shared<commerce::PlanLoadingDialog>(global);
    hooks.setPlanLoading = [loading](bool shown) { loading->set(shown); };
    // The page is looked up when the button is used, not now, since it does not exist yet while
    // the hooks are built. Before that, or after the page is destroyed, the navigator passed on is
    // null.
    hooks.openPlanDetail = [page](const PlanDetail& plan) {
        commerce::pushPlanDetail(*page ? navigation::Navigator::of(*page) : nullptr, plan);
    };
    hooks.startResetTraffic = [context, page](qint64 planId) {
        return commerce::startResetTrafficPurchase(context, *page, planId);
    };
    hooks.confirmNextPeriod = [global] { return askNextPeriod(global); };
    hooks.startNextPeriod = [api] { return api->startNextSubscriptionPeriod(); };
    hooks.showMessage = [global](const QString& text, CardMessage kind) {
        global->showNotifier(text, std::nullopt,
                             kind == CardMessage::error ? app::MessageTone::error : app::MessageTone::normal);
    };
    return hooks;
}

// Each group of hooks depends on the part of the context it calls, so a context with only a
// container still gets the store switch and the panel refresh. Callers must test a hook before
// using it.
DashboardHooks hooksFor(const screen::ScreenContext& context, std::shared_ptr<QPointer<QWidget>> page)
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
        // The version is copied once, here. If the package info is not there yet, it stays empty
        // for the life of these hooks and the version text shows just "V".
        if (const auto& info = app->globalState().packageInfo()) {
            hooks.version = info->version;
        }
    }
    if (container) {
        // The configuration is read on each call, so a remote change takes effect without
        // rebuilding the hooks.
        hooks.storeSwitch = [container]() -> qint64 {
            const auto config = container->read(providers::remoteConfigProvider);
            return config ? config->storeSwitch : 1;
        };
    }
    if (app) {
        hooks.signedIn = [app] { return app->api().getToken().has_value(); };
        hooks.isSessionInvalid = [](std::exception_ptr error) { return panel::isSessionInvalidApiError(error); };
    }
    if (container) {
        hooks.refreshPanelData = [container](bool force, bool includeSubscribe, bool swallow) {
            return container->notifier(providers::panelActionProvider)
                .refreshPanelDataSilently(force, includeSubscribe, false, swallow);
        };
        hooks.toLoginAfterSessionExpired = [container]() -> QCoro::Task<> {
            // The calls are copied into the coroutine's frame, which keeps the function being
            // awaited alive even if the provider's value is replaced meanwhile.
            const providers::PanelCalls calls = container->read(providers::panelCallsProvider);
            if (calls.navigateToLoginAfterSessionExpired) {
                co_await calls.navigateToLoginAfterSessionExpired();
            }
        };
    }
    hooks.toPage = context.toPage;
    hooks.card = cardActionHooks(context, std::move(page));
    if (app) {
        hooks.clock = &app->clock();
    }
    return hooks;
}

// Downloads the account's subscription again through a sync of its own, alive for this one run.
QCoro::Task<NodeSheetHooks::UpdateOutcome> updateAccountNodes(app::Application* app, actions::Actions* actions,
                                                              state::Container* container)
{
    // The steps, the host and the sync are locals of the coroutine, declared in the order they are
    // handed on. They live in its frame until the awaited import ends and are destroyed in
    // reverse, so none goes before the one built on it.
    app::SubscriptionSyncSteps steps(*actions);
    app::StateSyncHost host([container]() -> state::Container& { return *container; }, steps);
    panel::SubscriptionProfileSync sync(app->api(), host, app->clock());
    const panel::SyncOutcome outcome = co_await sync.importOrUpdateNodesWithFallback();
    NodeSheetHooks::UpdateOutcome result;
    result.errorMessage = outcome.errorMessage;
    result.usedLocalFallback = outcome.usedLocalFallback;
    co_return result;
}

NodeSheetHooks nodeSheetHooks(const screen::ScreenContext& context, std::function<bool()> valid,
                              std::shared_ptr<QPointer<QWidget>> tabView)
{
    NodeSheetHooks hooks;
    hooks.valid = std::move(valid);
    state::Container* container = context.container;
    // Finds the group by the name the tab shows at the moment of the call and returns a copy of
    // its current entry. There is no group when the tab view is not built or already gone, is not
    // a proxies panel, shows no group, or names one that is no longer in the list.
    hooks.currentTabGroup = [tabView, container]() -> std::optional<Group> {
        if (!tabView || !*tabView) {
            return std::nullopt;
        }
        const auto* panel = dynamic_cast<const screen::ProxiesTabPanel*>(tabView->data());
        const std::optional<QString> name = panel ? panel->shownGroupName() : std::nullopt;
        if (!name) {
            return std::nullopt;
        }
        for (const Group& group : container->read(providers::currentGroupsStateProvider).value) {
            if (group.name == *name) {
                return group;
            }
        }
        return std::nullopt;
    };
    if (actions::Actions* actions = context.actions) {
        hooks.testGroup = [actions](Group group) { return testGroupDelays(*actions, std::move(group)); };
        // Updating the nodes needs both the actions and the application, while the delay test
        // above needs the actions alone.
        if (app::Application* app = context.application) {
            hooks.updateNodes = [app, actions, container] { return updateAccountNodes(app, actions, container); };
        }
    }
    return hooks;
}

// The sheet's frame: 78 % of the height it is shown in.
class NodeSheetFrame : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override
    {
        const QWidget* area = parentWidget();
        // Whole-number arithmetic, multiplied before it is divided: an area 800 high gives 624,
        // whereas 78 / 100 on its own would be 0. The height follows the parent at the time of the
        // call; without a parent it is 560.
        return {640, area ? area->height() * 78 / 100 : 560};
    }
};

void openNodeSheet(const screen::ScreenContext& context, DashboardView* view)
{
    // The sheet goes to the root navigator, not the one nearest the view. Without a root nothing
    // opens.
    navigation::Navigator* navigator = navigation::Navigator::rootOf(view);
    if (!navigator) {
        return;
    }
    // The sheet is not a child of the dashboard and may outlast it, so its hooks ask through this
    // guarded pointer whether the view is still there.
    const QPointer<DashboardView> alive(view);
    auto build = [context, alive, navigator](QWidget* parent) -> QWidget* {
        auto* frame = new NodeSheetFrame(parent);
        auto* column = new QVBoxLayout(frame);
        column->setContentsMargins(0, 0, 0, 0);
        // Guards the close action, which can be called at any later time and then does nothing if
        // the navigator is gone.
        const QPointer<navigation::Navigator> nav(navigator);
        column->addWidget(buildNodeSheet(
            context, [alive] { return !alive.isNull(); },
            [nav] {
                if (nav) {
                    nav->maybePop();
                }
            },
            frame));
        return frame;
    };
    detached(navigator->push(new navigation::BottomSheetRoute(build, true)), navigator);
}

FeatureTileFactory tileFactory(const screen::ScreenContext& context)
{
    // The context is captured by value because the factory is kept and called after this function
    // has returned, when the reference may no longer be valid.
    return [context](DashboardWidget widget, QWidget* parent) { return buildDashboardTile(widget, context, parent); };
}

QWidget* buildDashboard(const screen::ScreenContext& context, QWidget* parent)
{
    // The view needs a container and a debouncer to be built at all; without them the caller still
    // gets a widget, an empty one.
    if (!context.container || !context.application) {
        return new QWidget(parent);
    }
    // The view takes its hooks in its constructor, and the card's hooks need the view. This empty
    // shared pointer goes into the hooks first and is set right after construction, so a card hook
    // called from inside the constructor would find no page.
    auto page = std::make_shared<QPointer<QWidget>>();
    auto* view =
        new DashboardView(*context.container, context.application->debouncer(), hooksFor(context, page), parent);
    *page = view;
    // The view is also the connection's context object: Qt drops the connection when the view is
    // destroyed, so the raw pointer in the lambda is not used after that. The connections below
    // follow the same pattern.
    QObject::connect(view, &DashboardView::noticeCenterRequested, view,
                     [context, view] { openNoticeCentre(context, view); });
    QObject::connect(view, &DashboardView::featureSheetRequested, view,
                     [context, view] { detached(showFeatureSheet(view, context, tileFactory(context)), view); });

    auto* notices = new NoticeBarController(*context.container, context.application->clock(), view);
    auto* bar = new ScrollingNoticeBar(notices, view);
    QObject::connect(bar, &ScrollingNoticeBar::openRequested, bar, [context, bar] { openNoticeCentre(context, bar); });
    view->setTopBanner(bar);

    // The notice and check-in pop-ups, once the page is on screen.
    auto* popups = new StartupPopups(*context.container, StartupPopups::hooksFor(context, view),
                                     context.application->clock(), view);
    // A zero timer fires only once control is back in the event loop, after this function has
    // returned the view to its caller. With popups as the context, the call is dropped if they are
    // destroyed first.
    QTimer::singleShot(0, popups, &StartupPopups::start);
    QObject::connect(view, &DashboardView::nodeSheetRequested, view, [context, view] { openNodeSheet(context, view); });

    // The aura and the marquee rest while a sheet, dialog or page stands over the dashboard.
    auto* cover = new navigation::CoverWatch(view);
    state::Container* container = context.container;
    auto setCovered = [container](bool covered) {
        container->notifier(providers::dashboardCoveredProvider).setState(covered);
    };
    QObject::connect(cover, &navigation::CoverWatch::coveredChanged, view, setCovered);
    // The signal reports later changes only, so the present state is written once by hand. Without
    // this the provider would keep whatever value it had until something next covers or uncovers
    // the page.
    setCovered(cover->covered());
    return view;
}

} // namespace

// Both ways of showing the sheet come through here and differ in what they pass: valid tells the
// hooks whether their owner still exists, and close takes down whatever surrounds the sheet. An
// empty close leaves the request without effect.
QWidget* buildNodeSheet(const screen::ScreenContext& context, std::function<bool()> valid, std::function<void()> close,
                        QWidget* parent)
{
    if (!context.container) {
        return new QWidget(parent);
    }
    // Shared between the controller's hooks, which read it, and the opened callback, which fills
    // it. Until the sheet reports its tab view, the hooks find no current group.
    auto tabView = std::make_shared<QPointer<QWidget>>();
    // Created without a parent because the sheet takes the controller in its own constructor;
    // ownership passes to the sheet just after, so the two are destroyed together.
    auto* controller = new NodeSheetController(*context.container, nodeSheetHooks(context, std::move(valid), tabView));
    auto makeView = [context](QWidget* p) -> QWidget* {
        return context.view ? context.view(kProxiesTabViewName, p) : nullptr;
    };
    auto opened = [tabView](QWidget* v) {
        *tabView = v;
        // The view comes from a factory that promises only a QWidget, or null when the context has
        // none. The cast gives null in either case and the scroll is skipped.
        if (auto* panel = dynamic_cast<screen::ProxiesTabPanel*>(v)) {
            panel->scrollToGroupSelected();
        }
    };
    auto* sheet = new NodeSheet(controller, makeView, opened, parent);
    controller->setParent(sheet);
    QObject::connect(sheet, &NodeSheet::closeRequested, sheet, [close] {
        if (close) {
            close();
        }
    });
    return sheet;
}

screen::Screens screens()
{
    screen::Screens screens;
    screens.tabs.append({PageLabel::dashboard, buildDashboard});
    screens.routes.append(
        {kFeatureSheetRoute, [](const screen::ScreenContext& context, const QVariant&, QWidget* parent) {
             // The same content as the dashboard's feature sheet, but built as a page of its own;
             // the route's argument is ignored.
             return buildFeatureSheet(context, tileFactory(context), parent, navigation::SheetType::page);
         }});
    screens.routes.append({kNodeSheetRoute, [](const screen::ScreenContext& context, const QVariant&, QWidget* parent) {
                               auto* page = new QWidget(parent);
                               auto* column = new QVBoxLayout(page);
                               column->setContentsMargins(0, 0, 0, 0);
                               // Here the page guards itself: it is both the sign that the sheet's
                               // owner exists and the starting point for finding the navigator to
                               // close.
                               const QPointer<QWidget> alive(page);
                               column->addWidget(buildNodeSheet(
                                   context, [alive] { return !alive.isNull(); },
                                   [alive] {
                                       if (alive) {
                                           // Looks up the navigator at closing time, from the
                                           // page's place in the widget tree then, since the page
                                           // may not be placed yet while it is being built.
                                           if (auto* nav = navigation::Navigator::of(alive)) {
                                               nav->maybePop();
                                           }
                                       }
                                   },
                                   page));
                               return page;
                           }});
    return screens;
}

} // namespace korvel::dashboard
