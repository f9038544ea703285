/*
 * Finishes a successful panel sign-in. fromContext builds the steps as closures over whatever the
 * screen context offers, and completePanelLogin runs them in a fixed order: the old account's
 * profile goes first, the prefetch starts beside the rest, then come the tray, the dashboard, the
 * login signal and the navigation. The closures hold plain pointers to the container, the actions
 * and the application, which must outlive the steps.
 */
#include "pages/account/login_completion.h"

#include "app/application.h"
#include "app/global_state.h"
#include "app/system_action.h"
#include "async/completion.h"
#include "models/profile.h"
#include "navigation/navigator.h"
#include "navigation/route.h"
#include "pages/screen/screen_context.h"
#include "pages/screen/window_routes.h"
#include "providers/actions/actions.h"
#include "providers/actions/profiles_action.h"
#include "providers/database_providers.h"
#include "providers/panel_notifiers.h"
#include "providers/runtime_providers.h"
#include "providers/screen_state.h"
#include "state/container.h"
#include "util/common_print.h"
#include "util/detached.h"

#include <algorithm>

namespace korvel::account {
namespace {

constexpr qint64 kSubscriptionProfileId = 999999;

// A failure is logged and swallowed here, because completePanelLogin awaits this step first and an
// exception would stop the whole completion.
QCoro::Task<> deleteSubscriptionProfile(state::Container* container, actions::Actions* actions)
{
    try {
        const QList<Profile> profiles = container->read(providers::profilesProvider);
        const bool held = std::any_of(profiles.begin(), profiles.end(),
                                      [](const Profile& p) { return p.id == kSubscriptionProfileId; });
        if (held) {
            co_await actions->profiles().deleteProfile(kSubscriptionProfileId);
        }
    } catch (...) {
        CommonPrint::logCaught(QStringLiteral("deleting the subscription profile"));
    }
}

QCoro::Task<> updateTrayOf(app::Application* application) { co_await application->systemAction().updateTray(); }

QString stackText(const std::exception_ptr& error) { return errorText(error); }

} // namespace

LoginCompletionSteps LoginCompletionSteps::fromContext(const screen::ScreenContext& context)
{
    LoginCompletionSteps steps;
    state::Container* container = context.container;
    actions::Actions* actions = context.actions;
    app::Application* application = context.application;
    if (application) {
        steps.clock = &application->clock();
        steps.updateTray = [application] { return updateTrayOf(application); };
        app::GlobalState* global = &application->globalState();
        // The container is looked up when the step runs, not when it is built, and the signal is
        // dropped when there is none.
        steps.notifyLoginSuccess = [global] {
            if (global->hasContainer()) {
                global->container().notifier(providers::panelRefreshSignalProvider).notifyLoginSuccess();
            }
        };
    }
    if (container && actions) {
        steps.clearSubscriptionProfile = [container, actions] { return deleteSubscriptionProfile(container, actions); };
    }
    if (container) {
        steps.fetchUserInfo = [container] {
            return container->notifier(providers::userInfoStateProvider).fetchUserInfo();
        };
        steps.refreshCurrency = [container] {
            return container->notifier(providers::currencySymbolStateProvider).refresh(true);
        };
        steps.invalidateNotices = [container] { container->invalidate(providers::clientNoticesProvider); };
        // A copy, since the closure can run after the context reference has ended.
        const std::function<void(PageLabel)> toPage = context.toPage;
        steps.selectDashboard = [container, toPage] {
            const NavigationState navigation = container->read(providers::navigationStateProvider);
            const bool offered =
                std::any_of(navigation.navigationItems.begin(), navigation.navigationItems.end(),
                            [](const NavigationItem& item) { return item.label == PageLabel::dashboard; });
            // Without a dashboard entry the current page stays selected, so no label missing from
            // the navigation is set.
            if (!offered) {
                return;
            }
            if (toPage) {
                toPage(PageLabel::dashboard);
            } else {
                container->notifier(providers::currentPageLabelProvider).setState(PageLabel::dashboard);
            }
        };
    }
    steps.navigateHome = [](QWidget* page, PanelLoginNavigation mode) { return navigateToHome(page, mode); };
    return steps;
}

// The outcome of the account fetch is only logged: after success, failure or time-out the currency
// refresh starts all the same.
QCoro::Task<> prefetchLoginPanelData(LoginCompletionSteps steps)
{
    if (steps.fetchUserInfo) {
        Clock& clock = steps.clock ? *steps.clock : Clock::system();
        const Future<> fetch = startFuture(steps.fetchUserInfo());
        const bool settled = co_await fetch.wait(clock, kLoginPrefetchLimitMs);
        if (!settled) {
            // The text names 12 s itself, so it has to change together with kLoginPrefetchLimitMs
            // (12'000 ms).
            CommonPrint::log(QStringLiteral("panel login prefetch failed: time-out after 12 s\n"));
        } else if (fetch.error()) {
            CommonPrint::log(QStringLiteral("panel login prefetch failed: ") + stackText(fetch.error())
                             + QLatin1Char('\n'));
        }
    }
    if (steps.refreshCurrency) {
        const Future<> refresh = startFuture(steps.refreshCurrency());
        // Not awaited, so the prefetch ends while the currency may still load; the callback keeps
        // its own copy of the future to read the error later.
        refresh.whenReady([refresh] {
            if (refresh.error()) {
                CommonPrint::log(QStringLiteral("panel login currency refresh failed: ") + stackText(refresh.error())
                                 + QLatin1Char('\n'));
            }
        });
    }
}

QCoro::Task<> completePanelLogin(LoginCompletionSteps steps, QPointer<QWidget> page, PanelLoginNavigation mode)
{
    // Awaited before anything else, so that the deletion has ended before the home screen opens
    // and looks for a profile.
    if (steps.clearSubscriptionProfile) {
        co_await steps.clearSubscriptionProfile();
    }
    (void)startFuture(prefetchLoginPanelData(steps));
    if (steps.invalidateNotices) {
        steps.invalidateNotices();
    }
    if (steps.resetSignInPrompts) {
        steps.resetSignInPrompts();
    }
    // The steps above concern account data and run even when the page is gone; those below need
    // the page to be there at this point.
    if (!page) {
        co_return;
    }
    if (steps.updateTray) {
        co_await steps.updateTray();
    }
    if (steps.selectDashboard) {
        steps.selectDashboard();
    }
    // Before the navigation: the home screen reads the signal's current value when it starts.
    if (steps.notifyLoginSuccess) {
        steps.notifyLoginSuccess();
    }
    // Checked again, since the page may have gone while the tray update was awaited.
    if (page && steps.navigateHome) {
        co_await steps.navigateHome(page.data(), mode);
    }
}

// The context is read by fromContext before the first wait; after that only the pointers and
// functions copied into the steps are used.
QCoro::Task<> completePanelLogin(const screen::ScreenContext& context, QPointer<QWidget> page,
                                 PanelLoginNavigation mode)
{
    co_await completePanelLogin(LoginCompletionSteps::fromContext(context), std::move(page), mode);
}

// Returns once the navigation is started, not when it has finished. Without a page, a navigator or
// a home route it does nothing.
QCoro::Task<> navigateToHome(QWidget* page, PanelLoginNavigation mode)
{
    navigation::Navigator* navigator = page ? navigation::Navigator::of(page) : nullptr;
    if (!navigator) {
        co_return;
    }
    navigation::Route* route = navigator->createNamed(screen::routes::home);
    if (!route) {
        co_return;
    }
    // The navigator owns the run: the calling page goes with it.
    if (mode == PanelLoginNavigation::resetStack) {
        // The predicate keeps no route, so nothing remains below the home screen; the other branch
        // replaces the calling route alone.
        detached(navigator->pushAndRemoveUntil(route, [](const navigation::Route&) { return false; }), navigator);
    } else {
        detached(navigator->pushReplacement(route), navigator);
    }
}

} // namespace korvel::account
