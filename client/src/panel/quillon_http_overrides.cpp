#include "panel/quillon_http_overrides.h"

#include "util/common_print.h"

#include <QRegularExpression>

namespace korvel::panel {
namespace {

const HttpEnvironment* g_environment = nullptr;

const QRegularExpression& imageResourcePath()
{
    static const QRegularExpression pattern(QStringLiteral(R"(\.(png|jpg|jpeg|gif|webp|bmp|svg|avif)(\?|#|$))"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

} // namespace

void QuillonHttpOverrides::install(const HttpEnvironment* environment) { g_environment = environment; }

const HttpEnvironment* QuillonHttpOverrides::environment() { return g_environment; }

std::unique_ptr<HttpClient> QuillonHttpOverrides::createHttpClient(Clock& clock)
{
    auto client = std::make_unique<HttpClient>(clock);
    client->setProxyLookup([](const QUrl& url) { return handleFindProxy(url); });
    client->setCertificateRule([](const QString& host) { return handleBadCertificate(host); });
    return client;
}

QString QuillonHttpOverrides::handleFindProxy(const QUrl& url)
{
    if (shouldBypassProxyForUri(url)) {
        return QStringLiteral("DIRECT");
    }
    const bool started = g_environment && g_environment->isProxyRunStarted();
    const bool suspended = g_environment && g_environment->isProxyRunSuspended();
    CommonPrint::log(QStringLiteral("find ") + url.toString() + QStringLiteral(" proxy: ")
                     + (started ? QStringLiteral("true") : QStringLiteral("false")));
    if (started && !suspended) {
        return QStringLiteral("PROXY localhost:") + QString::number(g_environment->mixedPort());
    }
    return QStringLiteral("DIRECT");
}

bool QuillonHttpOverrides::shouldBypassProxyForUri(const QUrl& url)
{
    return url.host() == u"127.0.0.1" || imageResourcePath().match(url.path()).hasMatch();
}

bool QuillonHttpOverrides::handleBadCertificate(const QString& host, bool insecureMayApply)
{
    if (host == u"127.0.0.1" || host == u"localhost" || host == u"::1") {
        return true;
    }
    return insecureMayApply && g_environment && g_environment->allowInsecureCertificate();
}

} // namespace korvel::panel
