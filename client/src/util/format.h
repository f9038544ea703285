#pragma once

// Number, date and text formatting shared by the screens and services.

#include "base/record.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace korvel {

// A byte count scaled for display.
struct TrafficShow {
    QString value;
    QString unit;

    QString show() const { return value + unit; }
};
KORVEL_RECORD(TrafficShow, KORVEL_FIELD(value).noJson(), KORVEL_FIELD(unit).noJson())

namespace num_ext {

// Sizes that follow the theme's text scale (0.8..1.4): value scaled by ((textScale - 1) * 0.5 + 1).
double ap(double value, double textScale);
// The same with the factor capped at 1.
double mAp(double value, double textScale);

// One decimal, trailing zeros and a trailing "." removed: 1.0 -> "1", 2.56 -> "2.6".
QString fixed(double value);
TrafficShow traffic(double bytes);

} // namespace num_ext

// 0: unlimitedText; the classic panel counts gigabytes ("100 GB"), Tessiv bytes ("1GB").
QString formatPlanTransferEnable(qint64 transferEnable, bool isTessiv, const QString& unlimitedText);

// |value| below 10^11 counts as seconds.
qint64 unixEpochToMillis(qint64 value);
QDateTime dateTimeFromUnixEpoch(qint64 value);

namespace date_ext {

QString show(const QDateTime& t);     // yyyy-mm-dd
QString showFull(const QDateTime& t); // yyyy-mm-dd hh:mm:ss
bool isBeforeNow(const QDateTime& t);

// The texts of a relative age; english() gives the built-in English forms.
struct AgoTexts {
    std::function<QString(qint64)> yearsAgo;
    std::function<QString(qint64)> monthsAgo;
    std::function<QString(qint64)> daysAgo;
    std::function<QString(qint64)> hoursAgo;
    std::function<QString(qint64)> minutesAgo;
    QString justNow;

    static AgoTexts english();
};

// "3 days ago", "Just now" (also for times in the future).
QString lastUpdateTimeDesc(const QDateTime& t, const QDateTime& now, const AgoTexts& texts);

} // namespace date_ext

namespace string_ext {

bool isUrl(const QString& text); // http://, https:// or ftp://, case-sensitive
bool isSvg(const QString& text);
QString toMd5(const QString& text);
// The trimmed text when not blank, else the first non-blank of others trimmed, else "".
QString takeFirstValid(const std::optional<QString>& text, const QList<std::optional<QString>>& others);

} // namespace string_ext

} // namespace korvel
