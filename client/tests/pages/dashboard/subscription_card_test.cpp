/*
 * Checks how a subscription is turned into what the card shows: texts, tones, the figures switch
 * and the list of actions. The tests call subscriptionCardView() directly with a subscription, a
 * fixed time and two switches, and compare the returned value, so no widget or panel is involved.
 * info() builds the input relative to that same fixed time, which makes the day counts exact. The
 * last test covers the width rule for stacking the buttons.
 */
#include "pages/dashboard/subscription_card.h"

#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

namespace korvel::dashboard {
namespace {

constexpr qint64 kGb = 1073741824;
// A fixed moment instead of the real clock, so that the day counts do not depend on when the tests
// run.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'750'000'000);

// Without expiresInSeconds the expiry stays unset, which means a plan that does not run out; a
// negative value puts it in the past. All usage goes into d. A planId of 0 stands for having no
// plan.
SubscribeInfo info(std::optional<qint64> expiresInSeconds, qint64 used, qint64 quota, qint64 planId = 7)
{
    SubscribeInfo i;
    if (expiresInSeconds) {
        i.expiredAt = kNow.toSecsSinceEpoch() + *expiresInSeconds;
    }
    i.d = used;
    i.transferEnable = quota;
    i.plan.id = planId;
    return i;
}

// The expected labels are written out in English, so that language is loaded before each test.
class SubscriptionCardViewTest : public ::testing::Test {
protected:
    SubscriptionCardViewTest() { l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt}); }
};

// A missing subscription reads as no expiry and no traffic, and still offers a plan to buy,
// without the emphasis that a renewal gets.
TEST_F(SubscriptionCardViewTest, NoSubscriptionInfo)
{
    const auto v = subscriptionCardView(std::nullopt, kNow, true, false);
    EXPECT_EQ(v.expiryText, QStringLiteral("Infinite"));
    EXPECT_EQ(v.expiryTone, CardTone::error);
    EXPECT_EQ(v.usageText, QStringLiteral("0.00 GB / 0.00 GB"));
    EXPECT_EQ(v.percentText, QStringLiteral("0%"));
    EXPECT_EQ(v.resetText, std::nullopt);
    ASSERT_EQ(v.actions.size(), 1);
    EXPECT_EQ(v.actions.first().label, QStringLiteral("Buy a plan"));
    EXPECT_FALSE(v.actions.first().emphasised);
    EXPECT_FALSE(v.figures) << "no \"Infinite\" and empty bar beside the offer to buy";
}

// Plan id 0 hides the figures even when there is usage, a quota or a future expiry; the last case
// differs from the first only in its plan id.
TEST_F(SubscriptionCardViewTest, FiguresOnlyWithAPlan)
{
    EXPECT_FALSE(subscriptionCardView(info(std::nullopt, 5 * kGb, 100 * kGb, 0), kNow, true, false).figures);
    EXPECT_FALSE(subscriptionCardView(info(30 * 86400, 5 * kGb, 100 * kGb, 0), kNow, false, false).figures);
    EXPECT_TRUE(subscriptionCardView(info(std::nullopt, 5 * kGb, 100 * kGb), kNow, true, false).figures);
}

// The limits belong to the lower tone: 70% is still accent and 90% still warning. A quota of 0
// gives 0% instead of a division by zero, and 250 of 100 is capped at 100%.
TEST_F(SubscriptionCardViewTest, UsageColourThresholds)
{
    const struct {
        qint64 used;
        qint64 quota;
        CardTone tone;
        const char* percent;
    } cases[] = {
        {0, 0, CardTone::accent, "0%"},      {70, 100, CardTone::accent, "70%"}, {71, 100, CardTone::warning, "71%"},
        {90, 100, CardTone::warning, "90%"}, {91, 100, CardTone::error, "91%"},  {250, 100, CardTone::error, "100%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        const auto v = subscriptionCardView(info(30 * 86400, c.used, c.quota), kNow, true, false);
        EXPECT_EQ(v.usageTone, c.tone);
        EXPECT_EQ(v.percentText, QString::fromLatin1(c.percent));
    }
}

// Days are cut towards zero: 2 days 23 hours gives 2, 5 hours ago gives 0 and 25 hours ago gives
// -1. 0 to 7 count as expiring soon and negative values as expired, so on the first day past the
// expiry the text already says "Expired" while the expired flag is still false.
TEST_F(SubscriptionCardViewTest, ExpiryDaysAndRenewal)
{
    const struct {
        const char* name;
        qint64 expiresIn;
        qint64 daysLeft;
        bool soon;
        bool expired;
        const char* expiryText; // null: the date
        const char* action;     // null: none
    } cases[] = {
        {"8 days", 8 * 86400 + 60, 8, false, false, nullptr, nullptr},
        {"7 days", 7 * 86400 + 60, 7, true, false, nullptr, "Remaining 7 days,renew now"},
        {"2 days 23 hours", 2 * 86400 + 23 * 3600, 2, true, false, nullptr, "Remaining 2 days,renew now"},
        {"5 hours ago", -5 * 3600, 0, true, false, "Expired", "Today expired, renew now"},
        {"25 hours ago", -25 * 3600, -1, false, true, "Expired", "Already expired, renew now"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto v = subscriptionCardView(info(c.expiresIn, 0, 100 * kGb), kNow, true, false);
        EXPECT_EQ(v.daysLeft, c.daysLeft);
        EXPECT_EQ(v.expiringSoon, c.soon);
        EXPECT_EQ(v.expired, c.expired);
        if (c.expiryText) {
            EXPECT_EQ(v.expiryText, QString::fromLatin1(c.expiryText));
        } else {
            // The expected date is converted to local time as well, so the check holds in any time
            // zone.
            EXPECT_EQ(v.expiryText, kNow.addSecs(c.expiresIn).toLocalTime().date().toString(Qt::ISODate));
        }
        if (c.action) {
            ASSERT_EQ(v.actions.size(), 1);
            EXPECT_EQ(v.actions.first().label, QString::fromLatin1(c.action));
            EXPECT_TRUE(v.actions.first().emphasised);
            EXPECT_EQ(v.expiryTone, CardTone::error);
        } else {
            EXPECT_TRUE(v.actions.isEmpty());
        }
    }
}

// The same moment is given once as 1750864000 seconds and once as 1750864000000 milliseconds, and
// both must give the same days and date.
TEST_F(SubscriptionCardViewTest, MillisecondExpiryReadsLikeSeconds)
{
    SubscribeInfo seconds = info(10 * 86400, 0, kGb);
    SubscribeInfo millis = seconds;
    millis.expiredAt = *seconds.expiredAt * 1000;
    const auto a = subscriptionCardView(seconds, kNow, true, false);
    const auto b = subscriptionCardView(millis, kNow, true, false);
    EXPECT_EQ(a.daysLeft, b.daysLeft);
    EXPECT_EQ(a.expiryText, b.expiryText);
}

// Both subscriptions reset in 12 days, so only the time to the expiry, 20 days against 3, decides
// whether the row shows.
TEST_F(SubscriptionCardViewTest, ResetRowOnlyWhenNotExpiringSoon)
{
    SubscribeInfo far = info(20 * 86400, 0, kGb);
    far.resetDay = 12;
    EXPECT_EQ(subscriptionCardView(far, kNow, true, false).resetText, QStringLiteral("Traffic will reset in 12 days"));
    SubscribeInfo soon = info(3 * 86400, 0, kGb);
    soon.resetDay = 12;
    EXPECT_EQ(subscriptionCardView(soon, kNow, true, false).resetText, std::nullopt);
}

// 95 of 100 used brings up the reset, allowNewPeriod the early start, and 20 days left keeps
// renewal away.
TEST_F(SubscriptionCardViewTest, StoreSwitchAndTheOtherActions)
{
    SubscribeInfo low = info(20 * 86400, 95 * kGb, 100 * kGb);
    low.allowNewPeriod = true;
    const auto all = subscriptionCardView(low, kNow, true, true);
    ASSERT_EQ(all.actions.size(), 2);
    EXPECT_EQ(all.actions[0].kind, SubscriptionActionKind::resetTraffic);
    EXPECT_EQ(all.actions[1].kind, SubscriptionActionKind::advanceNextPeriod);

    // Store off: no renewal, no advance; the reset can still show.
    const auto noStore = subscriptionCardView(low, kNow, false, true);
    ASSERT_EQ(noStore.actions.size(), 1);
    EXPECT_EQ(noStore.actions[0].kind, SubscriptionActionKind::resetTraffic);
    // With neither a subscription nor a store, even the offer to buy goes.
    EXPECT_TRUE(subscriptionCardView(std::nullopt, kNow, false, false).actions.isEmpty());
}

// 360 is the first width at which two buttons stand side by side; three stack even at 1000.
TEST(SubscriptionCardLayoutTest, ActionsStackWhenThreeOrNarrow)
{
    EXPECT_TRUE(stackActions(2, 359));
    EXPECT_FALSE(stackActions(2, 360));
    EXPECT_TRUE(stackActions(3, 1000));
}

} // namespace
} // namespace korvel::dashboard
