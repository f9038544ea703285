/*
 * Checks the helpers that turn numbers, times and strings into the text shown to the user, mostly
 * by tables of input and expected output. The text scale, the present moment and the wording are
 * passed in as arguments, so the expected results do not depend on the machine's clock or
 * language.
 */
#include "util/format.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(NumExt, FixedAndTraffic)
{
    // Values are rounded to one decimal and a trailing ".0" is dropped: 1.04 becomes 1.0 and shows
    // as "1", 2.56 shows as "2.6".
    EXPECT_EQ(num_ext::fixed(1.0), u"1");
    EXPECT_EQ(num_ext::fixed(1.04), u"1");
    EXPECT_EQ(num_ext::fixed(2.56), u"2.6");
    EXPECT_EQ(num_ext::fixed(10.0), u"10");
    EXPECT_EQ(num_ext::fixed(0), u"0");

    // The unit changes at 1024, not at 1000, and TB is the largest one, so 1024 to the fifth power
    // bytes stays "1024TB".
    struct Case {
        double bytes;
        const char* shown;
    } cases[] = {{0, "0B"},       {1023, "1023B"},       {1024, "1KB"},
                 {1536, "1.5KB"}, {1073741824.0, "1GB"}, {1024.0 * 1024 * 1024 * 1024 * 1024, "1024TB"}};
    for (const auto& c : cases) {
        EXPECT_EQ(num_ext::traffic(c.bytes).show(), QString::fromLatin1(c.shown)) << c.bytes;
    }
    EXPECT_EQ(num_ext::traffic(1536).unit, u"KB");
}

TEST(NumExt, ScaleFollowsTheTextScale)
{
    struct Case {
        double textScale;
        double ap;
        double mAp;
    };
    // In these rows ap follows half of the change in text scale: 1.4 gives 10 * 1.2 = 12 and 0.8
    // gives 10 * 0.9 = 9. mAp shrinks the same way but does not grow past the base value.
    const Case cases[] = {{1.4, 12, 10}, {1.0, 10, 10}, {0.8, 9, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.textScale);
        EXPECT_DOUBLE_EQ(num_ext::ap(10, c.textScale), c.ap);
        EXPECT_DOUBLE_EQ(num_ext::mAp(10, c.textScale), c.mAp);
    }
}

TEST(Format, PlanTransferEnable)
{
    EXPECT_EQ(formatPlanTransferEnable(0, false, QStringLiteral("Unlimited")), u"Unlimited");
    // The flag tells the unit of the amount: false means it is already in GB, true means bytes.
    // Zero gives the caller's text for no limit.
    EXPECT_EQ(formatPlanTransferEnable(100, false, QStringLiteral("U")), u"100 GB");
    EXPECT_EQ(formatPlanTransferEnable(1073741824, true, QStringLiteral("U")), u"1GB");
}

TEST(Format, UnixEpoch)
{
    // Seconds and milliseconds are told apart by size: 1700000000 is multiplied by 1000, while
    // 1700000000000 is taken as it is. A small negative value counts as seconds.
    EXPECT_EQ(unixEpochToMillis(1700000000), 1700000000000);
    EXPECT_EQ(unixEpochToMillis(1700000000000), 1700000000000);
    EXPECT_EQ(unixEpochToMillis(-5), -5000);
    EXPECT_EQ(dateTimeFromUnixEpoch(1700000000).toMSecsSinceEpoch(), 1700000000000);
}

TEST(DateExt, LastUpdateTimeDesc)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1800000000000);
    const auto en = date_ext::AgoTexts::english();
    // Units are cut off, not rounded: 400 days make one year, 45 days one month, and 29 days are
    // still shown as days. A time in the future, the row with -3600, reads "Just now".
    struct Case {
        qint64 secondsAgo;
        const char* expected;
    } cases[] = {
        {400LL * 86400, "1 year ago"},
        {730LL * 86400, "2 years ago"},
        {45LL * 86400, "1 month ago"},
        {29LL * 86400, "29 days ago"},
        {86400, "1 day ago"},
        {3 * 3600 + 5, "3 hours ago"},
        {59, "Just now"},
        {61, "1 minute ago"},
        {2 * 60, "2 minutes ago"},
        {-3600, "Just now"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(date_ext::lastUpdateTimeDesc(now.addSecs(-c.secondsAgo), now, en), QString::fromLatin1(c.expected))
            << c.secondsAgo;
    }
}

TEST(DateExt, ShowForms)
{
    const QDateTime t(QDate(2025, 3, 4), QTime(5, 6, 7, 8));
    EXPECT_EQ(date_ext::show(t), u"2025-03-04");
    EXPECT_EQ(date_ext::showFull(t), u"2025-03-04 05:06:07");
}

TEST(StringExt, Checks)
{
    EXPECT_TRUE(string_ext::isUrl(QStringLiteral("https://x")));
    EXPECT_TRUE(string_ext::isUrl(QStringLiteral("ftp://x")));
    // The scheme is compared with case, so capitals are not accepted.
    EXPECT_FALSE(string_ext::isUrl(QStringLiteral("HTTP://x")));
    EXPECT_FALSE(string_ext::isUrl(QStringLiteral("file:///x")));
    EXPECT_TRUE(string_ext::isSvg(QStringLiteral("a.svg")));
    EXPECT_FALSE(string_ext::isSvg(QStringLiteral("a.SVG")));
    EXPECT_EQ(string_ext::toMd5(QStringLiteral("abc")), u"900150983cd24fb0d6963f7d28e17f72");
    // Blank and missing candidates are skipped and the winner is trimmed. With no candidate left
    // the result is an empty string.
    EXPECT_EQ(string_ext::takeFirstValid(QStringLiteral("  "), {std::nullopt, QStringLiteral(" b ")}), u"b");
    EXPECT_EQ(string_ext::takeFirstValid(QStringLiteral(" a "), {QStringLiteral("b")}), u"a");
    EXPECT_EQ(string_ext::takeFirstValid(std::nullopt, {}), u"");
}

} // namespace
} // namespace korvel
