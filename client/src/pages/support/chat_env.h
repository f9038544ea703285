#pragma once

// What the chat pages need from the running client, as plain calls, so that tests and the gallery build them over
// stand-ins: the encrypted preference entries, the clock, the file dialog, the home folder, the configuration's
// chat value, the account's display values and the addresses of the Crisp pages.

#include "async/clock.h"
#include "pages/screen/screen_context.h"
#include "pages/support/customer_service_web_view.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace korvel::support {

struct ChatEnv {
    Clock* clock = &Clock::system(); // not owned
    // The encrypted preference entries; an empty value removes the entry.
    std::function<QCoro::Task<std::optional<QString>>(QString key)> readSecure;
    std::function<QCoro::Task<bool>(QString key, QString value)> writeSecure;
    // The file dialog of the uploads; an empty path means nothing was chosen.
    PickFile pickFile;
    // Opens a web address in the system's browser.
    std::function<bool(const QUrl&)> openUrl;
    // The home folder (the Chatwoot profile lives under it).
    QString homeDir;
    // The configuration's "crisp" value in force (empty without a configuration), and after fetching it.
    std::function<QString()> currentCrispValue;
    std::function<QCoro::Task<QString>()> fetchCrispValue;
    QString appVersion;
    std::function<QString()> currencySymbol;
    // The language of the texts ("en" when none is set).
    std::function<QString()> localeName;
    // Crisp's chat embed page and loader script.
    QUrl crispEmbedUrl = QUrl(QStringLiteral("https://go.crisp.chat/chat/embed/"));
    QUrl crispLoaderUrl = QUrl(QStringLiteral("https://client.crisp.chat/l.js"));

    // From the running client's context.
    static ChatEnv fromContext(const screen::ScreenContext& context);
};

} // namespace korvel::support
