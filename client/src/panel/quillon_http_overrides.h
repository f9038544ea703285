#pragma once

// QuillonHttpOverrides: the rules of the client's own HTTP traffic, and the factory of every HTTP client of the
// process. The rules read the application state through the HttpEnvironment each client is made with. Per request
// they decide whether the request goes through the local proxy core or directly, and which certificate failures
// are tolerated: those of the loopback names always, those of other hosts only for subscription downloads and only
// while the user allows insecure certificates.

#include "async/clock.h"
#include "panel/http_client.h"
#include "panel/http_environment.h"

#include <QString>
#include <QUrl>

#include <memory>

namespace korvel::panel {

class QuillonHttpOverrides {
public:
    // A client that asks handleFindProxy for its proxy and handleBadCertificate for failed certificates, both over
    // environment, which must outlive it.
    static std::unique_ptr<HttpClient> createHttpClient(const HttpEnvironment& environment,
                                                        Clock& clock = Clock::system());

    // "DIRECT", or "PROXY localhost:<mixed port>" while the proxy run is started and not suspended.
    static QString handleFindProxy(const HttpEnvironment& environment, const QUrl& url);
    // The host 127.0.0.1, and image files (png, jpg, jpeg, gif, webp, bmp, svg, avif in any case).
    static bool shouldBypassProxyForUri(const QUrl& url);
    // Loopback names ("127.0.0.1", "localhost", "::1") always; another host only where insecure certificates may
    // apply (subscription downloads) and the user's setting allows them.
    static bool handleBadCertificate(const HttpEnvironment& environment, const QString& host,
                                     bool insecureMayApply = false);
};

} // namespace korvel::panel
