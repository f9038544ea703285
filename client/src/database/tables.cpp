/*
 * Queues a table's shared writes on the connection or in a batch as functions that later run with
 * the session. They own their companions and conditions, since the caller's may be gone by then.
 */
#include "database/tables.h"

#include "base/assert.h"

namespace korvel::database {

QCoro::Task<qint64> Table::put(Companion companion) const
{
    KORVEL_ASSERT(&companion.table() == &_info, throw ArgumentError("A companion of another table"));
    return _connection.run(
        {_info.name()}, [companion = std::move(companion)](SqlSession& session) { return upsert(session, companion); });
}

QCoro::Task<int> Table::remove(Condition condition) const
{
    return _connection.run(deleteTouches(_info), [&info = _info, condition = std::move(condition)](SqlSession& s) {
        return deleteWhere(s, info, condition);
    });
}

// The order decides the fate of a new row that meets the condition: with preDelete it stays,
// otherwise the later deletion removes it too.
void Table::setAll(Batch& batch, QList<Companion> companions, Condition condition, bool preDelete) const
{
    const auto remove = [&info = _info, condition = std::move(condition)](SqlSession& s) {
        deleteWhere(s, info, condition);
    };
    if (preDelete) {
        batch.add(deleteTouches(_info), remove);
    }
    putAll(batch, std::move(companions));
    if (!preDelete) {
        batch.add(deleteTouches(_info), remove);
    }
}

void Table::putAll(Batch& batch, QList<Companion> companions) const
{
    // Checked before the upserts are queued, so a companion of another table is caught here and
    // not in the middle of the batch.
    for (const Companion& c : companions) {
        KORVEL_ASSERT(&c.table() == &_info, throw ArgumentError("A companion of another table"));
    }
    batch.add({_info.name()}, [companions = std::move(companions)](SqlSession& session) {
        for (const Companion& c : companions) {
            upsert(session, c);
        }
    });
}

} // namespace korvel::database
