/*
 * Hides addresses, names and credentials in text by two separate routes. Free text goes through
 * maskLogText: filterUrls first, then filterSensitiveDomains, which runs a chain of regular
 * expression passes, each working on the output of the one before, so their order matters. A
 * single host with an optional port goes through maskRemoteTarget, which splits it, masks the host
 * by its kind and puts the port back. Both routes share the IP helpers, so private IPv4 addresses
 * are recognised by the same rule.
 */
#include "util/masking.h"

#include <QRegularExpression>
#include <QStringList>

#include <functional>

namespace korvel::utils {
namespace {

const QString kMask = QStringLiteral("****");
// A word of letters after "bearer" shorter than this is prose, not a token.
constexpr qsizetype kBearerWordLength = 16;

// Compiled on the first call and shared by filterUrls and the URL pass of filterSensitiveDomains.
// A match stops at whitespace, angle brackets, a double quote or a closing parenthesis, so the
// text around a URL survives.
const QRegularExpression& urlPattern()
{
    // Percent-encoded too: an address inside another one's query.
    static const QRegularExpression re(QStringLiteral("https?(?:://|%3a%2f%2f)[^\\s<>\")]+"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Every match replaced by what fn makes of it.
QString replaceMatches(const QString& text, const QRegularExpression& re,
                       const std::function<QString(const QRegularExpressionMatch&)>& fn)
{
    QString out;
    qsizetype last = 0;
    auto it = re.globalMatch(text);
    if (!it.hasNext()) {
        return text;
    }
    while (it.hasNext()) {
        const auto m = it.next();
        // Copies the gap since the previous match, then the replacement. Positions refer to the
        // unchanged input, and replacements are not searched again within the same pass.
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += fn(m);
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

bool shouldMaskDomain(const QString& s) { return !s.isEmpty() && s.split(QLatin1Char('.')).size() > 1; }

// Only the first two numbers decide: 172.20.x.x counts as private, 172.32.x.x does not. Text that
// is not four dotted parts is not private, so callers go on to mask it.
bool isPrivateOrLocalIP(const QString& s)
{
    const QStringList parts = s.split(QLatin1Char('.'));
    if (parts.size() != 4) {
        return false;
    }
    bool ok1 = false;
    bool ok2 = false;
    const int first = parts[0].toInt(&ok1);
    const int second = parts[1].toInt(&ok2);
    if (!ok1 || !ok2) {
        return false;
    }
    return first == 10 || first == 127 || (first == 172 && second >= 16 && second <= 31)
           || (first == 192 && second == 168);
}

QString maskIP(const QString& s)
{
    const QStringList parts = s.split(QLatin1Char('.'));
    if (parts.size() != 4) {
        return QStringLiteral("***.***.***.***");
    }
    return parts[0] + QStringLiteral(".***.***.*") + parts[3].right(1);
}

// Keeps the first group and writes a fixed tail, so the result does not show how many groups there
// were. "::1" has an empty first group and becomes ":****:****:****".
QString maskIPv6(const QString& s)
{
    const QStringList parts = s.split(QLatin1Char(':'));
    if (parts.size() < 2) {
        return QStringLiteral("****:****:****:****");
    }
    return parts[0] + QStringLiteral(":****:****:****");
}

bool isIPv4(const QString& s)
{
    const QStringList parts = s.split(QLatin1Char('.'));
    if (parts.size() != 4) {
        return false;
    }
    for (const QString& p : parts) {
        bool ok = false;
        const int v = p.toInt(&ok);
        if (!ok || v < 0 || v > 255) {
            return false;
        }
    }
    return true;
}

// The last label and the number of labels stay: "a.example.org" becomes "****.****.org". A single
// label such as "localhost" is hidden whole.
QString maskDomainLabels(const QString& host)
{
    QStringList labels = host.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (labels.size() < 2) {
        return kMask;
    }
    for (qsizetype i = 0; i + 1 < labels.size(); ++i) {
        labels[i] = kMask;
    }
    return labels.join(QLatin1Char('.'));
}

QString maskHostOrIp(const QString& host)
{
    // IPv4 has to be tested before names, as maskDomainLabels would take its numbers for labels.
    // The exemption for private addresses covers IPv4 only.
    if (isIPv4(host)) {
        return isPrivateOrLocalIP(host) ? host : maskIP(host);
    }
    if (host.contains(QLatin1Char(':'))) {
        return maskIPv6(host);
    }
    return maskDomainLabels(host);
}

struct HostPort {
    QString host;
    QString port; // empty: none
};

HostPort splitHostPort(const QString& text)
{
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        // At least one character has to stand between the brackets, otherwise the text is handled
        // as an unbracketed one.
        if (close >= 2) {
            HostPort out{text.mid(1, close - 1), {}};
            if (close + 1 < text.size() && text[close + 1] == u':') {
                out.port = text.mid(close + 2);
            }
            return out;
        }
    }
    // Exactly one colon can separate a port. A bare IPv6 address has more and stays whole as the
    // host, without a port.
    if (text.count(QLatin1Char(':')) == 1) {
        static const QRegularExpression port(QStringLiteral("^\\d{1,5}$"));
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        const QString after = text.mid(colon + 1);
        if (port.match(after).hasMatch()) {
            return {text.left(colon), after};
        }
    }
    return {text, {}};
}

} // namespace

QString filterUrls(const QString& text)
{
    if (!text.contains(QStringLiteral("http"))) {
        return text;
    }
    return replaceMatches(text, urlPattern(), [](const auto&) { return kMask; });
}

// A name of at least two labels, the DNS log forms' group 1.
#define KORVEL_DOMAIN "([a-zA-Z0-9]([a-zA-Z0-9-]*[a-zA-Z0-9])?(\\.[a-zA-Z0-9]([a-zA-Z0-9-]*[a-zA-Z0-9])?)+)"

QString filterSensitiveDomains(const QString& text)
{
    // The patterns are static, so they are compiled once and not for each log line.
    static const QRegularExpression dnsForms[] = {
        QRegularExpression(QStringLiteral("\\[DNS\\]\\s+resolve\\s+" KORVEL_DOMAIN)),
        QRegularExpression(QStringLiteral("\\[DNS\\]\\s+" KORVEL_DOMAIN "\\s+-->")),
        QRegularExpression(QStringLiteral("\\[DNS\\]\\s+cache\\s+hit\\s+" KORVEL_DOMAIN)),
        QRegularExpression(QStringLiteral("\\[DNS\\]\\s+resolve\\s+" KORVEL_DOMAIN "\\s+error")),
    };
#undef KORVEL_DOMAIN
    static const QRegularExpression ipv4(QStringLiteral("\\b\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\b"));
    static const QRegularExpression ipv6(QStringLiteral("\\[([0-9a-fA-F:]+)\\]"));
    // A name with the port, path and query after it: an address without its scheme is still a secret.
    static const QRegularExpression domain(QStringLiteral(
        "\\b(?:[a-zA-Z0-9](?:[a-zA-Z0-9-]*[a-zA-Z0-9])?\\.)+[a-zA-Z]{2,63}\\b(?:(?::\\d{1,5})?[/?#][^\\s<>\")]*)?"));
    // A node's share link carries its server, port and credentials: all of it goes, the scheme stays readable.
    static const QRegularExpression shareLink(
        QStringLiteral("\\b(vmess|vless|ssr|ss|trojan|hysteria2|hysteria|hy2|tuic)(://|%3a%2f%2f)[^\\s<>\"')]+"),
        QRegularExpression::CaseInsensitiveOption);
    // Secret members of a JSON text, also inside a JSON string (escaped quotes); an empty value stays.
    static const QRegularExpression secretMember(
        QStringLiteral("(\\\\?\")(token|access_?token|refresh_?token|auth_?token|auth_?data|authorization|password|"
                       "passwd|secret|private_?key|uuid)\\1(\\s*:\\s*)\\1((?:[^\"\\\\]|\\\\.)*?)\\1"),
        QRegularExpression::CaseInsensitiveOption);
    // An Authorization header's value, with or without its scheme.
    static const QRegularExpression authorizationHeader(
        QStringLiteral("\\b(authorization)(\\s*[:=]\\s*)((?:bearer|basic|token)\\s+)?[^\\s\"',;}]+"),
        QRegularExpression::CaseInsensitiveOption);
    // A bearer token anywhere; prose ("bearer tokens") stays, as a credential has a digit or a sign in it or is long.
    static const QRegularExpression bearer(QStringLiteral("\\b(bearer)(\\s+)([A-Za-z0-9._~+/-]+=*)"),
                                           QRegularExpression::CaseInsensitiveOption);
    // The name and its "=" stay and the value ends at "&", so "key=abc&mode=1" becomes
    // "key=****&mode=1".
    static const QRegularExpression secretParameter(
        QStringLiteral("\\b(token|access_token|auth|key|secret|password|sign|signature|uuid)(=|%3d)[^&\\s<>\"')]+"),
        QRegularExpression::CaseInsensitiveOption);

    // Secrets first, whole: the passes after them would mask only the names and addresses inside.
    QString out = replaceMatches(
        text, shareLink, [](const QRegularExpressionMatch& m) { return m.captured(1) + m.captured(2) + kMask; });
    // Groups: 1 the quote, plain or escaped, 2 the name, 3 the colon with its spacing, 4 the
    // value. Writing group 1 back keeps the JSON well formed at either nesting level.
    out = replaceMatches(out, secretMember, [](const QRegularExpressionMatch& m) {
        if (m.captured(4).isEmpty()) {
            return m.captured(0);
        }
        const QString quote = m.captured(1);
        return quote + m.captured(2) + quote + m.captured(3) + quote + kMask + quote;
    });
    // Group 3 is empty when no scheme is given. The mask has no character that the bearer pattern
    // accepts, so the next pass leaves "Bearer ****" alone.
    out = replaceMatches(out, authorizationHeader, [](const QRegularExpressionMatch& m) {
        return m.captured(1) + m.captured(2) + m.captured(3) + kMask;
    });
    out = replaceMatches(out, bearer, [](const QRegularExpressionMatch& m) {
        const QString token = m.captured(3);
        static const QRegularExpression notLetter(QStringLiteral("[^A-Za-z]"));
        // "bearer tokens" stays, being 6 letters; "bearer abc123" is masked for its digits, and a
        // run of 16 letters for its length.
        if (token.size() < kBearerWordLength && !token.contains(notLetter)) {
            return m.captured(0);
        }
        return m.captured(1) + m.captured(2) + kMask;
    });
    for (const auto& form : dnsForms) {
        out = replaceMatches(out, form, [](const QRegularExpressionMatch& m) {
            QString matched = m.captured(0);
            const QString name = m.captured(1);
            if (shouldMaskDomain(name)) {
                // The name contains a dot and the words before it do not, so indexOf finds the
                // name itself. Digits count as labels here, so even a private address in a DNS
                // line is hidden by this pass.
                matched.replace(matched.indexOf(name), name.size(), kMask);
            }
            return matched;
        });
    }
    out = replaceMatches(out, ipv4, [](const QRegularExpressionMatch& m) {
        const QString ip = m.captured(0);
        return isPrivateOrLocalIP(ip) ? ip : maskIP(ip);
    });
    out = replaceMatches(out, ipv6, [](const QRegularExpressionMatch& m) {
        const QString inner = m.captured(1);
        // Without a colon the brackets hold something else, such as a counter "[42]", which stays.
        return inner.contains(QLatin1Char(':')) ? u'[' + maskIPv6(inner) + u']' : m.captured(0);
    });
    // Text given to this function directly has not been through filterUrls, so URLs are replaced
    // here as well.
    out = replaceMatches(out, urlPattern(), [](const auto&) { return kMask; });
    out = replaceMatches(out, secretParameter,
                         [](const QRegularExpressionMatch& m) { return m.captured(1) + m.captured(2) + kMask; });
    // The last label has to be letters, which keeps the private addresses left by the IPv4 pass
    // readable. There is no list of known endings, so a file name like "config.yaml" is masked
    // too.
    return replaceMatches(out, domain, [](const QRegularExpressionMatch& m) {
        return shouldMaskDomain(m.captured(0)) ? kMask : m.captured(0);
    });
}

QString maskLogText(const QString& text) { return filterSensitiveDomains(filterUrls(text)); }

QString maskRemoteTarget(const QString& target)
{
    const QString trimmed = target.trimmed();
    if (trimmed.isEmpty()) {
        return trimmed;
    }
    const HostPort hp = splitHostPort(trimmed);
    // Only a port was given, as in ":443", so there is no host to hide.
    if (hp.host.isEmpty()) {
        return trimmed;
    }
    const QString masked = maskHostOrIp(hp.host);
    if (hp.port.isEmpty()) {
        return masked;
    }
    // Splitting removed the brackets of an IPv6 host; without them the port would read as one more
    // group.
    if (hp.host.contains(QLatin1Char(':')) && !masked.startsWith(QLatin1Char('['))) {
        return u'[' + masked + QStringLiteral("]:") + hp.port;
    }
    return masked + u':' + hp.port;
}

} // namespace korvel::utils
