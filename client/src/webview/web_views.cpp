// The web module's one entry: registers the web views under the names their callers ask for.

#include "pages/account/turnstile.h"
#include "pages/commerce/payment_web_view.h"
#include "pages/support/chat_pages.h"
#include "ui/web_module.h"
#include "webview/chat_web_page.h"
#include "webview/chatwoot_chat_page.h"
#include "webview/crisp_chat_page.h"
#include "webview/payment_web_view_page.h"
#include "webview/salesmartly_chat_page.h"
#include "webview/turnstile_view.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT void korvel_register_web()
{
    using namespace korvel;
    // Each function converts to the signature its declaration names, or this does not compile.
    using ui::registerModuleFunction;
    registerModuleFunction(account::kTurnstileDialogFunction, &webview::runTessivTurnstileDialog);
    registerModuleFunction(account::kTurnstileInlineFactory,
                           [](QString siteKey, std::function<void(const QString&)> onToken, QWidget* parent,
                              QString scriptUrl) -> QWidget* {
                               return new webview::TessivTurnstileInline(std::move(siteKey), std::move(onToken), parent,
                                                                         scriptUrl);
                           });
    registerModuleFunction(
        commerce::kPaymentWebViewFactory,
        [](commerce::PaymentWebViewArgs args, commerce::OrderStatusQuery orderStatus, QWidget* parent) -> QWidget* {
            return new webview::PaymentWebViewPage(std::move(args), std::move(orderStatus), parent);
        });
    registerModuleFunction(support::kCrispPageFactory,
                           [](const support::ChatEnv& env, const std::optional<UserInfo>& userInfo,
                              const std::optional<SubscribeInfo>& subscribeInfo, bool bare,
                              QWidget* parent) -> QWidget* {
                               return new webview::CustomerServicePage(env, userInfo, subscribeInfo, bare, parent);
                           });
    registerModuleFunction(support::kChatwootPageFactory,
                           [](const support::ChatEnv& env, const QString& baseUrl, const QString& websiteToken,
                              const std::optional<UserInfo>& userInfo,
                              const std::optional<SubscribeInfo>& subscribeInfo, bool bare,
                              QWidget* parent) -> QWidget* {
                               return new webview::ChatwootCustomerServicePage(env, baseUrl, websiteToken, userInfo,
                                                                               subscribeInfo, bare, parent);
                           });
    registerModuleFunction(support::kSalesmartlyPageFactory,
                           [](const support::ChatEnv& env, const QUrl& address, const std::optional<UserInfo>& userInfo,
                              bool bare, QWidget* parent) -> QWidget* {
                               return new webview::SalesmartlyCustomerServicePage(env, address, userInfo, bare, parent);
                           });
    registerModuleFunction(support::kChatwootProfilesSweep, &webview::ChatwootWebViewEnv::sweep);
    registerModuleFunction(support::kChatwootProfilesClear, &webview::ChatwootWebViewEnv::clear);
}

namespace korvel::webview {
namespace {

// Linked into a test or the gallery (which keep this object with --undefined), the views are there from the start;
// loaded as the module, this runs before the entry, which then registers the same functions again.
const bool registeredAtStart = (korvel_register_web(), true);

} // namespace
} // namespace korvel::webview
