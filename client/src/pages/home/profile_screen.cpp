/*
 * Builds the account tab by turning the application and container into hooks for a
 * ProfileController and an environment for a ProfileFragment. The small coroutines do the work
 * behind the hooks, and the lambdas only forward to them with plain pointers. The hooks exist
 * before the fragment does, so those that need a widget reach it through a shared holder that is
 * filled once the fragment is made. Loading starts last, when the holder is set.
 */
#include "pages/home/profile_screen.h"

#include "app/application.h"
#include "app/global_state.h"
#include "app/message_dialog.h"
#include "app/system_action.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "pages/account/login_completion.h"
#include "pages/commerce/commerce_checkout.h"
#include "pages/commerce/commerce_routes.h"
#include "pages/commerce/commerce_screens.h"
#include "pages/commerce/plan_lookup.h"
#include "pages/home/profile_controller.h"
#include "pages/home/profile_fragment.h"
#include "pages/home/profile_links.h"
#include "pages/home/screen_links.h"
#include "pages/screen/window_routes.h"
#include "pages/support/ticket_unread_state.h"
#include "panel/api_service.h"
#include "panel/checkout_runner.h"
#include "panel/session_expiry.h"
#include "providers/core_derived_state.h"
#include "providers/panel_action.h"
#include "providers/panel_notifiers.h"
#include "state/container.h"
#include "ui/material_style.h"
#include "util/common_print.h"
#include "util/detached.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>

#include <memory>

namespace korvel::home {

namespace {

using l10n::texts;

// The token and the account records the tab and its neighbours keep; each step's failure is logged, none stops
// the sign-out.
QCoro::Task<> clearLocalSession(panel::ApiService* api, state::Container* container)
{
    // The token and the cached records have separate try blocks, so a token that cannot be cleared
    // still leaves the records to be cleared.
    try {
        co_await api->clearSavedToken();
    } catch (...) {
        CommonPrint::logCaught(QStringLiteral("forgetting the saved session"));
    }
    try {
        // Clearing the currency symbol is awaited, so the calls below run only once it has
        // finished.
        co_await container->notifier(providers::currencySymbolStateProvider).clear();
        container->notifier(providers::userInfoStateProvider).clearUserInfo();
        container->notifier(providers::subscribeInfoStateProvider).clearSubscribeInfo();
        container->notifier(providers::clientNoticesProvider).clear();
        container->notifier(providers::panelActionProvider).resetRefreshThrottle();
    } catch (...) {
        CommonPrint::logCaught(QStringLiteral("clearing the account's cached records"));
    }
}

QCoro::Task<> updateTrayOf(app::Application* application) { co_await application->systemAction().updateTray(); }

// A dialog that closes without a code gives an empty optional, which never equals Accepted, so
// only the confirm button's answer signs out.
QCoro::Task<bool> askLogout(app::GlobalState* global)
{
    const std::optional<int> code = co_await global->showCommonDialog(makeLogoutDialog());
    co_return code == QDialog::Accepted;
}

// The third argument is fixed to false here; the hook's callers choose only the other three.
QCoro::Task<> refreshPanel(state::Container* container, bool force, bool include, bool swallow)
{
    co_await container->notifier(providers::panelActionProvider)
        .refreshPanelDataSilently(force, include, false, swallow);
}

// The calls are read when the session expires, not when the tab is built. If no navigation
// function is set, the task simply finishes.
QCoro::Task<> expireSession(state::Container* container)
{
    const providers::PanelCalls calls = container->read(providers::panelCallsProvider);
    if (calls.navigateToLoginAfterSessionExpired) {
        co_await calls.navigateToLoginAfterSessionExpired();
    }
}

// Does nothing once the tab is destroyed, or when it has no root navigator or the login route
// cannot be made.
void replaceWithLogin(const QPointer<QWidget>& tab)
{
    if (!tab) {
        return;
    }
    navigation::Navigator* navigator = navigation::Navigator::rootOf(tab);
    if (!navigator) {
        return;
    }
    if (navigation::Route* route = navigator->createNamed(screen::routes::login)) {
        // The predicate accepts no route, so none of the earlier ones is kept below login. The
        // task is tied to the navigator because the tab can go away with the removed routes.
        detached(navigator->pushAndRemoveUntil(route, [](const navigation::Route&) { return false; }), navigator);
    }
}

} // namespace

// Signing out is the destructive choice.
app::MessageDialog* makeLogoutDialog()
{
    app::MessageDialog* dialog = app::makeMessageDialog(texts().logout(), texts().logoutConfirm(), true,
                                                        texts().cancel(), texts().confirmLogout());
    ui::setButtonTone(dialog->confirmButton(), ui::ButtonTone::error);
    return dialog;
}

// The steps depend on each other: the hooks go into the controller, the controller into the
// fragment, and the fragment into the holder that some hooks read.
QWidget* profileTab(const screen::ScreenContext& context, QWidget* parent)
{
    if (!context.application || !context.container) {
        return new QWidget(parent);
    }
    app::Application* app = context.application;
    state::Container* container = context.container;
    app::GlobalState* global = &app->globalState();
    panel::ApiService* api = &app->api();
    // The outer shared pointer lets the hooks capture a place that is still empty; the inner
    // QPointer turns null when the tab is destroyed, so a late hook sees null and not a dangling
    // widget.
    auto tab = std::make_shared<QPointer<QWidget>>();
    auto loading = std::make_shared<commerce::PlanLoadingDialog>(global);

    ProfileHooks hooks;
    // The lambda is not a coroutine itself: it passes its captures as arguments, which the
    // coroutine's frame copies, so a suspended task does not depend on the closure staying alive.
    hooks.refreshPanel = [container](bool force, bool include, bool swallow) {
        return refreshPanel(container, force, include, swallow);
    };
    hooks.isSessionInvalid = [](std::exception_ptr error) { return panel::isSessionInvalidApiError(error); };
    hooks.navigateToLoginAfterSessionExpired = [container] { return expireSession(container); };
    hooks.confirmLogout = [global] { return askLogout(global); };
    hooks.clearLocalPanelSession = [api, container] { return clearLocalSession(api, container); };
    hooks.resetTicketUnread = [container] {
        if (support::TicketUnreadState* badges = container->read(support::ticketUnreadStateProvider)) {
            badges->reset();
        }
    };
    hooks.clearSubscriptionProfile = account::LoginCompletionSteps::fromContext(context).clearSubscriptionProfile;
    hooks.updateTray = [app] { return updateTrayOf(app); };
    hooks.replaceWithLogin = [tab] { replaceWithLogin(*tab); };
    hooks.fetchPlanDetail = [api](qint64 planId) { return api->fetchPlanDetail(planId); };
    hooks.setPlanLoading = [loading](bool shown) { loading->set(shown); };
    // The holder is read at the time of the call; a tab that is gone gives a null navigator.
    hooks.openPlanDetail = [tab](const PlanDetail& plan) {
        commerce::pushPlanDetail(*tab ? navigation::Navigator::rootOf(*tab) : nullptr, plan);
    };
    hooks.toPlans = [toPage = context.toPage] {
        if (toPage) {
            toPage(PageLabel::plans);
        }
    };
    hooks.showSnackBar = [global](const QString& text, bool error) {
        global->showNotifier(text, std::nullopt, error ? app::MessageTone::error : app::MessageTone::normal);
    };
    // The store shows unless a configuration says otherwise: no configuration gives true,
    // storeSwitch 1 gives true, storeSwitch 0 gives false.
    hooks.canShowStore = [container] {
        const std::optional<RemoteConfig> config = container->read(providers::remoteConfigProvider);
        return !config || config->storeSwitch != 0;
    };

    // The hooks are moved away here, so a new hook has to be set above this line.
    auto* controller = new ProfileController(*container, app->clock(), std::move(hooks));
    ProfileEnv env;
    env.container = container;
    Clock* clock = &app->clock();
    env.now = [clock] { return clock->now(); };
    // Worked out anew at each call from the controller's current subscription and the clock's
    // time, so the answer can change while the tab is open.
    env.resetOffered = [controller, clock] {
        return panel::shouldShowResetTrafficButton(controller->subscribeInfo(), clock->now());
    };
    env.resetTraffic = [context](QWidget* from, qint64 planId) {
        detached(commerce::startResetTrafficPurchase(context, from, planId), from);
    };
    const ProfileLinks links = ProfileLinks::fromContext(context);
    env.openEntry = [links](SupportEntry entry, QWidget* from) { openSupportEntry(links, entry, from); };
    env.openRecharge = [links](QWidget* from, std::function<void(bool)> done) {
        openBalanceRecharge(links, from, std::move(done));
    };
    // The gift-card entry is commerce's redeem panel itself, in the card's list.
    if (const PageBuilder giftCard = namedView(context, commerce::kGiftCardView)) {
        // Without a library offering this view, giftCard keeps its default value.
        env.giftCard = giftCard;
    }
    auto* fragment = new ProfileFragment(controller, std::move(env), parent);
    *tab = fragment;
    // Started only after the holder is filled, so hooks called during the load can find the tab.
    detached(controller->loadDataIfNeeded(), controller);
    return fragment;
}

} // namespace korvel::home
