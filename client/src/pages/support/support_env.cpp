/*
 * Fills a SupportEnv from a screen context in two independent halves, one from the application and
 * one from the state container. A half whose source is null keeps the struct's defaults, so its
 * callbacks are empty and must be tested before a call. Only openUrl is set in either case. The
 * callbacks hold raw pointers, so the result must not be used after the application or the
 * container is gone.
 */
#include "pages/support/support_env.h"

#include "app/application.h"
#include "app/global_state.h"
#include "pages/support/ticket_unread_state.h"
#include "panel/config_service.h"
#include "providers/panel_notifiers.h"
#include "providers/setting_providers.h"
#include "state/container.h"

#include <QDesktopServices>

namespace korvel::support {

SupportEnv SupportEnv::fromContext(const screen::ScreenContext& context)
{
    SupportEnv env;
    if (context.application) {
        app::Application* application = context.application;
        env.api = &application->api();
        env.clock = &application->clock();
        env.snackBar = [application](const QString& text, bool error) {
            application->globalState().showNotifier(text, std::nullopt,
                                                    error ? app::MessageTone::error : app::MessageTone::normal);
        };
        // showMessage takes the text before the title, the reverse of this callback's order. No
        // answer at all counts as a refusal.
        env.confirm = [application](QString title, QString text) -> QCoro::Task<bool> {
            const std::optional<bool> answer = co_await application->globalState().showMessage(text, title);
            co_return answer.value_or(false);
        };
        env.showDialog = [application](QDialog* dialog) { return application->globalState().showCommonDialog(dialog); };
        env.currentConfig = [application] { return application->configService().currentConfig(); };
        // Copied once here, whereas currentConfig above asks the service again at each call.
        env.userAgent = application->globalState().browserUserAgent();
    }
    env.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    if (context.container) {
        state::Container* container = context.container;
        env.unread = container->read(ticketUnreadStateProvider);
        env.localeSetting = [container] { return container->read(providers::appSettingProvider).locale; };
        env.refreshClientNotices = [container]() -> QCoro::Task<> {
            co_await container->notifier(providers::clientNoticesProvider).refresh();
        };
    }
    return env;
}

} // namespace korvel::support
