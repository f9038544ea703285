/*
 * Turns a tap on a support entry into what it opens: a view in a sheet, a link in the system's
 * browser or a short message. openSupportEntry first asks entrySheet for a fixed view and handles
 * the remaining entries itself, mostly from the remote configuration. Views are looked up by name
 * through namedView, and one that is not offered is logged and opens nothing. The sheets run as
 * detached coroutines, which take their arguments by value because the caller's references may be
 * gone before they finish.
 */
#include "pages/home/profile_links.h"

#include "app/application.h"
#include "app/global_state.h"
#include "pages/account/account_screens.h"
#include "pages/commerce/commerce_screens.h"
#include "pages/home/home_screens.h"
#include "pages/support/customer_service_view.h"
#include "pages/support/support_screens.h"
#include "panel/config_service.h"
#include "panel/customer_service.h"
#include "util/common_print.h"
#include "util/detached.h"

#include <QDesktopServices>
#include <QPointer>

namespace korvel::home {

namespace {

QCoro::Task<> showSheet(ProfileLinks links, QPointer<QWidget> from, PageBuilder page, int maxWidth)
{
    // from is a QPointer, so a widget already destroyed reads as null and no sheet is opened on
    // it.
    if (!from || !links.openSheet) {
        co_return;
    }
    co_await links.openSheet(from, std::move(page), maxWidth);
}

void openView(const ProfileLinks& links, const EntrySheet& sheet, QWidget* from)
{
    PageBuilder page = namedView(links.context, sheet.view);
    if (!page) {
        CommonPrint::log(QStringLiteral("account tab: no screens library offers the view ") + enumName(sheet.view),
                         LogLevel::warning);
        return;
    }
    detached(showSheet(links, from, std::move(page), sheet.maxWidth), from);
}

// Calls done once the sheet has closed: true when it returned a true value, false when it was
// dismissed without a result. If the widget is gone or there is no opener, done is not called at
// all.
QCoro::Task<> rechargeThenTell(ProfileLinks links, QPointer<QWidget> from, PageBuilder page,
                               std::function<void(bool)> done)
{
    if (!from || !links.openSheet) {
        co_return;
    }
    const navigation::RouteResult result = co_await links.openSheet(from, std::move(page), rechargeSheet().maxWidth);
    if (done) {
        done(result && result->toBool());
    }
}

} // namespace

// Gives the view of those entries that always open the same one. Customer service returns nothing
// here although it may open a sheet, because that depends on the configuration at the time of the
// tap.
std::optional<EntrySheet> entrySheet(SupportEntry entry)
{
    switch (entry) {
    case SupportEntry::orders:
        return EntrySheet{commerce::kOrdersView};
    case SupportEntry::trafficDetail:
        return EntrySheet{commerce::kTrafficDetailView};
    case SupportEntry::myTickets:
        return EntrySheet{support::kTicketsView};
    case SupportEntry::inviteManagement:
        return EntrySheet{commerce::kInviteCodeView};
    case SupportEntry::knowledgeCenter:
        return EntrySheet{support::kKnowledgeView};
    case SupportEntry::giftCard:
        return EntrySheet{commerce::kGiftCardView};
    case SupportEntry::changePassword:
        return EntrySheet{account::kChangePasswordView};
    case SupportEntry::customerService:
    case SupportEntry::officialWebsite:
    case SupportEntry::joinGroup:
    case SupportEntry::tools:
        break;
    }
    return std::nullopt;
}

EntrySheet rechargeSheet() { return EntrySheet{commerce::kBalanceRechargeView}; }

EntrySheet customerServiceSheet()
{
    return EntrySheet{support::kCustomerServiceView, panel::kCustomerServiceSheetMaxWidth};
}

// Without an application in the context, remoteConfig and showMessage stay unset, and callers have
// to test them. With one, the callbacks keep its bare pointer, so the links must not be used after
// the application is gone.
ProfileLinks ProfileLinks::fromContext(const screen::ScreenContext& context)
{
    ProfileLinks links;
    links.context = context;
    links.openSheet = [](QWidget* from, PageBuilder page, int maxWidth) {
        return openExtended(from, std::move(page), maxWidth);
    };
    if (app::Application* app = context.application) {
        links.remoteConfig = [app] { return app->configService().currentConfig(); };
        links.showMessage = [app](const QString& text) { app->globalState().showNotifier(text); };
    }
    links.openUrl = [](const QUrl& url) {
        if (!QDesktopServices::openUrl(url)) {
            CommonPrint::log(QStringLiteral("account tab: the system did not open the link"), LogLevel::warning);
        }
    };
    return links;
}

void openSupportEntry(const ProfileLinks& links, SupportEntry entry, QWidget* from)
{
    if (const std::optional<EntrySheet> sheet = entrySheet(entry)) {
        openView(links, *sheet, from);
        return;
    }
    // Read at each tap, so a configuration that has changed since the tab was built takes effect
    // without rebuilding the links.
    const std::optional<RemoteConfig> config = links.remoteConfig ? links.remoteConfig() : std::nullopt;
    switch (entry) {
    case SupportEntry::tools: {
        // Copied into the builder, which may run after this function and its links reference are
        // gone.
        const screen::ScreenContext context = links.context;
        detached(showSheet(
                     links, from, [context](QWidget* parent) { return toolsView(context, parent); }, kToolsSheetWidth),
                 from);
        return;
    }
    case SupportEntry::customerService: {
        // The launcher's choice: its message as a snack bar, a chat in the chat view's sheet (the view reads the
        // account records the tab shows from the container).
        const panel::CustomerServiceTarget target =
            panel::resolveCustomerService(config ? std::optional(config->customerServiceEndpoint) : std::nullopt);
        // A message kind ends here, with or without a showMessage hook; other kinds go on to the
        // chat view.
        if (target.kind == panel::CustomerServiceTarget::Kind::message) {
            if (links.showMessage) {
                links.showMessage(target.message);
            }
            return;
        }
        openView(links, customerServiceSheet(), from);
        return;
    }
    case SupportEntry::officialWebsite:
    case SupportEntry::joinGroup: {
        const QString kind =
            entry == SupportEntry::officialWebsite ? QStringLiteral("website") : QStringLiteral("group");
        // The result holds either the address to open or a sentence saying why there is none. The
        // text is tested first, so std::get below is reached only with a QUrl inside and cannot
        // throw.
        const std::variant<QUrl, QString> link = supportLink(config, kind);
        if (const QString* failure = std::get_if<QString>(&link)) {
            if (links.showMessage) {
                links.showMessage(*failure);
            }
            return;
        }
        if (links.openUrl) {
            links.openUrl(std::get<QUrl>(link));
        }
        return;
    }
    // Entries with a fixed view have already returned above.
    default:
        return;
    }
}

// done is dropped uncalled when no top-up view is offered, so a caller must not wait for it to
// finish its own work.
void openBalanceRecharge(const ProfileLinks& links, QWidget* from, std::function<void(bool)> done)
{
    PageBuilder page = namedView(links.context, rechargeSheet().view);
    if (!page) {
        CommonPrint::log(QStringLiteral("account tab: no screens library offers the balance top-up"),
                         LogLevel::warning);
        return;
    }
    detached(rechargeThenTell(links, from, std::move(page), std::move(done)), from);
}

} // namespace korvel::home
