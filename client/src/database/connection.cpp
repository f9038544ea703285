/*
 * Runs database work as jobs on a thread of its own and keeps watched queries current. submit
 * queues a job, workerLoop takes jobs from the front, and execute runs them on the session, which
 * that thread alone uses. The first submit also starts the opening, which reads a flag and then
 * goes ahead of the waiting jobs. After a commit the owner's thread is told which tables changed
 * and reruns the watches on them. The watch list has no lock, so submitting and watching belong on
 * the owner's thread.
 */
#include "database/connection.h"

#include "database/migration.h"
#include "database/recovery.h"
#include "util/common_print.h"
#include "util/detached.h"

#include <QPointer>

#include <SQLiteCpp/Transaction.h>

namespace korvel::database {

// Outlives the Connection where needed: the worker and a suspended open() each hold a reference.
// The mutex guards jobs, gateOpen and stopping; owner is set before the thread starts and not
// changed afterwards.
struct Connection::Shared {
    Connection* owner = nullptr;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    // Closed until the opening is queued first, so nothing overtakes it.
    bool gateOpen = false;
    bool stopping = false;

    // Database thread only.
    std::unique_ptr<SqlSession> session;
    // Why there is no session, after a failed opening or a close; later jobs are failed with it.
    std::exception_ptr failure;
};

QueryWatch& QueryWatch::operator=(QueryWatch&& other) noexcept
{
    // Without this test, assigning a watch to itself would stop it.
    if (this != &other) {
        if (_state) {
            _state->stopped = true;
        }
        _state = std::move(other._state);
    }
    return *this;
}

QueryWatch::~QueryWatch()
{
    if (_state) {
        _state->stopped = true;
    }
}

Connection::Connection(QString path, SanitizedFlag flag)
    : _path(std::move(path)), _flag(std::move(flag)), _shared(std::make_shared<Shared>())
{
    _shared->owner = this;
    _thread = std::thread(&Connection::workerLoop, _shared);
}

Connection::~Connection()
{
    // A watch that outlives the connection must not run its query again.
    for (const auto& weak : _watches) {
        if (const auto state = weak.lock()) {
            state->stopped = true;
        }
    }
    {
        // Set under the mutex, so the worker cannot miss it between testing its condition and
        // going to sleep.
        std::lock_guard lock(_shared->mutex);
        _shared->stopping = true;
    }
    _shared->wake.notify_all();
    // With the gate open, the worker runs the jobs still queued before it returns, so this can
    // take as long as they do.
    _thread.join();
}

QFuture<void> Connection::submit(QStringList writes, std::function<void(SqlSession&)> body,
                                 std::shared_ptr<OutcomeError> state)
{
    // Before the job is queued, and before writes is moved into it, so a watch that is reading
    // right now learns that its result is out of date.
    if (!writes.isEmpty()) {
        writeIssued(writes);
    }
    QFuture<void> future =
        enqueue(*_shared, Job{std::move(writes), std::move(body), {}, std::move(state), {}}, false, false);
    // The job queued above waits behind the closed gate until queueOpening puts the opening in
    // front of it.
    if (!_openingStarted) {
        _openingStarted = true;
        detached(open(_path, _flag, _shared), this);
    }
    return future;
}

QFuture<void> Connection::enqueue(Shared& shared, Job job, bool first, bool openGate)
{
    // This promise signals only the end of the job; an error travels in the job's state.
    job.done = std::make_shared<QPromise<void>>();
    job.done->start();
    QFuture<void> future = job.done->future();
    {
        std::lock_guard lock(shared.mutex);
        if (first) {
            shared.jobs.push_front(std::move(job));
        } else {
            shared.jobs.push_back(std::move(job));
        }
        // Under the same lock as the push: with A and B waiting, the queue becomes opening, A, B
        // before the worker can take A.
        shared.gateOpen = shared.gateOpen || openGate;
    }
    shared.wake.notify_all();
    return future;
}

QFuture<void> Connection::queueOpening(Shared& shared, QString path, bool sanitized,
                                       std::shared_ptr<Outcome<bool>> outcome)
{
    auto opening = [path = std::move(path), sanitized, outcome](Shared& s) {
        try {
            s.session = std::make_unique<SqlSession>(path);
            // Damage found now is offered for recovery at start-up; found by some later read, it would only
            // show as that read's failure while everything else looked fine.
            checkIntact(*s.session);
            // The answer tells open() whether to store the flag, so that the next opening skips
            // the clean-up.
            outcome->setValue(migrate(*s.session, !sanitized));
        } catch (...) {
            // A session that failed its check or migration is not kept. The failure is stored for
            // later jobs and thrown again so that execute reports it for this one.
            s.session.reset();
            s.failure = asDamaged(std::current_exception());
            std::rethrow_exception(s.failure);
        }
    };
    return enqueue(shared, Job{{}, {}, std::move(opening), std::move(outcome), {}}, true, true);
}

// Works on copies and the shared state rather than on the Connection, because it is suspended
// while the flag is read.
QCoro::Task<> Connection::open(QString path, SanitizedFlag flag, std::shared_ptr<Shared> shared)
{
    bool sanitized = false;
    try {
        QCoro::Task<std::optional<bool>> reading = flag.get(SanitizedFlag::kKey);
        sanitized = (co_await reading).value_or(false);
    } catch (...) {
        // An unreadable flag only means the one-time clean-up runs again, which is harmless.
        CommonPrint::logCaught(QStringLiteral("Reading the database clean-up flag"), LogLevel::info);
    }
    auto outcome = std::make_shared<Outcome<bool>>();
    QFuture<void> opened = queueOpening(*shared, path, sanitized, outcome);
    co_await opened;
    // The future ends after a failed opening too, so the outcome may hold no value.
    if (outcome->hasValue() && outcome->get()) {
        try {
            QCoro::Task<bool> storing = flag.set(SanitizedFlag::kKey, true);
            co_await storing;
        } catch (...) {
            // Not stored: the clean-up runs once more at the next opening.
            CommonPrint::logCaught(QStringLiteral("Storing the database clean-up flag"), LogLevel::info);
        }
    }
}

void Connection::workerLoop(std::shared_ptr<Shared> shared)
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(shared->mutex);
            shared->wake.wait(lock, [&] { return shared->stopping || (shared->gateOpen && !shared->jobs.empty()); });
            // Empty only when stopping, since the other way out of the wait requires a job.
            if (shared->jobs.empty()) {
                return;
            }
            if (!shared->gateOpen) {
                // Stopping before the opening was ever queued: these jobs would wait for ever.
                for (Job& waiting : shared->jobs) {
                    waiting.state->setError(std::make_exception_ptr(StateError("The database was shut down")));
                    waiting.done->finish();
                }
                shared->jobs.clear();
                return;
            }
            // Taken out under the lock but run outside it, so callers can queue more while a long
            // job runs.
            job = std::move(shared->jobs.front());
            shared->jobs.pop_front();
        }
        execute(*shared, job);
        job.done->finish();
    }
}

void Connection::execute(Shared& shared, Job& job)
{
    try {
        // Opening and closing come this way: they create or drop the session, so they must run
        // without one.
        if (job.control) {
            job.control(shared);
            return;
        }
        if (!shared.session) {
            std::rethrow_exception(shared.failure ? shared.failure
                                                  : std::make_exception_ptr(StateError("The database is not open")));
        }
        // No tables named means no transaction and no word to the watches, so a body that writes
        // has to name its tables.
        if (job.writes.isEmpty()) {
            job.body(*shared.session);
            return;
        }
        // Rolled back by its destructor when the body or the commit throws.
        SQLite::Transaction transaction(shared.session->db());
        job.body(*shared.session);
        transaction.commit();
    } catch (...) {
        job.state->setError(std::current_exception());
        return;
    }
    if (!job.writes.isEmpty()) {
        // The pointer is still good here, because the Connection's destructor joins this thread
        // before the object goes. The call is queued to run on the owner's thread.
        Connection* owner = shared.owner;
        QMetaObject::invokeMethod(
            owner, [owner, tables = job.writes] { owner->tablesChanged(tables); }, Qt::QueuedConnection);
    }
}

void Connection::writeIssued(const QStringList& tables)
{
    ++_writesIssued;
    for (const auto& weak : std::as_const(_watches)) {
        const auto state = weak.lock();
        if (!state || state->stopped) {
            continue;
        }
        for (const QString& table : tables) {
            if (state->tables.contains(table)) {
                // Only a running watch is marked dirty; an idle one is started by tablesChanged
                // after the commit. If the write then fails, the mark costs one extra read.
                state->lastWrite = _writesIssued;
                // The read in flight is not delivered; the watch reads once more after it.
                state->dirty = state->dirty || state->running;
                break;
            }
        }
    }
}

void Connection::tablesChanged(const QStringList& tables)
{
    // Stopped and vanished watches are dropped on the way; after a removal the same index holds
    // the next entry, so i stays.
    for (qsizetype i = 0; i < _watches.size();) {
        const auto state = _watches[i].lock();
        if (!state || state->stopped) {
            _watches.removeAt(i);
            continue;
        }
        ++i;
        for (const QString& table : tables) {
            if (state->tables.contains(table)) {
                // One run at a time per watch: three commits during a read lead to one further
                // read, not three.
                if (state->running) {
                    state->dirty = true;
                } else {
                    detached(runWatch(state), this);
                }
                break;
            }
        }
    }
}

QueryWatch Connection::watch(std::shared_ptr<detail::WatchState> state)
{
    // Listed before the first read, so a write issued during that read already marks it dirty.
    _watches.append(state);
    detached(runWatch(state), this);
    return QueryWatch(std::move(state));
}

QCoro::Task<> Connection::runWatch(std::shared_ptr<detail::WatchState> state)
{
    state->running = true;
    do {
        // Cleared before the read, not after it, or a change arriving during the read would be
        // lost.
        state->dirty = false;
        QCoro::Task<> once = state->runOnce();
        co_await once;
    } while (state->dirty && !state->stopped);
    state->running = false;
}

QCoro::Task<> Connection::settle()
{
    // The connection may be destroyed during the await, so members are reached through this
    // pointer afterwards.
    QPointer<Connection> self(this);
    for (;;) {
        try {
            QCoro::Task<> noop = run({}, [](SqlSession&) {});
            co_await noop;
        } catch (...) {
            // A failed or closed database is settled too.
            CommonPrint::logCaught(QStringLiteral("Settling the database"), LogLevel::debug);
        }
        if (!self) {
            co_return;
        }
        // Finished writes may have started watches, whose reads queue new jobs; the loop repeats
        // until no live watch is running.
        bool busy = false;
        for (const auto& weak : self->_watches) {
            const auto state = weak.lock();
            busy = busy || (state && !state->stopped && state->running);
        }
        if (!busy) {
            co_return;
        }
    }
}

QCoro::Task<> Connection::close()
{
    // Closing a file that was never opened opens nothing; one that is opening closes once the opening is done.
    const bool neverOpened = !_openingStarted;
    // Set so that a later submit does not open the file after all; neverOpened has to be read
    // first.
    _openingStarted = true;
    auto outcome = std::make_shared<Outcome<void>>();
    auto closing = [](Shared& s) {
        s.session.reset();
        s.failure = std::make_exception_ptr(StateError("The database is closed"));
    };
    // Without an opening to come, this job must open the gate itself. If one is still on its way,
    // the gate stays shut and the opening goes in front of the close.
    QFuture<void> closed = enqueue(*_shared, Job{{}, {}, closing, outcome, {}}, false, neverOpened);
    return awaitOutcome<void>(std::move(closed), std::move(outcome));
}

QCoro::Task<> Connection::runBatch(Batch batch)
{
    if (batch.isEmpty()) {
        return done();
    }
    // Read before the batch is moved into the job. The batch is one job, so its writes commit or
    // roll back together.
    const QStringList tables = batch.tables();
    return run(tables, [batch = std::move(batch)](SqlSession& session) { batch.apply(session); });
}

QCoro::Task<> Connection::done() { co_return; }

void Batch::add(const QStringList& tables, std::function<void(SqlSession&)> write)
{
    for (const QString& t : tables) {
        if (!_tables.contains(t)) {
            _tables.append(t);
        }
    }
    _writes.append(std::move(write));
}

void Batch::apply(SqlSession& session) const
{
    // In the order added; one that throws keeps the rest from running.
    for (const auto& write : _writes) {
        write(session);
    }
}

} // namespace korvel::database
