/*
 * Checks the functions that judge text typed into the settings, with no page or dialog involved.
 * Most tests walk a table of inputs and compare the returned error with the exact English text,
 * where no value means the input is accepted. The tables sit on both sides of each limit and
 * include input that a lenient number or address parser would let through. The remaining checks
 * cover clamping a guard interval and masking addresses and domains. The expected texts depend on
 * the language loaded, so a test that compares them loads English first.
 */
#include "pages/settings/settings_validation.h"

#include <gtest/gtest.h>

namespace korvel::settings {
namespace {

// Loads English on each call instead of relying on what another test left loaded, so the tests can
// run alone or in any order.
const l10n::AppLocalizations& english()
{
    return l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
}

// One row of a table: `name` only labels a failure, and an `error` of nullopt means the text must
// be accepted.
struct TextCase {
    const char* name;
    QString text;
    std::optional<QString> error;
};

// The checks have an order that shows in the messages: empty first, then whether it is a number,
// then the range. Twenty nines do not fit in 64 bits, so they are reported as not a number,
// whereas 3601 is a number out of range.
TEST(SettingsValidation, KeepAliveIsBoundedAndRefusesOverflow)
{
    const auto& l = english();
    const QList<TextCase> cases{
        {"default", QStringLiteral("30"), std::nullopt},
        {"lowest", QStringLiteral("1"), std::nullopt},
        {"highest", QStringLiteral("3600"), std::nullopt},
        {"zero", QStringLiteral("0"), QStringLiteral("Interval must be between 1 and 3600 seconds")},
        {"negative", QStringLiteral("-5"), QStringLiteral("Interval must be between 1 and 3600 seconds")},
        {"above", QStringLiteral("3601"), QStringLiteral("Interval must be between 1 and 3600 seconds")},
        {"overflow", QStringLiteral("99999999999999999999"), QStringLiteral("Interval must be a number")},
        {"letters", QStringLiteral("abc"), QStringLiteral("Interval must be a number")},
        {"hex", QStringLiteral("0x10"), QStringLiteral("Interval must be a number")},
        {"empty", QString(), QStringLiteral("Interval cannot be empty")},
    };
    for (const TextCase& c : cases) {
        // Puts the row's name into the message of a failed check, since the line number is the
        // same for all rows.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keepAliveError(c.text, l), c.error);
    }
}

TEST(SettingsValidation, GuardIntervalFiveToSixHundred)
{
    const auto& l = english();
    // Both sides of the range give this one text: 4 is just below the lower bound and 601 just
    // above the upper.
    const QString range = QStringLiteral("Seconds between checks (5–600). Default 30.");
    const QList<TextCase> cases{
        {"four", QStringLiteral("4"), range},
        {"five", QStringLiteral("5"), std::nullopt},
        {"six hundred", QStringLiteral("600"), std::nullopt},
        {"601", QStringLiteral("601"), range},
        {"empty", QString(), QStringLiteral("Guard interval cannot be empty")},
        {"letter", QStringLiteral("x"), QStringLiteral("Guard interval must be a number")},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(guardIntervalError(c.text, l), c.error);
    }
    // Where guardIntervalError refuses, guardIntervalValue clamps: 4 is raised to 5, 900 is
    // lowered to 600, and 42 passes unchanged.
    EXPECT_EQ(guardIntervalValue(QStringLiteral("4")), 5);
    EXPECT_EQ(guardIntervalValue(QStringLiteral("900")), 600);
    EXPECT_EQ(guardIntervalValue(QStringLiteral("42")), 42);
}

TEST(SettingsValidation, TestUrlNeedsALowerCaseSchemeAtTheStart)
{
    const auto& l = english();
    const QString urlTip = QStringLiteral("Test URL must be a url");
    const QList<TextCase> cases{
        {"http", QStringLiteral("http://cp.example/generate_204"), std::nullopt},
        {"https", QStringLiteral("https://cp.example/"), std::nullopt},
        {"ftp", QStringLiteral("ftp://files.example/"), std::nullopt},
        {"no scheme", QStringLiteral("cp.example/generate_204"), urlTip},
        {"capitals", QStringLiteral("HTTP://cp.example/"), urlTip},
        {"leading blank", QStringLiteral(" http://cp.example/"), urlTip},
        {"empty", QString(), QStringLiteral("Test URL cannot be empty")},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(testUrlError(c.text, l), c.error);
    }
}

TEST(SettingsValidation, RuleContentsHaveTheFormTheirActionReads)
{
    const auto& l = english();
    const QString v4 = QStringLiteral("Enter an IPv4 range such as 192.168.0.0/16 (prefix 0 to 32); IPv6 ranges go in "
                                      "IP-CIDR6");
    // Expected for IP-CIDR6. An address with an embedded IPv4 part passes, but a zone such as
    // %eth0 does not, nor does a plain IPv4 range.
    const QString v6 = QStringLiteral("Enter an IPv6 range such as 2001:db8::/32 (prefix 0 to 128); IPv4 ranges go in "
                                      "IP-CIDR");
    const QString any = QStringLiteral("Enter an IP range such as 192.168.0.0/16 or 2001:db8::/32");
    // Ports may be single, a range, or several joined by slashes, as in 80/443/8000-9000. A range
    // must not run backwards, and +80 is refused although many number parsers accept the sign.
    const QString port = QStringLiteral("Enter a port from 1 to 65535, or a range such as 8000-9000");
    // Tabs count as spaces here. Process names and paths are exempt, because real ones contain
    // blanks.
    const QString blank = QStringLiteral("Content cannot contain spaces");
    // Either letter case passes. C1 has the right length but holds a digit, so length alone is not
    // enough.
    const QString country = QStringLiteral("Enter a two-letter country code such as CN, or LAN");
    // Digits alone, without the AS prefix. 99999999999 is above 4294967295, the largest 32-bit
    // number, and is refused.
    const QString asn = QStringLiteral("Enter an AS number such as 13335");
    const QString regex = QStringLiteral("Enter a valid regular expression");
    const QString uid = QStringLiteral("Enter a user ID, or a range such as 1000-2000");
    const QString network = QStringLiteral("Enter TCP or UDP");
    // DSCP is a six-bit field, so 63 is the highest value and 64 the first one refused.
    const QString dscp = QStringLiteral("Enter a DSCP value from 0 to 63, or a range such as 10-20");
    // The outer pair of parentheses must enclose the whole text. ((DOMAIN,a.com)),((NETWORK,UDP))
    // begins and ends with double parentheses, yet its first pair closes in the middle, so looking
    // at both ends would not be enough.
    const QString logic = QStringLiteral("Enter rules in parentheses, such as ((DOMAIN,example.com),(NETWORK,UDP))");
    // Keeps the content as a plain literal to keep the table short; the loop turns it into a
    // QString.
    struct Case {
        RuleAction action;
        const char* content;
        std::optional<QString> error;
    };
    const QList<Case> cases{
        {RuleAction::IP_CIDR, "10.0.0.0/8", std::nullopt},
        {RuleAction::IP_CIDR, "0.0.0.0/0", std::nullopt},
        {RuleAction::IP_CIDR, "192.168.1.7/32", std::nullopt},
        {RuleAction::IP_CIDR, "999.1.2.3/77", v4},
        {RuleAction::IP_CIDR, "10.0.0.0/33", v4},
        {RuleAction::IP_CIDR, "10.0.0.0", v4},
        {RuleAction::IP_CIDR, "10.0.0/8", v4},
        {RuleAction::IP_CIDR, "010.0.0.0/8", v4},
        {RuleAction::IP_CIDR, "10.0.0.0/-1", v4},
        {RuleAction::IP_CIDR, "10.0.0.0/ 8", v4},
        {RuleAction::IP_CIDR, "2001:db8::/32", v4},
        {RuleAction::IP_CIDR6, "2001:db8::/32", std::nullopt},
        {RuleAction::IP_CIDR6, "::/0", std::nullopt},
        {RuleAction::IP_CIDR6, "::ffff:10.0.0.1/128", std::nullopt},
        {RuleAction::IP_CIDR6, "2001:db8::/129", v6},
        {RuleAction::IP_CIDR6, "2001:db8:::1/64", v6},
        {RuleAction::IP_CIDR6, "fe80::1%eth0/64", v6},
        {RuleAction::IP_CIDR6, "10.0.0.0/8", v6},
        {RuleAction::SRC_IP_CIDR, "192.168.0.0/16", std::nullopt},
        {RuleAction::SRC_IP_CIDR, "fd00::/8", std::nullopt},
        {RuleAction::SRC_IP_CIDR, "192.168.0.0/40", any},
        {RuleAction::IP_SUFFIX, "8.8.8.8/24", std::nullopt},
        {RuleAction::SRC_IP_SUFFIX, "host/24", any},
        {RuleAction::DST_PORT, "443", std::nullopt},
        {RuleAction::DST_PORT, "1", std::nullopt},
        {RuleAction::DST_PORT, "65535", std::nullopt},
        {RuleAction::DST_PORT, "8000-9000", std::nullopt},
        {RuleAction::DST_PORT, "80/443/8000-9000", std::nullopt},
        {RuleAction::DST_PORT, "0", port},
        {RuleAction::DST_PORT, "70000", port},
        {RuleAction::DST_PORT, "9000-8000", port},
        {RuleAction::DST_PORT, "80-", port},
        {RuleAction::DST_PORT, "1-2-3", port},
        {RuleAction::DST_PORT, "+80", port},
        {RuleAction::SRC_PORT, "http", port},
        {RuleAction::IN_PORT, "7890", std::nullopt},
        {RuleAction::DOMAIN, "example.com", std::nullopt},
        {RuleAction::DOMAIN_SUFFIX, "exa mple.com", blank},
        {RuleAction::DOMAIN_KEYWORD, "goo\tgle", blank},
        {RuleAction::GEOSITE, "geolocation-!cn", std::nullopt},
        {RuleAction::GEOSITE, "category ads", blank},
        {RuleAction::GEOIP, "CN", std::nullopt},
        {RuleAction::GEOIP, "us", std::nullopt},
        {RuleAction::GEOIP, "LAN", std::nullopt},
        {RuleAction::GEOIP, "China", country},
        {RuleAction::SRC_GEOIP, "C1", country},
        {RuleAction::IP_ASN, "13335", std::nullopt},
        {RuleAction::SRC_IP_ASN, "AS13335", asn},
        {RuleAction::IP_ASN, "99999999999", asn},
        {RuleAction::DOMAIN_REGEX, "^(.+\\.)?example\\.com$", std::nullopt},
        {RuleAction::DOMAIN_REGEX, "(unclosed", regex},
        {RuleAction::PROCESS_NAME_REGEX, "[a-", regex},
        {RuleAction::PROCESS_PATH, "C:\\Program Files\\App\\app.exe", std::nullopt},
        {RuleAction::PROCESS_NAME, "Google Chrome Helper", std::nullopt},
        {RuleAction::UID, "1000", std::nullopt},
        {RuleAction::UID, "1000-2000", std::nullopt},
        {RuleAction::UID, "root", uid},
        {RuleAction::NETWORK, "udp", std::nullopt},
        {RuleAction::NETWORK, "TCP", std::nullopt},
        {RuleAction::NETWORK, "icmp", network},
        {RuleAction::DSCP, "46", std::nullopt},
        {RuleAction::DSCP, "64", dscp},
        {RuleAction::AND, "((DOMAIN,a.com),(NETWORK,UDP))", std::nullopt},
        {RuleAction::NOT, "((DST-PORT,443))", std::nullopt},
        {RuleAction::OR, "(DOMAIN,a.com)", logic},
        {RuleAction::OR, "((DOMAIN,a.com),(NETWORK,UDP)", logic},
        {RuleAction::AND, "((DOMAIN,a.com)),((NETWORK,UDP))", logic},
    };
    for (const Case& c : cases) {
        const QString content = QString::fromUtf8(c.content);
        // Labels a failure with the action and content joined by a comma, because the same action
        // appears in many rows.
        SCOPED_TRACE((ruleActionValue(c.action) + QLatin1Char(',') + content).toStdString());
        // The third argument is the localised name of the field, the word that opens messages such
        // as the one about spaces.
        EXPECT_EQ(ruleContentError(c.action, content, l.content(), l), c.error);
    }
}

// The masks hide lengths as well as characters. An address gets a fixed four groups in the style
// of its family, so ::1 looks like any other IPv6 address. A domain gets one group per part
// between dots, empty parts included: a..b has three, and an empty text still has one.
TEST(SettingsValidation, HostsMasks)
{
    EXPECT_EQ(maskIp(QStringLiteral("10.0.0.1")), QStringLiteral("***.***.***.***"));
    EXPECT_EQ(maskIp(QStringLiteral("::1")), QStringLiteral("****:****:****:****"));
    EXPECT_EQ(maskIp(QString()), QStringLiteral("***"));
    EXPECT_EQ(maskDomain(QStringLiteral("example.com")), QStringLiteral("****.****"));
    EXPECT_EQ(maskDomain(QStringLiteral("a..b")), QStringLiteral("****.****.****"));
    EXPECT_EQ(maskDomain(QString()), QStringLiteral("****"));
}

} // namespace
} // namespace korvel::settings
