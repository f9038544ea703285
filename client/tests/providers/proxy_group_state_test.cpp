/*
 * Checks the state derived from the core's proxy groups: which groups a mode shows, how search
 * narrows them, which proxy and delay a name leads to, and how many columns the cards get. The
 * tests write to source notifiers such as the groups, the config patch or the view size, then read
 * a derived provider from the same container. Tests about notifications attach a change counter
 * first and compare it after the writes. Table tests build a new container for each case where
 * they write state, so no case inherits the one before.
 */
#include "providers/proxy_group_state.h"

#include "derived_state_fixture.h"
#include "providers/screen_state.h"

#include <gtest/gtest.h>

namespace korvel::providers {
namespace {

using testing::countChanges;
using testing::edit;
using testing::fixedProfiles;
using testing::group;

// Keeps the order of the groups, so comparing the result checks the order as well as the
// selection.
QList<QString> names(const QList<Group>& groups)
{
    QList<QString> out;
    for (const Group& g : groups) {
        out.append(g.name);
    }
    return out;
}

// Tests index into this list, so the order matters: 0 is GLOBAL and 1 is Auto, the one group built
// with a current choice. GLOBAL and global differ only in case and are told apart. NoFlag has no
// hidden flag at all, which is a separate case from false.
QList<Group> coreGroups()
{
    return {
        group("GLOBAL", GroupType::Selector, {"Auto", "HK"}, false),
        group("Auto", GroupType::URLTest, {"HK", "JP"}, false, QStringLiteral("HK")),
        group("Hidden", GroupType::Selector, {"HK"}, true),
        group("NoFlag", GroupType::Selector, {"HK"}, std::nullopt),
        group("global", GroupType::Selector, {"Tokyo Node", "hk-2"}, false),
    };
}

TEST(ProxyGroupState, ModeChoosesTheGroups)
{
    struct Case {
        Mode mode;
        QList<QString> shown;
    };
    // Direct mode shows nothing and global mode shows the whole list, hidden groups included. Rule
    // mode drops GLOBAL by its exact name and keeps only groups whose hidden flag is false, so
    // NoFlag is left out just like Hidden.
    const QList<Case> cases{
        {Mode::direct, {}},
        {Mode::global, {"GLOBAL", "Auto", "Hidden", "NoFlag", "global"}},
        {Mode::rule, {"Auto", "global"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(enumName(c.mode).toStdString());
        state::Container container;
        container.notifier(groupsProvider).setState(coreGroups());
        edit(container, patchClashConfigProvider, [&c](ClashConfig& config) { config.mode = c.mode; });
        EXPECT_EQ(names(container.read(currentGroupsStateProvider).value), c.shown);
    }
}

TEST(ProxyGroupState, MovingCurrentChoiceReachesOnlyThePerGroupEntries)
{
    state::Container container({fixedProfiles({})});
    QObject owner;
    container.notifier(groupsProvider).setState(coreGroups());
    // The counters are attached after the first groups are stored, so they count only what the
    // later move causes.
    const auto groups = countChanges(container, currentGroupsStateProvider, &owner);
    const auto filtered = countChanges(container, filterGroupsStateProvider(QStringLiteral("h")), &owner);
    const auto tabs = countChanges(container, proxiesTabStateProvider, &owner);
    const auto selected = countChanges(container, getSelectedProxyNameProvider(QStringLiteral("Auto")), &owner);

    QList<Group> moved = coreGroups();
    // Index 1 is Auto, whose choice goes from HK to JP while names, members and flags stay equal.
    moved[1].now = QStringLiteral("JP");
    container.notifier(groupsProvider).setState(moved);
    EXPECT_EQ(container.read(getSelectedProxyNameProvider(QStringLiteral("Auto"))), "JP");
    // Only the entry for Auto may change. The list, search and tab states would otherwise be
    // rebuilt each time the core picks another proxy.
    EXPECT_EQ(*selected, 1);
    EXPECT_EQ(*groups, 0);
    EXPECT_EQ(*filtered, 0);
    EXPECT_EQ(*tabs, 0);
    // This is why the list stays quiet: the shown groups carry a blank choice, so HK and JP both
    // give an equal list. Index 0 is Auto here, since GLOBAL is not shown in rule mode.
    EXPECT_EQ(container.read(currentGroupsStateProvider).value[0].now, QString());
}

TEST(ProxyGroupState, MemberListsAreCopiedOnlyToBlankAMemberGroupsChoice)
{
    state::Container container;
    QList<Group> groups = coreGroups();
    groups[0].all[0].now = QStringLiteral("HK"); // GLOBAL's member Auto is a group with a choice
    container.notifier(groupsProvider).setState(groups);
    // Global mode is needed because rule mode would drop GLOBAL, the group whose member was
    // changed.
    edit(container, patchClashConfigProvider, [](ClashConfig& config) { config.mode = Mode::global; });
    const QList<Group>& shown = container.read(currentGroupsStateProvider).value;
    // Stops the test before the indexing below if groups are missing.
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(shown[0].all[0].now, QString());
    // The choice is blanked in a copy, so the source groups must still hold HK.
    EXPECT_EQ(container.read(groupsProvider)[0].all[0].now, QStringLiteral("HK"));
    // Thousands of members are not copied for nothing.
    EXPECT_EQ(shown[1].all.constData(), container.read(groupsProvider)[1].all.constData());
}

TEST(ProxyGroupState, SearchKeepsMatchingMembersIgnoringCase)
{
    state::Container container;
    container.notifier(groupsProvider).setState(coreGroups());
    struct Case {
        const char* query;
        QList<QString> groups;
        // Only the members of the last group found are compared; for the others the name is
        // enough.
        QList<QString> membersOfLast;
    };
    // The search runs over the groups of rule mode, so hk finds Auto and global but not GLOBAL,
    // Hidden or NoFlag, although these hold HK too. In global it keeps hk-2 and drops Tokyo Node.
    // A single space is not trimmed away: it matches the space in Tokyo Node.
    const QList<Case> cases{
        {"tokyo", {"global"}, {"Tokyo Node"}},
        {"hk", {"Auto", "global"}, {"hk-2"}},
        // "Auto" matches only as a group name: gone.
        {"auto", {}, {}},
        {" ", {"global"}, {"Tokyo Node"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const GroupsState state = container.read(filterGroupsStateProvider(QString::fromLatin1(c.query)));
        EXPECT_EQ(names(state.value), c.groups);
        // The query auto leaves no group, and last() must not be called on an empty list.
        if (!state.value.isEmpty()) {
            QList<QString> members;
            for (const Proxy& p : state.value.last().all) {
                members.append(p.name);
            }
            EXPECT_EQ(members, c.membersOfLast);
        }
    }
    // An empty query filters nothing and gives a state equal to the unfiltered one.
    EXPECT_EQ(container.read(filterGroupsStateProvider(QString())), container.read(currentGroupsStateProvider));
}

TEST(ProxyGroupState, ColumnsFollowLayoutOnlyUpToSixHundred)
{
    struct Case {
        double width;
        ProxiesLayout layout;
        qint64 columns;
    };
    // The limit of 600 is inclusive. Up to it the layouts give 3, 2 and 1 columns, even at width
    // 0; at 601 tight falls from 3 to 2, and at 1200 loose rises from 1 to 2.
    const QList<Case> cases{
        {600, ProxiesLayout::tight, 3}, {600, ProxiesLayout::standard, 2}, {600, ProxiesLayout::loose, 1},
        {0, ProxiesLayout::tight, 3},   {0, ProxiesLayout::standard, 2},   {0, ProxiesLayout::loose, 1},
        {601, ProxiesLayout::tight, 2}, {1200, ProxiesLayout::loose, 2},   {3000, ProxiesLayout::tight, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.width).arg(enumName(c.layout)).toStdString());
        state::Container container;
        container.notifier(viewSizeProvider).setState(Size{c.width, 800});
        edit(container, proxiesStyleSettingProvider, [&c](ProxiesStyleProps& p) { p.layout = c.layout; });
        EXPECT_EQ(container.read(getProxiesColumnsProvider), c.columns);
    }
}

TEST(ProxyGroupState, SelectedNameFollowsStoredChoiceAndCore)
{
    state::Container container(
        {fixedProfiles({testing::profileWith(1, {{QStringLiteral("Auto"), QStringLiteral("JP")}})})});
    // The stored choice of profile 1 counts only once that profile is the current one.
    container.notifier(currentProfileIdProvider).setState(1);
    QList<Group> groups = coreGroups();
    // GLOBAL has no choice in the shared list, so it gets one here to show what happens without a
    // stored choice.
    groups[0].now = QStringLiteral("HK");
    container.notifier(groupsProvider).setState(groups);

    // An unknown group gives no value, which differs from a group whose choice is blank.
    EXPECT_FALSE(container.read(getSelectedProxyNameProvider(QStringLiteral("Unknown"))));
    // A selector without a stored choice shows the core's.
    EXPECT_EQ(container.read(getSelectedProxyNameProvider(QStringLiteral("GLOBAL"))), "HK");
    // A URL test group shows the core's choice over the stored one.
    EXPECT_EQ(container.read(getProxyNameProvider(QStringLiteral("Auto"))), "JP");
    // For the same group the two providers disagree on purpose: the stored name is JP, while the
    // name in use is the core's HK.
    EXPECT_EQ(container.read(getSelectedProxyNameProvider(QStringLiteral("Auto"))), "HK");
}

TEST(ProxyGroupState, NoCurrentProfileHasNoChoices)
{
    // The profile does hold a choice for Auto, but its id is never made current, so the empty
    // results below come from the missing selection and not from missing data.
    state::Container container(
        {fixedProfiles({testing::profileWith(1, {{QStringLiteral("Auto"), QStringLiteral("JP")}})})});
    EXPECT_TRUE(container.read(selectedMapProvider).isEmpty());
    EXPECT_FALSE(container.read(getProxyNameProvider(QStringLiteral("Auto"))));
    EXPECT_FALSE(container.read(proxiesTabStateProvider).currentGroupName);
}

// Asking for Select follows its stored choice to Auto and then Auto's own choice to X, so the
// delay returned is the one recorded for X.
TEST(ProxyGroupState, DelayOfAGroupIsThatOfTheProxyItUses)
{
    const QString effective = QStringLiteral("https://effective.example/204");
    const QString own = QStringLiteral("https://own.example/204");
    const QString given = QStringLiteral("https://given.example/204");
    struct Case {
        const char* name;
        std::optional<QString> groupTestUrl;
        std::optional<QString> askedTestUrl;
        // The URL the delays are recorded under. A lookup under another URL would find nothing, so
        // a correct delay also proves that the right URL was used.
        QString keyedUnder;
    };
    // The group's own URL wins over the one in the query, and the setting is used only when both
    // are absent. The group's URL is put on Auto, a step on the way to X, and not on Select.
    const QList<Case> cases{
        {"group's own URL", own, std::nullopt, own},
        {"group's own URL over the given one", own, given, own},
        {"given URL", std::nullopt, given, given},
        {"effective URL", std::nullopt, std::nullopt, effective},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state::Container container(
            {fixedProfiles({testing::profileWith(1, {{QStringLiteral("Select"), QStringLiteral("Auto")}})})});
        container.notifier(currentProfileIdProvider).setState(1);
        edit(container, appSettingProvider, [&effective](AppSettingProps& p) { p.testUrl = effective; });
        container.notifier(groupsProvider)
            .setState({
                group("Select", GroupType::Selector, {"Auto", "JP"}),
                group("Auto", GroupType::URLTest, {"X", "Y"}, false, QStringLiteral("X"), c.groupTestUrl),
            });
        container.notifier(delayDataSourceProvider).setDelay(Delay{QStringLiteral("X"), c.keyedUnder, 42});
        // A decoy: if the lookup stopped at the name it was asked for, it would return 7 and not
        // 42.
        container.notifier(delayDataSourceProvider).setDelay(Delay{QStringLiteral("Select"), c.keyedUnder, 7});
        EXPECT_EQ(container.read(getDelayProvider(DelayQuery{QStringLiteral("Select"), c.askedTestUrl})), 42);
        // Y was never measured, so the answer is an absent value and not zero.
        EXPECT_EQ(container.read(getDelayProvider(DelayQuery{QStringLiteral("Y"), c.askedTestUrl})),
                  std::optional<qint64>());
    }
}

TEST(ProxyGroupState, TabBarInputIgnoresCardTypeAndColumns)
{
    state::Container container({fixedProfiles({testing::profileWith(1)})});
    QObject owner;
    container.notifier(currentProfileIdProvider).setState(1);
    container.notifier(groupsProvider).setState(coreGroups());
    const auto tabBar = countChanges(container, proxiesTabControllerStateProvider, &owner);
    edit(container, proxiesStyleSettingProvider, [](ProxiesStyleProps& p) { p.cardType = ProxyCardType::min; });
    container.notifier(viewSizeProvider).setState(Size{400, 800});
    // Read before the check, so the count is compared against an up-to-date value.
    container.read(proxiesTabControllerStateProvider);
    EXPECT_EQ(*tabBar, 0);
    container.notifier(queryProvider(QueryTag::proxies)).setState(QStringLiteral("tokyo"));
    // The tab bar takes its group names from the search result: only global has a member matching
    // tokyo.
    EXPECT_EQ(container.read(proxiesTabControllerStateProvider).a, QList<QString>{QStringLiteral("global")});
    // The one change counted is the search; the card type and the width added none.
    EXPECT_EQ(*tabBar, 1);
}

TEST(ProxyGroupState, GroupUpdateTriggerFollowsPageSortCounterAndOrder)
{
    state::Container container;
    QObject owner;
    const auto told = countChanges(container, needUpdateGroupsProvider, &owner);
    container.notifier(currentPageLabelProvider).setState(PageLabel::proxies);
    // Reading after each write takes the changes one at a time. If two of them were merged, the
    // count below would fall short of 3.
    container.read(needUpdateGroupsProvider);
    container.notifier(sortNumProvider).add();
    container.read(needUpdateGroupsProvider);
    edit(container, proxiesStyleSettingProvider, [](ProxiesStyleProps& p) { p.sortType = ProxiesSortType::delay; });
    const auto trigger = container.read(needUpdateGroupsProvider);
    EXPECT_EQ(*told, 3);
    // The first field is true with the proxies page current, the second is the counter after one
    // add, from 0 to 1, and the third is the new sort order.
    EXPECT_TRUE(trigger.a);
    EXPECT_EQ(trigger.b, 1);
    EXPECT_EQ(trigger.c, ProxiesSortType::delay);
}

} // namespace
} // namespace korvel::providers
