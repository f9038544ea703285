/*
 * Settles which URL, colour or text applies when remote configuration, user input and built-in
 * values compete, and moves subscription and asset addresses onto the panel host. The base URL is
 * the changing state here: setCurrentApiBaseUrl stores it under a mutex, and the subscription,
 * host-list and asset functions each take one copy and then work without the lock. Until it is
 * set, they leave the URL alone, omit the base, or return none for a relative path.
 */
#include "models/constants.h"

#include "util/common_print.h"
#include "util/format.h"

#include <korvel/build_settings.h>

#include <QRegularExpression>
#include <QSettings>
#include <QUrl>

#include <mutex>

namespace korvel {
namespace {

std::mutex gMutex;
std::optional<QString> gApiBaseUrl;

// Calling an empty std::function throws, so a missing lookup becomes an empty text, which
// containsText rejects.
QString messageText(const MessageLookup& lookup, const QString& key) { return lookup ? lookup(key) : QString(); }

bool containsText(const QString& haystack, const QString& needle)
{
    // QString::contains is true for an empty needle, so without the check a missing translation
    // would match every message.
    return !needle.isEmpty() && haystack.contains(needle);
}

QString withScheme(const QString& text)
{
    // Callers trim first, since a leading blank would hide the scheme. A bare "host:8443" needs
    // one added, or QUrl would take "host" for the scheme.
    if (text.startsWith(QStringLiteral("http://")) || text.startsWith(QStringLiteral("https://"))) {
        return text;
    }
    return QStringLiteral("https://") + text;
}

// The port a URL names, counting the scheme's default as none.
int namedPort(const QUrl& url)
{
    const int port = url.port(-1);
    const QString scheme = url.scheme().toLower();
    if ((scheme == u"http" && port == 80) || (scheme == u"https" && port == 443)) {
        return -1;
    }
    return port;
}

QString origin(const QUrl& url)
{
    // Path, query, fragment and user information are left out. Under https, port 8443 is appended
    // and 443 is not.
    QString out = url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyEncoded);
    if (const int port = namedPort(url); port >= 0) {
        out += u':' + QString::number(port);
    }
    return out;
}

} // namespace

// Read from a default-constructed ThemeProps, so the member's initialiser stays the single source
// for isFactoryTheme too.
QList<qint64> factoryPrimaryColors() { return ThemeProps{}.primaryColors; }

double defaultTextScaleFactor()
{
    // Worked out on the first call and kept, so a later change of the system setting shows only
    // after a restart.
    static const double factor = [] {
#ifdef Q_OS_WIN
        const QSettings accessibility(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Accessibility"),
                                      QSettings::NativeFormat);
        bool ok = false;
        const int percent = accessibility.value(QStringLiteral("TextScaleFactor"), 100).toInt(&ok);
        // The value is a percentage: 150 gives 1.5. Text that is no number, zero and negatives
        // give 1.0.
        return ok && percent > 0 ? percent / 100.0 : 1.0;
#else
        return 1.0;
#endif
    }();
    return factor;
}

QMarginsF baseInfoEdgeInsets(double textScale)
{
    const double m = num_ext::mAp(16, textScale);
    return {m, m, m, m};
}

QMarginsF listHeaderPadding(double textScale)
{
    return {num_ext::mAp(16, textScale), num_ext::mAp(24, textScale), num_ext::mAp(8, textScale),
            num_ext::mAp(8, textScale)};
}

double getWidgetHeight(double rows, double textScale)
{
    const double gap = num_ext::mAp(14, textScale);
    // Gaps stand only between rows, so one is taken off: 2 rows give 2 x ap(80) + mAp(14). Zero
    // rows would give minus one gap, hence the clamp.
    const double height = rows * (num_ext::ap(80, textScale) + gap) - gap;
    return height < 0 ? 0 : height;
}

std::optional<QString> currentApiBaseUrl()
{
    std::lock_guard lock(gMutex);
    return gApiBaseUrl;
}

void setCurrentApiBaseUrl(const std::optional<QString>& url)
{
    std::lock_guard lock(gMutex);
    gApiBaseUrl = url;
}

QString resolveTestUrl(const std::optional<QString>& remoteTestUrl, const std::optional<QString>& userTestUrl)
{
    const QString user = userTestUrl.value_or(QString()).trimmed();
    if (!user.isEmpty()) {
        if (string_ext::isUrl(user)) {
            return user;
        }
        // No return here: control goes on to the remote URL, and the default is used only if that
        // is empty or invalid too.
        CommonPrint::log(QStringLiteral("invalid user testUrl, using build default: ") + user);
    }
    const QString remote = remoteTestUrl.value_or(QString()).trimmed();
    if (remote.isEmpty()) {
        return QString::fromUtf8(settings::DefaultTestUrl);
    }
    if (string_ext::isUrl(remote)) {
        return remote;
    }
    CommonPrint::log(QStringLiteral("invalid OSS TestUrl, ignored: ") + remote);
    return QString::fromUtf8(settings::DefaultTestUrl);
}

std::optional<qint64> parseOssPrimaryColor(const std::optional<QString>& text)
{
    const QString trimmed = text.value_or(QString()).trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    // Runs only after the empty check, so text holds a value and *text is valid.
    const auto invalid = [&] {
        CommonPrint::log(QStringLiteral("invalid OSS PrimaryColor, ignored: ") + *text);
        return std::nullopt;
    };
    bool ok = false;
    // Tested before the hex pattern, which would reject the "x". "0x1976D2" gives 0x001976D2, with
    // zero alpha bits.
    if (trimmed.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
        const qint64 value = trimmed.mid(2).toLongLong(&ok, 16);
        if (!ok) {
            return invalid();
        }
        return value;
    }
    // Only hex digits pass, not the signs toLongLong would accept, so ok needs no look after the
    // conversions below. A lone "#" leaves no digits and fails here.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]+$"));
    QString digits = trimmed.startsWith(QLatin1Char('#')) ? trimmed.mid(1) : trimmed;
    if (!hex.match(digits).hasMatch()) {
        return invalid();
    }
    // Each digit is doubled: "1af" becomes "11aaff", then gets its alpha below.
    if (digits.size() == 3) {
        QString doubled;
        for (QChar c : digits) {
            doubled += c;
            doubled += c;
        }
        digits = doubled;
    }
    if (digits.size() == 6) {
        // Six digits carry no alpha, so full opacity goes in front: "1976D2" gives 0xFF1976D2.
        // Eight digits bring their own.
        return 0xFF000000LL | digits.toLongLong(&ok, 16);
    }
    if (digits.size() == 8) {
        return digits.toLongLong(&ok, 16);
    }
    return invalid();
}

bool isFactoryTheme(const ThemeProps& theme)
{
    // An unset colour counts as factory. The seed colours must match in order as well as in value.
    return (!theme.primaryColor || *theme.primaryColor == kDefaultPrimaryColor)
           && theme.primaryColors == factoryPrimaryColors() && theme.schemeVariant == ColorSchemeVariant::content;
}

std::optional<qint64> resolveEffectivePrimaryColor(const std::optional<QString>& remoteColor, const ThemeProps& theme)
{
    if (!isFactoryTheme(theme)) {
        // May be none: a user who changed only the scheme variant keeps an unset colour, and the
        // remote one stays out.
        return theme.primaryColor;
    }
    if (auto remote = parseOssPrimaryColor(remoteColor)) {
        return remote;
    }
    return theme.primaryColor ? theme.primaryColor : kDefaultPrimaryColor;
}

QString replaceSubscribeUrlDomain(const QString& url)
{
    // Copied once, so the whole rewrite uses one base even if it is replaced meanwhile.
    const std::optional<QString> base = currentApiBaseUrl();
    if (url.isEmpty() || !base) {
        return url;
    }
    // StrictMode refuses malformed text that QUrl's default mode would quietly repair.
    const QUrl subscription(url, QUrl::StrictMode);
    if (!subscription.isValid()) {
        CommonPrint::log(QStringLiteral("URL解析失败: ") + subscription.errorString());
        return url;
    }
    if (subscription.host().isEmpty()) {
        return url;
    }
    const QUrl api(withScheme(base->trimmed()), QUrl::StrictMode);
    if (!api.isValid()) {
        CommonPrint::log(QStringLiteral("URL解析失败: ") + api.errorString());
        return url;
    }
    if (api.host().isEmpty()) {
        return url;
    }
    // Compared through namedPort, so an explicit 443 under https equals no port at all.
    if (subscription.host() == api.host() && namedPort(subscription) == namedPort(api)) {
        return url;
    }
    QUrl moved = subscription;
    // Credentials in the URL belong to the old host and must not go to the new one.
    moved.setUserInfo(QString());
    moved.setScheme(api.scheme());
    moved.setHost(api.host());
    // -1 clears the port; without this line an old 8443 would stay on the new host.
    moved.setPort(namedPort(api));
    // QUrl tells an empty fragment from none. The null string removes it, so a bare "#" at the end
    // is not written back.
    if (moved.fragment().isEmpty()) {
        moved.setFragment(QString());
    }
    return moved.toString(QUrl::FullyEncoded);
}

QStringList ossApiHostsForSubscribe(const std::optional<QStringList>& remoteApiHosts)
{
    // An absent list ends here even when a base is set; a present but empty one still yields the
    // base's host.
    if (!remoteApiHosts) {
        return {};
    }
    QStringList candidates = *remoteApiHosts;
    if (auto base = currentApiBaseUrl()) {
        candidates.append(*base);
    }
    QStringList hosts;
    for (const QString& candidate : candidates) {
        const QString trimmed = candidate.trimmed();
        if (trimmed.isEmpty()) {
            continue;
        }
        const QUrl parsed(withScheme(trimmed), QUrl::StrictMode);
        // Port and path are dropped, so entries that differ only there count once, at the place of
        // the first.
        const QString host = parsed.isValid() ? parsed.host().toLower() : QString();
        if (!host.isEmpty() && !hosts.contains(host)) {
            hosts.append(host);
        }
    }
    return hosts;
}

std::optional<QString> resolvePanelStaticAssetUrl(const std::optional<QString>& path)
{
    const QString trimmed = path.value_or(QString()).trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    // Lowered for the test only; the result keeps its case, which matters in paths and base64
    // data.
    const QString lower = trimmed.toLower();
    if (lower.startsWith(QStringLiteral("http://")) || lower.startsWith(QStringLiteral("https://"))
        || lower.startsWith(QStringLiteral("data:"))) {
        return trimmed;
    }
    const std::optional<QString> base = currentApiBaseUrl();
    if (!base) {
        return std::nullopt;
    }
    const QUrl api(*base, QUrl::StrictMode);
    if (!api.isValid() || api.host().isEmpty()) {
        return std::nullopt;
    }
    // A path in the base, such as "/api", is dropped by origin; "logo.png" and "/logo.png" give
    // the same URL.
    return origin(api) + (trimmed.startsWith(QLatin1Char('/')) ? trimmed : u'/' + trimmed);
}

bool messageIndicatesPendingOrder(const QString& message, const MessageLookup& texts)
{
    // The fixed phrases match even without a lookup; the current language's texts only widen the
    // match.
    return message.contains(QStringLiteral("未付款")) || message.contains(QStringLiteral("开通中"))
           || containsText(message, messageText(texts, QStringLiteral("orderUnpaid")))
           || containsText(message, messageText(texts, QStringLiteral("openingService")));
}

bool isSubscriptionPlanNotExistError(const QString& errorText, const MessageLookup& texts)
{
    return errorText.contains(QStringLiteral("订阅计划不存在"))
           || containsText(errorText, messageText(texts, QStringLiteral("subscriptionPlanNotExist")));
}

} // namespace korvel
