#pragma once

// When the panel client replays a failed request by itself: only transient network failures, and only for
// requests that may be sent twice (GET and HEAD, or those the caller marked).

#include "panel/http_types.h"

#include <QString>
#include <QVariantMap>

namespace korvel::panel {

// Request extras of the replay chain; the flags count only as a boolean true.
inline const QString kRetryCount = QStringLiteral("retryCount"); // replays made so far
inline const QString kEmbeddedProxyRetried =
    QStringLiteral("embeddedProxyRetried");                      // replayed through the fallback proxy
inline const QString kNoRetry = QStringLiteral("noRetry");       // never replay
inline const QString kAllowRetry = QStringLiteral("allowRetry"); // replay whatever the method

// noRetry wins over allowRetry; otherwise GET and HEAD only.
bool apiAllowsAutoReplay(const QVariantMap& extras, const QString& method);
// Connection, send or receive time-outs, connection errors, and failures of the connection itself.
bool isTransientNetworkError(const HttpFailure& failure);
bool shouldAutoReplay(const HttpFailure& failure);

} // namespace korvel::panel
