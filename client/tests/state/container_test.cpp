/*
 * Drives the state container through its public calls: providers say how an entry is built, a
 * Container holds the built entries, and callbacks bound to a QObject owner record what they are
 * told. A typical test subscribes, writes through notifier(...).setState and compares the recorded
 * values or a build counter with numbers worked out from the starting state. Time moves only by
 * hand: turns of the Qt event loop let unwatched entries go, and a ManualClock decides when
 * asynchronous builds finish. The providers at namespace scope are shared constants, while the
 * state lives in each test's own container.
 */
#include "state/container.h"

#include "base/record.h"
#include "async/clock.h"
#include "support/event_wait.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace korvel::state {
namespace {

using testing::awaitTask;

// Two fields, so that a test can change one and leave the other alone.
struct Point {
    qint64 x = 0;
    qint64 y = 0;
};
// Point declares no equality or text form of its own, yet the tests below compare points, key a
// family by them and expect a member name with the text Point(x: 1, y: 2).
KORVEL_RECORD(Point, KORVEL_FIELD(x), KORVEL_FIELD(y))
KORVEL_RECORD_DEFINE(Point)

// Lets the container drop what nothing holds any more.
void turnEventLoop()
{
    // The second pass picks up events that were posted while the first one ran.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Records what a watcher heard.
template <class T>
struct Heard {
    // Kept in order of arrival with repeats, so a comparison checks the count and the order as
    // well as the values.
    QList<T> values;
    auto fn()
    {
        // The closure points at this object, so it must stay alive at the same address while the
        // subscription can still call it.
        return [this](const T& v) { values.append(v); };
    }
};

// Starts at x = 1, y = 2 in each container that does not override it; the expected numbers in the
// tests below are worked out from that.
const NotifierProvider<ValueNotifier<Point>> pointProvider{
    "pointProvider", [] {
        return std::make_unique<ValueNotifier<Point>>(Point{1, 2});
    }};
// Starts as an empty list, so the first non-empty list written is a change.
const NotifierProvider<ValueNotifier<QList<qint64>>> listProvider{
    "listProvider", [] { return std::make_unique<ValueNotifier<QList<qint64>>>(); }};

// ---- equality suppression ------------------------------------------------------------------------------------

TEST(StateContainer, EqualRecordTellsNobody)
{
    // changes does not report the current value, so the list of heard values starts empty.
    Container container;
    QObject owner;
    Heard<Point> heard;
    container.changes(pointProvider, &owner, heard.fn());

    auto& point = container.notifier(pointProvider);
    // A separate object with the same fields as the starting state: silence here means the
    // comparison goes by value.
    point.setState(Point{1, 2});
    // The same rule holds for update, whose function gets the current state and returns the next
    // one.
    point.update([](Point p) { return p; });
    EXPECT_TRUE(heard.values.isEmpty());

    point.update([](Point p) {
        p.x = 5;
        return p;
    });
    // Only the third write differs, and y keeps its 2 because update started from the current
    // state.
    EXPECT_EQ(heard.values, QList<Point>({Point{5, 2}}));
}

// Tells its watchers only of a change of x.
class XNotifier : public Notifier<Point> {
public:
    Point build(Ref&) override { return Point{1, 2}; }
    // A move from (1, 2) to (1, 9) gives false, because y plays no part in the answer.
    bool updateShouldNotify(const Point& previous, const Point& next) const override { return previous.x != next.x; }
};

TEST(StateContainer, StateThatTellsNobodyIsStillKept)
{
    // Only a name is given; the starting state comes from XNotifier::build.
    const NotifierProvider<XNotifier> xOnly{"xOnly"};
    Container container;
    QObject owner;
    Heard<Point> heard;
    container.changes(xOnly, &owner, heard.fn());

    container.notifier(xOnly).setState(Point{1, 9});
    EXPECT_TRUE(heard.values.isEmpty());
    // The filter decides who is told, not what is stored: the new y of 9 must be readable although
    // no watcher heard of it.
    EXPECT_EQ(container.read(xOnly), (Point{1, 9}));
}

TEST(StateContainer, CollectionsNotifyByIdentity)
{
    Container container;
    QObject owner;
    Heard<QList<qint64>> heard;
    container.changes(listProvider, &owner, heard.fn());

    auto& list = container.notifier(listProvider);
    // Named so that both writes below pass the same list; copies of a QList share their data until
    // one is modified.
    const QList<qint64> held{1, 2};
    list.setState(held);
    list.setState(held);                // the same list object again
    list.setState(QList<qint64>{1, 2}); // a new list with equal elements
    // Going from the empty list to held counts once, the repeat counts nothing, and the equal but
    // separately built list counts again. Elements are not compared, unlike the fields of a
    // record.
    EXPECT_EQ(heard.values.size(), 2);
}

TEST(StateContainer, ValueGivesCurrentThenChanges)
{
    Container container;
    QObject owner;
    Heard<Point> heard;
    // value reports the current state on subscribing, where changes would stay silent until the
    // first write.
    container.value(pointProvider, &owner, heard.fn());
    container.notifier(pointProvider).setState(Point{3, 4});
    EXPECT_EQ(heard.values, QList<Point>({Point{1, 2}, Point{3, 4}}));
}

TEST(StateContainer, DerivedEqualResultTellsNobody)
{
    int builds = 0;
    // The counter tells a recomputation apart from a notification, which the watcher alone could
    // not.
    const Provider<bool> positive{"positive", [&builds](Ref& ref) {
                                      ++builds;
                                      return ref.watch(pointProvider).x > 0;
                                  }};
    Container container;
    QObject owner;
    Heard<bool> heard;
    container.changes(positive, &owner, heard.fn());

    // The first build happened on subscribing. Here x goes from 1 to 7, which forces a second
    // build, but 7 > 0 gives true again and so the change stops at this entry.
    container.notifier(pointProvider).setState(Point{7, 2});
    EXPECT_EQ(builds, 2); // recomputed, but still true
    EXPECT_TRUE(heard.values.isEmpty());

    container.notifier(pointProvider).setState(Point{-1, 2});
    EXPECT_EQ(heard.values, QList<bool>({false}));
}

TEST(StateContainer, ProjectionChangesOnlyWithItsPart)
{
    int builds = 0;
    const Provider<qint64> doubledX{"doubledX", [&builds](Ref& ref) {
                                        ++builds;
                                        // The selector narrows the dependency to x. Watching the
                                        // whole point would rebuild on a change of y too.
                                        return 2 * ref.watch(pointProvider, [](const Point& p) { return p.x; });
                                    }};
    Container container;
    QObject owner;
    Heard<qint64> heard;
    container.value(doubledX, &owner, heard.fn());

    // The selected part is still 1, so the build does not even run again.
    container.notifier(pointProvider).setState(Point{1, 99}); // only y changes
    EXPECT_EQ(builds, 1);
    container.notifier(pointProvider).setState(Point{4, 99});
    EXPECT_EQ(builds, 2);
    // 2 * 1 on subscribing, then 2 * 4 once x has changed.
    EXPECT_EQ(heard.values, QList<qint64>({2, 8}));
}

// ---- diamond and laziness -------------------------------------------------------------------------------------

TEST(StateContainer, DiamondRecomputesBottomOnce)
{
    int bottomBuilds = 0;
    // Both arms watch the same source and bottom watches both arms, so one write reaches bottom
    // along two paths.
    const Provider<qint64> left{"left", [](Ref& ref) { return ref.watch(pointProvider).x + 1; }};
    const Provider<qint64> right{"right", [](Ref& ref) { return ref.watch(pointProvider).x * 10; }};
    const Provider<qint64> bottom{"bottom", [&](Ref& ref) {
                                      ++bottomBuilds;
                                      return ref.watch(left) + ref.watch(right);
                                  }};
    Container container;
    QObject owner;
    Heard<qint64> heard;
    container.value(bottom, &owner, heard.fn());
    EXPECT_EQ(bottomBuilds, 1);

    container.notifier(pointProvider).setState(Point{2, 0});
    // A rebuild for each arm would count three and could expose a mix of new and old, such as 3 +
    // 10 = 13.
    EXPECT_EQ(bottomBuilds, 2);
    // With x = 1 the sum is 2 + 10 = 12, with x = 2 it is 3 + 20 = 23; no value in between is
    // heard.
    EXPECT_EQ(heard.values, QList<qint64>({12, 23}));
}

TEST(StateContainer, UnwatchedDerivedWaitsForItsRead)
{
    int builds = 0;
    const Provider<qint64> sum{"sum", [&builds](Ref& ref) {
                                   ++builds;
                                   const Point& p = ref.watch(pointProvider);
                                   return p.x + p.y;
                               }};
    Container container;
    // Declaring a provider and creating a container build nothing.
    EXPECT_EQ(builds, 0);
    EXPECT_EQ(container.read(sum), 3);
    // Served from the kept result: the event loop has not turned since the first read, and the
    // source has not changed.
    EXPECT_EQ(container.read(sum), 3);
    EXPECT_EQ(builds, 1);

    container.notifier(pointProvider).setState(Point{10, 2});
    container.notifier(pointProvider).setState(Point{20, 2});
    // With no watcher on sum, the two writes leave it out of date without recomputing it.
    EXPECT_EQ(builds, 1);
    // One build covers both writes and sees only the last state, 20 + 2.
    EXPECT_EQ(container.read(sum), 22);
    EXPECT_EQ(builds, 2);
}

TEST(StateContainer, WatcherChangesAreDeliveredInOrder)
{
    const NotifierProvider<ValueNotifier<qint64>> echo{"echo"};
    Container container;
    QObject owner;
    QStringList log;
    container.changes(pointProvider, &owner, [&](const Point& p) {
        log << QStringLiteral("point %1").arg(p.x);
        // Writes to a second entry while the change of the first is still being delivered. The
        // watcher of echo must wait until this callback has returned; a nested call would log
        // "echo 5" before "point done".
        container.notifier(echo).setState(p.x);
        log << QStringLiteral("point done");
    });
    container.changes(echo, &owner, [&](qint64 v) { log << QStringLiteral("echo %1").arg(v); });

    container.notifier(pointProvider).setState(Point{5, 0});
    EXPECT_EQ(log, QStringList({"point 5", "point done", "echo 5"}));
}

TEST(StateContainer, ReadingItselfFails)
{
    // The build needs the provider that is just being constructed, so it goes through a pointer
    // that is filled in before the first read.
    const Provider<int>* selfRef = nullptr;
    const Provider<int> loop{"loop", [&selfRef](Ref& ref) { return ref.watch(*selfRef); }};
    selfRef = &loop;
    Container container;
    // The entry asks for itself while it is being built. This has to end in an error, since
    // following the cycle would never finish.
    EXPECT_THROW(container.read(loop), StateError);
}

// ---- lifetime ------------------------------------------------------------------------------------------------

TEST(StateContainer, SubscriptionEndsWithItsOwner)
{
    Container container;
    Heard<Point> heard;
    // On the heap, so that it can be deleted halfway while the container and the recorder live on.
    auto* owner = new QObject;
    container.changes(pointProvider, owner, heard.fn());
    container.notifier(pointProvider).setState(Point{2, 2});
    // Ends the subscription without an explicit call: the write of (3, 3) after it must not reach
    // the recorder.
    delete owner;
    container.notifier(pointProvider).setState(Point{3, 3});
    EXPECT_EQ(heard.values, QList<Point>({Point{2, 2}}));
}

TEST(StateContainer, OwnerMayOutliveTheContainer)
{
    QObject owner;
    Heard<Point> heard;
    {
        // Destroyed at the end of this block, while the owner of its subscription is still alive.
        Container container;
        container.changes(pointProvider, &owner, heard.fn());
    }
    // Gives events left in the queue their chance to run now that the container is gone.
    turnEventLoop();
    EXPECT_TRUE(heard.values.isEmpty());
}

TEST(StateContainer, UnwatchedAutoDisposedEntryGoesAndStartsAfresh)
{
    int builds = 0;
    int disposed = 0;
    const Provider<qint64> x{"x", [&](Ref& ref) {
                                 ++builds;
                                 // Registered anew by each build, so the counter shows when the
                                 // result of a build is given up.
                                 ref.onDispose([&disposed] { ++disposed; });
                                 return ref.watch(pointProvider).x;
                             }};
    Container container;
    auto owner = std::make_unique<QObject>();
    // Builds the entry and holds it through the owner, although the callback does nothing.
    container.value(x, owner.get(), [](qint64) {});
    turnEventLoop();
    EXPECT_EQ(disposed, 0); // watched: stays

    // Takes away the last watcher. The entry is expected to be gone after the next turn of the
    // event loop.
    owner.reset();
    turnEventLoop();
    EXPECT_EQ(disposed, 1);
    EXPECT_EQ(container.read(x), 1);
    // The read found no entry and built a second one, giving 1 from the starting point again.
    EXPECT_EQ(builds, 2);
}

TEST(StateContainer, KeptAliveNotifierKeepsItsStateWhileUnwatched)
{
    Container container;
    // No watcher holds this entry, and pointProvider was declared without naming a lifetime. Its
    // state must still survive the turn instead of falling back to (1, 2).
    container.notifier(pointProvider).setState(Point{9, 9});
    turnEventLoop();
    EXPECT_EQ(container.read(pointProvider), (Point{9, 9}));
}

TEST(StateContainer, SourceStaysWhileADerivedEntryReadsIt)
{
    // Set to go when unwatched, and no callback is bound to it directly: plusOne watching it is
    // what must hold it.
    const NotifierProvider<ValueNotifier<qint64>> counter{
        "counter", [] { return std::make_unique<ValueNotifier<qint64>>(); }, Lifetime::autoDispose};
    const Provider<qint64> plusOne{"plusOne", [&counter](Ref& ref) { return ref.watch(counter) + 1; }};
    Container container;
    QObject owner;
    Heard<qint64> heard;
    container.value(plusOne, &owner, heard.fn());
    container.notifier(counter).setState(4);
    turnEventLoop();
    // A dropped counter would be rebuilt by this read and start at 0 again.
    EXPECT_EQ(container.read(counter), 4);
    // 0 + 1 on subscribing, then 4 + 1.
    EXPECT_EQ(heard.values, QList<qint64>({1, 5}));
}

// ---- families ------------------------------------------------------------------------------------------------

TEST(StateContainer, FamilyMembersAreKeyedByArgument)
{
    int builds = 0;
    // Each call of times(n) makes a provider object; the container finds the entry by its key, so
    // two objects made from the same argument reach the same entry.
    const Family<qint64, Provider<qint64>> times{"times", [&builds](Ref& ref, qint64 factor) {
                                                     ++builds;
                                                     return ref.watch(pointProvider).x * factor;
                                                 }};
    Container container;
    QObject owner;
    container.value(times(3), &owner, [](qint64) {});
    // 1 * 3, taken from the entry that the subscription above already built.
    EXPECT_EQ(container.read(times(3)), 3);
    EXPECT_EQ(builds, 1); // the same member
    // Another argument means another entry, with a build of its own.
    EXPECT_EQ(container.read(times(4)), 4);
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(times(3).key(), times(3).key());
    EXPECT_FALSE(times(3).key() == times(4).key());
}

TEST(StateContainer, FamilyMemberNames)
{
    // An optional argument covers both forms of the name: the bare number when it is set, and null
    // when it is not.
    const Family<std::optional<qint64>, Provider<int>> byId{"scriptProvider",
                                                            [](Ref&, std::optional<qint64>) { return 0; }};
    const Family<Point, Provider<int>> byPoint{"pointFamily", [](Ref&, Point) { return 0; }};
    const Family<QString, Provider<int>> byText{"queryProvider", [](Ref&, QString) { return 0; }};
    EXPECT_EQ(byId(3).name(), "scriptProvider(3)");
    EXPECT_EQ(byId(std::nullopt).name(), "scriptProvider(null)");
    EXPECT_EQ(byText(QStringLiteral("abc")).name(), "queryProvider(abc)");
    // The argument's own text goes between the parentheses, here that of the record.
    EXPECT_EQ(byPoint(Point{1, 2}).name(), "pointFamily(Point(x: 1, y: 2))");
    // Two points built separately give the same key, so a record argument is compared by its
    // fields.
    EXPECT_EQ(byPoint(Point{1, 2}).key(), byPoint(Point{1, 2}).key());
}

TEST(StateContainer, FamilyNotifiersHoldOneStatePerKey)
{
    // keepAlive lets a member survive without a watcher; the next test has the same family with
    // autoDispose.
    const Family<QString, NotifierProvider<ValueNotifier<bool>>> flags{
        "flags", [](QString) { return std::make_unique<ValueNotifier<bool>>(false); }, Lifetime::keepAlive};
    Container container;
    // The provider made by flags("a") is a temporary, yet the state stays in the container under
    // its key.
    container.notifier(flags(QStringLiteral("a"))).setState(true);
    turnEventLoop();
    EXPECT_TRUE(container.read(flags(QStringLiteral("a"))));
    // The write to "a" must not leak into "b", which starts at false.
    EXPECT_FALSE(container.read(flags(QStringLiteral("b"))));
}

TEST(StateContainer, UnwatchedFamilyMemberStartsOverAfterTheTurn)
{
    const Family<QString, NotifierProvider<ValueNotifier<bool>>> flags{
        "flags", [](QString) { return std::make_unique<ValueNotifier<bool>>(false); }, Lifetime::autoDispose};
    Container container;
    container.notifier(flags(QStringLiteral("a"))).setState(true);
    // Before the event loop turns, the unwatched member still has the state just written.
    EXPECT_TRUE(container.read(flags(QStringLiteral("a"))));
    turnEventLoop();
    // The member was dropped during the turn, so this read builds a new one that starts at false.
    EXPECT_FALSE(container.read(flags(QStringLiteral("a"))));
}

// ---- asynchronous entries -----------------------------------------------------------------------------------

// A value handed out once the test's clock has moved on by ms.
QCoro::Task<qint64> delayed(ManualClock& clock, qint64 value, qint64 ms)
{
    // The coroutine holds the clock by reference across this wait, so the clock must outlive it.
    // The tests declare the clock before the container, which makes it the last of the two to be
    // destroyed.
    co_await clock.sleep(ms);
    co_return value;
}

// base is taken by value, so the coroutine keeps its own copy while suspended, whereas ref is only
// referred to.
QCoro::Task<qint64> doubled(Ref& ref, FutureProvider<qint64> base)
{
    const qint64 v = co_await ref.future(base);
    co_return v * 2;
}

// Starts at 0, which is why the first asynchronous results below are 0, or 100 where the build
// adds 100.
const NotifierProvider<ValueNotifier<qint64>> inputProvider{"inputProvider"};

TEST(StateContainer, NewestAsyncRequestWins)
{
    // Input 1 answers late, input 2 early: the late answer of the superseded request must not win.
    ManualClock clock;
    const FutureProvider<qint64> echo{"echo", [&clock](Ref& ref) {
                                          const qint64 input = ref.watch(inputProvider);
                                          // Input 1 needs 80 ms; the starting input 0 and input 2
                                          // need 10 ms each.
                                          return delayed(clock, input, input == 1 ? 80 : 10);
                                      }};
    Container container;
    QObject owner;
    QList<AsyncValue<qint64>> heard;
    container.changes(echo, &owner, [&heard](const AsyncValue<qint64>& v) { heard.append(v); });
    container.notifier(inputProvider).setState(1);
    // Both writes come before the clock moves, so the requests for 0, 1 and 2 overlap.
    container.notifier(inputProvider).setState(2);

    // The requests for 0 and 2 are both due now, and only the newest may set the state.
    clock.advance(10);
    EXPECT_EQ(container.read(echo), AsyncValue<qint64>::data(2));
    // The clock stands at 110 ms, past the 80 ms of input 1, whose answer must leave the 2 in
    // place.
    clock.advance(100);
    EXPECT_EQ(container.read(echo), AsyncValue<qint64>::data(2));
    ASSERT_EQ(heard.size(), 1); // loading again (without earlier data) reads as before: nothing to tell
    EXPECT_EQ(heard.last(), AsyncValue<qint64>::data(2));
}

TEST(StateContainer, AsyncLoadingCarriesThePreviousData)
{
    ManualClock clock;
    const FutureProvider<qint64> echo{"echo",
                                      [&clock](Ref& ref) { return delayed(clock, ref.watch(inputProvider), 5); }};
    Container container;
    QObject owner;
    QList<AsyncValue<qint64>> heard;
    container.value(echo, &owner, [&heard](const AsyncValue<qint64>& v) { heard.append(v); });
    clock.advance(5);
    container.notifier(inputProvider).setState(4);
    clock.advance(5);
    // The first loading has nothing to show. The second, caused by the write of 4, still carries
    // the 0 that was loaded before.
    EXPECT_EQ(heard, QList<AsyncValue<qint64>>({AsyncValue<qint64>::loading(), AsyncValue<qint64>::data(0),
                                                AsyncValue<qint64>::loading(0), AsyncValue<qint64>::data(4)}));
}

TEST(StateContainer, AsyncErrorKeepsThePreviousData)
{
    ManualClock clock;
    const FutureProvider<qint64> checked{"checked", [&clock](Ref& ref) {
                                             const qint64 input = ref.watch(inputProvider);
                                             if (input < 0) {
                                                 // Thrown by the build itself, before there is a
                                                 // task. The container has to turn it into an error
                                                 // state instead of letting it escape from setState.
                                                 throw ArgumentError(QStringLiteral("negative"));
                                             }
                                             return delayed(clock, input, 0);
                                         }};
    Container container;
    QObject owner;
    container.value(checked, &owner, [](const AsyncValue<qint64>&) {});
    // Lets the wait of 0 ms end, so that there is earlier data for the failure to keep.
    clock.advance(0);
    EXPECT_EQ(awaitTask(container.future(checked)), 0);

    container.notifier(inputProvider).setState(-1);
    const AsyncValue<qint64> failed = container.read(checked);
    EXPECT_TRUE(failed.hasError());
    EXPECT_EQ(failed.errorText(), "negative");
    // The error state still offers the 0 from the last success.
    EXPECT_EQ(failed.valueOrNull(), 0);
    // A caller waiting for the result gets the exception with its original type, not an error
    // value.
    EXPECT_THROW(awaitTask(container.future(checked)), ArgumentError);
}

TEST(StateContainer, AsyncBuildWaitsForAnotherAsyncEntry)
{
    ManualClock clock;
    const FutureProvider<qint64> base{"base",
                                      [&clock](Ref& ref) { return delayed(clock, ref.watch(inputProvider) + 100, 5); }};
    const FutureProvider<qint64> derived{"derived", [&base](Ref& ref) { return doubled(ref, base); }};
    Container container;
    // Asking for the future starts both builds, so the wait inside base is already pending when
    // the clock moves.
    QCoro::Task<qint64> first = container.future(derived);
    clock.advance(5);
    // (0 + 100) * 2.
    EXPECT_EQ(awaitTask(std::move(first)), 200);

    // derived never watches the input itself; the change has to reach it through base, giving (1 +
    // 100) * 2 = 202.
    container.notifier(inputProvider).setState(1);
    QCoro::Task<qint64> second = container.future(derived);
    clock.advance(5);
    EXPECT_EQ(awaitTask(std::move(second)), 202);
}

TEST(StateContainer, StreamEntryFollowsItsSinkUntilSuperseded)
{
    // The sinks are kept outside the build so that the test can play the source: first stays with
    // the first build, latest follows the newest.
    std::optional<Sink<qint64>> first;
    std::optional<Sink<qint64>> latest;
    int stopped = 0;
    const StreamProvider<qint64> stream{"stream", [&](Ref& ref, Sink<qint64> sink) {
                                            ref.watch(inputProvider);
                                            if (!first) {
                                                first = sink;
                                            }
                                            latest = sink;
                                            ref.onDispose([&stopped] { ++stopped; });
                                        }};
    Container container;
    QObject owner;
    container.value(stream, &owner, [](const AsyncValue<qint64>&) {});
    // The build has returned without sending a value, so the entry is still loading.
    EXPECT_TRUE(container.read(stream).isLoading());
    latest->data(7);
    EXPECT_EQ(container.read(stream), AsyncValue<qint64>::data(7));

    container.notifier(inputProvider).setState(3); // rebuilds: the first sink is superseded
    // A rebuild runs the clean-up registered by the build it replaces.
    EXPECT_EQ(stopped, 1);
    // Until the new sink sends something, the last value of the old one stays readable.
    EXPECT_EQ(container.read(stream).valueOrNull(), 7);
    first->data(1);
    latest->data(8);
    EXPECT_EQ(container.read(stream), AsyncValue<qint64>::data(8));
}

TEST(StateContainer, FutureOfAGoneContainerFails)
{
    ManualClock clock;
    const FutureProvider<qint64> never{"never", [&clock](Ref&) { return delayed(clock, 1, 1000); }};
    // On the heap, so that it can be destroyed while a task still waits for one of its entries.
    auto container = std::make_unique<Container>();
    QCoro::Task<qint64> waiting = container->future(never);
    // Fires only when the event loop runs, which is after the wait below has begun.
    QTimer::singleShot(0, [&container] { container.reset(); });
    // Without an error the waiting task would never finish, since its entry is gone with the
    // container.
    EXPECT_THROW(awaitTask(std::move(waiting)), StateError);
    // The build still sleeps; once it ends its value has no container to go to.
    clock.advance(1000);
}

// ---- overrides -----------------------------------------------------------------------------------------------

TEST(StateContainer, OverridesReplaceBuilds)
{
    const Provider<qint64> answer{"answer", [](Ref&) { return qint64(1); }};
    const Family<qint64, Provider<qint64>> square{"square", [](Ref&, qint64 n) { return n * n; }};
    // Four forms side by side: a notifier seeded with a state, a provider fixed to a value, a
    // whole family with another build, and one single member of that family.
    Container container({pointProvider.overrideWithValue(Point{7, 7}), answer.overrideWithValue(42),
                         square.overrideWith([](Ref&, qint64 n) { return -n; }), square(2).overrideWithValue(100)});
    EXPECT_EQ(container.read(pointProvider), (Point{7, 7}));
    EXPECT_EQ(container.read(answer), 42);
    EXPECT_EQ(container.read(square(3)), -3);
    // The override of the single member goes before that of its family, which would give -2.
    EXPECT_EQ(container.read(square(2)), 100);

    // A seeded notifier is still a notifier.
    container.notifier(pointProvider).setState(Point{1, 1});
    EXPECT_EQ(container.read(pointProvider), (Point{1, 1}));

    // Overrides belong to the container they were passed to; another one runs the original builds
    // and gives 1 and 3 * 3 = 9.
    Container plain;
    EXPECT_EQ(plain.read(answer), 1);
    EXPECT_EQ(plain.read(square(3)), 9);
}

TEST(StateContainer, InvalidateComputesAfresh)
{
    qint64 outside = 1;
    // Reads a plain variable that the container cannot observe, so a new value in it goes
    // unnoticed until the entry is invalidated.
    const Provider<qint64> snapshot{"snapshot", [&outside](Ref&) { return outside; }};
    Container container;
    QObject owner;
    Heard<qint64> heard;
    container.value(snapshot, &owner, heard.fn());
    outside = 2;
    container.invalidate(snapshot);
    // Computes 2 once more, which equals the state already told, so the watcher hears nothing
    // further.
    container.invalidate(snapshot); // unchanged since
    EXPECT_EQ(heard.values, QList<qint64>({1, 2}));
}

} // namespace
} // namespace korvel::state
