#pragma once

// The one background connection: a thread of its own that runs statements one at a time in the order they were
// issued. Callers on the owner's thread (the GUI thread) issue work as plain values and functions of plain values
// and await the result with QCoro; a write runs inside one transaction and, once committed, makes every watched
// query that reads one of its tables run again and deliver its new result on the owner's thread.
//
// Coroutines here build no lambdas (DEVELOPING.md, "Coroutines and asynchrony").
//
// The file opens at the first statement: the one-time clean-up flag is read from its store, then the opening
// (file, integrity check, version check, migrations) runs on the thread before any statement issued meanwhile. A
// failed opening is final: that statement and every later one fail with its error (DamagedError for a damaged
// file, see recovery.h).

#include "async/completion.h"
#include "base/errors.h"
#include "database/sql_session.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroFuture>
#include <QCoroTask>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

namespace korvel::database {

// Where the opening keeps the preference "db_legacy_rule_sanitized_v4" (the preference store's getBool/setBool).
struct SanitizedFlag {
    static inline const QString kKey = QStringLiteral("db_legacy_rule_sanitized_v4");

    std::function<QCoro::Task<std::optional<bool>>(QString key)> get;
    std::function<QCoro::Task<bool>(QString key, bool value)> set;
};

namespace detail {

// One watched query, seen by the connection without its row type.
struct WatchState {
    QSet<QString> tables;
    // Reads the query once and delivers the event.
    std::function<QCoro::Task<>()> runOnce;
    bool running = false;
    bool dirty = false;
    bool stopped = false;
    // The number of the latest write issued to one of its tables: a read queued before it may lack that write.
    quint64 lastWrite = 0;
};

} // namespace detail

// A list of writes that run as one transaction, in the order added.
class Batch {
public:
    void add(const QStringList& tables, std::function<void(SqlSession&)> write);

    bool isEmpty() const { return _writes.isEmpty(); }
    const QStringList& tables() const { return _tables; }
    // On the database thread, inside the caller's transaction.
    void apply(SqlSession& session) const;

private:
    QStringList _tables;
    QList<std::function<void(SqlSession&)>> _writes;
};

// Stops its query's deliveries when destroyed.
class QueryWatch {
public:
    QueryWatch() = default;
    explicit QueryWatch(std::shared_ptr<detail::WatchState> state) : _state(std::move(state)) {}
    QueryWatch(QueryWatch&&) = default;
    QueryWatch& operator=(QueryWatch&& other) noexcept;
    ~QueryWatch();

private:
    std::shared_ptr<detail::WatchState> _state;
};

class Connection : public QObject {
    Q_OBJECT

public:
    // Opens the file at path (SQLite creates it when missing) and brings it to the current schema.
    Connection(QString path, SanitizedFlag flag);
    // Runs the statements already issued, then ends the thread.
    ~Connection() override;

    // Runs fn(SqlSession&) on the database thread after every statement issued before it. With tables given, fn
    // runs inside a transaction (nothing of it remains when it throws) and, once committed, the watched queries
    // of those tables run again.
    template <class Fn>
    QCoro::Task<std::invoke_result_t<Fn, SqlSession&>> run(QStringList writes, Fn fn)
    {
        using R = std::invoke_result_t<Fn, SqlSession&>;
        auto outcome = std::make_shared<Outcome<R>>();
        QFuture<void> done = submit(
            std::move(writes),
            [fn = std::move(fn), outcome](SqlSession& session) mutable {
                if constexpr (std::is_void_v<R>) {
                    fn(session);
                } else {
                    outcome->setValue(fn(session));
                }
            },
            outcome);
        return awaitOutcome<R>(std::move(done), std::move(outcome));
    }

    // Starts running the watched query: once now and again after every committed write to one of its tables.
    QueryWatch watch(std::shared_ptr<detail::WatchState> state);

    // Runs the batch's writes as one transaction.
    QCoro::Task<> runBatch(Batch batch);

    // Ends after every statement issued so far and every re-run of a watched query it caused have delivered.
    QCoro::Task<> settle();
    // Closes the file after the statements issued so far; later statements fail with StateError.
    QCoro::Task<> close();

private:
    struct Shared;
    struct Job {
        QStringList writes;
        std::function<void(SqlSession&)> body;
        // Instead of body: opens or closes the session.
        std::function<void(Shared&)> control;
        std::shared_ptr<OutcomeError> state;
        std::shared_ptr<QPromise<void>> done;
    };

    template <class R>
    static QCoro::Task<R> awaitOutcome(QFuture<void> done, std::shared_ptr<Outcome<R>> outcome)
    {
        co_await done;
        if constexpr (std::is_void_v<R>) {
            outcome->take();
        } else {
            co_return outcome->take();
        }
    }

    QFuture<void> submit(QStringList writes, std::function<void(SqlSession&)> body,
                         std::shared_ptr<OutcomeError> state);
    // Queues the job first or last; with openGate the thread starts working through the queue.
    static QFuture<void> enqueue(Shared& shared, Job job, bool first, bool openGate);
    static QFuture<void> queueOpening(Shared& shared, QString path, bool sanitized,
                                      std::shared_ptr<Outcome<bool>> outcome);
    static QCoro::Task<> open(QString path, SanitizedFlag flag, std::shared_ptr<Shared> shared);
    static QCoro::Task<> done();
    void tablesChanged(const QStringList& tables);
    // Numbers a write as it is issued and tells the watches of its tables that a running read may lack it.
    void writeIssued(const QStringList& tables);
    static QCoro::Task<> runWatch(std::shared_ptr<detail::WatchState> state);
    static void workerLoop(std::shared_ptr<Shared> shared);
    static void execute(Shared& shared, Job& job);

    QString _path;
    SanitizedFlag _flag;
    bool _openingStarted = false;
    quint64 _writesIssued = 0;
    std::shared_ptr<Shared> _shared;
    std::thread _thread;
    QList<std::weak_ptr<detail::WatchState>> _watches;
};

// A read: its SQL, bound values, the tables it reads and how a row becomes a record. Read it once, as one-or-none,
// or watch it.
template <class T>
class Query {
public:
    using Reader = std::function<T(Row&)>;

    Query(Connection& connection, QStringList tables, QString sql, QList<SqlValue> args, Reader read)
        : _connection(&connection),
          _tables(std::move(tables)),
          _sql(std::move(sql)),
          _args(std::move(args)),
          _read(std::move(read))
    {
    }

    // On the database thread: the rows now.
    QList<T> readNow(SqlSession& session) const { return session.select<T>(_sql, _args, _read); }

    QCoro::Task<QList<T>> get() const
    {
        return _connection->run({}, [q = *this](SqlSession& session) { return q.readNow(session); });
    }

    // None without a row; throws StateError when there is more than one.
    QCoro::Task<std::optional<T>> getSingleOrNull() const { return singleOf(get()); }

    // The first event comes once the query has run; then one after every committed write to a table it reads.
    struct Event {
        QList<T> rows;
        std::exception_ptr error;
    };
    QueryWatch watch(std::function<void(const Event&)> onEvent) const
    {
        auto state = std::make_shared<detail::WatchState>();
        state->tables = QSet<QString>(_tables.begin(), _tables.end());
        std::weak_ptr<detail::WatchState> weak = state;
        state->runOnce = [q = *this, onEvent = std::move(onEvent), weak]() { return deliver(q, onEvent, weak); };
        return _connection->watch(std::move(state));
    }

private:
    static QCoro::Task<std::optional<T>> singleOf(QCoro::Task<QList<T>> rowsTask)
    {
        const QList<T> rows = co_await std::move(rowsTask);
        if (rows.size() > 1) {
            throw StateError(QStringLiteral("Expected at most one row, got %1").arg(rows.size()));
        }
        co_return rows.isEmpty() ? std::nullopt : std::optional<T>(rows.first());
    }

    static QCoro::Task<> deliver(Query q, std::function<void(const Event&)> onEvent,
                                 std::weak_ptr<detail::WatchState> weak)
    {
        quint64 writeBefore = 0;
        if (const auto state = weak.lock()) {
            writeBefore = state->lastWrite;
        }
        Event event;
        try {
            QCoro::Task<QList<T>> rows = q.get();
            event.rows = co_await rows;
        } catch (...) {
            event.error = std::current_exception();
        }
        // A write issued while this read waited may be missing from its rows, and a watcher that already showed
        // that write would step back: the run after the write delivers instead.
        const auto state = weak.lock();
        if (state && !state->stopped && state->lastWrite == writeBefore) {
            onEvent(event);
        }
    }

    Connection* _connection;
    QStringList _tables;
    QString _sql;
    QList<SqlValue> _args;
    Reader _read;
};

} // namespace korvel::database
