/*
 * Decides whether a failed request may be sent again automatically. The failure must be transient
 * and its request repeatable; the failure carries its request, so shouldAutoReplay() needs nothing
 * else.
 */
#include "panel/api_retry_policy.h"

namespace korvel::panel {
bool apiAllowsAutoReplay(const QVariantMap& extras, const QString& method)
{
    if (extraFlag(extras, kNoRetry)) {
        return false;
    }
    if (extraFlag(extras, kAllowRetry)) {
        return true;
    }
    // Upper-cased so that "get" passes like "GET".
    const QString upper = method.toUpper();
    return upper == u"GET" || upper == u"HEAD";
}

bool isTransientNetworkError(const HttpFailure& failure)
{
    switch (failure.kind()) {
    case HttpFailureKind::connectionTimeout:
    case HttpFailureKind::sendTimeout:
    case HttpFailureKind::receiveTimeout:
    case HttpFailureKind::connectionError:
        return true;
    default:
        // Other kinds still count when the socket itself failed.
        return failure.isSocketFailure();
    }
}

bool shouldAutoReplay(const HttpFailure& failure)
{
    return isTransientNetworkError(failure) && apiAllowsAutoReplay(failure.request().extra, failure.request().method);
}

} // namespace korvel::panel
