/*
 * Moves the subscription block between its loading, data and error states and passes the cached
 * subscription on to the shared status. start() uses cached() to choose between a visible and a
 * silent fetch(), and retry() repeats the visible one. The state sits in _loading and _error,
 * which change through setState() so that listeners hear of real changes only.
 */
#include "pages/dashboard/subscription_card_loader.h"

#include "base/errors.h"
#include "providers/panel_notifiers.h"
#include "state/container.h"
#include "util/common_print.h"
#include "util/detached.h"

#include <QPointer>
#include <QTimer>

namespace korvel::dashboard {

SubscriptionCardLoader::SubscriptionCardLoader(state::Container& container, CardRefreshHooks hooks, QObject* parent)
    : QObject(parent), _container(container), _hooks(std::move(hooks))
{
    // Skipped while loading or failed; a visible fetch() syncs by itself once it has succeeded.
    container.value(providers::subscribeInfoProvider, this, [this](const std::optional<SubscribeInfo>& info) {
        if (info && !_loading && !_error) {
            updateSubscriptionStatus();
        }
    });
}

bool SubscriptionCardLoader::cached() const
{
    return _container.read(providers::userInfoProvider).has_value()
           || _container.read(providers::subscribeInfoProvider).has_value();
}

void SubscriptionCardLoader::setState(bool loading, std::optional<QString> error)
{
    if (_loading != loading || _error != error) {
        _loading = loading;
        _error = std::move(error);
        emit changed();
    }
}

void SubscriptionCardLoader::updateSubscriptionStatus()
{
    if (!_container.read(providers::subscribeInfoProvider)) {
        return;
    }
    const QPointer self(this);
    // The zero timer runs from the event loop, outside the provider notification that may have led
    // here. State and subscription are read again because both can change before it fires.
    QTimer::singleShot(0, this, [self] {
        if (!self || self->_loading || self->_error) {
            return;
        }
        const std::optional<SubscribeInfo> info = self->_container.read(providers::subscribeInfoProvider);
        if (!info) {
            return;
        }
        try {
            providers::syncSubscriptionStatus(self->_container, *info);
        } catch (const std::exception&) {
            CommonPrint::logCaught(QStringLiteral("Syncing the subscription status"), LogLevel::info);
        }
    });
}

QCoro::Task<> SubscriptionCardLoader::start()
{
    const bool signedIn = _hooks.signedIn && _hooks.signedIn();
    if (!signedIn) {
        // Ends the initial loading state, as no refresh follows.
        setState(false, _error);
        co_return;
    }
    if (!cached()) {
        co_await fetch(false);
        co_return;
    }
    // Cached data goes on screen before the silent refresh starts.
    setState(false, std::nullopt);
    updateSubscriptionStatus();
    const QPointer self(this);
    std::exception_ptr failure;
    try {
        co_await fetch(true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self && _hooks.isSessionInvalid && _hooks.isSessionInvalid(failure)
        && _hooks.toLoginAfterSessionExpired) {
        co_await _hooks.toLoginAfterSessionExpired();
    }
}

QCoro::Task<> SubscriptionCardLoader::fetch(bool silent)
{
    const QPointer self(this);
    if (!silent) {
        setState(true, std::nullopt);
    }
    const bool signedIn = _hooks.signedIn && _hooks.signedIn();
    if (!signedIn || !_hooks.refresh) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        // A visible fetch passes (true, true, false), a silent one (false, false, true).
        co_await _hooks.refresh(!silent, !silent, silent);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (!failure) {
        if (!silent) {
            setState(false, std::nullopt);
            updateSubscriptionStatus();
        }
        co_return;
    }
    // Tested before the error text is set, so an ended session leads to the login screen and not
    // to the error view.
    if (_hooks.isSessionInvalid && _hooks.isSessionInvalid(failure)) {
        if (_hooks.toLoginAfterSessionExpired) {
            co_await _hooks.toLoginAfterSessionExpired();
        }
        co_return;
    }
    // With something cached, a failed visible refresh just ends loading; _error was cleared when
    // it began.
    if (!silent && !cached()) {
        setState(false, errorText(failure));
    } else {
        setState(false, _error);
    }
}

void SubscriptionCardLoader::retry() { detached(fetch(false), this); }

} // namespace korvel::dashboard
