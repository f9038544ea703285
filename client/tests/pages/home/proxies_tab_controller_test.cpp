// The proxies tab view's state over the real container and a stored profile: tabs follow the groups' names only,
// the current tab is written back as the profile's current group, pages are built near the current tab and where
// the user has been, and a group page's members and scroll offset.

#include "actions_fixture.h"

#include "pages/home/proxies_tab_controller.h"
#include "pages/home/proxy_group_model.h"
#include "providers/proxy_group_state.h"

#include <QCoreApplication>

namespace korvel::home {
namespace {

using actions::testing::ActionsFixture;
using actions::testing::profileOf;

// Members get the Shadowsocks type, while the group's own type and its chosen member stay at their
// defaults. A test that depends on either sets it on the returned value.
Group group(const QString& name, const QStringList& members = {QStringLiteral("A"), QStringLiteral("B")})
{
    Group g;
    g.name = name;
    g.hidden = false;
    for (const QString& member : members) {
        g.all.append(Proxy{member, QStringLiteral("Shadowsocks"), std::nullopt});
    }
    return g;
}

// Names count from zero, so groupsNamed(3) gives G0, G1 and G2 and the number in a name is also
// its tab index. The index checks below rely on that.
QList<Group> groupsNamed(int count)
{
    QList<Group> out;
    for (int i = 0; i < count; ++i) {
        out.append(group(QStringLiteral("G%1").arg(i)));
    }
    return out;
}

class ProxiesTabControllerTest : public ActionsFixture {
protected:
    // The controller writes its current group into the current profile, so a profile has to be
    // stored first. Without one, currentGroupName() would give nullopt and no write-back could be
    // seen.
    void SetUp() override { storeProfiles({profileOf(1)}); }

    // Replaces the whole list in the provider. A controller that already exists reacts within this
    // call: the tests check it straight afterwards without running the event loop.
    void setGroups(const QList<Group>& groups) { container->notifier(providers::groupsProvider).setState(groups); }

    // Reads the name from the stored profile and not from the controller, so a match shows that
    // the write-back happened. A missing profile and a profile without a current group both give
    // nullopt.
    std::optional<QString> currentGroupName()
    {
        const std::optional<Profile> profile = container->read(providers::currentProfileProvider);
        return profile ? profile->currentGroupName : std::nullopt;
    }
};

TEST_F(ProxiesTabControllerTest, WithoutGroupsThereAreNoTabsAndNoCurrentGroup)
{
    ProxiesTabController tabs(*container, actions.get());
    EXPECT_FALSE(tabs.hasTabs());
    EXPECT_FALSE(tabs.currentGroup());
    // With no groups, index 0 is out of range too, and the answer is still a plain false.
    EXPECT_FALSE(tabs.isPageBuilt(0));
}

TEST_F(ProxiesTabControllerTest, AnUnknownCurrentGroupShowsTheFirstTabAndBecomesItsName)
{
    setGroups(groupsNamed(3));
    ProxiesTabController tabs(*container, actions.get());
    ASSERT_TRUE(tabs.hasTabs());
    EXPECT_EQ(tabs.currentIndex(), 0);
    // Nothing was selected here: building the controller alone falls back to index 0 and stores
    // that tab's name.
    EXPECT_EQ(currentGroupName(), QStringLiteral("G0"));
    ASSERT_TRUE(tabs.currentGroup());
    EXPECT_EQ(tabs.currentGroup()->name, QStringLiteral("G0"));
}

TEST_F(ProxiesTabControllerTest, OpeningTheFifthOfTenBuildsItAndItsNeighboursOnly)
{
    setGroups(groupsNamed(10));
    // Stored before the controller is built, because the constructor takes its starting tab from
    // the profile: G5 becomes index 5.
    actions->proxies().updateCurrentGroupName(QStringLiteral("G5"));
    ProxiesTabController tabs(*container, actions.get());
    EXPECT_EQ(tabs.currentIndex(), 5);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        // Only the current tab and one neighbour on each side count as built, here 4, 5 and 6.
        EXPECT_EQ(tabs.isPageBuilt(i), i >= 4 && i <= 6);
    }
    // A visited page stays built.
    tabs.selectIndex(8);
    EXPECT_TRUE(tabs.isPageBuilt(5));
    EXPECT_TRUE(tabs.isPageBuilt(9));
    // Page 6 was built only as a neighbour of 5. It was never visited and lies two away from 8, so
    // it drops out, while 5 stays as visited and 9 comes in as the new neighbour.
    EXPECT_FALSE(tabs.isPageBuilt(6));
    EXPECT_EQ(currentGroupName(), QStringLiteral("G8"));
}

TEST_F(ProxiesTabControllerTest, ChoicesAloneKeepTheTabsButARenamedGroupMakesThemAnew)
{
    setGroups(groupsNamed(4));
    ProxiesTabController tabs(*container, actions.get());
    tabs.selectIndex(2);
    int resets = 0;
    QObject::connect(&tabs, &ProxiesTabController::tabsReset, [&] { ++resets; });

    // Only the chosen member of G1 differs, so the list of names is equal to the old one and the
    // tabs must not be reset.
    QList<Group> moved = groupsNamed(4);
    moved[1].now = QStringLiteral("B");
    setGroups(moved);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(tabs.currentIndex(), 2);
    // Tab 0 was current when the controller was built, before index 2 was selected. That it is
    // still remembered shows the visited set was left alone.
    EXPECT_TRUE(tabs.visited().contains(0));

    // One changed name is enough for a reset. G2 still exists, so the current index stays 2, but
    // the visited set shrinks to that tab because the old indexes may now stand for other groups.
    QList<Group> renamed = groupsNamed(4);
    renamed[0].name = QStringLiteral("First");
    setGroups(renamed);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(tabs.currentIndex(), 2);
    EXPECT_EQ(tabs.visited(), QSet<int>{2});

    setGroups({});
    EXPECT_EQ(resets, 2);
    EXPECT_FALSE(tabs.hasTabs());
}

TEST_F(ProxiesTabControllerTest, TheGroupSheetMovesToANamedGroupAndRefusesUnknownNames)
{
    setGroups(groupsNamed(3));
    ProxiesTabController tabs(*container, actions.get());
    EXPECT_TRUE(tabs.selectGroup(QStringLiteral("G2")));
    EXPECT_EQ(tabs.currentIndex(), 2);
    EXPECT_EQ(currentGroupName(), QStringLiteral("G2"));
    // Choosing the group that is already current also returns true: the result tells whether the
    // name was found, not whether the tab moved.
    EXPECT_TRUE(tabs.selectGroup(QStringLiteral("G2")));
    EXPECT_EQ(tabs.currentIndex(), 2);
    EXPECT_FALSE(tabs.selectGroup(QStringLiteral("Nope")));
}

TEST(ProxyGroupPageTest, GlobalModeHidesDirectAndRejectFromGlobalOnly)
{
    const Group global = group(QStringLiteral("GLOBAL"), {"DIRECT", "A", "REJECT", "B"});
    const Group other = group(QStringLiteral("Proxy"), {"DIRECT", "A", "REJECT"});
    auto names = [](const QList<Proxy>& proxies) {
        QStringList out;
        for (const Proxy& p : proxies) {
            out.append(p.name);
        }
        return out;
    };
    // Hiding needs both the GLOBAL group and global mode. The next two checks change one condition
    // each and get the full list back, in its original order.
    EXPECT_EQ(names(shownGroupMembers(global, Mode::global)), (QStringList{"A", "B"}));
    EXPECT_EQ(names(shownGroupMembers(global, Mode::rule)), (QStringList{"DIRECT", "A", "REJECT", "B"}));
    EXPECT_EQ(names(shownGroupMembers(other, Mode::global)), (QStringList{"DIRECT", "A", "REJECT"}));
}

TEST(ProxyGroupPageTest, RowHeightsAndScrollOffsets)
{
    EXPECT_EQ(getSheetItemHeight(ProxyCardType::expand, 30), 84);
    // The height is not a plain sum with the second argument: going from 18 to 30 adds 12 there
    // but only 8 to the row.
    EXPECT_EQ(getSheetItemHeight(ProxyCardType::expand, 18), 76);
    EXPECT_EQ(getSheetItemHeight(ProxyCardType::shrink, 24), 74);
    EXPECT_EQ(getSheetItemHeight(ProxyCardType::min, 20), 64);

    const QList<Proxy> members = group(QStringLiteral("G"), {"a", "b", "c", "d", "e"}).all;
    // The list starts at offset 8, which is also the answer for an unknown name or no name at all.
    EXPECT_EQ(getScrollToSelectedOffset(QStringLiteral("a"), members, 2, 76), 8);
    EXPECT_EQ(getScrollToSelectedOffset(QStringLiteral("nope"), members, 2, 76), 8);
    EXPECT_EQ(getScrollToSelectedOffset(std::nullopt, members, 2, 76), 8);
    // Rows lie 10 apart. "e" has index 4, which in two columns is row 2, so the offset is 8 + 2 *
    // (76 + 10) = 180. Below, "d" has index 3, which in three columns is row 1: 8 + (70 + 10) =
    // 88.
    EXPECT_EQ(getScrollToSelectedOffset(QStringLiteral("e"), members, 2, 76), 8 + 2 * 86);
    EXPECT_EQ(getScrollToSelectedOffset(QStringLiteral("d"), members, 3, 70), 8 + 80);
}

TEST(ProxyGroupPageTest, PageStorageKeysArePerProfileAndGroup)
{
    EXPECT_EQ(proxyPageStorageKey(7, QStringLiteral("Proxy")), QStringLiteral("7_proxiesTabList_Proxy"));
    // Without a profile the key starts with the word "null", so it still differs from the key of
    // any numbered profile.
    EXPECT_EQ(proxyPageStorageKey(std::nullopt, QStringLiteral("Proxy")), QStringLiteral("null_proxiesTabList_Proxy"));
}

TEST_F(ProxiesTabControllerTest, TheGroupModelShowsChoiceFixedMarkAndDelayOfEachMember)
{
    Group auto_ = group(QStringLiteral("Auto"));
    auto_.type = GroupType::URLTest;
    auto_.now = QStringLiteral("A");
    setGroups({auto_});
    ProxyGroupModel model(*container, auto_, Mode::rule);
    ASSERT_EQ(model.rowCount(), 2);
    const QModelIndex a = model.index(0);
    const QModelIndex b = model.index(1);
    EXPECT_TRUE(a.data(ProxyGroupModel::SelectedRole).toBool());
    // No choice has been stored for the group and no delay measured, so B is not fixed and its
    // delay is an invalid QVariant rather than 0.
    EXPECT_FALSE(b.data(ProxyGroupModel::FixedRole).toBool());
    EXPECT_FALSE(b.data(ProxyGroupModel::DelayRole).isValid());

    int changes = 0;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++changes; });
    // Stores B as the user's choice while the group's own chosen member stays A. The two roles
    // therefore part: B is fixed and A is still selected.
    actions->proxies().updateCurrentSelectedMap(QStringLiteral("Auto"), QStringLiteral("B"));
    EXPECT_GE(changes, 1);
    EXPECT_TRUE(b.data(ProxyGroupModel::FixedRole).toBool());
    // The core's own choice still marks the used member of a computed group.
    EXPECT_TRUE(a.data(ProxyGroupModel::SelectedRole).toBool());

    // Delays are filed by test URL, so the result is stored under the URL that the provider
    // resolves for a group without one of its own.
    const QString url = container->read(providers::realTestUrlProvider(std::nullopt));
    actions->proxies().setDelay(Delay{QStringLiteral("B"), url, 123});
    EXPECT_EQ(b.data(ProxyGroupModel::DelayRole).toLongLong(), 123);
}

TEST_F(ProxiesTabControllerTest, ABurstOfDelayResultsReachesTheViewsAsOneChange)
{
    Group proxy = group(QStringLiteral("Proxy"));
    setGroups({proxy});
    ProxyGroupModel model(*container, proxy, Mode::rule);
    // Delivers whatever the setup left queued, so that the counter below sees only the burst.
    QCoreApplication::processEvents();
    int changes = 0;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++changes; });
    const QString url = container->read(providers::realTestUrlProvider(std::nullopt));
    // Gives the address of the stored entries, which is compared and never read through. Under
    // Qt's implicit sharing, a write while someone else holds a copy would detach the data and
    // move it to a new address.
    const auto stored = [&] {
        return container->read(providers::delayDataSourceProvider).value(url).entries().constData();
    };
    // Both entries are created before the address is taken. The loop then only overwrites values,
    // so growth of the container cannot be the reason for a new address.
    actions->proxies().setDelay(Delay{QStringLiteral("A"), url, 0});
    actions->proxies().setDelay(Delay{QStringLiteral("B"), url, 0});
    const auto* before = stored();
    for (int delay = 100; delay < 150; ++delay) {
        actions->proxies().setDelay(Delay{QStringLiteral("A"), url, delay});
        actions->proxies().setDelay(Delay{QStringLiteral("B"), url, delay});
    }
    // Read at once, announced once the burst has passed.
    EXPECT_EQ(model.index(0).data(ProxyGroupModel::DelayRole).toLongLong(), 149);
    // The announcement is queued, and this call delivers it: the 102 results stored since the
    // counter was connected arrive as one dataChanged.
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1);
    // Watching the delays kept no copy of them, so the results changed the stored map in place.
    EXPECT_EQ(stored(), before);
}

} // namespace
} // namespace korvel::home
