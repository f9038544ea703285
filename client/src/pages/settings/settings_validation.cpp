#include "pages/settings/settings_validation.h"

#include "util/format.h"

#include <QStringList>

#include <algorithm>

namespace korvel::settings {

std::optional<qint64> parseInteger(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    // Base 10 only: "0x10" or "010" read as octal would write a port the user did not type.
    const qint64 value = trimmed.toLongLong(&ok, 10);
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

std::optional<QString> notEmptyError(const QString& text, const QString& label, const l10n::AppLocalizations& l)
{
    if (text.isEmpty()) {
        return l.emptyTip(label);
    }
    return std::nullopt;
}

std::optional<QString> keepAliveError(const QString& text, const l10n::AppLocalizations& l)
{
    const QString label = l.interval();
    if (text.isEmpty()) {
        return l.emptyTip(label);
    }
    const std::optional<qint64> value = parseInteger(text);
    if (!value) {
        return l.numberTip(label);
    }
    if (*value < kKeepAliveMin || *value > kKeepAliveMax) {
        return l.keepAliveRangeTip(label);
    }
    return std::nullopt;
}

std::optional<QString> guardIntervalError(const QString& text, const l10n::AppLocalizations& l)
{
    const QString label = l.proxyGuardInterval();
    if (text.isEmpty()) {
        return l.emptyTip(label);
    }
    const std::optional<qint64> value = parseInteger(text);
    if (!value) {
        return l.numberTip(label);
    }
    if (*value < kGuardIntervalMin || *value > kGuardIntervalMax) {
        return l.proxyGuardIntervalDesc();
    }
    return std::nullopt;
}

qint64 guardIntervalValue(const QString& text)
{
    return std::clamp(parseInteger(text).value_or(kGuardIntervalDefault), kGuardIntervalMin, kGuardIntervalMax);
}

std::optional<QString> testUrlError(const QString& text, const l10n::AppLocalizations& l)
{
    const QString label = l.testUrl();
    if (text.isEmpty()) {
        return l.emptyTip(label);
    }
    if (!string_ext::isUrl(text)) {
        return l.urlTip(label);
    }
    return std::nullopt;
}

QString maskIp(const QString& value)
{
    if (value.isEmpty()) {
        return QStringLiteral("***");
    }
    if (value.contains(QLatin1Char(':'))) {
        return QStringLiteral("****:****:****:****");
    }
    return QStringLiteral("***.***.***.***");
}

QString maskDomain(const QString& key)
{
    if (key.isEmpty()) {
        return QStringLiteral("****");
    }
    QStringList parts = key.split(QLatin1Char('.'));
    for (QString& part : parts) {
        part = QStringLiteral("****");
    }
    return parts.join(QLatin1Char('.'));
}

} // namespace korvel::settings
