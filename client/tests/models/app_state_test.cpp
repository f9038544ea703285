/*
 * Tests the value types that hold the app's state: when a changed setup has to be applied again,
 * what a fresh state contains, and how records compare, hash and print. The setup cases start from
 * two equal states and change one or both, so the result depends on that change alone. The printed
 * forms are compared as exact text, so names and order of fields matter.
 */
#include "models/app_state.h"
#include "models/vm.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

Rule rule(qint64 id, const char* content)
{
    Rule r;
    r.id = id;
    r.content = QString::fromLatin1(content);
    return r;
}

// Both sides of each setup case start from this state. It leaves the overwrite type at its
// default, the one the cases call standard, yet carries a script as well, so a case that switches
// to script finds one to change.
SetupState baseState()
{
    SetupState s;
    s.profileId = 1;
    s.profileLastUpdateDate = 1700000000123;
    s.addedRules = {rule(1, "a.com"), rule(2, "b.com")};
    s.script = Script{9, QStringLiteral("Mine"), QDateTime(QDate(2024, 1, 1), QTime(0, 0))};
    return s;
}

TEST(SetupState, NeedSetup)
{
    struct Case {
        const char* name;
        std::function<void(SetupState& current, SetupState& last)> change;
        bool expected;
    } cases[] = {
        {"nothing changed", [](auto&, auto&) {}, false},
        {"other profile", [](auto& c, auto&) { c.profileId = 2; }, true},
        {"no profile any more", [](auto& c, auto&) { c.profileId.reset(); }, true},
        {"downloaded again", [](auto& c, auto&) { c.profileLastUpdateDate = 1700000000124; }, true},
        {"dns only, override off", [](auto& c, auto&) { c.dns.enable = !c.dns.enable; }, false},
        {"dns only, override on",
         [](auto& c, auto& l) {
             // The override is on in both states, so the switch itself is no difference and only
             // the changed DNS setting can ask for a setup.
             c.overrideDns = l.overrideDns = true;
             c.dns.ipv6 = !c.dns.ipv6;
         },
         true},
        {"override switched on", [](auto& c, auto&) { c.overrideDns = true; }, true},
        {"override switched off", [](auto&, auto& l) { l.overrideDns = true; }, true},
        {"standard: added rules reordered",
         [](auto& c, auto&) {
             // The same two rules in another order: order counts, so this is a change.
             c.addedRules = {c.addedRules[1], c.addedRules[0]};
         },
         true},
        {"standard: own rules and groups do not count",
         [](auto& c, auto&) {
             // Own rules and groups belong to the custom type and are ignored while the type is
             // standard.
             c.rules = {rule(3, "c.com")};
             c.proxyGroups = {ProxyGroup{}};
         },
         false},
        {"script: saved again",
         [](auto& c, auto& l) {
             // Both sides get the script type. Setting it on one side alone would already ask for
             // a setup and hide what this case is about.
             c.overwriteType = l.overwriteType = OverwriteType::script;
             c.script->lastUpdateTime = c.script->lastUpdateTime.addSecs(1);
         },
         true},
        {"script: renamed",
         [](auto& c, auto& l) {
             c.overwriteType = l.overwriteType = OverwriteType::script;
             c.script->label = QStringLiteral("Renamed");
         },
         true},
        {"script: added rules do not count",
         [](auto& c, auto& l) {
             c.overwriteType = l.overwriteType = OverwriteType::script;
             // The added rules differ now, two against none, but they have no say under the script
             // type.
             c.addedRules.clear();
         },
         false},
        {"custom: own rules",
         [](auto& c, auto& l) {
             c.overwriteType = l.overwriteType = OverwriteType::custom;
             c.rules = {rule(3, "c.com")};
         },
         true},
        {"custom: own groups",
         [](auto& c, auto& l) {
             c.overwriteType = l.overwriteType = OverwriteType::custom;
             c.proxyGroups = {ProxyGroup{}};
         },
         true},
        // The overwrite type alone decides which rules and groups the core gets.
        {"standard to custom with nothing else changed",
         [](auto& c, auto& l) {
             // Rules and script are removed from both sides, so the overwrite type is the single
             // difference left.
             c.addedRules = l.addedRules = {};
             c.script = l.script = std::nullopt;
             c.overwriteType = OverwriteType::custom;
         },
         true},
        {"custom back to standard", [](auto&, auto& l) { l.overwriteType = OverwriteType::custom; }, true},
    };
    for (const auto& c : cases) {
        // A fresh pair for each case, so no change carries over to the next one.
        SetupState current = baseState(), last = baseState();
        c.change(current, last);
        EXPECT_EQ(current.needSetup(last), c.expected) << c.name;
    }
    // With no earlier setup to compare with, the answer is false: a first setup has to be started
    // by other means.
    EXPECT_FALSE(baseState().needSetup(std::nullopt));
}

TEST(AppState, StartsEmptyAndConnecting)
{
    const AppState state;
    EXPECT_EQ(state.requests.maxLength(), 1000);
    EXPECT_EQ(state.logs.maxLength(), 1000);
    EXPECT_EQ(state.traffics.maxLength(), 30);
    EXPECT_TRUE(state.requests.isEmpty() && state.logs.isEmpty() && state.traffics.isEmpty());
    EXPECT_EQ(state.totalTraffic, (Traffic{0, 0}));
    EXPECT_EQ(state.coreStatus, CoreStatus::connecting);
    EXPECT_EQ(state.currentPageLabel, PageLabel::dashboard);
    EXPECT_EQ(state.authorizedTunEnable, TunAuthorizationState::none);

    // The copy starts equal, with an equal hash. Adding to its traffic list must make it differ,
    // which also shows that the copy does not write through to the original.
    AppState other = state;
    EXPECT_EQ(other, state);
    EXPECT_EQ(qHash(other), qHash(state));
    other.traffics.add(Traffic{1, 2});
    EXPECT_NE(other, state);
    // A delay that is known by name but has no value is kept as an entry and printed as null.
    other.delayMap.insert(QStringLiteral("http://t"), {{QStringLiteral("HK"), std::nullopt}});
    const QString text = toString(other);
    EXPECT_TRUE(text.startsWith(QStringLiteral("AppState(init: false, backBlock: false, currentPageLabel: "
                                               "PageLabel.dashboard, packages: [], sortNum: 0, viewSize: "
                                               "Size(width: 0.0, height: 0.0), sideWidth: 0.0, "
                                               "delayMap: {http://t: {HK: null}}, ")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("traffics: [Traffic(up: 1.0, down: 2.0)]")));
}

TEST(NavigationState, CurrentIndexIsTheLastItemOfThePage)
{
    const auto item = [](PageLabel label) {
        NavigationItem i;
        i.label = label;
        return i;
    };
    NavigationState state;
    state.navigationItems = {item(PageLabel::dashboard), item(PageLabel::proxies), item(PageLabel::proxies)};
    state.pageLabel = PageLabel::proxies;
    // Proxies stands at positions 1 and 2, and the later one wins.
    EXPECT_EQ(state.currentIndex(), 2);
    state.pageLabel = PageLabel::logs;
    // No item carries the logs page, so the index falls back to 0 and not to a negative value.
    EXPECT_EQ(state.currentIndex(), 0);
}

TEST(Callbacks, RecordsCompareFunctionsByIdentity)
{
    NavigationItem::Builder builder([](QWidget*) -> QWidget* { return nullptr; });
    NavigationItem a;
    a.builder = builder;
    // Copying the item keeps its builder's identity, so both items are equal and share a hash.
    NavigationItem b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // The new builder does the same as the old one but is made separately, so the two items
    // differ.
    b.builder = NavigationItem::Builder([](QWidget*) -> QWidget* { return nullptr; });
    EXPECT_NE(a, b);
    EXPECT_TRUE(toString(a).contains(QStringLiteral("builder: Closure")));

    int runs = 0;
    CommonMessage m{QStringLiteral("id"), QStringLiteral("Saved"), std::chrono::seconds(3),
                    MessageActionState{QStringLiteral("Undo"), [&] { ++runs; }}};
    m.actionState->action();
    EXPECT_EQ(runs, 1);
    // The message holds a function too, and comparing it with itself must still give equal.
    EXPECT_EQ(m, m);
    EXPECT_EQ(CommonMessage{}.duration, std::chrono::seconds(3));
}

TEST(VM, TuplesCompareByValueAndNameTheirTypes)
{
    const VM2<bool, qint64> a{true, 3};
    EXPECT_EQ(a, (VM2<bool, qint64>{true, 3}));
    EXPECT_NE(a, (VM2<bool, qint64>{true, 4}));
    EXPECT_EQ(qHash(a), qHash(VM2<bool, qint64>{true, 3}));
    // Checked while compiling: tuples with different type arguments cannot be compared at all,
    // instead of comparing unequal.
    static_assert(!std::equality_comparable_with<VM2<bool, qint64>, VM2<bool, double>>);
    // The type names in the text are not the C++ ones: qint64 prints as int, and further down
    // QString prints as String and an optional as "int?".
    EXPECT_EQ(toString(a), QStringLiteral("VM2<bool, int>(a: true, b: 3)"));

    using Lists = VM2<bool, QList<QString>>;
    EXPECT_EQ((Lists{false, {"x", "y"}}), (Lists{false, {"x", "y"}}));
    // The same elements in another order make a different list, and so a different tuple.
    EXPECT_NE((Lists{false, {"x", "y"}}), (Lists{false, {"y", "x"}}));
    EXPECT_EQ(toString(Lists{false, {"x"}}), QStringLiteral("VM2<bool, List<String>>(a: false, b: [x])"));

    const VM5<int, QString, std::optional<qint64>, Mode, Map<QString, bool>> five{
        1, "s", std::nullopt, Mode::rule, {{"k", true}}};
    EXPECT_EQ(toString(five), QStringLiteral("VM5<int, String, int?, Mode, Map<String, bool>>(a: 1, b: s, c: null, "
                                             "d: Mode.rule, e: {k: true})"));
    EXPECT_EQ((VM3<int, int, int>{1, 2, 3}), (VM3<int, int, int>{1, 2, 3}));
    // Only the last field differs, so a comparison that left it out would fail here.
    EXPECT_NE((VM4<int, int, int, int>{1, 2, 3, 4}), (VM4<int, int, int, int>{1, 2, 3, 5}));
}

} // namespace
} // namespace korvel
