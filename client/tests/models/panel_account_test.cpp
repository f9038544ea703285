/*
 * Checks how panel replies about an account become subscription, user and plan values, and which
 * figures are derived from them. Reading cases parse a small JSON text, pass it through readRecord
 * or UserInfo::fromJson and compare fields, while the traffic and expiry cases fill a
 * SubscribeInfo directly and test its arithmetic. Numbers are read leniently and a broken nested
 * object falls back to an empty value, but a subscribe_url of the wrong kind throws. Plan names
 * pass through PanelTexts, which supplies wording for a plan without a name.
 */
#include "models/panel_account.h"
#include "models/panel_services.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

SubscribeInfo subscribe(const char* json) { return readRecord<SubscribeInfo>(Json::parse(json)); }

TEST(SubscribeInfo, EmptyObjectHasNoExpiryNoQuotaAndTheUnknownPlan)
{
    const SubscribeInfo s = subscribe("{}");
    EXPECT_EQ(s, SubscribeInfo::empty());
    EXPECT_FALSE(s.expiredAt.has_value());
    EXPECT_EQ(s.u + s.d + s.transferEnable, 0);
    EXPECT_EQ(s.plan.id, 0);
    EXPECT_EQ(PanelTexts{}.planName(s.plan.name), QStringLiteral("Unknown plan"));
    EXPECT_FALSE(s.allowNewPeriod);
}

TEST(SubscribeInfo, ReadsNumbersFromAnyShape)
{
    // Floats lose their fraction, so 20.9 gives 20, and text may be padded or hexadecimal, so
    // "0x10" gives 16. The same unreadable "abc" gives 0 for transfer_enable but no value for
    // reset_day, whose field is optional.
    const SubscribeInfo s = subscribe(R"({"u":" 300 ","d":20.9,"transfer_enable":"abc","reset_day":"abc",
        "device_limit":"0x10","alive_ip":2.0,"expired_at":"1700000000","subscribe_url":"https://s.example/x",
        "plan":{"id":"3","name":5,"month_price":"1000"}})");
    EXPECT_EQ(s.u, 300);
    EXPECT_EQ(s.d, 20);
    EXPECT_EQ(s.transferEnable, 0);
    EXPECT_FALSE(s.resetDay.has_value());
    EXPECT_EQ(s.deviceLimit, 16);
    EXPECT_EQ(s.aliveIp, 2);
    EXPECT_EQ(s.expiredAt, 1700000000);
    EXPECT_EQ(s.subscribeUrl, QStringLiteral("https://s.example/x"));
    EXPECT_EQ(s.plan.id, 3);
    EXPECT_EQ(s.plan.name, QStringLiteral("5"));
    EXPECT_EQ(s.plan.monthPrice, 1000);

    // Zero, negative and blank expiry values all read as no expiry, so none of them can make a
    // subscription look long expired.
    for (const char* expiry : {R"({"expired_at":0})", R"({"expired_at":-5})", R"({"expired_at":""})"}) {
        EXPECT_FALSE(subscribe(expiry).expiredAt.has_value()) << expiry;
    }
    // A plan of the wrong JSON kind is replaced by the empty plan and the rest of the record still
    // reads, unlike subscribe_url below, where the wrong kind fails the whole read.
    EXPECT_EQ(PanelTexts{}.planName(subscribe(R"({"plan":[1]})").plan.name), QStringLiteral("Unknown plan"));
    EXPECT_THROW(subscribe(R"({"subscribe_url":5})"), TypeError);
}

TEST(SubscribeInfo, AllowNewPeriodCoercion)
{
    // Text is compared trimmed and without regard to case, so "Yes", " 1 " and "TRUE" count but
    // "on" does not. A number counts when it is not zero, and 0.5 shows that it is not cut to an
    // integer first.
    struct Case {
        const char* json;
        bool expected;
    } cases[] = {
        {R"("Yes")", true}, {R"(" 1 ")", true}, {R"("TRUE")", true}, {"2", true},    {"true", true},  {"0.5", true},
        {R"("on")", false}, {R"("no")", false}, {"0", false},        {"0.0", false}, {"null", false}, {"[1]", false},
    };
    for (const auto& c : cases) {
        // The case text is spliced in raw, so it must be valid JSON by itself, with its own quotes
        // when it stands for a string.
        const Json row = Json::parse(std::string(R"({"allow_new_period":)") + c.json + "}");
        EXPECT_EQ(readRecord<SubscribeInfo>(row).allowNewPeriod, c.expected) << c.json;
    }
}

TEST(SubscribeInfo, TrafficFigures)
{
    // Use is u + d against transferEnable. 50 + 40 of 100 is 90% and already low, while 50 + 39 is
    // 89% and not. Overuse is not clamped: 90 + 40 of 100 leaves -30 and gives 130%. A quota of 0
    // is neither exhausted nor low, and its percentage is 0 instead of a division by zero.
    struct Case {
        qint64 u, d, transferEnable;
        bool exhausted, lowOrExhausted;
        qint64 remaining;
        double percentage;
    } cases[] = {
        {50, 40, 100, false, true, 10, 90.0},   {50, 39, 100, false, false, 11, 89.0},
        {60, 40, 100, true, true, 0, 100.0},    {90, 40, 100, true, true, -30, 130.0},
        {10, 10, 0, false, false, -20, 0.0},    {30, 20, 200, false, false, 150, 25.0},
        {300, 0, 200, true, true, -100, 150.0},
    };
    for (const auto& c : cases) {
        SubscribeInfo s;
        s.u = c.u;
        s.d = c.d;
        s.transferEnable = c.transferEnable;
        SCOPED_TRACE(testing::Message() << c.u << "+" << c.d << "/" << c.transferEnable);
        EXPECT_EQ(s.isTrafficExhausted(), c.exhausted);
        EXPECT_EQ(s.isLowOrExhaustedTraffic(), c.lowOrExhausted);
        EXPECT_EQ(s.remainingTraffic(), c.remaining);
        EXPECT_DOUBLE_EQ(s.usagePercentage(), c.percentage);
    }
}

TEST(SubscribeInfo, ExpiryInSecondsOrMilliseconds)
{
    // The fixed moment is 1700000000 seconds. The cases lie one second to either side of it, each
    // written both in seconds and in milliseconds, so a mistaken unit would flip a result.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1700000000000);
    struct Case {
        std::optional<qint64> expiredAt;
        bool expired;
    } cases[] = {
        {1699999999, true},     {1699999999000, true}, {1700000001, false},
        {1700000001000, false}, {std::nullopt, false}, {0, false},
    };
    for (const auto& c : cases) {
        SubscribeInfo s;
        s.expiredAt = c.expiredAt;
        // The -1 only labels a missing expiry in the failure output; isExpired itself gets the
        // record with no value.
        EXPECT_EQ(s.isExpired(now), c.expired) << c.expiredAt.value_or(-1);
    }
}

TEST(SubscribeResponse, DataMustBeAnObject)
{
    EXPECT_EQ(readRecord<SubscribeResponse>(Json::parse(R"({"data":null})")).data, SubscribeInfo::empty());
    EXPECT_EQ(readRecord<SubscribeResponse>(Json::parse(R"({"data":"x"})")).data, SubscribeInfo::empty());
    EXPECT_EQ(readRecord<SubscribeResponse>(Json::parse(R"({"data":{"u":5}})")).data.u, 5);
}

TEST(UserInfo, CommissionBalanceTakesTheFirstPresentKey)
{
    // The keys are tried as commission_balance, commissionBalance, then commission. Null counts as
    // absent and lets the next key answer, but an unreadable text is present, so "abc" gives 0 and
    // the 9 behind it is not used.
    struct Case {
        const char* json;
        qint64 expected;
    } cases[] = {
        {R"({"commissionBalance":5,"commission":9})", 5},
        {R"({"commission_balance":null,"commission":"7"})", 7},
        {R"({"commission_balance":"1990","commissionBalance":5})", 1990},
        {R"({"commission_balance":12.7})", 12},
        {R"({"commission_balance":"abc","commission":9})", 0},
        {"{}", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UserInfo::fromJson(Json::parse(c.json)).commissionBalance, c.expected) << c.json;
    }
}

TEST(UserInfo, EmailResolution)
{
    // A non-empty "email" wins even without an at sign. Next come the auth methods, where an email
    // entry, its type matched in any case, beats an earlier mobile one, and blank or non-object
    // entries are skipped. The plain identifier comes last and needs an at sign.
    struct Case {
        const char* json;
        const char* expected;
    } cases[] = {
        {R"({"email":" a@b.example "})", "a@b.example"},
        {R"({"email":"plainname","identifier":"x@y.example"})", "plainname"},
        {R"({"email":"","auth_methods":[{"auth_type":"mobile","auth_identifier":"123"},
            {"auth_type":"EMail","auth_identifier":" e@m.example "}]})",
         "e@m.example"},
        {R"({"authMethods":[{"auth_type":"google","auth_identifier":"g@g.example"}]})", "g@g.example"},
        {R"({"auth_methods":[{"auth_type":"mobile","auth_identifier":"5551234"}]})", "5551234"},
        {R"({"auth_methods":[{"auth_type":"email","auth_identifier":""}, "x"],"identifier":"id@x.example"})",
         "id@x.example"},
        {R"({"identifier":"no-at-sign"})", ""},
        {"{}", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UserInfo::fromJson(Json::parse(c.json)).email, QString::fromUtf8(c.expected)) << c.json;
    }
    // The resolver on its own gives the trimmed "email" when nothing better exists.
    EXPECT_EQ(resolveUserEmailFromPanelJson(Json::parse(R"({"email":" name ","identifier":"x"})")),
              QStringLiteral("name"));
}

TEST(UserInfo, WritesItsFourKeysAndReadsThemBack)
{
    const UserInfo u = UserInfo::fromJson(Json::parse(R"({"email":"a@b.example","uuid":" u-1 ","balance":"250",
                                                          "commission":300})"));
    // Comparing the dumped text also pins the key order. The balance that was read from
    // "commission" is written as commission_balance, the key that is tried first on reading.
    EXPECT_EQ(dumpJson(toJson(u)),
              QStringLiteral(R"({"email":"a@b.example","uuid":"u-1","balance":250,"commission_balance":300})"));
    EXPECT_EQ(UserInfo::fromJson(toJson(u)), u);
}

TEST(UserInfoResponse, DataOtherThanAnObjectGivesTheEmptyAccount)
{
    EXPECT_EQ(readRecord<UserInfoResponse>(Json::parse(R"({"data":[1]})")).data, UserInfo{});
    EXPECT_EQ(readRecord<UserInfoResponse>(Json::parse("{}")).data, UserInfo{});
    EXPECT_EQ(readRecord<UserInfoResponse>(Json::parse(R"({"data":{"uuid":7}})")).data.uuid, QStringLiteral("7"));
}

TEST(SubscriptionPlan, EmptyPlanNameFollowsTheLanguage)
{
    // The lookup answers one key and returns an empty string for others. Only a plan without a
    // name asks it, so the name "Pro" below comes through unchanged.
    const PanelTexts chinese{
        [](const QString& key) { return key == u"unknownPlanName" ? QStringLiteral("未知套餐") : QString(); }, {}};
    EXPECT_EQ(chinese.planName(SubscriptionPlan::empty().name), QStringLiteral("未知套餐"));
    EXPECT_EQ(PanelTexts{}.planName(SubscriptionPlan::empty().name), QStringLiteral("Unknown plan"));
    EXPECT_EQ(chinese.planName(QStringLiteral("Pro")), QStringLiteral("Pro"));
}

} // namespace
} // namespace korvel
