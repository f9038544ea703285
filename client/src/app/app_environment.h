#pragma once

// What the panel client and the fallback proxy read of the application at the moment they need it: User-Agents,
// the proxy run, the user's core port and certificate setting, the remote configuration and the core's file.
// Before the state container exists the answers are the defaults of a fresh installation.

#include "core/embedded_proxy_service.h"
#include "panel/http_environment.h"
#include "util/app_path.h"

namespace korvel::panel {
class ConfigService;
}

namespace korvel::app {

class GlobalState;

class AppEnvironment : public panel::HttpEnvironment, public core::FallbackProxyHost {
public:
    // None is owned; the configuration service is given once it exists (it needs this object first).
    AppEnvironment(GlobalState& globalState, const AppPath& paths);
    void setConfigService(panel::ConfigService* configService) { _configService = configService; }

    QString browserUserAgent() const override;
    QString coreUserAgent() const override;
    QString appVersion() const override;
    std::optional<QString> extraUserAgentTag() const override;
    bool isProxyRunStarted() const override;
    bool isProxyRunSuspended() const override;
    int mixedPort() const override;
    bool allowInsecureCertificate() const override;

    std::optional<RemoteConfig> currentRemoteConfig() const override;
    QCoro::Task<RemoteConfig> fetchRemoteConfig() override;
    QCoro::Task<> writeCoreConfig(QString yaml) override;

private:
    GlobalState& _globalState;
    const AppPath& _paths;
    panel::ConfigService* _configService = nullptr;
};

} // namespace korvel::app
