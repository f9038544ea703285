/*
 * Checks the calculations on proxy groups, delays, leftover files, logs and YAML with small
 * hand-made inputs. Functions that run as tasks go through awaitTask(), and the plain calculations
 * are called directly. group() and delays() build what the group functions read: delays are kept
 * by test URL first and by proxy name second, and a member's name may also be that of another
 * group, so a lookup may pass through several groups before it ends at a proxy.
 */
#include "util/file_ext.h"
#include "profile/tasks.h"

#include "support/event_wait.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvel::profile {
namespace {

const QString kUrl = QStringLiteral("https://test.example/204");
const QString kInnerUrl = QStringLiteral("https://inner.example/204");

// Members get the type Shadowsocks even where the name belongs to another group. Nesting is found
// by looking the name up among the groups, not by the member's type.
Group group(const QString& name, GroupType type, const QStringList& members, std::optional<QString> now = {},
            std::optional<QString> testUrl = {})
{
    Group g;
    g.name = name;
    g.type = type;
    g.now = std::move(now);
    g.testUrl = std::move(testUrl);
    for (const QString& m : members) {
        g.all.append(Proxy{m, QStringLiteral("Shadowsocks"), std::nullopt});
    }
    return g;
}

QStringList names(const Group& g)
{
    QStringList out;
    for (const Proxy& p : g.all) {
        out.append(p.name);
    }
    return out;
}

// An entry can hold a measured delay, -1 for a failed test or std::nullopt for no result, and
// sorting treats the three differently.
DelayMap delays(const QString& url, const QList<std::pair<QString, std::optional<qint64>>>& entries)
{
    Map<QString, std::optional<qint64>> byName;
    for (const auto& [name, delay] : entries) {
        byName.insert(name, delay);
    }
    return DelayMap{{url, byName}};
}

TEST(Tasks, ToGroupsKeepsGroupsAndKnownMembers)
{
    ComputeGroupsState state;
    const Json proxies = Json::parse(R"({
        "Auto": {"name": "Auto", "type": "URLTest", "now": "b", "all": ["b", "missing", "a"], "testUrl": "x"},
        "a": {"name": "a", "type": "Shadowsocks"},
        "c": {"name": "c", "type": "Shadowsocks"},
        "b": {"name": "b", "type": "Vmess"},
        "DIRECT": {"name": "DIRECT", "type": "Direct"},
        "Pick": {"name": "Pick", "type": "Selector", "all": ["Auto", "DIRECT"]},
        "Odd": {"name": "Odd", "type": "select", "all": ["a"]},
        "Again": {"name": "Again", "type": "Selector", "all": ["a", "c"]}
    })");
    for (auto it = proxies.begin(); it != proxies.end(); ++it) {
        state.proxiesData.proxies.insert(QString::fromStdString(it.key()), it.value());
    }
    // This list decides which groups come out and in what order. a is a plain proxy, Odd has an
    // unknown type name and gone has no entry in the map, so Pick, Auto and Again remain.
    state.proxiesData.all = {QStringLiteral("Pick"), QStringLiteral("a"),    QStringLiteral("Odd"),
                             QStringLiteral("Auto"), QStringLiteral("gone"), QStringLiteral("Again")};
    state.delayMap = delays(kUrl, {{QStringLiteral("b"), 80}});
    const QList<Group> groups = testing::awaitTask(toGroupsTask(state));
    ASSERT_EQ(groups.size(), 3); // "select" is the core's spelling, not a group type name
    EXPECT_EQ(groups[0].name, u"Pick");
    EXPECT_EQ(names(groups[0]), (QStringList{QStringLiteral("Auto"), QStringLiteral("DIRECT")}));
    EXPECT_EQ(groups[0].all[0].type, u"URLTest");
    EXPECT_EQ(groups[1].type, GroupType::URLTest);
    // The member without an entry disappears, and the others keep the order of the group's list,
    // not that of the map, where a comes before b.
    EXPECT_EQ(names(groups[1]), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(groups[1].testUrl, QStringLiteral("x"));
    // A proxy in two groups is one text in memory, not one per group; so is a type name, and a name the delays are
    // kept under.
    ASSERT_EQ(names(groups[2]), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    // constData() gives the address of the text, so this compares buffers. Comparing the strings
    // themselves would also pass for separate copies.
    EXPECT_EQ(groups[2].all[0].name.constData(), groups[1].all[1].name.constData());
    EXPECT_EQ(groups[2].all[0].type, u"Shadowsocks");
    EXPECT_EQ(groups[2].all[0].type.constData(), groups[2].all[1].type.constData());
    EXPECT_EQ(groups[1].all[0].name.constData(), state.delayMap.find(kUrl)->begin()->first.constData());

    EXPECT_TRUE(computeGroups(ComputeGroupsState{}).isEmpty());
}

TEST(Tasks, SortByNameAndByDelay)
{
    const QList<Group> byName = computeSort(kUrl, {},
                                            {group(QStringLiteral("G"), GroupType::Selector,
                                                   {QStringLiteral("b"), QStringLiteral("A"), QStringLiteral("a")})},
                                            {}, ProxiesSortType::name);
    EXPECT_EQ(names(byName[0]), (QStringList{QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("b")}));

    const QStringList members{QStringLiteral("slow"), QStringLiteral("untested"), QStringLiteral("failed"),
                              QStringLiteral("fast")};
    // Compared as plain numbers, -1 would put the failed proxy first. The wanted order is measured
    // delays ascending, 80 before 120, then no result, then failed.
    const DelayMap map = delays(kUrl, {{QStringLiteral("slow"), 120},
                                       {QStringLiteral("failed"), -1},
                                       {QStringLiteral("fast"), 80},
                                       {QStringLiteral("untested"), std::nullopt}});
    const QList<Group> groups{group(QStringLiteral("G"), GroupType::Selector, members)};
    EXPECT_EQ(names(computeSort(kUrl, map, groups, {}, ProxiesSortType::delay)[0]),
              (QStringList{QStringLiteral("fast"), QStringLiteral("slow"), QStringLiteral("untested"),
                           QStringLiteral("failed")}));
    EXPECT_EQ(names(computeSort(kUrl, map, groups, {}, ProxiesSortType::none)[0]), members);
    // The group's own test URL, when set, picks the delays.
    const QList<Group> own{
        group(QStringLiteral("G"), GroupType::Selector, members, {}, QStringLiteral(" ") + kInnerUrl)};
    // There are no delays under kUrl, so the proxy with 5 comes first only if the group's URL is
    // used. That URL carries a leading space, which has to be trimmed to match the key.
    const DelayMap inner = delays(kInnerUrl, {{QStringLiteral("failed"), 5}});
    EXPECT_EQ(names(computeSort(kUrl, inner, own, {}, ProxiesSortType::delay)[0]).first(), u"failed");
}

TEST(Tasks, NestedGroupsResolveThroughTheirChoice)
{
    // Outer chooses Inner; Inner (url-test, own test URL) uses b.
    const QList<Group> groups{
        group(QStringLiteral("Outer"), GroupType::Selector, {QStringLiteral("Inner"), QStringLiteral("a")}),
        group(QStringLiteral("Inner"), GroupType::URLTest, {QStringLiteral("a"), QStringLiteral("b")},
              QStringLiteral("b"), kInnerUrl),
    };
    // A Selector's choice comes from this map; Inner, a URLTest group, is not in it and uses its
    // now value. The walk goes Outer, Inner, b, and the test URL comes from Inner because Outer
    // has none.
    const Map<QString, QString> selected{{QStringLiteral("Outer"), QStringLiteral("Inner")}};
    EXPECT_EQ(computeRealSelectedProxyState(QStringLiteral("Outer"), groups, selected),
              (SelectedProxyState{QStringLiteral("b"), true, kInnerUrl}));
    EXPECT_EQ(computeRealSelectedProxyState(QString(), groups, selected), (SelectedProxyState{}));
    // A name that is no group resolves to itself without a test URL, so its delay is read under
    // the default URL, as the 7 below shows.
    EXPECT_EQ(computeRealSelectedProxyState(QStringLiteral("a"), groups, selected),
              (SelectedProxyState{QStringLiteral("a"), true, std::nullopt}));

    DelayMap map = delays(kInnerUrl, {{QStringLiteral("b"), 42}});
    // b has a second delay under the default URL: getting 42 instead of 999 shows that Inner's URL
    // was used. An unknown name reads as delay 0.
    map.insert(kUrl, Map<QString, std::optional<qint64>>{{QStringLiteral("b"), 999}, {QStringLiteral("a"), 7}});
    EXPECT_EQ(computeProxyDelayState(map, groups, QStringLiteral("Inner"), selected, kUrl), (DelayState{42, true}));
    EXPECT_EQ(computeProxyDelayState(map, groups, QStringLiteral("a"), selected, kUrl), (DelayState{7, true}));
    EXPECT_EQ(computeProxyDelayState(map, groups, QStringLiteral("none"), selected, kUrl), (DelayState{0, true}));
}

TEST(Tasks, GroupsThatChooseEachOtherStop)
{
    const QList<Group> groups{
        group(QStringLiteral("A"), GroupType::Selector, {QStringLiteral("B")}),
        group(QStringLiteral("B"), GroupType::Selector, {QStringLiteral("A")}, std::nullopt, kInnerUrl),
        group(QStringLiteral("Self"), GroupType::Fallback, {QStringLiteral("Self")}, QStringLiteral("Self")),
    };
    const Map<QString, QString> selected{{QStringLiteral("A"), QStringLiteral("B")},
                                         {QStringLiteral("B"), QStringLiteral("A")}};
    // The walk goes from A to B and stops there because B leads back to A. B's test URL is not
    // picked up on the way.
    EXPECT_EQ(computeRealSelectedProxyState(QStringLiteral("A"), groups, selected),
              (SelectedProxyState{QStringLiteral("B"), true, std::nullopt}));
    EXPECT_EQ(computeRealSelectedProxyState(QStringLiteral("Self"), groups, selected),
              (SelectedProxyState{QStringLiteral("Self"), true, std::nullopt}));
    // Sorting by delay meets the same circles, so what counts here is that the call returns, with
    // the three groups still present.
    EXPECT_EQ(computeSort(kUrl, {}, groups, selected, ProxiesSortType::delay).size(), 3);
}

TEST(Tasks, ShakingProfileFindsOrphans)
{
    QTemporaryDir home;
    const AppPath paths({home.path(), home.path(), home.path(), home.path()});
    for (const QString& file : {paths.getProfilePath(1), paths.getProfilePath(3), paths.profilesPath() + "/notes.txt",
                                paths.getProvidersRootPath() + "/2.yaml", paths.getProvidersRootPath() + "/9.yaml",
                                paths.getScriptPath(5), paths.getScriptPath(6)}) {
        file_ext::safeWriteAsString(file, QStringLiteral("x"));
    }
    // Profiles 1 and 2 and script 5 are in use. providers/2.yaml stays although profile 2 has no
    // file of its own here, while notes.txt is an orphan because its name matches no profile in
    // use.
    const QStringList orphans = testing::awaitTask(shakingProfileTask({1, 2}, {5}, paths));
    QStringList relative;
    for (const QString& path : orphans) {
        relative.append(QDir(home.path()).relativeFilePath(QDir::fromNativeSeparators(path)));
    }
    // Sorted so that the comparison does not depend on the order in which the task lists the
    // files.
    relative.sort();
    EXPECT_EQ(relative, (QStringList{QStringLiteral("profiles/3.yaml"), QStringLiteral("profiles/notes.txt"),
                                     QStringLiteral("profiles/providers/9.yaml"), QStringLiteral("scripts/6.js")}));

    QTemporaryDir empty;
    // No profile, provider or script folder was created here, which gives an empty list and no
    // error.
    EXPECT_TRUE(testing::awaitTask(shakingProfileTask({}, {}, AppPath({empty.path(), {}, {}, {}}))).isEmpty());
}

TEST(Tasks, EncodeLogs)
{
    const QList<Log> logs{
        {LogLevel::info, QStringLiteral("[DNS] resolve example.org"), QStringLiteral("2024-01-02 03:04:05")},
        {LogLevel::error, QStringLiteral("dial 8.8.8.8:53"), QStringLiteral("2024-01-02 03:04:06")},
    };
    EXPECT_EQ(testing::awaitTask(encodeLogsTask(logs)),
              u"Log(logLevel: LogLevel.info, payload: [DNS] resolve ****, dateTime: 2024-01-02 03:04:05)\n"
              u"Log(logLevel: LogLevel.error, payload: dial 8.***.***.*8:53, dateTime: 2024-01-02 03:04:06)");
    EXPECT_EQ(encodeLogs({}), QString());
}

TEST(Tasks, EncodeYamlAndNormalize)
{
    EXPECT_EQ(testing::awaitTask(encodeYamlTask(Json{{"mixed-port", 7892}})), u"mixed-port: 7892\n");
    // A list at the top is no error and gives an empty map.
    EXPECT_EQ(normalizeStringKeyMap(Json::array({1, 2})), Json::object());
    const Json nested = {{"1", {{"2", Json::array({Json{{"3", true}}})}}}};
    // The keys are text already, so a map inside a list inside a map has to come back unchanged.
    EXPECT_EQ(normalizeStringKeyMap(nested), nested);
}

} // namespace
} // namespace korvel::profile
