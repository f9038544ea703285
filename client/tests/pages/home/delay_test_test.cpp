// The delay-test routines: which members and group are worth testing (tables), and the tests themselves against the
// stand-in core as a process: the pending mark, the stored result, nested groups, failures and the bound of 50.

#include "actions_fixture.h"

#include "pages/home/delay_test.h"

#include <algorithm>

namespace korvel::home {
namespace {

using actions::testing::ActionsFixture;
using actions::testing::awaitTask;
using actions::testing::kWaitMs;
using actions::testing::waitUntil;
using korvel::testing::start;

// Without a type this gives an ordinary member, neither built in nor a group, which is what most
// tests here need.
Proxy proxy(const QString& name, const QString& type = QStringLiteral("Shadowsocks"))
{
    return Proxy{name, type, std::nullopt};
}

QStringList namesOf(const QList<Proxy>& proxies)
{
    QStringList out;
    for (const Proxy& p : proxies) {
        out.append(p.name);
    }
    return out;
}

TEST(DelayTestChoices, BuiltinNamesAreUntestableInAnyCaseAndGroupTypesMatchExactly)
{
    struct Case {
        const char* name;
        const char* type;
        bool builtin;
        bool group;
    };
    // Being a group depends on the type in its exact spelling: Auto is one as URLTest but not as
    // urltest.
    const Case cases[] = {
        {"DIRECT", "Direct", true, false},         {"direct", "Direct", true, false},
        {"Reject-Drop", "Reject", true, false},    {"PASS", "Pass", true, false},
        {"compatible", "Compatible", true, false}, {"HK 01", "Shadowsocks", false, false},
        {"Auto", "URLTest", false, true},          {"Auto", "urltest", false, false},
        {"Pick", "Selector", false, true},         {"Chain", "Relay", false, true},
        {"Fb", "Fallback", false, true},           {"Lb", "LoadBalance", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.type);
        const Proxy p = proxy(QString::fromUtf8(c.name), QString::fromUtf8(c.type));
        EXPECT_EQ(isBuiltinUntestableProxy(p), c.builtin);
        EXPECT_EQ(isGroupProxy(p), c.group);
    }
}

TEST(DelayTestChoices, SelectableMembersKeepOrderAndDropBuiltinsAndGroups)
{
    // The members direct and REJECT go as built-ins and Auto goes as a group, while x stays
    // because its type is not spelled exactly. B before A shows that nothing is sorted.
    const QList<Proxy> members = {proxy("B"), proxy("direct", "Direct"), proxy("Auto", "URLTest"),
                                  proxy("A"), proxy("x", "urltest"),     proxy("REJECT", "Reject")};
    EXPECT_EQ(namesOf(selectableDelayTestProxies(members)), (QStringList{"B", "A", "x"}));
    EXPECT_TRUE(selectableDelayTestProxies({}).isEmpty());
}

TEST(DelayTestChoices, PreferredGroupIsTheNamedOneElseTheFirst)
{
    Group first;
    first.name = QStringLiteral("Proxy");
    Group second;
    second.name = QStringLiteral("Auto");
    const QList<Group> groups = {first, second};
    struct Case {
        const char* label;
        std::optional<QString> name;
        QString expected;
    };
    // A name has to match exactly, so auto does not find Auto and falls back to the first group.
    const Case cases[] = {
        {"named", QStringLiteral("Auto"), QStringLiteral("Auto")},
        {"absent", std::nullopt, QStringLiteral("Proxy")},
        {"empty", QString(), QStringLiteral("Proxy")},
        {"unknown", QStringLiteral("Nope"), QStringLiteral("Proxy")},
        {"case differs", QStringLiteral("auto"), QStringLiteral("Proxy")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::optional<Group> chosen = preferredDelayTestGroup(c.name, groups);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->name, c.expected);
    }
    // With no groups there is nothing to fall back to, so even a given name yields no group.
    EXPECT_FALSE(preferredDelayTestGroup(QStringLiteral("Proxy"), {}));
}

class DelayTestTest : public ActionsFixture {
protected:
    // Looks up the address first and then the proxy. A proxy never tested and an entry without a
    // value both give nullopt. The local map keeps the pointers returned by find() valid until the
    // return.
    std::optional<qint64> stored(const QString& url, const QString& name)
    {
        const DelayMap delays = container->read(providers::delayDataSourceProvider);
        const auto* byProxy = delays.find(url);
        if (!byProxy) {
            return std::nullopt;
        }
        const std::optional<qint64>* value = byProxy->find(name);
        return value ? *value : std::nullopt;
    }

    const QString url = QStringLiteral("http://127.0.0.1/generate_204");
};

TEST_F(DelayTestTest, OneTestStoresThePendingMarkThenTheMeasuredValue)
{
    // The order matters: the core has to be connected before a profile can be applied, and the
    // groups are read from it after that.
    connectWithSubscription();
    ASSERT_TRUE(awaitTask(actions->setup().applyProfile(true), kWaitMs));
    awaitTask(actions->proxies().updateGroups(), kWaitMs);
    // Holds the core's answer back for 100 ms, so the pending mark stays long enough for the
    // polling below to see it.
    writeControl(Json{{"delay", {{"asyncTestDelay", 100}}}});

    auto test = start(proxyDelayTest(*actions, proxy("A"), url));
    ASSERT_TRUE(waitUntil([&] { return stored(url, QStringLiteral("A")).has_value(); }, kWaitMs));
    // 0 is the pending mark. It is stored before the answer, and the measured value replaces it.
    EXPECT_EQ(stored(url, QStringLiteral("A")), 0);
    ASSERT_TRUE(waitUntil([&] { return test->done; }, kWaitMs));
    const std::optional<qint64> value = stored(url, QStringLiteral("A"));
    ASSERT_TRUE(value);
    // The stand-in's delays lie between 30 and 300 ms and are stored as measured.
    EXPECT_GE(*value, 30);
    EXPECT_LT(*value, 300);
}

TEST_F(DelayTestTest, AGroupMemberIsTestedThroughTheProxyItChooses)
{
    connectWithSubscription();
    ASSERT_TRUE(awaitTask(actions->setup().applyProfile(true), kWaitMs));
    awaitTask(actions->proxies().updateGroups(), kWaitMs);
    // The group's choice has to be set before the test, since it decides which proxy is measured.
    actions->proxies().updateCurrentSelectedMap(QStringLiteral("Proxy"), QStringLiteral("B"));

    awaitTask(proxyDelayTest(*actions, proxy("Proxy", "Selector"), url), kWaitMs);
    // Above 0 rules out three things at once: no entry, which value_or turns into 0, the pending
    // mark 0 and the timeout -1.
    EXPECT_TRUE(stored(url, QStringLiteral("B")).value_or(0) > 0);
    EXPECT_FALSE(stored(url, QStringLiteral("Proxy")).has_value());
}

TEST_F(DelayTestTest, AFailedCallIsStoredAsTimeoutAndNeverThrown)
{
    connectWithSubscription();
    // The scripted error answers every delay test, so the proxies need not exist in the core and
    // no profile is applied.
    writeControl(Json{{"error", {{"asyncTestDelay", {{"code", "boom"}, {"message", "broken"}}}}}});
    EXPECT_NO_THROW(awaitTask(delayTest(*actions, {proxy("A"), proxy("B")}, url), kWaitMs));
    // Both have to end at -1; a value of 0 would leave the proxy pending for good.
    EXPECT_EQ(stored(url, QStringLiteral("A")), -1);
    EXPECT_EQ(stored(url, QStringLiteral("B")), -1);
}

TEST_F(DelayTestTest, AnEmptyListTestsNothingAndStillRaisesTheSortCounter)
{
    // No connection is made in this test, because an empty list has nothing to ask the core.
    const qint64 before = container->read(providers::sortNumProvider);
    awaitTask(delayTest(*actions, {}, url), kWaitMs);
    EXPECT_EQ(container->read(providers::sortNumProvider), before + 1);
    EXPECT_TRUE(container->read(providers::delayDataSourceProvider).isEmpty());
}

TEST_F(DelayTestTest, AtMostFiftyTestsAreInFlightAndEveryProxyGetsItsResult)
{
    connectWithSubscription();
    // The slow answers keep a whole chunk pending together, so that the peak can be observed.
    writeControl(Json{{"delay", {{"asyncTestDelay", 150}}}});
    QList<Proxy> many;
    // At 50 to a chunk, 120 proxies make three chunks: 50, 50 and 20.
    for (int i = 0; i < 120; ++i) {
        many.append(proxy(QStringLiteral("n%1").arg(i)));
    }
    const qint64 before = container->read(providers::sortNumProvider);
    int most = 0;
    int chunksSeen = 0;
    int lastPending = 0;
    // Declared after the counters that the callback refers to, so it is destroyed before them.
    QObject watcher;
    container->changes(providers::delayDataSourceProvider, &watcher, [&](const DelayMap& delays) {
        int pending = 0;
        if (const auto* byProxy = delays.find(url)) {
            for (const auto& entry : *byProxy) {
                // Only an entry holding exactly 0 is pending; one without a value or with a result
                // does not count.
                pending += entry.second == std::optional<qint64>(0) ? 1 : 0;
            }
        }
        // A chunk is counted when the pending number rises from zero. Three in all therefore also
        // means that it fell back to zero in between: a chunk finishes before the next one starts.
        if (pending > lastPending && lastPending == 0) {
            ++chunksSeen;
        }
        lastPending = pending;
        most = std::max(most, pending);
    });
    auto run = start(delayTest(*actions, many, url));
    ASSERT_TRUE(waitUntil([&] { return run->done; }, kWaitMs));
    // Equality checks both sides: the limit is never exceeded, and a full chunk really runs at the
    // same time.
    EXPECT_EQ(most, kDelayTestChunkSize);
    EXPECT_EQ(chunksSeen, 3);
    for (int i = 0; i < 120; ++i) {
        // Unknown to the stand-in core, so each one fails, but each one was asked.
        EXPECT_EQ(stored(url, QStringLiteral("n%1").arg(i)), -1) << i;
    }
    // The counter goes up once for the whole run, not once for each chunk.
    EXPECT_EQ(container->read(providers::sortNumProvider), before + 1);
}

} // namespace
} // namespace korvel::home
