#pragma once

// The one facade over the proxy core for the rest of the client: start, stop, restart and close of the core,
// and one operation per core call with its stand-by value when the core gives no answer (see CoreHandler).

#include "util/app_path.h"
#include "core/core_handler.h"
#include "core/core_service.h"
#include "core/embedded_proxy_service.h"
#include "models/app_state.h"

#include <functional>

namespace korvel::core {

class CoreController : public FallbackProxyCore {
public:
    // The bytes of an application asset ("assets/data/GEOIP.dat"); throws when there is none.
    using AssetLoader = std::function<QByteArray(const QString& assetPath)>;

    // Reads the application's resources (":/assets/data/...").
    static QByteArray loadResourceAsset(const QString& assetPath);

    CoreController(CoreService& service, const AppPath& paths, AssetLoader assets = &loadResourceAsset);

    // Complete when the lifecycle has reached the target; fail with its DesktopCoreFailure.
    QCoro::Task<> start();
    QCoro::Task<> stop();
    QCoro::Task<> restart();
    QCoro::Task<> close();
    bool isConnected() const { return _service.isConnected(); }

    QCoro::Task<bool> isInit() { return _handler.isInit(); }
    // Copies missing geo data files into the home directory, then initClash with the home directory and
    // version.
    QCoro::Task<bool> init(qint64 version);
    // GEOIP.metadb, GEOIP.dat, GEOSITE.dat and ASN.mmdb into the home directory where missing; never
    // replaces.
    QCoro::Task<> initGeo();
    QCoro::Task<QString> setupConfig(SetupParams params) { return _handler.setupConfig(std::move(params)); }
    // The same call, for the embedded fallback proxy.
    QCoro::Task<QString> setupConfigRaw(SetupParams params) override { return _handler.setupConfig(std::move(params)); }
    // The core's parse of the stored profile file, with "rule" renamed "rules"; fails when the file is
    // missing, the configuration is empty, or it has neither proxies nor proxy providers.
    QCoro::Task<Json> getConfig(qint64 profileId);
    QCoro::Task<QString> validateConfigBytes(QByteArray bytes)
    {
        return _handler.validateConfigBytes(std::move(bytes));
    }
    QCoro::Task<QString> updateConfig(UpdateParams params) { return _handler.updateConfig(std::move(params)); }
    QCoro::Task<QString> changeProxy(ChangeProxyParams params) override
    {
        return _handler.changeProxy(std::move(params));
    }
    QCoro::Task<QString> clearEffect(qint64 profileId) { return _handler.clearEffect(profileId); }
    QCoro::Task<QString> deleteFile(QString path) { return _handler.deleteFile(std::move(path)); }
    QCoro::Task<QString> updateGeoData(QString name) { return _handler.updateGeoData(std::move(name)); }
    QCoro::Task<Delay> getDelay(QString testUrl, QString proxyName) override
    {
        return _handler.asyncTestDelay(std::move(testUrl), std::move(proxyName));
    }
    QCoro::Task<Traffic> getTraffic(bool onlyProxy) { return _handler.getTraffic(onlyProxy); }
    QCoro::Task<Traffic> getTotalTraffic(bool onlyProxy) { return _handler.getTotalTraffic(onlyProxy); }
    QCoro::Task<QList<TrackerInfo>> getConnections() { return _handler.getConnections(); }
    QCoro::Task<QList<ExternalProvider>> getExternalProviders() { return _handler.getExternalProviders(); }
    QCoro::Task<std::optional<ExternalProvider>> getExternalProvider(QString name)
    {
        return _handler.getExternalProvider(std::move(name));
    }
    // The core's groups, members sorted as the proxies view asks (in a background worker).
    QCoro::Task<QList<Group>> getProxiesGroups(QString testUrl, DelayMap delayMap, Map<QString, QString> selectedMap,
                                               ProxiesSortType sortType);
    QCoro::Task<bool> startListener() override { return _handler.startListener(); }
    QCoro::Task<bool> stopListener() { return _handler.stopListener(); }
    // The answers of these four are dropped.
    QCoro::Task<> closeConnections();
    QCoro::Task<> closeConnection(QString id);
    QCoro::Task<> resetConnections();
    QCoro::Task<> crash();
    // Sent and left at once.
    void resetTraffic() { _handler.resetTraffic(); }
    void startLog() { _handler.startLog(); }
    void stopLog() { _handler.stopLog(); }

private:
    CoreService& _service;
    const AppPath& _paths;
    AssetLoader _assets;
    CoreHandler _handler;
};

} // namespace korvel::core
