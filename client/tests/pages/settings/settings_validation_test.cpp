#include "pages/settings/settings_validation.h"

#include <gtest/gtest.h>

namespace korvel::settings {
namespace {

const l10n::AppLocalizations& english()
{
    return l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
}

struct TextCase {
    const char* name;
    QString text;
    std::optional<QString> error;
};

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
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keepAliveError(c.text, l), c.error);
    }
}

TEST(SettingsValidation, GuardIntervalFiveToSixHundred)
{
    const auto& l = english();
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
