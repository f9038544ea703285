/*
 * Turns numbers, times and strings into the forms the client displays or compares. Most functions
 * stand alone and depend only on their arguments; the chains are formatPlanTransferEnable through
 * traffic to fixed, and dateTimeFromUnixEpoch through unixEpochToMillis. lastUpdateTimeDesc takes
 * its wording from an AgoTexts, of which english() is one set.
 */
#include "util/format.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace korvel {
namespace num_ext {

// Follows half of the text scale's change: at 1.4 the factor is 1.2, so 10 becomes 12.
double ap(double value, double textScale) { return value * ((textScale - 1) * 0.5 + 1); }

// Same factor capped at 1, so it only shrinks: 10 becomes 9 at scale 0.8 and stays 10 at 1.4.
double mAp(double value, double textScale) { return value * std::min(1.0, (textScale - 1) * 0.5 + 1); }

QString fixed(double value)
{
    QString s = QString::number(value, 'f', 1);
    if (s.contains(QLatin1Char('.'))) {
        // Stops at the point, so zeros before it survive: "100.0" becomes "100." and then "100".
        while (s.endsWith(QLatin1Char('0'))) {
            s.chop(1);
        }
        if (s.endsWith(QLatin1Char('.'))) {
            s.chop(1);
        }
    }
    return s;
}

TrafficShow traffic(double bytes)
{
    static const char* units[] = {"B", "KB", "MB", "GB", "TB"};
    int divisions = 0;
    double value = bytes;
    // Four divisions reach the last unit, so larger values stay in TB. 1536 bytes take one
    // division and give 1.5 and "KB".
    while (value >= 1024 && divisions < 4) {
        value /= 1024;
        ++divisions;
    }
    return TrafficShow{fixed(value), QString::fromLatin1(units[divisions])};
}

} // namespace num_ext

QString formatPlanTransferEnable(qint64 transferEnable, bool isTessiv, const QString& unlimitedText)
{
    if (transferEnable == 0) {
        return unlimitedText;
    }
    // Here the number already counts gigabytes, whereas below it is a count of bytes.
    if (!isTessiv) {
        return QString::number(transferEnable) + QStringLiteral(" GB");
    }
    return num_ext::traffic(static_cast<double>(transferEnable)).show();
}

qint64 unixEpochToMillis(qint64 value)
{
    const qint64 magnitude = value < 0 ? -value : value;
    // Magnitudes below 10^11 are taken as seconds: 1700000000 becomes 1700000000000, which itself
    // passes unchanged. Millisecond values within about three years of 1970 therefore read as
    // seconds.
    return magnitude < 100000000000LL ? value * 1000 : value;
}

QDateTime dateTimeFromUnixEpoch(qint64 value)
{
    // In milliseconds, 100 million days either side of 1970; values beyond are pinned to the
    // limit.
    constexpr qint64 limit = 8640000000000000LL;
    return QDateTime::fromMSecsSinceEpoch(std::clamp(unixEpochToMillis(value), -limit, limit));
}

namespace date_ext {

QString show(const QDateTime& t) { return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")); }

QString showFull(const QDateTime& t) { return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

bool isBeforeNow(const QDateTime& t) { return t < QDateTime::currentDateTime(); }

AgoTexts AgoTexts::english()
{
    // "1 day ago", "2 days ago".
    const auto ago = [](const char* unit) {
        return [unit](qint64 n) {
            return QString::number(n) + u' ' + QString::fromLatin1(unit) + (n == 1 ? QString() : QStringLiteral("s"))
                   + QStringLiteral(" ago");
        };
    };
    return AgoTexts{ago("year"), ago("month"), ago("day"), ago("hour"), ago("minute"), QStringLiteral("Just now")};
}

QString lastUpdateTimeDesc(const QDateTime& t, const QDateTime& now, const AgoTexts& texts)
{
    const qint64 ageMs = t.msecsTo(now);
    const qint64 days = ageMs / 86400000;
    // From 365 days on, so the division gives at least 1. 364 days fall through to 364 / 30 = 12
    // months.
    if (days > 364) {
        return texts.yearsAgo(days / 365);
    }
    if (days >= 30) {
        return texts.monthsAgo(days / 30);
    }
    if (days >= 1) {
        return texts.daysAgo(days);
    }
    const qint64 hours = ageMs / 3600000;
    if (hours > 0) {
        return texts.hoursAgo(hours);
    }
    const qint64 minutes = ageMs / 60000;
    // A time later than now has a negative age, fails the tests above and ends here as "just now".
    if (minutes < 1) {
        return texts.justNow;
    }
    return texts.minutesAgo(minutes);
}

} // namespace date_ext

namespace string_ext {

bool isUrl(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^(http|https|ftp)://"));
    return re.match(text).hasMatch();
}

bool isSvg(const QString& text) { return text.endsWith(QStringLiteral(".svg")); }

QString toMd5(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString takeFirstValid(const std::optional<QString>& text, const QList<std::optional<QString>>& others)
{
    // Blank text counts as absent. The first usable candidate is returned trimmed, or a null
    // string when there is none.
    if (text && !text->trimmed().isEmpty()) {
        return text->trimmed();
    }
    for (const auto& other : others) {
        if (other && !other->trimmed().isEmpty()) {
            return other->trimmed();
        }
    }
    return {};
}

} // namespace string_ext

KORVEL_RECORD_DEFINE(TrafficShow)

} // namespace korvel
