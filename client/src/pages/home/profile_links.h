#pragma once

// Where the account tab's entries lead. Each secondary screen is a view another screens library offers by name
// (ScreenContext::view), opened in place through showExtend: a side sheet at most 450 wide (the tools view 350)
// beside wide windows, a page in the mobile layout. The customer-service entry opens the chat view the same way
// once the launcher has chosen a chat for the configuration in force; the website and group entries hand their
// link to the system.

#include "models/remote_config.h"
#include "navigation/route.h"
#include "pages/home/screen_links.h"
#include "pages/home/support_card.h"
#include "pages/screen/screen_context.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace korvel::home {

inline constexpr int kEntrySheetWidth = 450;
inline constexpr int kToolsSheetWidth = 350;

// A named view and the most width its sheet takes.
struct EntrySheet {
    screen::ViewName view = screen::ViewName::orders;
    int maxWidth = kEntrySheetWidth;

    bool operator==(const EntrySheet&) const = default;
};

// The sheet an entry opens; none for the entries that open otherwise (customer service, the web links, the tools
// view, which the home library builds itself).
std::optional<EntrySheet> entrySheet(SupportEntry entry);

// The balance top-up's sheet.
EntrySheet rechargeSheet();

// The chat's sheet.
EntrySheet customerServiceSheet();

struct ProfileLinks {
    screen::ScreenContext context;
    // Shows page from from at most maxWidth wide and gives what it closed with (openExtended; tests record it).
    std::function<QCoro::Task<navigation::RouteResult>(QWidget* from, PageBuilder page, int maxWidth)> openSheet;
    // The remote configuration in force (none before one is applied).
    std::function<std::optional<RemoteConfig>()> remoteConfig;
    // A short message at the bottom of the window.
    std::function<void(const QString& text)> showMessage;
    // Hands a web link to the system.
    std::function<void(const QUrl& url)> openUrl;

    // The application's services behind every hook.
    static ProfileLinks fromContext(const screen::ScreenContext& context);
};

// Opens what entry leads to from the tab from. Nothing happens for an entry whose view no library offers (it is
// logged).
void openSupportEntry(const ProfileLinks& links, SupportEntry entry, QWidget* from);

// The balance top-up; done(true) when the sheet closed after a top-up.
void openBalanceRecharge(const ProfileLinks& links, QWidget* from, std::function<void(bool)> done);

} // namespace korvel::home
