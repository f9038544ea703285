#include "pages/account/turnstile.h"

#include "support/event_wait.h"

#include <gtest/gtest.h>

#include <QVariant>

namespace korvel::account {
namespace {

TEST(Turnstile, PageCarriesTheTrimmedKeyInsideItsAttribute)
{
    const QString page = tessivTurnstileHtml(QStringLiteral("  0x4AAA  "));
    EXPECT_TRUE(page.startsWith(QStringLiteral("<!DOCTYPE html>")));
    EXPECT_TRUE(page.contains(QStringLiteral("data-sitekey=\"0x4AAA\"")));
    EXPECT_TRUE(page.contains(QStringLiteral("data-callback=\"onTsOk\"")));
    EXPECT_TRUE(page.contains(QString::fromLatin1(kTurnstileScriptUrl)));
    EXPECT_TRUE(
        page.contains(QStringLiteral("body{margin:0;padding:8px;font-family:system-ui;background:transparent;}")));
    EXPECT_TRUE(page.contains(QStringLiteral("callHandler('cfToken', token)")));
}

TEST(Turnstile, AHostileKeyCannotLeaveTheAttribute)
{
    const QString page = tessivTurnstileHtml(QStringLiteral("k\"><script>alert(1)</script>&'"));
    EXPECT_TRUE(
        page.contains(QStringLiteral("data-sitekey=\"k&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;&amp;&#39;\"")));
    EXPECT_EQ(page.count(QStringLiteral("<script")), 2);
}

TEST(Turnstile, OnlyANonEmptyFirstArgumentIsAToken)
{
    EXPECT_FALSE(turnstileTokenFromArguments({}));
    EXPECT_FALSE(turnstileTokenFromArguments({QVariant()}));
    EXPECT_FALSE(turnstileTokenFromArguments({QVariant::fromValue(nullptr)}));
    EXPECT_FALSE(turnstileTokenFromArguments({QString()}));
    EXPECT_EQ(turnstileTokenFromArguments({QStringLiteral("tok"), QStringLiteral("extra")}), QStringLiteral("tok"));
}

TEST(Turnstile, ABlankKeyAnswersNoneWithoutADialog)
{
    EXPECT_FALSE(testing::awaitTask(showTessivTurnstileDialog(nullptr, QStringLiteral("   "))));
    TessivTurnstileInline inlineView(QStringLiteral(" "), [](const QString&) {});
    EXPECT_EQ(inlineView.view(), nullptr);
}

} // namespace
} // namespace korvel::account
