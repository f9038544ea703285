/*
 * Builds the User-Agent text in two stages: first a base, which is the trimmed remote value or,
 * when that is blank, the built-in default, then the extra tag joined to it by a space. Both base
 * builders trim the version and leave out the "/v" part when nothing remains.
 */
#include "util/user_agent.h"

#include <QRegularExpression>

namespace korvel {
namespace {

QString withTag(const QString& userAgent, const std::optional<QString>& extraTag)
{
    const QString tag = extraTag.value_or(QString()).trimmed();
    if (tag.isEmpty()) {
        return userAgent;
    }
    if (userAgent.isEmpty()) {
        return tag;
    }
    // A plain, case-sensitive substring test: a tag inside a longer word counts as present, so
    // "verge" adds nothing to "clash-verge".
    return userAgent.contains(tag) ? userAgent : userAgent + u' ' + tag;
}

} // namespace

QString buildOssSubscriptionUserAgent(const QString& remoteUserAgent, const QString& appVersion)
{
    static const QRegularExpression versionMark(QStringLiteral("/v\\d"), QRegularExpression::CaseInsensitiveOption);
    const QString version = appVersion.trimmed();
    // The platform mark is matched with its case, the version mark without, and a digit must
    // follow the v: "App/V2" is complete, while "App/vNext" with version 1.4.0 becomes
    // "App/vNext/v1.4.0".
    const bool complete =
        remoteUserAgent.contains(QStringLiteral("Platform/")) || versionMark.match(remoteUserAgent).hasMatch();
    if (complete || version.isEmpty()) {
        return remoteUserAgent;
    }
    return remoteUserAgent + QStringLiteral("/v") + version;
}

QString buildDefaultWorkflowSubscriptionUserAgent(const QString& appVersion)
{
    // The application word of the service's subscription endpoints, in lower case.
    QString word = QStringLiteral("pelvarin");
    const QString version = appVersion.trimmed();
    if (!version.isEmpty()) {
        word += QStringLiteral("/v") + version;
    }
    return word + QStringLiteral(" clash-verge Platform/windows");
}

QString resolveSubscriptionUserAgent(const QString& appVersion, const std::optional<QString>& remoteUserAgent,
                                     const std::optional<QString>& extraTag)
{
    const QString remote = remoteUserAgent.value_or(QString()).trimmed();
    return withTag(remote.isEmpty() ? buildDefaultWorkflowSubscriptionUserAgent(appVersion)
                                    : buildOssSubscriptionUserAgent(remote, appVersion),
                   extraTag);
}

} // namespace korvel
