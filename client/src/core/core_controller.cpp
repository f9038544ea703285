/*
 * Drives the core's lifecycle and turns typed client operations into JSON calls to it. An
 * operation passes through boolean() or text(), or goes straight to invoke(), which writes a log
 * line and hands the call to _rpc; the JSON answer is then converted to a typed value, with a
 * fallback where it is null or of another type. The RPC client works on the binding owned by
 * _lifecycle, and both of them report into the same event manager. init() puts the geo files in
 * place before it sends the core its home directory, and close() shuts the lifecycle down before
 * the RPC client.
 */
#include "core/core_controller.h"

#include "core/core_errors.h"
#include "profile/tasks.h"
#include "util/common_print.h"
#include "util/detached.h"
#include "util/file_ext.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace korvel::core {

namespace {

// Each name serves twice: as the asset under assets/data/ and as the file name in the home
// directory.
const char* const kGeoFiles[] = {"GEOIP.metadb", "GEOIP.dat", "GEOSITE.dat", "ASN.mmdb"};

bool isNonEmptyList(const Json& config, const char* key)
{
    // A missing key, a value of another type and an empty list all give false, so callers need no
    // check of their own.
    const auto it = config.find(key);
    return it != config.end() && it->is_array() && !it->empty();
}

bool isNonEmptyObject(const Json& config, const char* key)
{
    const auto it = config.find(key);
    return it != config.end() && it->is_object() && !it->empty();
}

// The arguments as the call log shows them: configuration bytes only by their length.
QString loggedArguments(CoreMethod method, const Json& arguments)
{
    if (method == CoreMethod::validateConfigBytes || method == CoreMethod::getConfigBytes) {
        // The length is that of the string as sent: for validateConfigBytes that is base64, so
        // 3000 bytes of configuration show as 4000. Arguments that are not a string show as 0.
        const qsizetype length = arguments.is_string() ? qstr(arguments).size() : 0;
        return QStringLiteral("[redacted bytes:%1]").arg(length);
    }
    return dumpJson(arguments);
}

// The calls the client repeats on its own while a run is on screen.
bool routinePoll(CoreMethod method)
{
    return method == CoreMethod::getTraffic || method == CoreMethod::getTotalTraffic
           || method == CoreMethod::getConnections;
}

} // namespace

QByteArray CoreController::loadResourceAsset(const QString& assetPath)
{
    // The ":/" prefix selects Qt's compiled-in resources, so assetPath is relative to the resource
    // root and has no leading slash.
    QFile asset(QStringLiteral(":/") + assetPath);
    if (!asset.open(QIODevice::ReadOnly)) {
        throw FileSystemError(QStringLiteral("Cannot read asset"), assetPath, asset.errorString());
    }
    return asset.readAll();
}

// _rpc is built from _lifecycle->binding(), so _lifecycle has to stay declared before _rpc in the
// class: members are initialised in declaration order. The event callback holds events by
// reference, so the event manager must outlive the RPC client.
CoreController::CoreController(std::unique_ptr<DesktopCoreLifecycle> lifecycle, CoreEventManager& events,
                               const AppPath& paths, Clock& clock, AssetLoader assets, QObject* parent)
    : QObject(parent),
      _lifecycle(std::move(lifecycle)),
      _events(events),
      _rpc(
          _lifecycle->binding(), [&events](const CoreEvent& event) { events.sendEvent(event); }, clock),
      _paths(paths),
      _assets(std::move(assets)),
      _connections([](const QString& line) { CommonPrint::log(line, LogLevel::warning); })
{
    _failures.add(
        connect(_lifecycle.get(), &DesktopCoreLifecycle::failure, this, [this](const DesktopCoreFailure& failure) {
            // The crash event always carries a text: a failure without a cause is sent as "core
            // done".
            const QString cause = failure.causeText();
            _events.sendEvent(
                CoreEvent{CoreEventType::crash, jsonFrom(cause.isEmpty() ? QStringLiteral("core done") : cause)});
        }));
}

CoreController::~CoreController() = default;

// ---- the lifecycle ------------------------------------------------------------------------------------------

QCoro::Task<> CoreController::start()
{
    // Awaiting the lifecycle's future rethrows its error here, so a failed start reaches the
    // caller as an exception; stop() and restart() work the same way.
    const Future<> done = _lifecycle->start();
    co_await done;
}

QCoro::Task<> CoreController::stop()
{
    const Future<> done = _lifecycle->stop();
    co_await done;
}

QCoro::Task<> CoreController::restart()
{
    const Future<> done = _lifecycle->restart();
    co_await done;
}

QCoro::Task<> CoreController::close()
{
    // Only the first call starts the shutdown. Later calls await the same stored future and get
    // the same outcome, including a rethrown error.
    if (!_close) {
        _close = startFuture(runClose());
    }
    const Future<> done = *_close;
    co_await done;
}

QCoro::Task<> CoreController::runClose()
{
    // The error is kept rather than thrown at once, so that the RPC client is closed and the
    // failure connection cut even when the lifecycle fails to close. Until that reset, failures
    // raised during the shutdown are still forwarded as crash events.
    std::exception_ptr failure;
    try {
        const Future<> closed = _lifecycle->close();
        co_await closed;
    } catch (...) {
        failure = std::current_exception();
    }
    _rpc.close();
    _failures.reset();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// ---- steps of the controller's own ----------------------------------------------------------------------------

QCoro::Task<bool> CoreController::init(qint64 version)
{
    // If the geo files cannot be prepared, the exception leaves here and initClash is never sent.
    co_await initGeo();
    const InitParams params{_paths.homeDirPath(), version};
    co_return co_await boolean(CoreMethod::initClash, toJson(params));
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
            // Only missing files are written, so a copy already in the home directory is kept
            // whatever its content. With just GEOIP.dat present, the other three are created.
            if (!QFileInfo::exists(target)) {
                file_ext::safeWriteAsBytes(target, _assets(QStringLiteral("assets/data/") + QLatin1String(name)));
            }
        }
    } catch (const std::exception& e) {
        CommonPrint::log(QStringLiteral("Failed to initialize geo data: ") + QString::fromUtf8(e.what()),
                         LogLevel::error);
        throw;
    }
    // Nothing above suspends; this statement is what makes the function a coroutine, so that the
    // exceptions thrown above travel in the task to whoever awaits it.
    co_return;
}

QCoro::Task<Json> CoreController::getConfig(qint64 profileId)
{
    const QString path = _paths.getProfilePath(profileId);
    if (!QFileInfo::exists(path)) {
        throw Error("Profile file not found");
    }
    Json config = co_await invoke(CoreMethod::getConfig, jsonFrom(path), std::nullopt, CoreResultKind::object);
    // This test has to precede empty(), which is also true for null: a null answer gets the
    // kEmptyResult error, an empty object the plain one below.
    if (config.is_null()) {
        throw CoreMethodException(kEmptyResult, QStringLiteral("Core returned an empty config result"));
    }
    if (config.empty()) {
        throw Error("getConfig returned empty config");
    }
    // Renames "rule" to "rules". The value is copied before erase() invalidates the iterator.
    // {"rule": ["a"]} becomes {"rules": ["a"]}; without "rule" the key is still set, to null, and
    // a "rules" entry already in the answer is overwritten.
    const auto rule = config.find("rule");
    Json rules = rule != config.end() ? *rule : Json();
    config.erase("rule");
    config["rules"] = std::move(rules);
    // One source of proxies is enough: an empty "proxies" list passes when "proxy-providers" has
    // an entry.
    if (!isNonEmptyList(config, "proxies") && !isNonEmptyObject(config, "proxy-providers")) {
        throw Error("getConfig has no proxies");
    }
    co_return config;
}

// The parameters are taken by value because they are used only after the wait for getProxies(),
// when a caller's own objects could be gone.
QCoro::Task<QList<Group>> CoreController::getProxiesGroups(QString testUrl, DelayMap delayMap,
                                                           Map<QString, QString> selectedMap, ProxiesSortType sortType)
{
    ComputeGroupsState state;
    state.proxiesData = co_await getProxies();
    state.sortType = sortType;
    state.delayMap = std::move(delayMap);
    state.selectedMap = std::move(selectedMap);
    state.defaultTestUrl = std::move(testUrl);
    co_return co_await profile::toGroupsTask(std::move(state));
}

// ---- one operation per core call ----------------------------------------------------------------------------

QCoro::Task<Json> CoreController::invoke(CoreMethod method, Json arguments, std::optional<qint64> timeoutMs,
                                         CoreResultKind expected)
{
    // Built before the arguments are moved into the call. The three values go into one arg() call,
    // which does not scan inserted text again, so a "%1" or "%20" inside the arguments stays as it
    // is.
    const QString line = QStringLiteral("Invoke method %1 %2 %3")
                             .arg(enumName(method), QDateTime::currentDateTime().toString(Qt::ISODateWithMs),
                                  loggedArguments(method, arguments));
    // Polls go to the console only, so that their repetition does not fill the log.
    if (routinePoll(method)) {
        CommonPrint::logToConsole(line);
    } else {
        CommonPrint::log(line);
    }
    co_return co_await _rpc.invoke(method, std::move(arguments), timeoutMs, expected);
}

QCoro::Task<bool> CoreController::boolean(CoreMethod method, Json arguments)
{
    const Json answer = co_await invoke(method, std::move(arguments), std::nullopt, CoreResultKind::boolean);
    // Any answer that is not a boolean, null included, counts as false, so false alone does not
    // show that the core replied with it.
    co_return answer.is_boolean() && answer.get<bool>();
}

QCoro::Task<QString> CoreController::text(CoreMethod method, Json arguments, std::optional<qint64> timeoutMs)
{
    const Json answer = co_await invoke(method, std::move(arguments), timeoutMs, CoreResultKind::text);
    // An answer that is not a string gives an empty text, the same as an empty string from the
    // core.
    co_return answer.is_string() ? qstr(answer) : QString();
}

// The task starts at once, so the log line is written before this returns, but the caller gets
// neither the answer nor a way to wait for it.
void CoreController::fireAndForget(CoreMethod method) { detached(invoke(method), _lifetime.watch(), "CoreController"); }

QCoro::Task<bool> CoreController::isInit() { return boolean(CoreMethod::getIsInit); }

QCoro::Task<QString> CoreController::validateConfigBytes(QByteArray bytes)
{
    // Base64 lets arbitrary bytes travel in a JSON string, which must be valid UTF-8.
    return text(CoreMethod::validateConfigBytes, Json(bytes.toBase64().toStdString()));
}

QCoro::Task<QString> CoreController::updateConfig(UpdateParams params)
{
    return text(CoreMethod::updateConfig, toJson(params));
}

QCoro::Task<ProxiesData> CoreController::getProxies()
{
    const Json answer = co_await invoke(CoreMethod::getProxies, nullptr, std::nullopt, CoreResultKind::object);
    co_return answer.is_null() ? ProxiesData{} : readRecord<ProxiesData>(answer);
}

QCoro::Task<QString> CoreController::changeProxy(ChangeProxyParams params)
{
    return text(CoreMethod::changeProxy, toJson(params));
}

QCoro::Task<Traffic> CoreController::getTraffic(bool onlyProxy)
{
    const Json answer = co_await invoke(CoreMethod::getTraffic, Json(onlyProxy), std::nullopt, CoreResultKind::object);
    co_return answer.is_null() ? Traffic{} : readRecord<Traffic>(answer);
}

QCoro::Task<Traffic> CoreController::getTotalTraffic(bool onlyProxy)
{
    const Json answer =
        co_await invoke(CoreMethod::getTotalTraffic, Json(onlyProxy), std::nullopt, CoreResultKind::object);
    co_return answer.is_null() ? Traffic{} : readRecord<Traffic>(answer);
}

QCoro::Task<Delay> CoreController::getDelay(QString testUrl, QString proxyName)
{
    // Two limits apply: kDelayTestTimeoutMs is sent to the core for the test itself, while
    // kDelayCallTimeoutMs bounds the call made from here.
    const Json arguments = {
        {"proxy-name", proxyName.toStdString()}, {"timeout", kDelayTestTimeoutMs}, {"test-url", testUrl.toStdString()}};
    const Json answer =
        co_await invoke(CoreMethod::asyncTestDelay, arguments, kDelayCallTimeoutMs, CoreResultKind::object);
    // With a null answer the result still names the proxy and URL, with -1 in place of a measured
    // delay.
    co_return answer.is_null() ? Delay{proxyName, testUrl, -1} : readRecord<Delay>(answer);
}

QCoro::Task<QList<TrackerInfo>> CoreController::getConnections()
{
    const Json answer = co_await invoke(CoreMethod::getConnections, nullptr, std::nullopt, CoreResultKind::object);
    co_return _connections.read(answer);
}

// The boolean is dropped here and in the two methods below: a false answer ends normally, and only
// an exception tells the caller of a failure.
QCoro::Task<> CoreController::closeConnections() { co_await boolean(CoreMethod::closeConnections); }

QCoro::Task<> CoreController::resetConnections() { co_await boolean(CoreMethod::resetConnections); }

QCoro::Task<> CoreController::closeConnection(QString id)
{
    co_await boolean(CoreMethod::closeConnection, jsonFrom(id));
}

QCoro::Task<QList<ExternalProvider>> CoreController::getExternalProviders()
{
    const Json answer = co_await invoke(CoreMethod::getExternalProviders, nullptr, std::nullopt, CoreResultKind::list);
    QList<ExternalProvider> providers;
    // An answer that is not an array gives an empty list, and entries that are not objects are
    // skipped: [{...}, null, {...}] yields two providers.
    if (answer.is_array()) {
        for (const Json& entry : answer) {
            if (entry.is_object()) {
                providers.append(readRecord<ExternalProvider>(entry));
            }
        }
    }
    co_return providers;
}

QCoro::Task<std::optional<ExternalProvider>> CoreController::getExternalProvider(QString name)
{
    const Json answer =
        co_await invoke(CoreMethod::getExternalProvider, jsonFrom(name), std::nullopt, CoreResultKind::object);
    co_return answer.is_null() ? std::nullopt : std::optional(readRecord<ExternalProvider>(answer));
}

QCoro::Task<QString> CoreController::updateGeoData(QString name)
{
    return text(CoreMethod::updateGeoData, jsonFrom(name));
}

QCoro::Task<bool> CoreController::startListener() { return boolean(CoreMethod::startListener); }

QCoro::Task<bool> CoreController::stopListener() { return boolean(CoreMethod::stopListener); }

QCoro::Task<> CoreController::crash() { co_await boolean(CoreMethod::crash); }

QCoro::Task<QString> CoreController::setupConfig(SetupParams params)
{
    const Json answer =
        co_await invoke(CoreMethod::setupConfig, toJson(params), kSetupConfigTimeoutMs, CoreResultKind::text);
    // Calls invoke() directly because text() would turn null into an empty string; here null
    // becomes a message the caller can tell from an empty answer.
    co_return answer.is_null() ? QStringLiteral("setupConfig timeout") : qstr(answer);
}

QCoro::Task<QString> CoreController::clearEffect(qint64 profileId)
{
    return text(CoreMethod::clearEffect, Json(profileId));
}

QCoro::Task<QString> CoreController::deleteFile(QString path) { return text(CoreMethod::deleteFile, jsonFrom(path)); }

// Returns without waiting for the core's answer, as do startLog() and stopLog(), so returning does
// not mean the totals are already reset.
void CoreController::resetTraffic() { fireAndForget(CoreMethod::resetTraffic); }

void CoreController::startLog() { fireAndForget(CoreMethod::startLog); }

void CoreController::stopLog() { fireAndForget(CoreMethod::stopLog); }

} // namespace korvel::core
