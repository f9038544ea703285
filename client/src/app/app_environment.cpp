/*
 * Answers the panel client's and the fallback proxy's questions by reading the global state, its
 * container and the configuration service afresh on each call. The container and the configuration
 * service may both be absent, so the readers test for them first. Where one is absent the answer
 * is a default or none, except in fetchRemoteConfig, which throws.
 */
#include "app/app_environment.h"

#include "app/global_state.h"
#include "base/errors.h"
#include "panel/config_service.h"
#include "providers/runtime_providers.h"
#include "providers/setting_providers.h"
#include "storage/config_encrypt.h"
#include "util/user_agent.h"

namespace korvel::app {

AppEnvironment::AppEnvironment(GlobalState& globalState, const AppPath& paths)
    : _globalState(globalState), _paths(paths)
{
}

QString AppEnvironment::browserUserAgent() const { return _globalState.browserUserAgent(); }

QString AppEnvironment::coreUserAgent() const
{
    const std::optional<RemoteConfig> remote = currentRemoteConfig();
    std::optional<QString> remoteAgent;
    // An empty agent in the remote configuration counts as none, so the resolver gets no value
    // rather than an empty string.
    if (remote && !remote->subscriptionUserAgent.isEmpty()) {
        remoteAgent = remote->subscriptionUserAgent;
    }
    return resolveSubscriptionUserAgent(appVersion(), remoteAgent, extraUserAgentTag());
}

QString AppEnvironment::appVersion() const
{
    const std::optional<PackageInfo>& info = _globalState.packageInfo();
    return info ? info->version : QString();
}

std::optional<QString> AppEnvironment::extraUserAgentTag() const
{
    const QString& tag = _globalState.extraUserAgentTag();
    return tag.isEmpty() ? std::nullopt : std::optional<QString>(tag);
}

bool AppEnvironment::isProxyRunStarted() const
{
    // The container may be read only once hasContainer() has said yes, so the order of the tests
    // matters. A run time that is present but zero still counts as started.
    return _globalState.isAttached() && _globalState.hasContainer()
           && _globalState.container().read(providers::runTimeProvider).has_value();
}

// Nothing suspends the run yet: the Wi-Fi watch that would comes with the desktop integration.
bool AppEnvironment::isProxyRunSuspended() const { return false; }

int AppEnvironment::mixedPort() const
{
    if (!_globalState.hasContainer()) {
        // Taken from a default-made ClashConfig, so this port cannot drift from the model's own
        // default.
        return static_cast<int>(ClashConfig{}.mixedPort);
    }
    return static_cast<int>(_globalState.container().read(providers::patchClashConfigProvider).mixedPort);
}

bool AppEnvironment::allowInsecureCertificate() const
{
    return _globalState.hasContainer()
           && _globalState.container().read(providers::appSettingProvider).allowInsecureCertificate;
}

std::optional<RemoteConfig> AppEnvironment::currentRemoteConfig() const
{
    // Without the service coreUserAgent resolves its text without a remote agent.
    return _configService ? _configService->currentConfig() : std::nullopt;
}

QCoro::Task<RemoteConfig> AppEnvironment::fetchRemoteConfig()
{
    if (!_configService) {
        throw StateError(QStringLiteral("The remote configuration service does not exist yet"));
    }
    RemoteConfig config = co_await _configService->fetchConfig();
    co_return config;
}

QCoro::Task<> AppEnvironment::writeCoreConfig(QString yaml)
{
    co_await storage::writeEncryptedConfigFile(_paths.configFilePath(), std::move(yaml));
}

} // namespace korvel::app
