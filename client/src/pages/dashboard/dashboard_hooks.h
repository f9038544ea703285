#pragma once

// What the dashboard's controllers ask of the rest of the client. The screens entry fills it from the
// application and its actions; tests hand in recording functions. An empty function means "not available".

#include "async/clock.h"
#include "enum/enum.h"
#include "models/shared_records.h"
#include "pages/dashboard/subscription_card_actions.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace korvel::dashboard {

struct DashboardHooks {
    // Starts (true) or stops (false) the proxy run.
    std::function<QCoro::Task<>(bool start)> updateStatus;
    // Flips the system proxy switch.
    std::function<void()> updateSystemProxy;
    // A transient message.
    std::function<void(const QString& text)> showNotifier;
    // A message with an action the user can take (the subscription alert).
    std::function<void(const QString& text, const QString& actionText, std::function<void()> action)> showAlert;
    // Asks the question under the "tip" title: true for Confirm, false for Cancel, none when dismissed.
    std::function<QCoro::Task<std::optional<bool>>(QString text)> confirm;
    // Restarts the core (the status goes connecting, then connected or disconnected).
    std::function<void()> restartCore;
    std::function<void(Mode mode)> changeMode;
    // Switches the home screen's page.
    std::function<void(PageLabel label)> toPage;
    // The remote configuration's "Store" switch; 1 when there is none.
    std::function<qint64()> storeSwitch;
    // The current moment; the system's when empty.
    std::function<QDateTime()> now;
    // The client's version, e.g. "1.4.2".
    QString version;
    // The panel client holds a token.
    std::function<bool()> signedIn;
    // The panel data refresh (forced past the throttle, with the subscription, failures swallowed).
    std::function<QCoro::Task<>(bool force, bool includeSubscribe, bool swallowErrors)> refreshPanelData;
    // The failure means the panel session ended.
    std::function<bool(std::exception_ptr error)> isSessionInvalid;
    std::function<QCoro::Task<>()> toLoginAfterSessionExpired;
    // What the subscription block's buttons open; the Store switch and the plans tab default to the hooks above.
    CardActionHooks card;
    // The clock of the waits the page makes (the plan lookup's limit); the system's when null.
    Clock* clock = nullptr;
};

} // namespace korvel::dashboard
