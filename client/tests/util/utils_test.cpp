/*
 * Checks a set of independent helpers for durations, versions, labels, locales, download names,
 * random ids, network interfaces and tray icons. The tests share no state and mostly compare fixed
 * inputs with fixed outputs; for random results they check the shape and length instead.
 */
#include "util/utils.h"

#include "base/errors.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(Utils, TimeText)
{
    EXPECT_EQ(utils::getTimeText(3723000), u"01:02:03");
    // The input is in milliseconds: 90061 s is 86400 + 3600 + 60 + 1, giving one day and 01:01:01.
    // The day part appears only when needed, and negative input is shown as zero.
    EXPECT_EQ(utils::getTimeText(90061000), u"1d 01:01:01");
    EXPECT_EQ(utils::getTimeText(-5), u"00:00:00");
    EXPECT_EQ(utils::getTimeText(0), u"00:00:00");
}

TEST(Utils, CompareVersions)
{
    // Missing parts count as 0. Parts compare as numbers, so 1.10 is above 1.9 and build 5 is
    // below build 12, although plain text order would say the opposite. The build number after "+"
    // decides between otherwise equal versions.
    EXPECT_EQ(utils::compareVersions(QStringLiteral("1.2"), QStringLiteral("1.2.0")), 0);
    EXPECT_GT(utils::compareVersions(QStringLiteral("1.2.3+5"), QStringLiteral("1.2.3")), 0);
    EXPECT_GT(utils::compareVersions(QStringLiteral("1.10.0"), QStringLiteral("1.9.9")), 0);
    EXPECT_LT(utils::compareVersions(QStringLiteral("1.2.3+5"), QStringLiteral("1.2.3+12")), 0);
    EXPECT_THROW(utils::compareVersions(QStringLiteral("1.x"), QStringLiteral("1.0")), FormatError);
}

TEST(Utils, OverwriteLabel)
{
    // Only a number in parentheses at the end is counted up. In "(3) x" it stands in front, so the
    // label gets a new "(1)".
    const std::pair<const char*, const char*> cases[] = {
        {"Work", "Work(1)"},        {"Work(1)", "Work(2)"}, {"Work(99)", "Work(100)"},
        {"Work(100)", "Work(101)"}, {"(3) x", "(3) x(1)"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(utils::getOverwriteLabel(QString::fromLatin1(in)), QString::fromLatin1(out));
    }
}

TEST(Utils, LocaleForString)
{
    EXPECT_EQ(utils::getLocaleForString(QStringLiteral("zh_Hant_TW")),
              (utils::LocaleParts{QStringLiteral("zh"), QStringLiteral("Hant"), QStringLiteral("TW")}));
    // With two parts the second is the country, not the script. Three parts fill language, script
    // and country, and four give no locale at all.
    EXPECT_EQ(utils::getLocaleForString(QStringLiteral("zh_CN")),
              (utils::LocaleParts{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}));
    EXPECT_EQ(utils::getLocaleForString(QStringLiteral("a_b_c_d")), std::nullopt);
    EXPECT_EQ(utils::getLocaleForString(std::nullopt), std::nullopt);
}

TEST(Utils, FileNameForDisposition)
{
    using utils::getFileNameForDisposition;
    EXPECT_EQ(getFileNameForDisposition(std::nullopt), std::nullopt);
    EXPECT_EQ(getFileNameForDisposition(QStringLiteral("attachment; filename=\"a b.yaml\"")), u"a b.yaml");
    // The extended filename* parameter wins over the plain one. Its percent-encoded bytes E4 B8 AD
    // are the UTF-8 form of 中.
    EXPECT_EQ(getFileNameForDisposition(QStringLiteral("attachment; filename=x.yaml; filename*=UTF-8''%E4%B8%AD.yaml")),
              QStringLiteral("中.yaml"));
    EXPECT_EQ(getFileNameForDisposition(QStringLiteral("attachment")), std::nullopt);
    // A broken escape is an error, unlike a header without a file name, which gives nullopt.
    EXPECT_THROW(getFileNameForDisposition(QStringLiteral("attachment; filename*=UTF-8''%ZZ")), InvalidArgument);
}

TEST(Utils, IdsAndRandomText)
{
    // The fixed 4 is the UUID version digit, and [89ab] covers the values its variant bits allow.
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    EXPECT_TRUE(uuid.match(utils::uuidV4()).hasMatch());
    static const QRegularExpression id(QStringLiteral("^[0-9]+[a-z]{8}$"));
    EXPECT_TRUE(id.match(utils::id()).hasMatch());
    // The length varies from call to call, so the bounds are checked over several draws.
    for (int i = 0; i < 20; ++i) {
        const QString s = utils::generateRandomString();
        EXPECT_GE(s.size(), 20);
        EXPECT_LE(s.size(), 200);
    }
}

TEST(Utils, WifiInterfaceByNameShownNameOrType)
{
    using T = QNetworkInterface::InterfaceType;
    EXPECT_TRUE(utils::isWifi(QStringLiteral("wlan0"), QStringLiteral("wlan0"), T::Unknown));
    // The name decides here even though the reported type is Ethernet.
    EXPECT_TRUE(utils::isWifi(QStringLiteral("en0"), QStringLiteral("en0"), T::Ethernet));
    // Windows: an internal id as name.
    EXPECT_TRUE(utils::isWifi(QStringLiteral("wireless_32768"), QStringLiteral("Wi-Fi"), T::Unknown));
    EXPECT_TRUE(utils::isWifi(QStringLiteral("wireless_32769"), QStringLiteral("WLAN 2"), T::Unknown));
    // Neither name hints at wireless, so the type alone has to be enough.
    EXPECT_TRUE(utils::isWifi(QStringLiteral("wireless_32770"), QStringLiteral("Home"), T::Wifi));
    EXPECT_FALSE(utils::isWifi(QStringLiteral("ethernet_32769"), QStringLiteral("Ethernet"), T::Ethernet));
}

TEST(Utils, TrayIconPath)
{
    EXPECT_EQ(utils::getTrayIconPath(std::nullopt), u"assets/images/icon.ico");
    // The default colour and no colour share the plain icon; red adds a suffix to the file name.
    EXPECT_EQ(utils::getTrayIconPath(TrayIconColor::default_), u"assets/images/icon.ico");
    EXPECT_EQ(utils::getTrayIconPath(TrayIconColor::red), u"assets/images/icon_red.ico");
}

} // namespace
} // namespace korvel
