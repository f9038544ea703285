#pragma once

// The process-wide helpers of the client: ids, labels, versions, locales, the local address, file names.

#include "enum/enum.h"

#include <QNetworkInterface>
#include <QString>

#include <optional>

namespace korvel::utils {

// A version-4 UUID text from an ordinary random generator.
QString uuidV4();
// Microseconds since the epoch followed by 8 random lower-case letters.
QString id();

struct LocaleParts {
    QString language;
    std::optional<QString> script;
    std::optional<QString> country;
    bool operator==(const LocaleParts&) const = default;
};
// "zh", "zh_CN", "zh_Hant_TW"; any other number of "_" parts gives none.
std::optional<LocaleParts> getLocaleForString(const std::optional<QString>& text);

// Negative, 0 or positive, by major.minor.patch then the build number after "+". Throws FormatError on a
// field that is not a whole number.
int compareVersions(const QString& a, const QString& b);

bool isWifi(const QNetworkInterface& iface);
bool isWifi(const QString& name, const QString& shownName, QNetworkInterface::InterfaceType type);
bool includesIPv4(const QNetworkInterface& iface);
// The first address of the best interface (Wi-Fi first, then IPv4), IPv4 first; "" when there is none.
QString getLocalIpAddress();

QString getTrayIconPath(std::optional<TrayIconColor> color);
// hh:mm:ss, or "<days>d hh:mm:ss" from 24 hours on; negative gives 00:00:00.
QString getTimeText(qint64 milliseconds);
// "Work" -> "Work(1)", "Work(9)" -> "Work(10)".
QString getOverwriteLabel(const QString& label);
// The file name of a Content-Disposition header; throws InvalidArgument on a malformed percent escape.
std::optional<QString> getFileNameForDisposition(const std::optional<QString>& header);
// 20 to 200 characters, each an ASCII letter or digit or a CJK ideograph.
QString generateRandomString();

} // namespace korvel::utils
