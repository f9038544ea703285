/*
 * Keeps the proxy setting as one JSON object in a file: starting replaces the object, stopping
 * rewrites it with enable turned off, and loopbackPort interprets what it finds. A file that is
 * missing or malformed reads as an empty object, so absent keys are the case to handle; errors
 * from writing are not caught here and reach the caller.
 */
#include "core/state_file_system_proxy.h"

#include "base/json.h"
#include "util/app_path.h"
#include "util/file_ext.h"

#include <QFile>

namespace korvel::core {
namespace {

// The state as stored; an empty object when there is none or it cannot be read.
Json readState(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Json::object();
    }
    try {
        Json state = parseJson(file.readAll());
        // Valid JSON of another kind, such as [1], counts as empty too, since the callers look up
        // keys in the result.
        return state.is_object() ? state : Json::object();
    } catch (const FormatError&) {
        return Json::object();
    }
}

bool isLoopbackHost(QString host)
{
    // An IPv6 host comes in brackets when a port follows: "[::1]" is compared as "::1".
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        host = host.mid(1, host.size() - 2);
    }
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("::1")
           || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}

} // namespace

StateFileSystemProxy::StateFileSystemProxy(const QString& homeDir)
    : _statePath(joinPath(homeDir, QStringLiteral("system_proxy_state.json")))
{
}

QCoro::Task<bool> StateFileSystemProxy::startProxy(int port, QStringList bypassDomain)
{
    if (port < 1 || port > kMaxPort) {
        co_return false;
    }
    Json bypass = Json::array();
    for (const QString& domain : bypassDomain) {
        bypass.push_back(domain.toStdString());
    }
    const Json state{{"enable", true}, {"server", "127.0.0.1:" + std::to_string(port)}, {"bypass", std::move(bypass)}};
    file_ext::safeWriteAsString(_statePath, dumpJson(state));
    co_return true;
}

QCoro::Task<bool> StateFileSystemProxy::stopProxy()
{
    // Like the system's own switch: off, with the last server and bypass list kept.
    Json state = readState(_statePath);
    state["enable"] = false;
    file_ext::safeWriteAsString(_statePath, dumpJson(state));
    co_return true;
}

QCoro::Task<std::optional<int>> StateFileSystemProxy::loopbackPort()
{
    const Json state = readState(_statePath);
    const auto server = state.find("server");
    // A missing enable reads as null, which is not true, so it counts as off.
    if (state.value("enable", Json()) != true || server == state.end() || !server->is_string()) {
        co_return std::nullopt;
    }
    const QString text = qstr(*server).trimmed();
    // The last colon, because IPv6 addresses contain colons: "[::1]:7890" splits into "[::1]" and
    // 7890. A bare "::1" would give port 1 but the host ":", which is refused.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const int port = colon < 0 ? 0 : text.mid(colon + 1).toInt(&ok);
    if (!ok || port < 1 || port > kMaxPort || !isLoopbackHost(text.left(colon))) {
        co_return std::nullopt;
    }
    co_return port;
}

} // namespace korvel::core
