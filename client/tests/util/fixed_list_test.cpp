/*
 * Checks a list that discards its oldest items beyond a maximum length, and a set of small helpers
 * for lists, sets and a cache. The tests use literal values and share no state.
 */
#include "util/fixed_list.h"
#include "util/list_ext.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(FixedList, KeepsTheNewestItems)
{
    FixedList<int> l(3);
    for (int i = 1; i <= 5; ++i) {
        l.add(i);
    }
    EXPECT_EQ(l.list(), QList<int>({3, 4, 5}));
    // The snapshot is a value of its own: adding 6 pushes 3 out of the list but leaves the
    // snapshot as it was.
    const QList<int> snapshot = l.list();
    l.add(6);
    EXPECT_EQ(snapshot, QList<int>({3, 4, 5}));
    EXPECT_EQ(l[0], 4);

    EXPECT_EQ(FixedList<int>(3, {1, 2, 3, 4, 5}).list(), QList<int>({3, 4, 5}));

    // A maximum length of 0 means no limit.
    FixedList<int> unbounded(0);
    for (int i = 0; i < 2000; ++i) {
        unbounded.add(i);
    }
    EXPECT_EQ(unbounded.size(), 2000);
}

TEST(FixedList, CopyIsIndependent)
{
    FixedList<int> a(2, {1});
    // The copy takes over the maximum length as well as the items.
    FixedList<int> b = a.copyWith();
    b.add(2);
    EXPECT_EQ(a.list(), QList<int>({1}));
    EXPECT_EQ(b.list(), QList<int>({1, 2}));
    EXPECT_EQ(b.maxLength(), 2);
    b.clear();
    EXPECT_TRUE(b.isEmpty());
}

TEST(ListExt, Operations)
{
    QList<int> l{1, 2, 3, 4};
    // Here too 0 means no limit, while 2 keeps the last two items and not the first two.
    list_ext::truncate(l, 0);
    EXPECT_EQ(l.size(), 4);
    list_ext::truncate(l, 2);
    EXPECT_EQ(l, QList<int>({3, 4}));

    EXPECT_EQ(list_ext::safeLast(QList<int>{}, -1), -1);

    QList<int> many(120);
    // The default chunk size shows in the numbers: 120 items split into 50, 50 and 20.
    const auto chunks = list_ext::chunks(many);
    ASSERT_EQ(chunks.size(), 3);
    EXPECT_EQ(chunks[2].size(), 20);
    EXPECT_TRUE(list_ext::chunks(QList<int>{}).isEmpty());

    // The target index counts after the removal: taking out 1 leaves 2, 3, 4, and inserting it at
    // index 2 gives 2, 3, 1, 4.
    EXPECT_EQ(list_ext::copyAndReorder(QList<int>{1, 2, 3, 4}, 0, 2), QList<int>({2, 3, 1, 4}));
    EXPECT_EQ(list_ext::separated(QList<int>{1, 2, 3}, 0), QList<int>({1, 0, 2, 0, 3}));

    QSet<int> s{1};
    list_ext::addOrRemove(s, 1);
    list_ext::addOrRemove(s, 2);
    EXPECT_EQ(s, QSet<int>({2}));

    QHash<QString, int> cache;
    int computed = 0;
    auto compute = [&] { return ++computed; };
    EXPECT_EQ(list_ext::updateCacheValue(cache, QStringLiteral("a"), compute), 1);
    // The second call finds the stored value, so compute does not run again.
    EXPECT_EQ(list_ext::updateCacheValue(cache, QStringLiteral("a"), compute), 1);
    EXPECT_EQ(computed, 1);
}

} // namespace
} // namespace korvel
