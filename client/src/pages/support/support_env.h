#pragma once

// What the support pages need from the running client, as plain calls, so that a page can be built over the
// stand-in panel in tests and the gallery: the panel client, the clock, snack bars, the confirmation dialog, the
// badge state and the opening of web addresses.

#include "async/clock.h"
#include "models/remote_config.h"
#include "pages/screen/screen_context.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QDialog;

namespace korvel::panel {
class ApiService;
}

namespace korvel::support {

class TicketUnreadState;

struct SupportEnv {
    panel::ApiService* api = nullptr; // not owned
    Clock* clock = &Clock::system();  // not owned
    // A short message; error ones on the error colour.
    std::function<void(const QString& text, bool error)> snackBar;
    // True only for Confirm.
    std::function<QCoro::Task<bool>(QString title, QString text)> confirm;
    // Shows a dialog in the window's dialog layer, which owns it; the code it finished with, none when dismissed.
    std::function<QCoro::Task<std::optional<int>>(QDialog* dialog)> showDialog;
    // Opens a web address in the system's browser; false when it cannot.
    std::function<bool(const QUrl& url)> openUrl;
    TicketUnreadState* unread = nullptr; // not owned; may be null
    // The language setting (none: follow the system), read at every load.
    std::function<std::optional<QString>()> localeSetting;
    // Refetches the notices past the panel client's cache and updates the dashboard's list; never fails.
    std::function<QCoro::Task<>()> refreshClientNotices;
    // The remote configuration in force.
    std::function<std::optional<RemoteConfig>()> currentConfig;
    // The browser-like agent images are asked for with.
    QString userAgent;

    // From the running client's context.
    static SupportEnv fromContext(const screen::ScreenContext& context);
};

} // namespace korvel::support
