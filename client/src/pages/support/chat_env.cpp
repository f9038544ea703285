/*
 * Fills one struct of values and callbacks from a screen context, so that the chat pages reach the
 * running client through it. The application and the container are each optional: what depends on
 * an absent one keeps its default, which for a callback is an empty std::function. The home folder
 * and the version are read once here, while the language, the configuration value and the currency
 * symbol are looked up at each call. The callbacks hold raw pointers, so they must not be called
 * after the application or the container is gone.
 */
#include "pages/support/chat_env.h"

#include "app/application.h"
#include "app/global_state.h"
#include "l10n/messages_all.h"
#include "panel/config_service.h"
#include "providers/panel_notifiers.h"
#include "state/container.h"
#include "storage/secure_preferences.h"
#include "util/common_print.h"

#include <QApplication>
#include <QDesktopServices>

namespace korvel::support {
namespace {

// A plain function, not a capturing coroutine lambda: the frame keeps its own copy of the pointer.
QCoro::Task<QString> fetchCrispValueOf(panel::ConfigService* config)
{
    const RemoteConfig fetched = co_await config->fetchConfig();
    co_return fetched.customerServiceEndpoint;
}

} // namespace

ChatEnv ChatEnv::fromContext(const screen::ScreenContext& context)
{
    ChatEnv env;
    env.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    env.pickFile = [](const QStringList& extensions) {
        // The active window is looked up at each pick, not when the struct is built.
        return pickFileWithDialog(QApplication::activeWindow(), extensions);
    };
    env.localeName = [] { return l10n::currentLocaleName(); };
    env.appVersion = QCoreApplication::applicationVersion();
    if (app::Application* application = context.application) {
        env.clock = &application->clock();
        storage::SecurePreferences* secure = &application->securePreferences();
        env.readSecure = [secure](QString key) { return secure->getString(std::move(key)); };
        env.writeSecure = [secure](QString key, QString value) {
            return secure->setString(std::move(key), std::move(value));
        };
        try {
            // A failed lookup is only logged: homeDir stays empty, and removeChatwootFolderContent
            // does nothing for an empty one.
            env.homeDir = application->paths().homeDirPath();
        } catch (...) {
            CommonPrint::logCaught(QStringLiteral("finding the home folder for the chat"));
        }
        panel::ConfigService* config = &application->configService();
        env.currentCrispValue = [config] {
            const std::optional<RemoteConfig> current = config->currentConfig();
            return current ? current->customerServiceEndpoint : QString();
        };
        env.fetchCrispValue = [config] { return fetchCrispValueOf(config); };
        // The package's version, when known, replaces the one Qt reported above.
        if (const std::optional<app::PackageInfo>& info = application->globalState().packageInfo()) {
            env.appVersion = info->version;
        }
    }
    if (state::Container* container = context.container) {
        env.currencySymbol = [container] { return container->read(providers::currencySymbolStateProvider); };
    }
    return env;
}

} // namespace korvel::support
