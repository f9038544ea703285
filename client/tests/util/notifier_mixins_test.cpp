/*
 * Checks when a state holder tells its watchers about a new value. A small notifier counts the
 * notifications, so the tests can set or update a state and read off whether the change was taken
 * as one. Records are compared by value, collections by identity.
 */
#include "util/notifier_mixins.h"

#include "models/config.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>

namespace korvel {
namespace {

// A minimal notifier in the shape the state container gives: it tells its watchers (counts) when asked to.
template <class T>
class TestNotifier : public AutoDisposeNotifierMixin<TestNotifier<T>, T> {
public:
    explicit TestNotifier(T initial) : _state(std::move(initial)) {}
    const T& state() const { return _state; }
    void setState(T next)
    {
        // The decision needs both the old and the new value, so it must come before the move,
        // which overwrites one and empties the other.
        const bool tell = this->updateShouldNotify(_state, next);
        _state = std::move(next);
        notified += tell ? 1 : 0;
    }
    int notified = 0;

private:
    T _state;
};

TEST(NotifierMixins, RecordsCompareByValue)
{
    TestNotifier<WindowProps> window(WindowProps{});
    window.update([](const WindowProps& w) { return std::optional<WindowProps>(w); });
    EXPECT_EQ(window.notified, 0);
    window.update([](WindowProps w) {
        w.width = 800;
        return std::optional<WindowProps>(w);
    });
    EXPECT_EQ(window.notified, 1);
    EXPECT_EQ(window.value().width, 800);
}

TEST(NotifierMixins, NullBuilderKeepsTheSelection)
{
    TestNotifier<std::optional<QString>> selected(QStringLiteral("a"));
    // The state is itself optional, so the outer empty optional means "no change", which is
    // different from choosing an empty selection.
    selected.update([](const std::optional<QString>&) { return std::optional<std::optional<QString>>(); });
    EXPECT_EQ(selected.value(), QStringLiteral("a"));
    EXPECT_EQ(selected.notified, 0);
}

TEST(NotifierMixins, CollectionsCompareByIdentity)
{
    const QList<int> groups{1, 2};
    TestNotifier<QList<int>> notifier(groups);
    // Copies of a QList share their data until one is modified, so the copy passed here still
    // counts as the same collection.
    notifier.setState(groups); // the same collection again
    EXPECT_EQ(notifier.notified, 0);
    notifier.setState(QList<int>{1, 2}); // a new one with equal elements
    EXPECT_EQ(notifier.notified, 1);

    FixedList<int> ring(3, {1});
    TestNotifier<FixedList<int>> logs(ring);
    logs.setState(ring);
    EXPECT_EQ(logs.notified, 0);
    FixedList<int> copy = ring.copyWith();
    copy.add(2);
    logs.setState(copy);
    EXPECT_EQ(logs.notified, 1);
}

TEST(NotifierMixins, NaNAlwaysNotifies)
{
    TestNotifier<double> width(1.0);
    width.setState(1.0);
    EXPECT_EQ(width.notified, 0);
    width.setState(std::nan(""));
    // NaN is not equal to itself, so setting it a second time notifies again: once for 1.0 to NaN
    // and once for NaN to NaN.
    width.setState(std::nan(""));
    EXPECT_EQ(width.notified, 2);
}

} // namespace
} // namespace korvel
