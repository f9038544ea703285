/*
 * Checks a generator whose ids hold milliseconds since an epoch above a 12-bit sequence number.
 * Apart from the thread test, the generator reads a lambda over a local microsecond counter, so
 * time moves only when the test changes it.
 */
#include "util/snowflake.h"

#include "base/errors.h"

#include <QList>
#include <QSet>

#include <gtest/gtest.h>

#include <thread>

namespace korvel {
namespace {

constexpr qint64 kEpochUs = Snowflake::epochMs * 1000;

TEST(Snowflake, LayoutAndSequenceWithinOneMillisecond)
{
    qint64 now = kEpochUs;
    Snowflake gen([&] { return now; });
    // At the epoch the time part is 0. The 4096 is bit 12, just above the sequence in bits 0 to
    // 11. One millisecond later the time part, from bit 22 up, is 1 and the sequence restarts at
    // 0.
    EXPECT_EQ(gen.id(), 4096);
    EXPECT_EQ(gen.id(), 4097);
    now += 1000;
    EXPECT_EQ(gen.id(), (qint64{1} << 22) | 4096);
}

TEST(Snowflake, The4097thIdWaitsForTheNextMillisecond)
{
    qint64 now = kEpochUs + 5000;
    int readsAfterWrap = 0;
    bool wrapped = false;
    Snowflake gen([&] {
        // The counter runs only once wrapped is set, so the first 4096 ids share one millisecond,
        // and the third read after that moves the clock from 5 ms to 6 ms.
        if (wrapped && ++readsAfterWrap == 3) {
            now += 1000; // the clock moves on after a few busy reads
        }
        return now;
    });
    qint64 last = 0;
    for (int i = 0; i < 4096; ++i) {
        last = gen.id();
    }
    EXPECT_EQ(last & 0xFFF, 4095);
    wrapped = true;
    const qint64 next = gen.id();
    EXPECT_EQ(next & 0xFFF, 0);
    EXPECT_EQ(next >> 22, 6);
    EXPECT_GT(next, last);
}

TEST(Snowflake, ClockGoingBackFailsAndKeepsState)
{
    qint64 now = kEpochUs + 10'000;
    Snowflake gen([&] { return now; });
    const qint64 first = gen.id();
    now -= 3000;
    try {
        gen.id();
        FAIL();
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.message(), u"Clock moved backwards. Refusing to generate id for 3 milliseconds");
    }
    now += 3000;
    // The refused call must not have used up a sequence number or changed the remembered time.
    EXPECT_EQ(gen.id(), first + 1);
}

TEST(Snowflake, ThreadsNeverDrawTheSameId)
{
    Snowflake gen;
    QList<qint64> a, b;
    std::thread t([&] {
        for (int i = 0; i < 20000; ++i) {
            a.append(gen.id());
        }
    });
    for (int i = 0; i < 20000; ++i) {
        b.append(gen.id());
    }
    t.join();
    QSet<qint64> all(a.begin(), a.end());
    all.unite(QSet<qint64>(b.begin(), b.end()));
    EXPECT_EQ(all.size(), 40000);
}

TEST(Snowflake, BuildIdKeepsAGivenId)
{
    qint64 now = kEpochUs;
    Snowflake gen([&] { return now; });
    EXPECT_EQ(gen.buildId(42), 42);
    // Passing 42 through did not consume a number, so the first generated id is still 4096.
    EXPECT_EQ(gen.buildId(std::nullopt), 4096);
}

} // namespace
} // namespace korvel
