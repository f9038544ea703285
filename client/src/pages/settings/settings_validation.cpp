/*
 * Checks what the user types on the settings pages and returns either nothing or the localized
 * message to show. Number fields go through parseInteger, which allows surrounding blanks and a
 * sign, and are then held to their range. Rule contents go through ruleContentError, which picks a
 * check by the rule's action; those checks build on the stricter parseUnsigned. The two mask
 * functions at the end hide addresses and domains for display. Nothing here keeps state or writes
 * a setting.
 */
#include "pages/settings/settings_validation.h"

#include "l10n/messages_all.h"
#include "util/format.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace korvel::settings {

// Blanks around the number are dropped and a minus sign is accepted, so " 42 " gives 42 and "-5"
// gives -5; callers must check the range themselves. Text that does not fit in 64 bits gives
// nullopt, like any other unreadable text.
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

// The order decides the message: empty text, then text that is no integer, then an integer out of
// range. Text of blanks alone is not empty, so it gets the number message.
std::optional<QString> numberSettingError(const CoreSetting<qint64>& setting, const QString& text,
                                          const l10n::AppLocalizations& l)
{
    const QString label = l.byKey(QString::fromUtf8(setting.label));
    if (text.isEmpty()) {
        return l.emptyTip(label);
    }
    const std::optional<qint64> value = parseInteger(text);
    if (!value) {
        return l.numberTip(label);
    }
    if (!setting.inRange(*value)) {
        const QString tip = QString::fromUtf8(setting.rangeTip);
        return l10n::lookupMessage(tip, tip, {label});
    }
    return std::nullopt;
}

std::optional<QString> keepAliveError(const QString& text, const l10n::AppLocalizations& l)
{
    return numberSettingError(core_settings::keepAliveInterval, text, l);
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
    // Both bounds are allowed values.
    if (*value < kGuardIntervalMin || *value > kGuardIntervalMax) {
        return l.proxyGuardIntervalDesc();
    }
    return std::nullopt;
}

qint64 guardIntervalValue(const QString& text)
{
    // The default replaces only unreadable text; a readable number is clamped, so it ends at the
    // nearer bound.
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

namespace {

enum class Family { v4, v6, any };

// Digits only, no sign, no blanks, at most max.
std::optional<qint64> parseUnsigned(QStringView text, qint64 max)
{
    // Ten digits are enough for the largest maximum used here, 4294967295, and can never overflow
    // the 64-bit conversion below.
    if (text.isEmpty() || text.size() > 10) {
        return std::nullopt;
    }
    for (const QChar c : text) {
        // isDigit() also accepts the digits of other scripts; the second test leaves only 0 to 9.
        if (!c.isDigit() || c.unicode() > '9') {
            return std::nullopt;
        }
    }
    const qint64 value = text.toLongLong();
    return value <= max ? std::optional<qint64>(value) : std::nullopt;
}

// Four decimal octets; a leading zero is refused, as the core would read it otherwise than typed.
bool isIpv4(QStringView text)
{
    // The split keeps empty parts, so "1..2.3" has four octets and fails on the empty one, while
    // "1.2.3" fails on the count.
    const QList<QStringView> octets = text.split(QLatin1Char('.'));
    if (octets.size() != 4) {
        return false;
    }
    for (const QStringView octet : octets) {
        if (!parseUnsigned(octet, 255) || (octet.size() > 1 && octet.front() == QLatin1Char('0'))) {
            return false;
        }
    }
    return true;
}

// The colon is required up front and the protocol checked after parsing, so a plain IPv4 address
// does not pass.
bool isIpv6(const QString& text)
{
    // No zone and no brackets: a range names addresses, not an interface's.
    if (!text.contains(QLatin1Char(':')) || text.contains(QLatin1Char('%')) || text.contains(QLatin1Char('['))) {
        return false;
    }
    QHostAddress address;
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv6Protocol;
}

// address/prefix of the family, the prefix within the family's bits.
bool isRange(const QString& text, Family family)
{
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    if (slash < 0) {
        return false;
    }
    const QString address = text.left(slash);
    const QStringView prefix = QStringView(text).mid(slash + 1);
    if ((family == Family::v4 || family == Family::any) && isIpv4(address)) {
        return parseUnsigned(prefix, 32).has_value();
    }
    if ((family == Family::v6 || family == Family::any) && isIpv6(address)) {
        return parseUnsigned(prefix, 128).has_value();
    }
    return false;
}

// n, or a-b with a <= b, both within min..max; several joined by '/' where the core takes a list.
bool isNumbersOrRanges(const QString& text, qint64 min, qint64 max, bool list)
{
    // Without list the text stays one part, so a '/' in it fails as a non-digit.
    const QStringList parts = list ? text.split(QLatin1Char('/')) : QStringList{text};
    for (const QString& part : parts) {
        const QStringList ends = part.split(QLatin1Char('-'));
        if (ends.size() > 2) {
            return false;
        }
        // A single number has one end, which is both first and last, so "443" is checked as
        // 443-443. In "-80" or "80-" one end is empty and refused.
        const std::optional<qint64> low = parseUnsigned(ends.first(), max);
        const std::optional<qint64> high = parseUnsigned(ends.last(), max);
        // Testing low against min covers high too, since high may not be below low; max was
        // applied while parsing. With ports, "80/8000-9000" passes, while "0" and "90-80" do not.
        if (!low || !high || *low < min || *low > *high) {
            return false;
        }
    }
    return true;
}

bool hasBlank(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

// ((rule),(rule)): every parenthesis closed, and the outer pair holding parenthesised rules.
bool isNestedRules(const QString& text)
{
    if (!text.startsWith(QStringLiteral("((")) || !text.endsWith(QStringLiteral("))"))) {
        return false;
    }
    // In "((a),(b))" the depth runs 1, 2, 1, 2, 1, 0 and reaches zero on the last character. In
    // "((a)),((b))" it reaches zero in the middle, so the text is refused although every
    // parenthesis is closed.
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('(')) {
            ++depth;
        } else if (text[i] == QLatin1Char(')')) {
            --depth;
            // The outer pair closes only at the end.
            if (depth < 0 || (depth == 0 && i != text.size() - 1)) {
                return false;
            }
        }
    }
    return depth == 0;
}

// Two ASCII letters in either case, or LAN, the one longer name accepted. Only the shape is
// checked, not whether such a country exists.
bool isCountryCode(const QString& text)
{
    static const QRegularExpression code(QStringLiteral("^[A-Za-z]{2}$"));
    return code.match(text).hasMatch() || text.compare(QLatin1String("LAN"), Qt::CaseInsensitive) == 0;
}

} // namespace

std::optional<QString> ruleContentError(RuleAction action, const QString& content, const QString& label,
                                        const l10n::AppLocalizations& l)
{
    constexpr qint64 kMaxPort = 65535;
    constexpr qint64 kMaxDscp = 63;
    // The largest unsigned 32-bit number; it needs qint64, as it does not fit in a signed 32-bit
    // int.
    constexpr qint64 kMaxId = 4294967295;
    // Turns a check into the function's result: nothing when valid, else the message. The message
    // is built before the check's outcome is looked at, so it is made for valid content too.
    const auto unless = [](bool valid, QString message) -> std::optional<QString> {
        return valid ? std::nullopt : std::optional<QString>(std::move(message));
    };
    switch (action) {
    case RuleAction::IP_CIDR:
        return unless(isRange(content, Family::v4), l.ruleIpv4RangeTip());
    case RuleAction::IP_CIDR6:
        return unless(isRange(content, Family::v6), l.ruleIpv6RangeTip());
    case RuleAction::SRC_IP_CIDR:
    case RuleAction::IP_SUFFIX:
    case RuleAction::SRC_IP_SUFFIX:
        return unless(isRange(content, Family::any), l.ruleIpRangeTip());
    // Ports start at 1, whereas the UID and DSCP cases below also accept 0. All three take lists
    // joined by '/'.
    case RuleAction::DST_PORT:
    case RuleAction::SRC_PORT:
    case RuleAction::IN_PORT:
        return unless(isNumbersOrRanges(content, 1, kMaxPort, true), l.rulePortTip());
    case RuleAction::GEOIP:
    case RuleAction::SRC_GEOIP:
        return unless(isCountryCode(content), l.ruleCountryCodeTip());
    case RuleAction::IP_ASN:
    case RuleAction::SRC_IP_ASN:
        return unless(parseUnsigned(content, kMaxId).has_value(), l.ruleAsnTip());
    case RuleAction::UID:
        return unless(isNumbersOrRanges(content, 0, kMaxId, true), l.ruleUidTip());
    case RuleAction::DSCP:
        return unless(isNumbersOrRanges(content, 0, kMaxDscp, true), l.ruleDscpTip());
    case RuleAction::NETWORK:
        return unless(content.compare(QLatin1String("TCP"), Qt::CaseInsensitive) == 0
                          || content.compare(QLatin1String("UDP"), Qt::CaseInsensitive) == 0,
                      l.ruleNetworkTip());
    // The pattern only has to compile; it is not matched against anything.
    case RuleAction::DOMAIN_REGEX:
    case RuleAction::PROCESS_PATH_REGEX:
    case RuleAction::PROCESS_NAME_REGEX:
        return unless(QRegularExpression(content).isValid(), l.ruleRegexTip());
    case RuleAction::AND:
    case RuleAction::OR:
    case RuleAction::NOT:
        return unless(isNestedRules(content), l.ruleLogicTip());
    // Names of these kinds are checked for blanks alone, and the message names the field by its
    // label.
    case RuleAction::DOMAIN:
    case RuleAction::DOMAIN_SUFFIX:
    case RuleAction::DOMAIN_KEYWORD:
    case RuleAction::GEOSITE:
    case RuleAction::IN_TYPE:
    case RuleAction::IN_USER:
    case RuleAction::IN_NAME:
        return unless(!hasBlank(content), l.ruleBlankTip(label));
    default:
        // Paths and process names may hold blanks; the rest is the core's to read.
        return std::nullopt;
    }
}

// The value only selects the mask: a colon gives the IPv6 form, anything else the IPv4 form. Group
// counts and lengths are fixed, so nothing of the address shows through.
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

// Each label becomes four stars whatever its length, but the number of labels stays visible:
// "a.example.com" becomes "****.****.****".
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
