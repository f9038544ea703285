/*
 * Decides for each request whether it goes through the local proxy port or directly, and which
 * failed certificates are tolerated. createHttpClient ties both decisions to a new client as
 * callbacks, which read the environment on every call, so a change of the proxy run or the port
 * applies without a new client.
 */
#include "panel/quillon_http_overrides.h"

#include "util/common_print.h"

#include <QRegularExpression>

namespace korvel::panel {
namespace {

const QRegularExpression& imageResourcePath()
{
    static const QRegularExpression pattern(QStringLiteral(R"(\.(png|jpg|jpeg|gif|webp|bmp|svg|avif)(\?|#|$))"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

} // namespace

std::unique_ptr<HttpClient> QuillonHttpOverrides::createHttpClient(const HttpEnvironment& environment, Clock& clock)
{
    auto client = std::make_unique<HttpClient>(clock);
    const HttpEnvironment* env = &environment;
    client->setProxyLookup([env](const QUrl& url) { return handleFindProxy(*env, url); });
    // No third argument is passed, so insecureMayApply stays false and this rule tolerates
    // loopback names only, whatever the user's setting.
    client->setCertificateRule([env](const QString& host) { return handleBadCertificate(*env, host); });
    return client;
}

QString QuillonHttpOverrides::handleFindProxy(const HttpEnvironment& environment, const QUrl& url)
{
    // Checked first, so a bypassed address is not logged and does not depend on the proxy run.
    if (shouldBypassProxyForUri(url)) {
        return QStringLiteral("DIRECT");
    }
    const bool started = environment.isProxyRunStarted();
    const bool suspended = environment.isProxyRunSuspended();
    CommonPrint::log(QStringLiteral("find ") + url.toString() + QStringLiteral(" proxy: ")
                     + (started ? QStringLiteral("true") : QStringLiteral("false")));
    if (started && !suspended) {
        return QStringLiteral("PROXY localhost:") + QString::number(environment.mixedPort());
    }
    return QStringLiteral("DIRECT");
}

bool QuillonHttpOverrides::shouldBypassProxyForUri(const QUrl& url)
{
    // Only the path is matched, so /img/logo.PNG?v=2 bypasses the proxy, while /get?file=logo.png
    // and /logo.png.txt do not.
    return url.host() == u"127.0.0.1" || imageResourcePath().match(url.path()).hasMatch();
}

bool QuillonHttpOverrides::handleBadCertificate(const HttpEnvironment& environment, const QString& host,
                                                bool insecureMayApply)
{
    if (host == u"127.0.0.1" || host == u"localhost" || host == u"::1") {
        return true;
    }
    return insecureMayApply && environment.allowInsecureCertificate();
}

} // namespace korvel::panel
