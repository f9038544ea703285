// The logs list model: how a new copy of the ring reaches the list (rows inserted, rows dropped from the front of a
// full ring, or a reset), with the rows' masked texts.

#include "pages/home/logs_view.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace korvel::home {
namespace {

Log line(int i)
{
    Log log;
    log.logLevel = LogLevel::info;
    log.payload = QStringLiteral("[TCP] line %1 to www.example.com:443").arg(i);
    log.dateTime = QStringLiteral("2026-12-15 06:00:%1").arg(i % 60, 2, 10, QLatin1Char('0'));
    return log;
}

QList<Log> lines(int from, int to)
{
    QList<Log> out;
    for (int i = from; i < to; ++i) {
        out.append(line(i));
    }
    return out;
}

QStringList texts(const LogsModel& model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row) {
        out.append(model.index(row).data(LogsModel::TextRole).toString());
    }
    return out;
}

TEST(LogsModel, ACopyOfTheRingReachesTheListAsInsertsRemovalsOrAReset)
{
    const struct {
        const char* name;
        QList<Log> next;
        int removed; // rows removed from the front
        int inserted;
        bool reset;
    } cases[] = {
        {"appended", lines(0, 8), 0, 3, false},
        {"the full ring moved on by two", lines(2, 7), 2, 2, false},
        {"lines dropped from the front only", lines(3, 5), 3, 0, false},
        {"the same lines", lines(0, 5), 0, 0, false},
        {"a filtered copy", {line(1), line(3)}, 0, 0, true},
        {"emptied", {}, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogsModel model;
        model.setLogs(lines(0, 5));
        // The masked texts of the rows before the change.
        texts(model);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setLogs(c.next);
        EXPECT_EQ(reset.size(), c.reset ? 1 : 0);
        if (c.removed > 0) {
            ASSERT_EQ(removed.size(), 1);
            EXPECT_EQ(removed.first().at(1).toInt(), 0);
            EXPECT_EQ(removed.first().at(2).toInt(), c.removed - 1);
        } else {
            EXPECT_TRUE(removed.isEmpty());
        }
        if (c.inserted > 0) {
            ASSERT_EQ(inserted.size(), 1);
            EXPECT_EQ(inserted.first().at(2).toInt() - inserted.first().at(1).toInt() + 1, c.inserted);
        } else {
            EXPECT_TRUE(inserted.isEmpty());
        }
        // Every row shows its own line, masked.
        ASSERT_EQ(model.rowCount(), c.next.size());
        const QStringList shown = texts(model);
        for (int row = 0; row < c.next.size(); ++row) {
            EXPECT_EQ(model.at(row), c.next.at(row));
            EXPECT_TRUE(shown.at(row).startsWith(c.next.at(row).payload.left(12)));
            EXPECT_FALSE(shown.at(row).contains(QStringLiteral("example.com")));
        }
    }
}

// Equal lines repeat in a log; a ring that moved on is still told from one whose lines merely look alike.
TEST(LogsModel, RepeatedLinesAreNotMistakenForTheRingMovingOn)
{
    const Log a = line(1);
    const Log b = line(2);
    LogsModel model;
    model.setLogs({a, b, a, b});
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setLogs({a, b, a, b, a});
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_TRUE(reset.isEmpty());
    model.setLogs({b, a, b, a, a});
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed.first().at(2).toInt(), 0);
    ASSERT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.at(4), a);
    EXPECT_EQ(model.at(0), b);
}

} // namespace
} // namespace korvel::home
