#include "core/core_controller.h"

#include "util/common_print.h"
#include "util/file_ext.h"
#include "profile/tasks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace korvel::core {

namespace {

const char* const kGeoFiles[] = {"GEOIP.metadb", "GEOIP.dat", "GEOSITE.dat", "ASN.mmdb"};

bool isNonEmptyList(const Json& config, const char* key)
{
    const auto it = config.find(key);
    return it != config.end() && it->is_array() && !it->empty();
}

bool isNonEmptyObject(const Json& config, const char* key)
{
    const auto it = config.find(key);
    return it != config.end() && it->is_object() && !it->empty();
}

} // namespace

QByteArray CoreController::loadResourceAsset(const QString& assetPath)
{
    QFile asset(QStringLiteral(":/") + assetPath);
    if (!asset.open(QIODevice::ReadOnly)) {
        throw FileSystemError(QStringLiteral("Cannot read asset"), assetPath, asset.errorString());
    }
    return asset.readAll();
}

CoreController::CoreController(CoreService& service, const AppPath& paths, AssetLoader assets)
    : _service(service),
      _paths(paths),
      _assets(std::move(assets)),
      _handler([&service](CoreMethod method, Json arguments, std::optional<qint64> timeoutMs, CoreResultKind expected) {
          return service.invokeMethod(method, std::move(arguments), timeoutMs, expected);
      })
{
}

QCoro::Task<> CoreController::start()
{
    const Future<> done = _service.start();
    co_await done;
}

QCoro::Task<> CoreController::stop()
{
    const Future<> done = _service.stop();
    co_await done;
}

QCoro::Task<> CoreController::restart()
{
    const Future<> done = _service.restart();
    co_await done;
}

QCoro::Task<> CoreController::close()
{
    const Future<> done = _service.close();
    co_await done;
}

QCoro::Task<bool> CoreController::init(qint64 version)
{
    co_await initGeo();
    const InitParams params{_paths.homeDirPath(), version};
    co_return co_await _handler.init(params);
}

QCoro::Task<> CoreController::initGeo()
{
    try {
        const QString home = _paths.homeDirPath();
        if (!QDir().mkpath(home)) {
            throw FileSystemError(QStringLiteral("Cannot create directory"), home, QStringLiteral("mkpath failed"));
        }
        for (const char* name : kGeoFiles) {
            const QString target = joinPath(home, QLatin1String(name));
            if (!QFileInfo::exists(target)) {
                file_ext::safeWriteAsBytes(target, _assets(QStringLiteral("assets/data/") + QLatin1String(name)));
            }
        }
    } catch (const std::exception& e) {
        CommonPrint::log(QStringLiteral("Failed to initialize geo data: ") + QString::fromUtf8(e.what()),
                         LogLevel::error);
        throw;
    }
    co_return;
}

QCoro::Task<Json> CoreController::getConfig(qint64 profileId)
{
    const QString path = _paths.getProfilePath(profileId);
    if (!QFileInfo::exists(path)) {
        throw Error("Profile file not found");
    }
    Json config = co_await _handler.getConfig(path);
    if (config.empty()) {
        throw Error("getConfig returned empty config");
    }
    const auto rule = config.find("rule");
    Json rules = rule != config.end() ? *rule : Json();
    config.erase("rule");
    config["rules"] = std::move(rules);
    if (!isNonEmptyList(config, "proxies") && !isNonEmptyObject(config, "proxy-providers")) {
        throw Error("getConfig has no proxies");
    }
    co_return config;
}

QCoro::Task<QList<Group>> CoreController::getProxiesGroups(QString testUrl, DelayMap delayMap,
                                                           Map<QString, QString> selectedMap, ProxiesSortType sortType)
{
    ComputeGroupsState state;
    state.proxiesData = co_await _handler.getProxies();
    state.sortType = sortType;
    state.delayMap = std::move(delayMap);
    state.selectedMap = std::move(selectedMap);
    state.defaultTestUrl = std::move(testUrl);
    co_return co_await profile::toGroupsTask(std::move(state));
}

QCoro::Task<> CoreController::closeConnections() { co_await _handler.closeConnections(); }

QCoro::Task<> CoreController::closeConnection(QString id) { co_await _handler.closeConnection(std::move(id)); }

QCoro::Task<> CoreController::resetConnections() { co_await _handler.resetConnections(); }

QCoro::Task<> CoreController::crash() { co_await _handler.crash(); }

} // namespace korvel::core
