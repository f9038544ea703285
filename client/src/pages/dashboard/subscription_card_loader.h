#pragma once

// The subscription block's own refresh: loading at first, the data view once the panel answered or something is
// cached, and the error view only when a visible refresh failed with nothing cached. A silent refresh on start
// keeps cached data on screen; an ended session goes to the login screen. Each new subscription also brings the
// application-wide subscription status in step.

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace korvel::state {
class Container;
}

namespace korvel::dashboard {

struct CardRefreshHooks {
    // The panel client holds a token.
    std::function<bool()> signedIn;
    // The panel data refresh: forced (past the throttle), with the subscription, failures swallowed.
    std::function<QCoro::Task<>(bool force, bool includeSubscribe, bool swallowErrors)> refresh;
    std::function<bool(std::exception_ptr error)> isSessionInvalid;
    std::function<QCoro::Task<>()> toLoginAfterSessionExpired;
};

class SubscriptionCardLoader : public QObject {
    Q_OBJECT
public:
    SubscriptionCardLoader(state::Container& container, CardRefreshHooks hooks, QObject* parent = nullptr);

    bool loading() const { return _loading; }
    bool failed() const { return _error.has_value(); }

    // The first load: nothing for a signed-out user, a visible refresh with nothing cached, else a silent one.
    QCoro::Task<> start();
    // A refresh; visible shows the loading view and lets failures through to the error view.
    QCoro::Task<> fetch(bool silent);
    // Retry from the error view.
    void retry();

signals:
    void changed();

private:
    bool cached() const;
    void setState(bool loading, std::optional<QString> error);
    // After the current frame: the subscription status follows the cached subscription.
    void updateSubscriptionStatus();

    state::Container& _container;
    CardRefreshHooks _hooks;
    bool _loading = true;
    std::optional<QString> _error;
};

} // namespace korvel::dashboard
