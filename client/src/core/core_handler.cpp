/*
 * Turns typed operations into JSON calls and their answers back into records or plain values. Each
 * operation goes through invoke, which logs the call and passes it to the supplied _invoke;
 * boolean and text cover the answers that need no record. A null answer stands for no answer, and
 * each operation picks its own result for it. Exceptions from _invoke are not caught here and
 * reach whoever awaits the task.
 */
#include "core/core_handler.h"

#include "util/common_print.h"
#include "util/detached.h"
#include "core/core_errors.h"

#include <QDateTime>

namespace korvel::core {

namespace {

// The arguments as the call log shows them: configuration bytes only by their length.
QString loggedArguments(CoreMethod method, const Json& arguments)
{
    if (method == CoreMethod::validateConfigBytes || method == CoreMethod::getConfigBytes) {
        // The length is that of the text in the JSON, not of the raw bytes: validateConfigBytes
        // sends base64, so 5 bytes become 8 characters and are logged as 8.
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

CoreHandler::CoreHandler(Invoker invoke)
    : _invoke(std::move(invoke)), _connections([](const QString& line) { CommonPrint::log(line, LogLevel::warning); })
{
}

QCoro::Task<Json> CoreHandler::invoke(CoreMethod method, Json arguments, std::optional<qint64> timeoutMs,
                                      CoreResultKind expected)
{
    // The line is built before the call because the arguments are moved into _invoke below.
    const QString line = QStringLiteral("Invoke method %1 %2 %3")
                             .arg(enumName(method), QDateTime::currentDateTime().toString(Qt::ISODateWithMs),
                                  loggedArguments(method, arguments));
    if (routinePoll(method)) {
        CommonPrint::logToConsole(line);
    } else {
        CommonPrint::log(line);
    }
    co_return co_await _invoke(method, std::move(arguments), timeoutMs, expected);
}

QCoro::Task<bool> CoreHandler::boolean(CoreMethod method, Json arguments)
{
    const Json answer = co_await invoke(method, std::move(arguments), std::nullopt, CoreResultKind::boolean);
    // No answer and an answer of another kind both read as false, so a caller can't tell them from
    // a false sent by the core.
    co_return answer.is_boolean() && answer.get<bool>();
}

QCoro::Task<QString> CoreHandler::text(CoreMethod method, Json arguments, std::optional<qint64> timeoutMs)
{
    const Json answer = co_await invoke(method, std::move(arguments), timeoutMs, CoreResultKind::text);
    // Anything but text, null included, becomes an empty string.
    co_return answer.is_string() ? qstr(answer) : QString();
}

// Uses the defaults of invoke: null arguments, no time limit given and any kind of result.
// _lifetime is the last member and so is destroyed first, while _invoke and _connections still
// exist.
void CoreHandler::fireAndForget(CoreMethod method) { detached(invoke(method), _lifetime.watch(), "CoreHandler"); }

// Not a coroutine itself: the record becomes JSON before the return and boolean holds that JSON by
// value, so params may end here while the task is still running. The other operations that return
// boolean or text directly work the same way.
QCoro::Task<bool> CoreHandler::init(InitParams params) { return boolean(CoreMethod::initClash, toJson(params)); }

QCoro::Task<bool> CoreHandler::isInit() { return boolean(CoreMethod::getIsInit); }

QCoro::Task<QString> CoreHandler::validateConfigBytes(QByteArray bytes)
{
    return text(CoreMethod::validateConfigBytes, Json(bytes.toBase64().toStdString()));
}

QCoro::Task<QString> CoreHandler::updateConfig(UpdateParams params)
{
    return text(CoreMethod::updateConfig, toJson(params));
}

QCoro::Task<Json> CoreHandler::getConfig(QString path)
{
    Json answer = co_await invoke(CoreMethod::getConfig, jsonFrom(path), std::nullopt, CoreResultKind::object);
    // The only operation here that fails on a null answer instead of returning a substitute.
    if (answer.is_null()) {
        throw CoreMethodException(kEmptyResult, QStringLiteral("Core returned an empty config result"));
    }
    co_return answer;
}

QCoro::Task<ProxiesData> CoreHandler::getProxies()
{
    const Json answer = co_await invoke(CoreMethod::getProxies, nullptr, std::nullopt, CoreResultKind::object);
    // Without an answer the caller gets a default record, not an error; the two traffic calls do
    // the same.
    co_return answer.is_null() ? ProxiesData{} : readRecord<ProxiesData>(answer);
}

QCoro::Task<QString> CoreHandler::changeProxy(ChangeProxyParams params)
{
    return text(CoreMethod::changeProxy, toJson(params));
}

QCoro::Task<Traffic> CoreHandler::getTraffic(bool onlyProxy)
{
    const Json answer = co_await invoke(CoreMethod::getTraffic, Json(onlyProxy), std::nullopt, CoreResultKind::object);
    co_return answer.is_null() ? Traffic{} : readRecord<Traffic>(answer);
}

QCoro::Task<Traffic> CoreHandler::getTotalTraffic(bool onlyProxy)
{
    const Json answer =
        co_await invoke(CoreMethod::getTotalTraffic, Json(onlyProxy), std::nullopt, CoreResultKind::object);
    co_return answer.is_null() ? Traffic{} : readRecord<Traffic>(answer);
}

QCoro::Task<Delay> CoreHandler::asyncTestDelay(QString testUrl, QString proxyName)
{
    // The core is sent a limit of 5000 ms while the call itself waits 6000 ms, which leaves 1000
    // ms for the core to report a test that ran to its limit.
    const Json arguments = {
        {"proxy-name", proxyName.toStdString()}, {"timeout", kDelayTestTimeoutMs}, {"test-url", testUrl.toStdString()}};
    const Json answer =
        co_await invoke(CoreMethod::asyncTestDelay, arguments, kDelayCallTimeoutMs, CoreResultKind::object);
    // Without an answer the result still names the proxy and URL asked for, with -1 as its delay,
    // so the caller can match it to its request.
    co_return answer.is_null() ? Delay{proxyName, testUrl, -1} : readRecord<Delay>(answer);
}

QCoro::Task<QList<TrackerInfo>> CoreHandler::getConnections()
{
    const Json answer = co_await invoke(CoreMethod::getConnections, nullptr, std::nullopt, CoreResultKind::object);
    // The null answer is handed on to the reader as well. _connections is used after the wait, so
    // the handler must still exist when the answer arrives.
    co_return _connections.read(answer);
}

QCoro::Task<bool> CoreHandler::closeConnections() { return boolean(CoreMethod::closeConnections); }

QCoro::Task<bool> CoreHandler::resetConnections() { return boolean(CoreMethod::resetConnections); }

QCoro::Task<bool> CoreHandler::closeConnection(QString id)
{
    return boolean(CoreMethod::closeConnection, jsonFrom(id));
}

QCoro::Task<QList<ExternalProvider>> CoreHandler::getExternalProviders()
{
    const Json answer = co_await invoke(CoreMethod::getExternalProviders, nullptr, std::nullopt, CoreResultKind::list);
    QList<ExternalProvider> providers;
    // A null answer gives an empty list, and entries that are not objects are skipped without
    // failing the rest: an object, a null and an object give two providers.
    if (answer.is_array()) {
        for (const Json& entry : answer) {
            if (entry.is_object()) {
                providers.append(readRecord<ExternalProvider>(entry));
            }
        }
    }
    co_return providers;
}

QCoro::Task<std::optional<ExternalProvider>> CoreHandler::getExternalProvider(QString name)
{
    const Json answer =
        co_await invoke(CoreMethod::getExternalProvider, jsonFrom(name), std::nullopt, CoreResultKind::object);
    co_return answer.is_null() ? std::nullopt : std::optional(readRecord<ExternalProvider>(answer));
}

QCoro::Task<QString> CoreHandler::updateGeoData(QString name)
{
    return text(CoreMethod::updateGeoData, jsonFrom(name));
}

QCoro::Task<bool> CoreHandler::startListener() { return boolean(CoreMethod::startListener); }

QCoro::Task<bool> CoreHandler::stopListener() { return boolean(CoreMethod::stopListener); }

QCoro::Task<bool> CoreHandler::crash() { return boolean(CoreMethod::crash); }

QCoro::Task<QString> CoreHandler::setupConfig(SetupParams params)
{
    const Json answer =
        co_await invoke(CoreMethod::setupConfig, toJson(params), kSetupConfigTimeoutMs, CoreResultKind::text);
    // Unlike text, this turns a missing answer into a message, so a time-out stays distinct from
    // an empty answer of the core.
    co_return answer.is_null() ? QStringLiteral("setupConfig timeout") : qstr(answer);
}

QCoro::Task<QString> CoreHandler::clearEffect(qint64 profileId)
{
    return text(CoreMethod::clearEffect, Json(profileId));
}

QCoro::Task<QString> CoreHandler::deleteFile(QString path) { return text(CoreMethod::deleteFile, jsonFrom(path)); }

void CoreHandler::resetTraffic() { fireAndForget(CoreMethod::resetTraffic); }

void CoreHandler::startLog() { fireAndForget(CoreMethod::startLog); }

void CoreHandler::stopLog() { fireAndForget(CoreMethod::stopLog); }

} // namespace korvel::core
