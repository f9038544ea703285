/*
 * Turns the customer-service target resolved from the remote configuration into something visible:
 * a chat page, a centred text or a notifier message. Both context-based entry points resolve the
 * target first and read the account from the container at that moment. One passes them to a
 * short-lived presenter that opens a side sheet, the other builds the page directly. Both paths
 * end in the same page builder, which looks up a page factory in the web module by target kind and
 * shows a text page when there is none.
 */
#include "pages/support/customer_service_view.h"

#include "app/application.h"
#include "app/global_state.h"
#include "l10n/app_localizations.h"
#include "navigation/sheets.h"
#include "pages/support/chat_pages.h"
#include "pages/support/support_views.h"
#include "panel/config_service.h"
#include "providers/panel_notifiers.h"
#include "ui/web_module.h"
#include "state/container.h"
#include "util/detached.h"
#include "widgets/page_scaffold.h"

#include <QVBoxLayout>

namespace korvel::support {
namespace {

using l10n::texts;

// The label starts without a parent because its place depends on bare: either it goes straight
// under parent, or the scaffold receives it through its props and parent goes to the scaffold.
QWidget* messagePage(const QString& text, bool bare, QWidget* parent)
{
    QWidget* body = centredText(text, nullptr);
    if (bare) {
        body->setParent(parent);
        return body;
    }
    widgets::CommonScaffoldProps props;
    props.body = body;
    props.title = texts().onlineCustomerService();
    return new widgets::CommonScaffold(std::move(props), parent);
}

// Without an application or a current configuration the value stays empty and is still passed on,
// so resolveCustomerService decides that case too and callers get a target either way.
panel::CustomerServiceTarget targetInForce(const screen::ScreenContext& context)
{
    std::optional<QString> value;
    if (context.application) {
        if (const std::optional<RemoteConfig> remote = context.application->configService().currentConfig()) {
            value = remote->customerServiceEndpoint;
        }
    }
    return panel::resolveCustomerService(value);
}

// Returns a copy taken at the time of the call; a page built from it does not follow later account
// changes through this value.
std::optional<UserInfo> userOf(const screen::ScreenContext& context)
{
    if (!context.container) {
        return std::nullopt;
    }
    return context.container->read(providers::userInfoStateProvider);
}

std::optional<SubscribeInfo> subscriptionOf(const screen::ScreenContext& context)
{
    if (!context.container) {
        return std::nullopt;
    }
    return context.container->read(providers::subscribeInfoStateProvider);
}

} // namespace

QWidget* buildCustomerServicePage(const panel::CustomerServiceTarget& target, const ChatEnv& env,
                                  const std::optional<UserInfo>& userInfo,
                                  const std::optional<SubscribeInfo>& subscribeInfo, bool bare, QWidget* parent)
{
    using Kind = panel::CustomerServiceTarget::Kind;
    // The chats live in the web module; without it the embedded browser counts as missing.
    const auto unavailable = [&] { return messagePage(texts().webView2NotInstalledDesc(), bare, parent); };
    switch (target.kind) {
    case Kind::crisp:
        // The factory pointer is tested before use, since a null one means the web module does not
        // offer this page.
        if (auto* make = ui::moduleFunction(kCrispPageFactory)) {
            return make(env, userInfo, subscribeInfo, bare, parent);
        }
        return unavailable();
    case Kind::chatwoot:
        if (auto* make = ui::moduleFunction(kChatwootPageFactory)) {
            return make(env, target.baseUrl, target.websiteToken, userInfo, subscribeInfo, bare, parent);
        }
        return unavailable();
    case Kind::salesmartly:
        // Checked again here: the page loads nothing but https.
        if (!isAllowedSalesmartlyAddress(QUrl(target.pageUrl, QUrl::StrictMode))) {
            return messagePage(texts().salesmartlyConfigFormatError(), bare, parent);
        }
        // Reached only by an address that passed the strict parse above, which rejects malformed
        // URLs instead of repairing them. This factory takes no subscription.
        if (auto* make = ui::moduleFunction(kSalesmartlyPageFactory)) {
            return make(env, QUrl(target.pageUrl), userInfo, bare, parent);
        }
        return unavailable();
    // Leaves the switch for the shared return below, which shows the target's own message.
    case Kind::message:
        break;
    }
    return messagePage(target.message, bare, parent);
}

CustomerServiceSheetPresenter::CustomerServiceSheetPresenter(QWidget* from, ChatEnv env,
                                                             std::function<void(const QString&)> message)
    : _from(from), _env(std::move(env)), _message(std::move(message))
{
}

void CustomerServiceSheetPresenter::showMessage(const QString& text)
{
    // _from is a QPointer and becomes null when the calling widget is destroyed, so a late message
    // is dropped.
    if (_from && _message) {
        _message(text);
    }
}

void CustomerServiceSheetPresenter::showChat(const panel::CustomerServiceTarget& target,
                                             const std::optional<UserInfo>& userInfo,
                                             const std::optional<SubscribeInfo>& subscribeInfo)
{
    if (!_from) {
        return;
    }
    // A local copy lets the builder capture values instead of this; the presenter in
    // openCustomerServiceSheet is a local object and must not be needed once that function has
    // returned.
    const ChatEnv env = _env;
    navigation::SheetBuilder builder = [target, env, userInfo, subscribeInfo](QWidget* parent,
                                                                              navigation::SheetType) -> QWidget* {
        return buildCustomerServicePage(target, env, userInfo, subscribeInfo, false, parent);
    };
    navigation::ExtendProps props;
    props.maxWidth = panel::kCustomerServiceSheetMaxWidth;
    detached(navigation::showExtend(_from, builder, props), _from.data());
}

void openCustomerServiceSheet(QWidget* from, const screen::ScreenContext& context)
{
    app::Application* application = context.application;
    // The callback captures the application pointer rather than context, which is only a reference
    // to the caller's object.
    CustomerServiceSheetPresenter presenter(from, ChatEnv::fromContext(context), [application](const QString& text) {
        if (application) {
            application->globalState().showNotifier(text);
        }
    });
    const panel::CustomerServiceTarget target = targetInForce(context);
    // A message target opens no sheet here, whereas customerServiceForContext shows the same text
    // as a page.
    if (target.kind == panel::CustomerServiceTarget::Kind::message) {
        presenter.showMessage(target.message);
        return;
    }
    // The SaleSmartly page has no use for the subscription, so it is not even read for that kind.
    const bool withSubscription = target.kind != panel::CustomerServiceTarget::Kind::salesmartly;
    presenter.showChat(target, userOf(context),
                       withSubscription ? subscriptionOf(context) : std::optional<SubscribeInfo>());
}

QWidget* customerServiceForContext(const screen::ScreenContext& context, bool bare, QWidget* parent)
{
    const panel::CustomerServiceTarget target = targetInForce(context);
    return buildCustomerServicePage(
        target, ChatEnv::fromContext(context), userOf(context),
        target.kind == panel::CustomerServiceTarget::Kind::salesmartly ? std::nullopt : subscriptionOf(context), bare,
        parent);
}

} // namespace korvel::support
