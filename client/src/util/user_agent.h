#pragma once

// The User-Agent sent with subscription downloads: the service's own when its remote configuration names one
// (with the app version added unless it is complete), else the client's default; an extra tag is added once.

#include <QString>

#include <optional>

namespace korvel {

QString resolveSubscriptionUserAgent(const QString& appVersion, const std::optional<QString>& remoteUserAgent,
                                     const std::optional<QString>& extraTag = std::nullopt);
// The remote value, with "/v" + version appended when it names neither a platform nor a version.
QString buildOssSubscriptionUserAgent(const QString& remoteUserAgent, const QString& appVersion);
// "pelvarin/v<version> clash-verge Platform/windows".
QString buildDefaultWorkflowSubscriptionUserAgent(const QString& appVersion);

} // namespace korvel
