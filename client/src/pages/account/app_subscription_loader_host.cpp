/*
 * Answers the subscription loader's questions and carries out its steps by forwarding them to
 * three places. Panel and profile work goes to the subscription sync built in the constructor,
 * while the status, groups and cached record are read from the state container. Deleting the
 * profile goes through the action objects. Most failures travel on to the loader as exceptions;
 * keeping the record and deleting the profile log theirs instead. Two optional callables supply
 * what belongs to other views, and count as nothing to do when unset.
 */
#include "pages/account/app_subscription_loader_host.h"

#include "app/application.h"
#include "app/panel_wiring.h"
#include "app/subscription_sync_steps.h"
#include "l10n/app_localizations.h"
#include "panel/api_service.h"
#include "panel/config_service.h"
#include "panel/session_expiry.h"
#include "panel/subscription_sync.h"
#include "providers/actions/actions.h"
#include "providers/actions/profiles_action.h"
#include "providers/panel_notifiers.h"
#include "providers/runtime_providers.h"
#include "state/container.h"
#include "util/common_print.h"

namespace korvel::account {

// The three helpers are built in dependency order: the steps, then the sync host that is given
// them, then the sync that is given the host. The header declares them in the same order, so they
// are destroyed in reverse and the sync goes first. Keep both orders together when adding a
// helper.
AppSubscriptionLoaderHost::AppSubscriptionLoaderHost(const screen::ScreenContext& context)
    : _context(context), _steps(std::make_unique<app::SubscriptionSyncSteps>(*context.actions))
{
    // The lambda captures this plain pointer, not the host, so it depends only on the container
    // staying alive.
    state::Container* container = context.container;
    _syncHost =
        std::make_unique<app::StateSyncHost>([container]() -> state::Container& { return *container; }, *_steps);
    _sync = std::make_unique<panel::SubscriptionProfileSync>(context.application->api(), *_syncHost,
                                                             context.application->clock());
}

// Defined here because the header only forward-declares the helper types, and unique_ptr needs
// them complete to delete them.
AppSubscriptionLoaderHost::~AppSubscriptionLoaderHost() = default;

// Checks only that a token is stored; one the panel no longer accepts still counts as logged in.
bool AppSubscriptionLoaderHost::loggedIn() const { return _context.application->api().getToken().has_value(); }

bool AppSubscriptionLoaderHost::groupsEmpty() const
{
    return _context.container->read(providers::groupsProvider).isEmpty();
}

bool AppSubscriptionLoaderHost::hasUrlProfile() const { return _sync->hasUrlProfile(); }

providers::SubscriptionStatus AppSubscriptionLoaderHost::status() const
{
    return _context.container->read(providers::subscriptionStatusProvider);
}

void AppSubscriptionLoaderHost::setStatus(providers::SubscriptionStatus status)
{
    _context.container->notifier(providers::subscriptionStatusProvider).setState(std::move(status));
}

providers::PanelRefreshSignalState AppSubscriptionLoaderHost::refreshSignal() const
{
    return _context.container->read(providers::panelRefreshSignalProvider);
}

std::optional<SubscribeInfo> AppSubscriptionLoaderHost::cachedSubscribeInfo() const
{
    return _context.container->read(providers::subscribeInfoStateProvider);
}

bool AppSubscriptionLoaderHost::remoteConfigDeclaresTessiv() const
{
    return _context.application->configService().apiUsesTessivRoutes();
}

// Hands back the sync's own task without being a coroutine itself; whoever awaits it gets the
// sync's result or exception directly.
QCoro::Task<> AppSubscriptionLoaderHost::ensureCoreReady() { return _sync->ensureCoreReady(); }

QCoro::Task<> AppSubscriptionLoaderHost::ensureSessionReady() { return _sync->ensureSessionReady(); }

QCoro::Task<SubscribeInfo> AppSubscriptionLoaderHost::fetchSubscribeInfo(bool force)
{
    const SubscribeResponse response = co_await _sync->fetchSubscribeInfo(force);
    co_return response.data;
}

bool AppSubscriptionLoaderHost::isSessionInvalid(const std::exception_ptr& error) const
{
    return panel::isSessionInvalidApiError(error);
}

QCoro::Task<> AppSubscriptionLoaderHost::navigateToLoginAfterSessionExpired()
{
    // A local copy keeps the callable alive in the coroutine frame while its task is suspended,
    // even if the provider's value is replaced meanwhile.
    const providers::PanelCalls calls = _context.container->read(providers::panelCallsProvider);
    if (calls.navigateToLoginAfterSessionExpired) {
        co_await calls.navigateToLoginAfterSessionExpired();
    }
}

// Turns an exception into false after logging it, so the caller must check the result to know
// whether the record was kept.
bool AppSubscriptionLoaderHost::updateSubscribeInfo(const SubscribeInfo& info)
{
    try {
        _context.container->notifier(providers::subscribeInfoStateProvider).updateSubscribeInfo(info);
        return true;
    } catch (...) {
        CommonPrint::logCaught(QStringLiteral("keeping the subscription record"));
        return false;
    }
}

providers::SubscriptionStatus AppSubscriptionLoaderHost::statusOf(const SubscribeInfo& info) const
{
    // The texts are fetched on each call, so the status follows the language in use at that
    // moment.
    const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
    return providers::subscriptionStatusFromInfo(info, texts.noPlan(), texts.planExpired(),
                                                 _context.application->clock().now());
}

Profile AppSubscriptionLoaderHost::readSubscriptionProfile() const { return _sync->readSubscriptionProfile(); }

QCoro::Task<std::optional<Profile>> AppSubscriptionLoaderHost::tryFetchProfileYaml(QString url, Profile profile,
                                                                                   std::optional<QString> savedUrl)
{
    return _sync->tryFetchProfileYamlForSubscribe(std::move(url), std::move(profile), std::move(savedUrl));
}

// The profile is taken by value so that the coroutine owns it; a reference could dangle once the
// task suspends.
QCoro::Task<> AppSubscriptionLoaderHost::persistAndApply(Profile profile)
{
    co_await _sync->persistAndApply(std::move(profile));
}

QCoro::Task<> AppSubscriptionLoaderHost::applyCurrentProfile(bool force) { return _sync->applyCurrentProfile(force); }

QCoro::Task<> AppSubscriptionLoaderHost::refreshCampusHosts()
{
    // The callable is run in place, so don't replace it while its task is suspended: a coroutine
    // lambda reads its captures from the stored object. The same goes for delayTest.
    if (campusHostsRefresh) {
        co_await campusHostsRefresh();
    }
}

QCoro::Task<> AppSubscriptionLoaderHost::deleteSubscriptionProfile()
{
    try {
        // Awaited inside the try, so a failure after a suspension is caught as well as one raised
        // at the start.
        co_await _context.actions->profiles().deleteProfile(Profile::accountProfileId);
    } catch (...) {
        // Failures are ignored: the next load tries again.
        CommonPrint::logCaught(QStringLiteral("deleting the subscription profile"));
    }
}

// False can mean that no test was given or that the given test returned false; the caller can't
// tell them apart.
QCoro::Task<bool> AppSubscriptionLoaderHost::runDelayTest()
{
    if (!delayTest) {
        co_return false;
    }
    co_return co_await delayTest();
}

bool AppSubscriptionLoaderHost::isInitialised() const { return _context.container->read(providers::initProvider); }

} // namespace korvel::account
