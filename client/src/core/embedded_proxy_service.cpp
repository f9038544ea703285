/*
 * Turns a list of fallback proxies into a working route through the core and tells the panel
 * client which proxy each request takes. Enabling cleans the list, sets up the core, measures
 * delays and selects the fastest proxy; only after that does _enabled become true. findProxy()
 * reads that flag on each request. _lastConfigSignature remembers the last complete set-up so that
 * the same list is not written twice, and _busy keeps set-ups from overlapping.
 */
#include "core/embedded_proxy_service.h"

#include "util/common_print.h"
#include "models/constants.h"
#include "profile/tasks.h"
#include "core/core_errors.h"

#include <QScopeGuard>
#include <QSet>

namespace korvel::core {
namespace {

// A missing or null value gives empty text, and a value that is not a string gives its JSON form,
// so a name of 5 becomes "5".
QString textOf(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return {};
    }
    return it->is_string() ? qstr(*it) : qstr(it->dump());
}

} // namespace

EmbeddedProxyService::EmbeddedProxyService(FallbackProxyCore& core, FallbackProxyHost& host, int port, Clock& clock)
    : _core(core), _host(host), _port(port), _clock(clock)
{
}

QList<Json> EmbeddedProxyService::normalizeProxies(const QList<Json>& proxies)
{
    QList<Json> out;
    QSet<QString> seen;
    for (const Json& proxy : proxies) {
        if (!proxy.is_object()) {
            continue;
        }
        const QString name = textOf(proxy, "name");
        if (name.isEmpty() || textOf(proxy, "type").isEmpty() || seen.contains(name)) {
            continue;
        }
        // A name is recorded only once its entry is accepted, so an entry without a type does not
        // block a later complete one of the same name.
        seen.insert(name);
        out.append(proxy);
    }
    return out;
}

QCoro::Task<bool> EmbeddedProxyService::enableFromRemoteConfig(std::optional<QString> probeUrl,
                                                               std::optional<RemoteConfig> config)
{
    // The sources are tried from cheapest to dearest, and a fetch happens only when neither the
    // caller nor the host has a configuration.
    try {
        if (!config) {
            config = _host.currentRemoteConfig();
        }
        if (!config) {
            config = co_await _host.fetchRemoteConfig();
        }
    } catch (...) {
        CommonPrint::logCaught(QStringLiteral("Reading the remote configuration for the embedded proxy"));
        co_return false;
    }
    co_return co_await enableWithProxies(config->fallbackProxies, std::move(probeUrl));
}

QCoro::Task<bool> EmbeddedProxyService::enableWithProxies(QList<Json> proxies, std::optional<QString> probeUrl)
{
    std::exception_ptr failure;
    try {
        const QList<Json> normalised = normalizeProxies(proxies);
        QStringList names;
        for (const Json& proxy : normalised) {
            names.append(textOf(proxy, "name"));
        }
        if (names.isEmpty()) {
            co_return false;
        }
        // Comes before the delay tests, which ask the core about these proxies by name. A refused
        // set-up throws, so the tests then never run.
        co_await ensureProxyRuntime(normalised, names);
        const std::optional<QString> chosen = co_await selectAvailableProxy(names, std::move(probeUrl));
        if (!chosen) {
            disable();
            co_return false;
        }
        const ChangeProxyParams params{kGlobalGroup, *chosen};
        const QString answer = co_await _core.changeProxy(params);
        if (!answer.isEmpty()) {
            CommonPrint::log(QStringLiteral("Embedded proxy select failed: ") + answer, LogLevel::warning);
            disable();
            co_return false;
        }
        _enabled = true;
        CommonPrint::log(QStringLiteral("Embedded proxy enabled: ") + *chosen);
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    CommonPrint::log(QStringLiteral("Enable embedded proxy failed: ") + errorText(failure), LogLevel::warning);
    disable();
    co_return false;
}

QCoro::Task<> EmbeddedProxyService::ensureProxyRuntime(QList<Json> proxies, QStringList names)
{
    if (isMainProxyRunning()) {
        CommonPrint::log(QStringLiteral("Skip embedded proxy runtime setup while main proxy is running"));
        co_return;
    }
    // Waits in 50 ms steps for another set-up. The signature is compared only afterwards, so a
    // second caller with the same list finds the finished set-up and merely starts the listener.
    while (_busy) {
        co_await _clock.sleep(kBusyPollMs);
    }
    Json proxyList = Json::array();
    for (const Json& proxy : proxies) {
        proxyList.push_back(proxy);
    }
    // Taken before proxyList is moved into the configuration. The order of the proxies counts: [a,
    // b] and [b, a] give different signatures. An unset _lastConfigSignature equals none.
    const QString signature = dumpJson(proxyList);
    if (signature == _lastConfigSignature) {
        co_await _core.startListener();
        co_return;
    }

    // Nothing suspends between the end of the wait and this line, so on one thread two callers
    // cannot both get past the loop.
    _busy = true;
    // On every way out, failures included; the signature changes only after a complete set-up.
    const auto release = qScopeGuard([this] { _busy = false; });
    Json nameList = Json::array();
    for (const QString& name : names) {
        nameList.push_back(name.toStdString());
    }
    Json config{
        {"mixed-port", _port},
        {"allow-lan", false},
        {"mode", "global"},
        {"log-level", "silent"},
        {"ipv6", true},
        {"tcp-concurrent", true},
        {"unified-delay", true},
        {"external-controller", ""},
        {"proxies", std::move(proxyList)},
        {"proxy-groups",
         Json::array({{{"name", kGlobalGroup.toStdString()}, {"type", "select"}, {"proxies", std::move(nameList)}}})},
        {"rules", Json::array({"MATCH," + kGlobalGroup.toStdString()})},
    };
    const QString yaml = co_await profile::encodeYamlTask(std::move(config));
    // setupConfigRaw() expects the configuration file in place, so the write must finish first.
    co_await _host.writeCoreConfig(yaml);
    // names.first() needs a non-empty list; enableWithProxies() has already returned when there
    // are no names. This is just the initial selection, replaced once the delays are known.
    const SetupParams params{{{kGlobalGroup, names.first()}}, testUrl()};
    const QString answer = co_await _core.setupConfigRaw(params);
    if (!answer.isEmpty()) {
        throw Error(answer);
    }
    co_await _core.startListener();
    // Last, so that a failure in any earlier step makes the next call do the whole set-up again.
    _lastConfigSignature = signature;
}

QCoro::Task<std::optional<QString>> EmbeddedProxyService::selectAvailableProxy(QStringList names,
                                                                               std::optional<QString> probeUrl)
{
    QStringList testUrls;
    if (probeUrl && !probeUrl->isEmpty()) {
        testUrls.append(*probeUrl);
    }
    testUrls.append(testUrl());
    // The caller's URL is tried over all proxies first, and the default one only when no proxy
    // answered it.
    for (const QString& url : testUrls) {
        std::optional<QString> best;
        qint64 bestDelay = 0;
        for (const QString& name : names) {
            qint64 delay = -1;
            try {
                delay = (co_await _core.getDelay(url, name)).value.value_or(-1);
            } catch (...) {
                // One proxy's failed test skips that proxy alone.
                CommonPrint::logCaught(QStringLiteral("Testing a fallback proxy's delay"), LogLevel::debug);
                continue;
            }
            // Zero and negative delays count as no answer. With a = -1, b = 120 and c = 80, b is
            // taken first and then c replaces it; on equal delays the earlier name stays.
            if (delay > 0 && (!best || delay < bestDelay)) {
                best = name;
                bestDelay = delay;
            }
        }
        if (best) {
            co_return best;
        }
    }
    co_return std::nullopt;
}

void EmbeddedProxyService::mainConfigurationApplied()
{
    _enabled = false;
    // Without this reset, the next enable with an unchanged list would match the old signature and
    // skip writing the fallback configuration.
    _lastConfigSignature.reset();
}

QString EmbeddedProxyService::findProxy(const QUrl& url) const
{
    static const QString direct = QStringLiteral("DIRECT");
    // Checked before both proxy routes, so loopback requests stay direct even while one is on.
    // Only this literal address matches, not "localhost".
    if (url.host() == QLatin1String("127.0.0.1")) {
        return direct;
    }
    // The fallback route takes precedence over the user's run, which has its own port.
    if (_enabled) {
        return QStringLiteral("PROXY localhost:") + QString::number(_port);
    }
    try {
        if (_host.isProxyRunStarted() && !_host.isProxyRunSuspended()) {
            return QStringLiteral("PROXY localhost:") + QString::number(_host.mixedPort());
        }
    } catch (...) {
        CommonPrint::logCaught(QStringLiteral("Reading the proxy run's state"), LogLevel::debug);
    }
    return direct;
}

QString EmbeddedProxyService::testUrl() const
{
    // With no remote configuration loaded, resolveTestUrl() gets nullopt and makes the choice by
    // itself.
    const std::optional<RemoteConfig> config = _host.currentRemoteConfig();
    return resolveTestUrl(config ? std::optional(config->serviceTestUrl) : std::nullopt);
}

bool EmbeddedProxyService::isMainProxyRunning() const
{
    // A failed read counts as not running, so ensureProxyRuntime() goes on with its set-up.
    try {
        return _host.isProxyRunStarted();
    } catch (...) {
        CommonPrint::logCaught(QStringLiteral("Reading the proxy run's state"), LogLevel::debug);
        return false;
    }
}

} // namespace korvel::core
