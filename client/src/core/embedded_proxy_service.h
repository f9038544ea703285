#pragma once

// The panel client's last way out when its hosts cannot be reached directly: the running core is given a small
// global configuration on its own mixed port (one GLOBAL select group over the remote configuration's fallback
// proxies, the rule "MATCH,GLOBAL"), a proxy that answers is found by delay tests and selected, and the panel
// client's requests go through localhost on that port. It never starts a core of its own; every call goes
// through the core controller, and while the user's proxy run is on the core keeps the user's configuration.

#include "base/json.h"
#include "async/clock.h"
#include "panel/fallback_proxy.h"
#include "models/core_params.h"
#include "models/core_records.h"
#include "models/remote_config.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace korvel::core {

// What the fallback proxy needs of the core controller.
class FallbackProxyCore {
public:
    virtual ~FallbackProxyCore() = default;
    // setupConfig with the configuration file in place: "" on success, else the core's error text.
    virtual QCoro::Task<QString> setupConfigRaw(SetupParams params) = 0;
    // The answer is not looked at.
    virtual QCoro::Task<bool> startListener() = 0;
    // "" on success, else the core's error text.
    virtual QCoro::Task<QString> changeProxy(ChangeProxyParams params) = 0;
    // The delay of the proxy under the test URL; value -1 when the core gives none in time.
    virtual QCoro::Task<Delay> getDelay(QString testUrl, QString proxyName) = 0;
};

// What it reads of the application, and where it writes the configuration.
class FallbackProxyHost {
public:
    virtual ~FallbackProxyHost() = default;
    // The global state has attached and the proxy run is on (run time set).
    virtual bool isProxyRunStarted() const = 0;
    virtual bool isProxyRunSuspended() const = 0;
    // The mixed port of the user's core configuration.
    virtual int mixedPort() const = 0;
    // The remote configuration in force, none before one is loaded.
    virtual std::optional<RemoteConfig> currentRemoteConfig() const = 0;
    // Fetches the remote configuration; fails when none can be had.
    virtual QCoro::Task<RemoteConfig> fetchRemoteConfig() = 0;
    // Writes the core's config.yaml in its encrypted form.
    virtual QCoro::Task<> writeCoreConfig(QString yaml) = 0;
};

class EmbeddedProxyService : public panel::FallbackProxy {
public:
    static constexpr int kDefaultPort = static_cast<int>(kDefaultMixedPort);
    static constexpr qint64 kBusyPollMs = 50;
    static inline const QString kGlobalGroup = QStringLiteral("GLOBAL");

    // core and host: not owned, outlive the service. port: the fallback's mixed port.
    EmbeddedProxyService(FallbackProxyCore& core, FallbackProxyHost& host, int port = kDefaultPort,
                         Clock& clock = Clock::system());

    // The fallback proxies of config, else of the remote configuration in force, else of one fetched now; true
    // when the fallback route is on. Never throws.
    QCoro::Task<bool> enableFromRemoteConfig(std::optional<QString> probeUrl,
                                             std::optional<RemoteConfig> config = std::nullopt) override;
    // Never throws; every failure turns the route off and answers false.
    QCoro::Task<bool> enableWithProxies(QList<Json> proxies, std::optional<QString> probeUrl);
    // Turns the route off; the core keeps its configuration.
    void disable() override { _enabled = false; }
    bool isEnabled() const { return _enabled; }

    // A profile set-up replaced the core's configuration: the fallback configuration is gone, so the route is
    // off and the next enable writes it again.
    void mainConfigurationApplied();

    // The proxy of one panel request, in an HTTP client's proxy-rule form: "DIRECT" or "PROXY localhost:<port>".
    QString findProxy(const QUrl& url) const override;

    // Entries that are objects with a name and a type, the first of a name winning, in their order.
    static QList<Json> normalizeProxies(const QList<Json>& proxies);

private:
    QCoro::Task<> ensureProxyRuntime(QList<Json> proxies, QStringList names);
    QCoro::Task<std::optional<QString>> selectAvailableProxy(QStringList names, std::optional<QString> probeUrl);
    QString testUrl() const;
    bool isMainProxyRunning() const;

    FallbackProxyCore& _core;
    FallbackProxyHost& _host;
    int _port;
    Clock& _clock;
    bool _enabled = false;
    std::optional<QString> _lastConfigSignature;
    bool _busy = false;
};

} // namespace korvel::core
