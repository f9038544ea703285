#pragma once

// One operation per core call: the typed argument becomes the call's JSON, the answer is read into the
// records of the data model, and a call that times out (no answer) gives the operation's stand-by value, so
// that polling callers carry on while the core is slow or away. Only a transport failure or an error answer
// of the core fails an operation (CoreMethodException). Every call is logged before it is sent.

#include "async/lifetime.h"
#include "base/json.h"
#include "core/core_method.h"
#include "core/core_rpc_client.h"
#include "models/core_params.h"
#include "models/core_records.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace korvel::core {

inline constexpr qint64 kDelayTestTimeoutMs = 5'000;
inline constexpr qint64 kDelayCallTimeoutMs = 6'000;
inline constexpr qint64 kSetupConfigTimeoutMs = 45'000;

class CoreHandler {
public:
    // The call protocol's invoke.
    using Invoker = std::function<QCoro::Task<Json>(CoreMethod method, Json arguments, std::optional<qint64> timeoutMs,
                                                    CoreResultKind expected)>;

    explicit CoreHandler(Invoker invoke);

    QCoro::Task<bool> init(InitParams params);
    QCoro::Task<bool> isInit();
    // Empty when the core accepts the configuration, else its error text.
    QCoro::Task<QString> validateConfigBytes(QByteArray bytes);
    QCoro::Task<QString> updateConfig(UpdateParams params);
    // The parsed configuration of a stored profile file; no answer fails with empty_result.
    QCoro::Task<Json> getConfig(QString path);
    QCoro::Task<ProxiesData> getProxies();
    QCoro::Task<QString> changeProxy(ChangeProxyParams params);
    QCoro::Task<Traffic> getTraffic(bool onlyProxy);
    QCoro::Task<Traffic> getTotalTraffic(bool onlyProxy);
    QCoro::Task<Delay> asyncTestDelay(QString testUrl, QString proxyName);
    QCoro::Task<QList<TrackerInfo>> getConnections();
    QCoro::Task<bool> closeConnections();
    QCoro::Task<bool> resetConnections();
    QCoro::Task<bool> closeConnection(QString id);
    QCoro::Task<QList<ExternalProvider>> getExternalProviders();
    QCoro::Task<std::optional<ExternalProvider>> getExternalProvider(QString name);
    // name is a GeoResource member name (MMDB, ASN, GEOIP, GEOSITE).
    QCoro::Task<QString> updateGeoData(QString name);
    QCoro::Task<bool> startListener();
    QCoro::Task<bool> stopListener();
    QCoro::Task<bool> crash();
    QCoro::Task<QString> setupConfig(SetupParams params);
    QCoro::Task<QString> clearEffect(qint64 profileId);
    QCoro::Task<QString> deleteFile(QString path);
    // Sent and left: the answer and any failure are not looked at.
    void resetTraffic();
    void startLog();
    void stopLog();

private:
    QCoro::Task<Json> invoke(CoreMethod method, Json arguments = nullptr, std::optional<qint64> timeoutMs = {},
                             CoreResultKind expected = CoreResultKind::any);
    QCoro::Task<bool> boolean(CoreMethod method, Json arguments = nullptr);
    QCoro::Task<QString> text(CoreMethod method, Json arguments, std::optional<qint64> timeoutMs = {});
    void fireAndForget(CoreMethod method);

    Invoker _invoke;
    ConnectionsReader _connections;
    Lifetime _lifetime;
};

} // namespace korvel::core
