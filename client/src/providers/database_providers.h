#pragma once

// The user's profiles, override scripts and global rules, backed by the database. Every operation changes the
// notifier's state at once and starts the write through to the database; the notifier waits for the write, and
// when it fails logs it and takes the rows the database holds, so its state never stays apart from them. Each
// operation gives that completion, which then fails with the write's error, so that whoever the user acted
// through can say the change was not saved; a caller that drops it leaves the failure to the log. The watched
// queries behind the notifiers bring them in line with every committed write.

#include "async/lifetime.h"
#include "util/common_print.h"
#include "util/notifier_mixins.h"
#include "database/connection.h"
#include "models/profile.h"
#include "models/rule.h"
#include "providers/services.h"
#include "state/container.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace korvel::database {
class Database;
}

namespace korvel::providers {

namespace detail {

// Waits for a write a notifier started. A failure is logged and, while the notifier exists, apply() gets the
// rows the database holds; then the failure reaches the caller.
template <class R, class T>
QCoro::Task<> settleWrite(QCoro::Task<R> write, QString operation, LifetimeWatch alive, database::Query<T> stored,
                          std::function<void(QList<T>)> apply)
{
    std::exception_ptr failure;
    try {
        co_await write;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    CommonPrint::log(operation + QStringLiteral(" failed: ") + errorText(failure), LogLevel::warning);
    if (!alive) {
        co_return;
    }
    std::exception_ptr rereadFailure;
    QList<T> rows;
    try {
        QCoro::Task<QList<T>> reading = stored.get();
        rows = co_await reading;
    } catch (...) {
        rereadFailure = std::current_exception();
    }
    if (rereadFailure) {
        CommonPrint::log(operation + QStringLiteral(": reading the stored rows failed: ") + errorText(rereadFailure),
                         LogLevel::warning);
    } else if (alive) {
        apply(std::move(rows));
    }
    std::rethrow_exception(failure);
}

} // namespace detail

// What the database-backed notifiers share: the database they write to and the completion of their writes.
template <class T>
class StoredRows {
public:
    virtual ~StoredRows() = default;

protected:
    // The query of the rows the notifier mirrors, and taking them as its state.
    virtual database::Query<T> stored() const = 0;
    virtual void takeStored(QList<T> rows) = 0;

    // The write's completion for the caller; a failed write is logged, the stored rows taken, and its error
    // given. `operation` names it without a dot ("Profiles put"): the log masks dotted names as host names.
    template <class R>
    QCoro::Task<> written(QCoro::Task<R> write, const char* operation)
    {
        std::function<void(QList<T>)> apply = [this](QList<T> rows) { takeStored(std::move(rows)); };
        return detail::settleWrite(std::move(write), QString::fromLatin1(operation), _lifetime.watch(), stored(),
                                   std::move(apply));
    }

    database::Database* _database = nullptr;

private:
    // Ends with the notifier: a write that fails after it went re-reads nothing.
    Lifetime _lifetime;
};

// The list of an asynchronous state: empty while loading without data, and after an error without data.
template <class T>
QList<T> listOf(const state::AsyncValue<QList<T>>& value)
{
    return value.valueOrNull().value_or(QList<T>());
}

// A notifier holding the rows of its watched query as an asynchronous list: loading until the query first
// delivers, then every delivery; a query error keeps the list. Only the lists carried count for watchers: a
// change of loading or error alone tells nobody.
template <class T, class Self>
class QueryListNotifier : public state::Notifier<state::AsyncValue<QList<T>>>,
                          public AsyncNotifierMixin<Self, T>,
                          protected StoredRows<T> {
public:
    using Value = state::AsyncValue<QList<T>>;

    Value build(state::Ref& ref) override
    {
        this->_database = ref.read(databaseProvider);
        std::function<void(const typename database::Query<T>::Event&)> deliver = [this](const auto& event) {
            if (event.error) {
                this->setState(Value::failed(event.error, this->state().valueOrNull()));
            } else {
                setData(event.rows);
            }
        };
        auto watch = std::make_shared<database::QueryWatch>(this->stored().watch(std::move(deliver)));
        ref.onDispose([watch] {});
        return {};
    }
    bool updateShouldNotify(const Value& previous, const Value& next) const override
    {
        return !(previous.valueOrNull() == next.valueOrNull());
    }

    QList<T> value() const { return listOf(this->state()); }
    void setData(QList<T> rows) { this->setState(Value::data(std::move(rows))); }

protected:
    void takeStored(QList<T> rows) override { setData(std::move(rows)); }
};

// Every profile as stored: by position (rows without one last), then by id.
extern const state::StreamProvider<QList<Profile>> profilesStreamProvider;

class Profiles : public state::Notifier<QList<Profile>>, protected StoredRows<Profile> {
public:
    // The stream's latest list; empty until it has one.
    QList<Profile> build(state::Ref& ref) override;
    // Element by element.
    bool updateShouldNotify(const QList<Profile>& previous, const QList<Profile>& next) const override;

    // Puts the profile in place of the one with its id, else at the end, under a label no other profile has.
    QCoro::Task<> put(const Profile& profile);
    QCoro::Task<> del(qint64 id);
    // The whole list; the stored positions become 0, 1, 2, ... and stored profiles not in it are deleted.
    QCoro::Task<> setAndReorder(const QList<Profile>& profiles);

protected:
    database::Query<Profile> stored() const override;
    void takeStored(QList<Profile> rows) override { setState(std::move(rows)); }
};

class Scripts : public QueryListNotifier<Script, Scripts> {
public:
    // Puts the script record in place of the one with its id, else at the end.
    QCoro::Task<> put(const Script& script);
    // Removes the script record (not its file); an unknown id changes nothing and writes nothing.
    QCoro::Task<> del(qint64 id);
    // Exactly that label, letter case included.
    bool isExists(const QString& label) const;

protected:
    // Every script record.
    database::Query<Script> stored() const override;
};

// The rules linked to no profile, by their order keys.
class GlobalRules : public QueryListNotifier<Rule, GlobalRules> {
public:
    // A rule with id -1 gets a new id; a rule without order key gets one before the first rule's, so it is
    // listed first. It replaces the rule of its id in place, else goes first.
    QCoro::Task<> put(const Rule& rule);
    QCoro::Task<> delAll(const QSet<qint64>& ids);
    // Moves the rule at oldIndex to newIndex of the resulting list; only the moved rule gets a new key.
    QCoro::Task<> order(qsizetype oldIndex, qsizetype newIndex);

protected:
    database::Query<Rule> stored() const override;
};

extern const state::NotifierProvider<Profiles> profilesProvider;
extern const state::NotifierProvider<Scripts> scriptsProvider;
extern const state::NotifierProvider<GlobalRules> globalRulesProvider;

// A profile's added rules plus the global ones, without those it disabled.
extern const state::Family<qint64, state::StreamProvider<QList<Rule>>> addedRuleStreamProvider;
// One script record, read once; none for an absent id (without touching the database) or an unknown one.
extern const state::Family<std::optional<qint64>, state::FutureProvider<std::optional<Script>>> scriptProvider;

} // namespace korvel::providers
