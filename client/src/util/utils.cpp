/*
 * Free functions that make ids, compare versions, pick a local address, and read or format short
 * texts. They keep no results between calls; the random ones draw from Qt's global generator.
 * Versions and dispositions are handled in two steps: a private parser turns the text into numbers
 * or name and value pairs, and the public function then compares or chooses. Malformed version
 * fields and percent escapes throw, while an unusable locale or a header with no file name gives
 * none.
 */
#include "util/utils.h"

#include "base/errors.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace korvel::utils {

QString uuidV4()
{
    quint8 b[16];
    for (auto& byte : b) {
        byte = static_cast<quint8>(QRandomGenerator::global()->bounded(256));
    }
    // The high hex digit of byte 6 becomes the version, 4, and the top two bits of byte 8 become
    // 10, the variant; the other bits stay random. A byte of 0xFF turns into 0x4F in the first
    // case and 0xBF in the second.
    b[6] = (b[6] & 0x0F) | 0x40;
    b[8] = (b[8] & 0x3F) | 0x80;
    const QString h = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(b), 16).toHex());
    return h.mid(0, 8) + u'-' + h.mid(8, 4) + u'-' + h.mid(12, 4) + u'-' + h.mid(16, 4) + u'-' + h.mid(20, 12);
}

QString id()
{
    // The clock is read in milliseconds, so the number ends in 000 and ids made within one
    // millisecond differ only by their letters.
    QString out = QString::number(QDateTime::currentMSecsSinceEpoch() * 1000);
    for (int i = 0; i < 8; ++i) {
        out += QChar(u'a' + QRandomGenerator::global()->bounded(26));
    }
    return out;
}

std::optional<LocaleParts> getLocaleForString(const std::optional<QString>& text)
{
    if (!text) {
        return std::nullopt;
    }
    const QStringList parts = text->split(QLatin1Char('_'));
    switch (parts.size()) {
    case 1:
        return LocaleParts{parts[0], std::nullopt, std::nullopt};
    case 2:
        // Two parts are read as language and country, so a script is recognised only when a
        // country follows it.
        return LocaleParts{parts[0], std::nullopt, parts[1]};
    case 3:
        return LocaleParts{parts[0], parts[1], parts[2]};
    default:
        return std::nullopt;
    }
}

namespace {

qint64 wholeNumber(const QString& field, const QString& version)
{
    bool ok = false;
    const qint64 v = field.toLongLong(&ok);
    if (!ok) {
        throw FormatError(QStringLiteral("Invalid version field \"%1\" in %2").arg(field, version));
    }
    return v;
}

// Missing fields count as 0, so "1.2" equals "1.2.0+0". Dotted fields after the third are not
// read, but an empty or suffixed one among the first three, as in "1..2" or "1.2.3-beta", throws.
std::array<qint64, 4> versionFields(const QString& version)
{
    const QStringList plus = version.split(QLatin1Char('+'));
    const QStringList dots = plus[0].split(QLatin1Char('.'));
    std::array<qint64, 4> out{};
    for (int i = 0; i < 3; ++i) {
        out[i] = i < dots.size() ? wholeNumber(dots[i], version) : 0;
    }
    out[3] = plus.size() > 1 ? wholeNumber(plus[1], version) : 0;
    return out;
}

} // namespace

int compareVersions(const QString& a, const QString& b)
{
    // Both texts are parsed before anything is compared, so a bad field in either throws even when
    // the major numbers already differ. Fields compare as numbers: 1.10.0 is above 1.9.9.
    const auto fa = versionFields(a);
    const auto fb = versionFields(b);
    for (int i = 0; i < 4; ++i) {
        if (fa[i] != fb[i]) {
            return fa[i] < fb[i] ? -1 : 1;
        }
    }
    return 0;
}

bool isWifi(const QNetworkInterface& iface) { return isWifi(iface.name(), iface.humanReadableName(), iface.type()); }

bool isWifi(const QString& name, const QString& shownName, QNetworkInterface::InterfaceType type)
{
    // On Windows the name is an internal id ("wireless_32768"): the type and the shown name ("Wi-Fi") tell.
    if (type == QNetworkInterface::Wifi) {
        return true;
    }
    // "wlan" and "wi-fi" may stand anywhere in a name, but en0 and eth0 must be the whole name:
    // "wlan1" matches, "eth01" does not.
    for (const QString& n : {name.toLower(), shownName.toLower()}) {
        if (n.contains(QStringLiteral("wlan")) || n.contains(QStringLiteral("wi-fi")) || n == u"en0" || n == u"eth0") {
            return true;
        }
    }
    return false;
}

bool includesIPv4(const QNetworkInterface& iface)
{
    const auto entries = iface.addressEntries();
    return std::any_of(entries.begin(), entries.end(), [](const QNetworkAddressEntry& e) {
        return e.ip().protocol() == QAbstractSocket::IPv4Protocol;
    });
}

QString getLocalIpAddress()
{
    QList<QNetworkInterface> interfaces;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        if (iface.flags().testFlag(QNetworkInterface::IsLoopBack)) {
            continue;
        }
        interfaces.append(iface);
    }
    // Wi-Fi outranks IPv4: a Wi-Fi interface without IPv4 still sorts before a wired one with it.
    // The sort is stable, so equals keep the order in which the system listed them.
    std::stable_sort(interfaces.begin(), interfaces.end(), [](const auto& x, const auto& y) {
        if (isWifi(x) != isWifi(y)) {
            return isWifi(x);
        }
        return includesIPv4(x) && !includesIPv4(y);
    });
    for (const QNetworkInterface& iface : interfaces) {
        QList<QHostAddress> addresses;
        for (const QNetworkAddressEntry& e : iface.addressEntries()) {
            const QHostAddress ip = e.ip();
            // Link-local addresses (169.254.x.x, fe80::) are left out, so an interface holding
            // nothing else is passed over and the next in rank is tried.
            if (ip.isLoopback() || ip.isLinkLocal()) {
                continue;
            }
            addresses.append(ip);
        }
        if (addresses.isEmpty()) {
            continue;
        }
        std::stable_sort(addresses.begin(), addresses.end(), [](const QHostAddress& x, const QHostAddress& y) {
            return x.protocol() == QAbstractSocket::IPv4Protocol && y.protocol() != QAbstractSocket::IPv4Protocol;
        });
        return addresses.first().toString();
    }
    return {};
}

QString getTrayIconPath(std::optional<TrayIconColor> color)
{
    if (!color || *color == TrayIconColor::default_) {
        return QStringLiteral("assets/images/icon.ico");
    }
    return QStringLiteral("assets/images/icon_") + enumExternal(*color) + QStringLiteral(".ico");
}

QString getTimeText(qint64 milliseconds)
{
    if (milliseconds < 0) {
        return QStringLiteral("00:00:00");
    }
    // Part seconds are cut off, not rounded. 90061000 ms is 90061 s: 1 day and 3661 s left, shown
    // as "1d 01:01:01".
    const qint64 totalSeconds = milliseconds / 1000;
    const qint64 days = totalSeconds / 86400;
    const qint64 rest = totalSeconds % 86400;
    const QString hms = QStringLiteral("%1:%2:%3")
                            .arg(rest / 3600, 2, 10, QLatin1Char('0'))
                            .arg((rest % 3600) / 60, 2, 10, QLatin1Char('0'))
                            .arg(rest % 60, 2, 10, QLatin1Char('0'));
    return days > 0 ? QString::number(days) + QStringLiteral("d ") + hms : hms;
}

QString getOverwriteLabel(const QString& label)
{
    // Only a counter at the very end counts: "Work(2)(9)" becomes "Work(2)(10)", and "(1) Work"
    // becomes "(1) Work(1)".
    static const QRegularExpression counter(QStringLiteral("\\((\\d+)\\)$"));
    const auto match = counter.match(label);
    if (!match.hasMatch()) {
        return label + QStringLiteral("(1)");
    }
    bool ok = false;
    const qint64 n = match.captured(1).toLongLong(&ok);
    // A counter too long for 64 bits can't be incremented, so a digit 1 is appended to it, which
    // still gives a different label.
    const QString next = ok ? QString::number(n + 1) : match.captured(1) + QLatin1Char('1');
    return label.left(match.capturedStart(0)) + u'(' + next + u')';
}

namespace {

// Splits "form-data; name=a; filename*=UTF-8''x" into its parameters; quoted values may hold ';'.
QList<std::pair<QString, QString>> headerParameters(const QString& header)
{
    QList<std::pair<QString, QString>> params;
    qsizetype i = header.indexOf(QLatin1Char(';'));
    if (i < 0) {
        return params;
    }
    const QString rest = header.mid(i + 1);
    qsizetype pos = 0;
    while (pos < rest.size()) {
        while (pos < rest.size() && (rest[pos] == u';' || rest[pos].isSpace())) {
            ++pos;
        }
        const qsizetype eq = rest.indexOf(QLatin1Char('='), pos);
        if (eq < 0) {
            break;
        }
        const QString name = rest.mid(pos, eq - pos).trimmed();
        pos = eq + 1;
        QString value;
        if (pos < rest.size() && rest[pos] == u'"') {
            ++pos;
            while (pos < rest.size() && rest[pos] != u'"') {
                // A backslash makes the next character literal, so an escaped quote doesn't end
                // the value. If the closing quote is missing, the value runs to the end of the
                // header and the loop stops there.
                if (rest[pos] == u'\\' && pos + 1 < rest.size()) {
                    ++pos;
                }
                value += rest[pos++];
            }
            ++pos;
        } else {
            const qsizetype end = rest.indexOf(QLatin1Char(';'), pos);
            value = rest.mid(pos, end < 0 ? -1 : end - pos).trimmed();
            pos = end < 0 ? rest.size() : end;
        }
        params.append({name, value});
    }
    return params;
}

QString percentDecode(const QString& encoded)
{
    QByteArray out;
    const QByteArray in = encoded.toUtf8();
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out.append(in[i]);
            continue;
        }
        // Both hex digits are checked here, so the conversion below can't fail and needs no result
        // flag.
        if (i + 2 >= in.size() || !std::isxdigit(static_cast<unsigned char>(in[i + 1]))
            || !std::isxdigit(static_cast<unsigned char>(in[i + 2]))) {
            throw InvalidArgument(QStringLiteral("Illegal percent encoding in URI"), QStringLiteral("uri"), encoded);
        }
        out.append(static_cast<char>(QByteArray(in.constData() + i + 1, 2).toInt(nullptr, 16)));
        i += 2;
    }
    // Text is decoded only after all bytes are collected, because one character may span several
    // escapes: "%C3%A9" is two bytes but a single é.
    return QString::fromUtf8(out);
}

} // namespace

std::optional<QString> getFileNameForDisposition(const std::optional<QString>& header)
{
    if (!header) {
        return std::nullopt;
    }
    const auto params = headerParameters(*header);
    // This pass covers the whole list before plain "filename" is considered, so the extended form
    // wins in whatever order the two appear. "UTF-8''a%20b" gives "a b"; a value without the two
    // adjacent quotes is skipped.
    for (const auto& [name, value] : params) {
        if (name == u"filename*") {
            const QStringList pieces = value.split(QStringLiteral("''"));
            if (pieces.size() >= 2) {
                return percentDecode(pieces[1]);
            }
        }
    }
    for (const auto& [name, value] : params) {
        if (name == u"filename") {
            return value;
        }
    }
    return std::nullopt;
}

QString generateRandomString()
{
    static const QString ascii = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    auto* rng = QRandomGenerator::global();
    // bounded excludes its argument: 0 to 180 is added, giving 20 to 200.
    const int length = 20 + rng->bounded(181);
    QString out;
    out.reserve(length);
    for (int i = 0; i < length; ++i) {
        if (rng->bounded(2) == 0) {
            out += ascii[rng->bounded(ascii.size())];
        } else {
            // The + 1 keeps the last code point, 0x9FA5, in range. Each of these fits one UTF-16
            // unit, so the string's size equals the chosen length.
            out += QChar(static_cast<char16_t>(0x4E00 + rng->bounded(0x9FA5 - 0x4E00 + 1)));
        }
    }
    return out;
}

} // namespace korvel::utils
