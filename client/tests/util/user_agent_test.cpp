/*
 * Pins the subscription User-Agent built from the app version, an optional custom agent and an
 * optional tag.
 */
#include "util/user_agent.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(UserAgent, Subscription)
{
    const QString version = QStringLiteral("1.2.3");
    // Without a usable agent the default text applies, and a blank version drops its "/v" part. A
    // custom agent is trimmed and gets the version only if it holds no slash. The tag is added
    // unless the agent already contains it, as "x tag" does.
    EXPECT_EQ(resolveSubscriptionUserAgent(version, std::nullopt), u"pelvarin/v1.2.3 clash-verge Platform/windows");
    EXPECT_EQ(resolveSubscriptionUserAgent(QStringLiteral(" "), QStringLiteral("")),
              u"pelvarin clash-verge Platform/windows");
    EXPECT_EQ(resolveSubscriptionUserAgent(version, QStringLiteral(" ClashX/V2 ")), u"ClashX/V2");
    EXPECT_EQ(resolveSubscriptionUserAgent(version, QStringLiteral("mihomo Platform/x")), u"mihomo Platform/x");
    EXPECT_EQ(resolveSubscriptionUserAgent(version, QStringLiteral("clash.meta")), u"clash.meta/v1.2.3");
    EXPECT_EQ(resolveSubscriptionUserAgent(version, QStringLiteral("clash.meta"), QStringLiteral(" tag ")),
              u"clash.meta/v1.2.3 tag");
    EXPECT_EQ(resolveSubscriptionUserAgent(version, QStringLiteral("x tag"), QStringLiteral("tag")), u"x tag/v1.2.3");
}

} // namespace
} // namespace korvel
