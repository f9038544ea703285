/*
 * Tests how the dashboard picks a proxy group and shows the current proxy with its delay. The
 * first tests call free functions with plain values: choosing the group, deciding whether anything
 * is usable, following a choice to the proxy behind it, and forming the text and tone. The later
 * ones run the controller over a state container and check the joined result: entries set through
 * the fixture come out as text, delay and tone, and a tap either emits openSheet or raises an
 * alert.
 */
#include "pages/dashboard/proxy_selector.h"

#include "dashboard_fixture.h"

#include <gtest/gtest.h>

namespace korvel::dashboard {
namespace {

using testing::DashboardFixture;

// Builds a group from member names alone. A member may also be the name of another group, which is
// how the tests nest them; leaving out the current choice or the test URL keeps that field unset.
Group group(const QString& name, GroupType type, const QList<QString>& members, std::optional<QString> now = {},
            std::optional<QString> testUrl = {})
{
    Group g;
    g.name = name;
    g.type = type;
    for (const QString& m : members) {
        g.all.append(Proxy{m, QStringLiteral("ss"), std::nullopt});
    }
    g.now = std::move(now);
    g.testUrl = std::move(testUrl);
    return g;
}

TEST(ProxySelectorRulesTest, ChoosesTheGlobalGroupElseTheFirst)
{
    // A name containing "global" in any letter case wins wherever it stands in the list; without
    // one the first name is taken, and an empty list gives no name.
    const struct {
        const char* name;
        QList<QString> names;
        std::optional<QString> chosen;
    } cases[] = {
        {"none", {}, std::nullopt},
        {"first", {QStringLiteral("Proxy"), QStringLiteral("Auto")}, QStringLiteral("Proxy")},
        {"exact", {QStringLiteral("Proxy"), QStringLiteral("GLOBAL")}, QStringLiteral("GLOBAL")},
        {"contains in any case",
         {QStringLiteral("Proxy"), QStringLiteral("my-Global-pick")},
         QStringLiteral("my-Global-pick")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chooseGroupName(c.names), c.chosen);
    }
}

TEST(ProxySelectorRulesTest, Availability)
{
    // One of three things is enough: a profile with the subscription's id and a URL, at least one
    // group, or the third argument being true.
    Profile subscription;
    subscription.id = kSubscriptionProfileId;
    subscription.url = QStringLiteral("https://panel.test/sub");
    // Copied from the good profile so that just one condition fails in each: this one lacks the
    // URL, the next has another id.
    Profile noUrl = subscription;
    noUrl.url.clear();
    Profile other = subscription;
    other.id = 3;
    EXPECT_TRUE(isAvailable({subscription}, {}, false));
    EXPECT_FALSE(isAvailable({noUrl, other}, {}, false));
    EXPECT_TRUE(isAvailable({}, {QStringLiteral("G")}, false));
    EXPECT_TRUE(isAvailable({}, {}, true));
}

TEST(ProxySelectorRulesTest, ResolvesTheMemberAndTheProxyBehindIt)
{
    const QString url = QStringLiteral("https://g.test/204");
    const QString innerUrl = QStringLiteral("https://auto.test/204");
    // Select contains Auto, which is a group itself, so a choice can lead through two levels. Bare
    // has no test URL and Empty has no current choice; both exist for the fallback cases.
    const QList<Group> groups = {
        group(QStringLiteral("Select"), GroupType::Selector, {QStringLiteral("Auto"), QStringLiteral("HK")},
              QStringLiteral("Auto"), url),
        group(QStringLiteral("Auto"), GroupType::URLTest, {QStringLiteral("JP"), QStringLiteral("US")},
              QStringLiteral("JP"), innerUrl),
        group(QStringLiteral("Bare"), GroupType::URLTest, {QStringLiteral("JP")}, QStringLiteral("JP")),
        group(QStringLiteral("Empty"), GroupType::Selector, {QStringLiteral("HK")}),
    };
    const struct {
        const char* name;
        QString group;
        // Group name to the member the user fixed in it; such an entry goes before the group's own
        // current choice, at the outer and at the inner level.
        Map<QString, QString> fixed;
        // In order: the member chosen in the group, the proxy at the end of the chain, the test
        // URL of each of the two, and whether the member is a group. In the first case Select
        // points to Auto and Auto to JP, so the member is tested with the outer URL and JP with
        // Auto's own. For a plain member such as HK both names and both URLs are the same.
        ProxySelection expected;
    } cases[] = {
        {"selector on a url-test group",
         QStringLiteral("Select"),
         {},
         {QStringLiteral("Auto"), QStringLiteral("JP"), url, innerUrl, true}},
        {"the user's fix inside the url-test group wins over the core's choice",
         QStringLiteral("Select"),
         {{QStringLiteral("Auto"), QStringLiteral("US")}},
         {QStringLiteral("Auto"), QStringLiteral("US"), url, innerUrl, true}},
        {"a plain proxy chosen",
         QStringLiteral("Select"),
         {{QStringLiteral("Select"), QStringLiteral("HK")}},
         {QStringLiteral("HK"), QStringLiteral("HK"), url, url, false}},
        {"url-test group on its own, fixed",
         QStringLiteral("Auto"),
         {{QStringLiteral("Auto"), QStringLiteral("US")}},
         {QStringLiteral("US"), QStringLiteral("US"), innerUrl, innerUrl, false}},
        {"nested group without its own test URL takes the outer one",
         QStringLiteral("Select"),
         {{QStringLiteral("Select"), QStringLiteral("Bare")}},
         {QStringLiteral("Bare"), QStringLiteral("JP"), url, url, true}},
        {"nothing chosen", QStringLiteral("Empty"), {}, {std::nullopt, std::nullopt, QString(), QString(), false}},
        {"unknown group", QStringLiteral("Gone"), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolveSelection(c.group, groups, c.fixed), c.expected);
    }
}

TEST(ProxySelectorRulesTest, DisplayText)
{
    // The expected texts below are the English ones, and no fixture loads the locale for this
    // test.
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    // With the last field true both names are shown, joined as "Auto - JP"; with false, as in the
    // next value, the single name is not repeated.
    const ProxySelection chain{QStringLiteral("Auto"), QStringLiteral("JP"), {}, {}, true};
    const ProxySelection plain{QStringLiteral("HK"), QStringLiteral("HK"), {}, {}, false};
    const ProxySelection empty{};
    EXPECT_EQ(displayText(true, true, chain, std::nullopt), QStringLiteral("Auto - JP"));
    EXPECT_EQ(displayText(true, true, plain, std::nullopt), QStringLiteral("HK"));
    EXPECT_EQ(displayText(true, true, empty, std::nullopt), QStringLiteral("No nodes available"));
    // While the second argument is true the status message "x" is ignored. It is shown only when
    // both flags are false, and a general text replaces it when there is none.
    EXPECT_EQ(displayText(false, true, empty, QStringLiteral("x")), QStringLiteral("Click to update nodes"));
    EXPECT_EQ(displayText(false, false, empty, QStringLiteral("No plan")), QStringLiteral("No plan"));
    EXPECT_EQ(displayText(false, false, empty, std::nullopt), QStringLiteral("Invalid subscription"));
}

TEST(ProxySelectorRulesTest, DelayTones)
{
    // The values sit on both sides of each border: missing, zero or negative gives no tone, 1 to
    // 99 is good, 100 to 199 is fair, and poor starts at 200.
    const struct {
        std::optional<qint64> delay;
        DelayTone tone;
    } cases[] = {
        {std::nullopt, DelayTone::none}, {0, DelayTone::none},   {-1, DelayTone::none},  {1, DelayTone::good},
        {99, DelayTone::good},           {100, DelayTone::fair}, {199, DelayTone::fair}, {200, DelayTone::poor},
    };
    for (const auto& c : cases) {
        // The -99 only labels the missing delay in a failure message; no case uses it as a real
        // delay.
        EXPECT_EQ(delayTone(c.delay), c.tone) << c.delay.value_or(-99);
    }
}

class ProxySelectorControllerTest : public ::testing::Test {
protected:
    // A fresh one is built for every test, so recorded alerts and pages start empty.
    DashboardFixture f;
};

TEST_F(ProxySelectorControllerTest, NothingUsableShowsTheStatusAndTapAlerts)
{
    // With no groups or profiles set, the message of this status is what the selector shows, word
    // for word.
    f.set(providers::subscriptionStatusProvider,
          providers::SubscriptionStatus{false, QStringLiteral("You currently do not have a valid "
                                                              "subscription package, please purchase "
                                                              "after use")});
    ProxySelectorController selector(*f.container, f.hooks());
    int opened = 0;
    QObject::connect(&selector, &ProxySelectorController::openSheet, [&] { ++opened; });
    EXPECT_FALSE(selector.available());
    EXPECT_EQ(selector.text(),
              QStringLiteral("You currently do not have a valid subscription package, please purchase after use"));
    selector.activate();
    // The tap must take one path only: an alert instead of the sheet.
    EXPECT_EQ(opened, 0);
    ASSERT_EQ(f.recorded.alerts.size(), 1);
    EXPECT_EQ(f.recorded.alertActions.first(), QStringLiteral("Buy a plan"));
    // The recorded action is run by hand, as if the user had pressed the alert's button; only this
    // leads to the plans page.
    f.recorded.alertAction();
    EXPECT_EQ(f.recorded.pages, QList<PageLabel>{PageLabel::plans});
}

TEST_F(ProxySelectorControllerTest, StoreSwitchOffKeepsTheActionButGoesNowhere)
{
    // Set before the hooks are made and the controller is built, so the whole test runs with the
    // store off.
    f.store = 0;
    ProxySelectorController selector(*f.container, f.hooks());
    selector.activate();
    ASSERT_EQ(f.recorded.alerts.size(), 1);
    // This test sets no subscription status, so the alert carries a general text rather than a
    // message from the status.
    EXPECT_EQ(f.recorded.alerts.first(),
              QStringLiteral("Your subscription status is abnormal, please check your plan"));
    EXPECT_EQ(f.recorded.alertActions.first(), QStringLiteral("Buy a plan"));
    f.recorded.alertAction();
    EXPECT_TRUE(f.recorded.pages.isEmpty());
}

TEST_F(ProxySelectorControllerTest, SubscriptionProfileWithoutGroupsOffersAnUpdateAndOpensTheSheet)
{
    Profile subscription;
    subscription.id = kSubscriptionProfileId;
    subscription.url = QStringLiteral("https://panel.test/sub");
    // A subscription profile with a URL makes the selector available even though there are no
    // nodes to show yet, so the tap opens the sheet, where the case without a profile ends in an
    // alert.
    f.set(f.profiles, QList<Profile>{subscription});
    ProxySelectorController selector(*f.container, f.hooks());
    int opened = 0;
    QObject::connect(&selector, &ProxySelectorController::openSheet, [&] { ++opened; });
    EXPECT_TRUE(selector.available());
    EXPECT_EQ(selector.text(), QStringLiteral("Click to update nodes"));
    selector.activate();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(f.recorded.alerts.isEmpty());
}

TEST_F(ProxySelectorControllerTest, FollowsGroupsChoicesAndDelaysLive)
{
    const QString url = QStringLiteral("https://g.test/204");
    const QString innerUrl = QStringLiteral("https://auto.test/204");
    const QList<Group> groups = {
        group(QStringLiteral("Select"), GroupType::Selector, {QStringLiteral("Auto"), QStringLiteral("HK")},
              QStringLiteral("Auto"), url),
        group(QStringLiteral("Auto"), GroupType::URLTest, {QStringLiteral("JP")}, QStringLiteral("JP"), innerUrl),
    };
    f.set(providers::groupsProvider, groups);
    // The same list goes into both group entries, so the names and the proxies behind them agree
    // whichever entry is read.
    f.set(f.currentGroups, GroupsState{groups});
    // Delays are keyed by proxy name, "@" and test URL. JP is stored under Auto's URL and HK under
    // Select's, so a lookup with the wrong URL of the two would find nothing.
    f.set(f.delays, QHash<QString, qint64>{{QStringLiteral("JP@") + innerUrl, 150}, {QStringLiteral("HK@") + url, 40}});
    ProxySelectorController selector(*f.container, f.hooks());
    EXPECT_EQ(selector.text(), QStringLiteral("Auto - JP"));
    // Select leads to Auto and Auto to JP, so the key is JP with the inner URL; 150 lies between
    // 100 and 199 and counts as fair.
    EXPECT_EQ(selector.delay(), 150);
    EXPECT_EQ(selector.tone(), DelayTone::fair);

    // Changed after the controller was built: it has to follow the entry without being made anew.
    // HK is a direct member, so the outer URL applies and its 40 counts as good.
    f.set(f.selected, Map<QString, QString>{{QStringLiteral("Select"), QStringLiteral("HK")}});
    EXPECT_EQ(selector.text(), QStringLiteral("HK"));
    EXPECT_EQ(selector.tone(), DelayTone::good);

    // A test running (0) hides the chip.
    f.set(f.delays, QHash<QString, qint64>{{QStringLiteral("HK@") + url, 0}});
    // The chosen proxy is still HK; only its delay entry was replaced.
    EXPECT_EQ(selector.tone(), DelayTone::none);
}

} // namespace
} // namespace korvel::dashboard
