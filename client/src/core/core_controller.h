#pragma once

// The one facade over the proxy core for the rest of the client. It owns the core's lifecycle (start, stop,
// restart, close) and the call client on the lifecycle's binding, and turns an unexpected end of the running core
// into a crash event on the event hub.
//
// One operation per core call: the typed argument becomes the call's JSON, the answer is read into the records of
// the data model, and a call that times out (no answer) gives the operation's stand-by value, so that polling
// callers carry on while the core is slow or away. Only a transport failure or an error answer of the core fails an
// operation (CoreMethodException). Every call is logged before it is sent.

#include "async/lifetime.h"
#include "base/json.h"
#include "core/core_event_manager.h"
#include "core/core_method.h"
#include "core/core_rpc_client.h"
#include "core/desktop/desktop_core_lifecycle.h"
#include "core/embedded_proxy_service.h"
#include "models/app_state.h"
#include "models/core_params.h"
#include "models/core_records.h"
#include "util/app_path.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace korvel::core {

inline constexpr qint64 kDelayTestTimeoutMs = 5'000;
inline constexpr qint64 kDelayCallTimeoutMs = 6'000;
inline constexpr qint64 kSetupConfigTimeoutMs = 45'000;

class CoreController : public QObject, public FallbackProxyCore {
    Q_OBJECT
public:
    // The bytes of an application asset ("assets/data/GEOIP.dat"); throws when there is none.
    using AssetLoader = std::function<QByteArray(const QString& assetPath)>;

    // Reads the application's resources (":/assets/data/...").
    static QByteArray loadResourceAsset(const QString& assetPath);

    // Creating it opens nothing: the first start() opens the pipe server (DesktopCore assembles the real
    // lifecycle).
    CoreController(std::unique_ptr<DesktopCoreLifecycle> lifecycle, CoreEventManager& events, const AppPath& paths,
                   Clock& clock = Clock::system(), AssetLoader assets = &loadResourceAsset, QObject* parent = nullptr);
    ~CoreController() override;

    // Complete when the lifecycle has reached the target; fail with its DesktopCoreFailure.
    QCoro::Task<> start();
    QCoro::Task<> stop();
    QCoro::Task<> restart();
    // Closes the lifecycle, then the call client; the first call's outcome is shared by every later one.
    QCoro::Task<> close();
    bool isConnected() const { return _lifecycle->state().isRunning(); }
    DesktopCoreLifecycle& lifecycle() const { return *_lifecycle; }

    QCoro::Task<bool> isInit();
    // Copies missing geo data files into the home directory, then initClash with the home directory and
    // version.
    QCoro::Task<bool> init(qint64 version);
    // GEOIP.metadb, GEOIP.dat, GEOSITE.dat and ASN.mmdb into the home directory where missing; never
    // replaces.
    QCoro::Task<> initGeo();
    QCoro::Task<QString> setupConfig(SetupParams params);
    // The same call, for the embedded fallback proxy.
    QCoro::Task<QString> setupConfigRaw(SetupParams params) override { return setupConfig(std::move(params)); }
    // The core's parse of the stored profile file, with "rule" renamed "rules"; fails when the file is
    // missing, the core gives no answer (empty_result), the configuration is empty, or it has neither proxies
    // nor proxy providers.
    QCoro::Task<Json> getConfig(qint64 profileId);
    // Empty when the core accepts the configuration, else its error text.
    QCoro::Task<QString> validateConfigBytes(QByteArray bytes);
    QCoro::Task<QString> updateConfig(UpdateParams params);
    QCoro::Task<QString> changeProxy(ChangeProxyParams params) override;
    QCoro::Task<QString> clearEffect(qint64 profileId);
    QCoro::Task<QString> deleteFile(QString path);
    // name is a GeoResource member name (MMDB, ASN, GEOIP, GEOSITE).
    QCoro::Task<QString> updateGeoData(QString name);
    QCoro::Task<Delay> getDelay(QString testUrl, QString proxyName) override;
    QCoro::Task<Traffic> getTraffic(bool onlyProxy);
    QCoro::Task<Traffic> getTotalTraffic(bool onlyProxy);
    QCoro::Task<QList<TrackerInfo>> getConnections();
    QCoro::Task<QList<ExternalProvider>> getExternalProviders();
    QCoro::Task<std::optional<ExternalProvider>> getExternalProvider(QString name);
    // The core's groups, members sorted as the proxies view asks (in a background worker).
    QCoro::Task<QList<Group>> getProxiesGroups(QString testUrl, DelayMap delayMap, Map<QString, QString> selectedMap,
                                               ProxiesSortType sortType);
    QCoro::Task<bool> startListener() override;
    QCoro::Task<bool> stopListener();
    // The answers of these four are dropped.
    QCoro::Task<> closeConnections();
    QCoro::Task<> closeConnection(QString id);
    QCoro::Task<> resetConnections();
    QCoro::Task<> crash();
    // Sent and left: the answer and any failure are not looked at.
    void resetTraffic();
    void startLog();
    void stopLog();

private:
    QCoro::Task<> runClose();
    // Logs the call, then hands it to the call client.
    QCoro::Task<Json> invoke(CoreMethod method, Json arguments = nullptr, std::optional<qint64> timeoutMs = {},
                             CoreResultKind expected = CoreResultKind::any);
    QCoro::Task<bool> boolean(CoreMethod method, Json arguments = nullptr);
    QCoro::Task<QString> text(CoreMethod method, Json arguments, std::optional<qint64> timeoutMs = {});
    QCoro::Task<ProxiesData> getProxies();
    void fireAndForget(CoreMethod method);

    const std::unique_ptr<DesktopCoreLifecycle> _lifecycle;
    CoreEventManager& _events;
    CoreRpcClient _rpc;
    ScopedConnections _failures;
    std::optional<Future<>> _close;
    const AppPath& _paths;
    AssetLoader _assets;
    ConnectionsReader _connections;
    Lifetime _lifetime;
};

} // namespace korvel::core
