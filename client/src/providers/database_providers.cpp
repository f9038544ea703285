#include "providers/database_providers.h"

#include "common/common_print.h"
#include "common/indexing.h"
#include "common/snowflake.h"
#include "database/database.h"
#include "database/rows.h"
#include "providers/services.h"

#include <algorithm>

namespace korvel::providers {
namespace {

template <class T>
void feed(const state::Sink<QList<T>>& sink, const typename database::Query<T>::Event& event)
{
    if (event.error) {
        sink.error(event.error);
    } else {
        sink.data(event.rows);
    }
}

// Feeds the sink from the watched query for as long as the entry's build stands.
template <class T>
void watchInto(state::Ref& ref, const database::Query<T>& query, state::Sink<QList<T>> sink)
{
    auto watch = std::make_shared<database::QueryWatch>(
        query.watch([sink](const typename database::Query<T>::Event& event) { feed(sink, event); }));
    ref.onDispose([watch] {});
}

// The same for a notifier that holds an asynchronous list: the query's rows, or its error with the list kept.
template <class T, class N>
void watchInto(state::Ref& ref, const database::Query<T>& query, N* notifier)
{
    std::function<void(const typename database::Query<T>::Event&)> deliver = [notifier](const auto& event) {
        if (event.error) {
            notifier->setState(state::AsyncValue<QList<T>>::failed(event.error, notifier->state().valueOrNull()));
        } else {
            notifier->setData(event.rows);
        }
    };
    auto watch = std::make_shared<database::QueryWatch>(query.watch(std::move(deliver)));
    ref.onDispose([watch] {});
}

// Waits for a write a notifier started. A failure is logged, and the notifier, when it still exists, takes the
// rows the database holds.
template <class R, class T>
QCoro::Task<> settleWrite(QCoro::Task<R> write, QString operation, std::weak_ptr<bool> alive,
                          database::Query<T> stored, std::function<void(QList<T>)> apply)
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
    CommonPrint::log(operation + QStringLiteral(" failed: ") + state::errorText(failure), LogLevel::warning);
    if (alive.expired()) {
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
        CommonPrint::log(operation + QStringLiteral(": reading the stored rows failed: ") +
                             state::errorText(rereadFailure),
                         LogLevel::warning);
    } else if (!alive.expired()) {
        apply(std::move(rows));
    }
}

// The completion of an operation that wrote nothing.
QCoro::Task<> nothingWritten() { co_return; }

template <class T>
bool listsDiffer(const state::AsyncValue<QList<T>>& previous, const state::AsyncValue<QList<T>>& next)
{
    return !(previous.valueOrNull() == next.valueOrNull());
}

} // namespace

// ---- Profiles -----------------------------------------------------------------------------------------------

QList<Profile> Profiles::build(state::Ref& ref)
{
    _database = ref.read(databaseProvider);
    return listOf(ref.watch(profilesStreamProvider));
}

bool Profiles::updateShouldNotify(const QList<Profile>& previous, const QList<Profile>& next) const
{
    return !(previous == next);
}

QCoro::Task<> Profiles::put(const Profile& profile)
{
    auto [list, stored] = copyAndAddProfile(state(), profile);
    setState(std::move(list));
    std::function<void(QList<Profile>)> apply = [this](QList<Profile> rows) { setState(std::move(rows)); };
    return settleWrite(_database->profiles().put(database::toCompanion(stored)), QStringLiteral("Profiles.put"),
                       _alive, _database->profilesDao().all(), std::move(apply));
}

QCoro::Task<> Profiles::del(qint64 id)
{
    QList<Profile> list = state();
    list.removeIf([id](const Profile& p) { return p.id == id; });
    setState(std::move(list));
    std::function<void(QList<Profile>)> apply = [this](QList<Profile> rows) { setState(std::move(rows)); };
    return settleWrite(_database->profiles().remove(database::Condition::equals(QStringLiteral("id"), id)),
                       QStringLiteral("Profiles.del"), _alive, _database->profilesDao().all(), std::move(apply));
}

QCoro::Task<> Profiles::setAndReorder(const QList<Profile>& profiles)
{
    setState(profiles);
    std::function<void(QList<Profile>)> apply = [this](QList<Profile> rows) { setState(std::move(rows)); };
    return settleWrite(_database->profilesDao().setAll(profiles), QStringLiteral("Profiles.setAndReorder"), _alive,
                       _database->profilesDao().all(), std::move(apply));
}

// ---- Scripts ------------------------------------------------------------------------------------------------

state::AsyncValue<QList<Script>> Scripts::build(state::Ref& ref)
{
    _database = ref.read(databaseProvider);
    watchInto(ref, _database->scriptsDao().all(), this);
    return {};
}

bool Scripts::updateShouldNotify(const state::AsyncValue<QList<Script>>& previous,
                                 const state::AsyncValue<QList<Script>>& next) const
{
    return listsDiffer(previous, next);
}

QCoro::Task<> Scripts::put(const Script& script)
{
    QList<Script> list = value();
    auto it = std::find_if(list.begin(), list.end(), [&script](const Script& s) { return s.id == script.id; });
    if (it != list.end()) {
        *it = script;
    } else {
        list.append(script);
    }
    setValue(std::move(list));
    std::function<void(QList<Script>)> apply = [this](QList<Script> rows) { setValue(std::move(rows)); };
    return settleWrite(_database->scripts().put(database::toCompanion(script)), QStringLiteral("Scripts.put"), _alive,
                       _database->scriptsDao().all(), std::move(apply));
}

QCoro::Task<> Scripts::del(qint64 id)
{
    QList<Script> list = value();
    const qsizetype index = std::find_if(list.begin(), list.end(), [id](const Script& s) { return s.id == id; }) -
                            list.begin();
    if (index == list.size()) {
        return nothingWritten();
    }
    list.removeAt(index);
    setValue(std::move(list));
    std::function<void(QList<Script>)> apply = [this](QList<Script> rows) { setValue(std::move(rows)); };
    return settleWrite(_database->scripts().remove(database::Condition::equals(QStringLiteral("id"), id)),
                       QStringLiteral("Scripts.del"), _alive, _database->scriptsDao().all(), std::move(apply));
}

bool Scripts::isExists(const QString& label) const
{
    const QList<Script> list = value();
    return std::any_of(list.begin(), list.end(), [&label](const Script& s) { return s.label == label; });
}

// ---- GlobalRules --------------------------------------------------------------------------------------------

state::AsyncValue<QList<Rule>> GlobalRules::build(state::Ref& ref)
{
    _database = ref.read(databaseProvider);
    watchInto(ref, _database->rulesDao().query(), this);
    return {};
}

bool GlobalRules::updateShouldNotify(const state::AsyncValue<QList<Rule>>& previous,
                                     const state::AsyncValue<QList<Rule>>& next) const
{
    return listsDiffer(previous, next);
}

QCoro::Task<> GlobalRules::put(const Rule& rule)
{
    QList<Rule> list = value();
    Rule stored = rule;
    if (stored.id == -1) {
        stored.id = Snowflake::instance().id();
    }
    stored = stored.autoOrder(list.isEmpty() ? std::nullopt : list.first().order);
    setValue(copyAndPut(list, stored));
    std::function<void(QList<Rule>)> apply = [this](QList<Rule> rows) { setValue(std::move(rows)); };
    return settleWrite(_database->rulesDao().put(stored), QStringLiteral("GlobalRules.put"), _alive,
                       _database->rulesDao().query(), std::move(apply));
}

QCoro::Task<> GlobalRules::delAll(const QSet<qint64>& ids)
{
    QList<Rule> list = value();
    list.removeIf([&ids](const Rule& r) { return ids.contains(r.id); });
    setValue(std::move(list));
    std::function<void(QList<Rule>)> apply = [this](QList<Rule> rows) { setValue(std::move(rows)); };
    return settleWrite(_database->rulesDao().delAll(ids), QStringLiteral("GlobalRules.delAll"), _alive,
                       _database->rulesDao().query(), std::move(apply));
}

QCoro::Task<> GlobalRules::order(qsizetype oldIndex, qsizetype newIndex)
{
    QList<Rule> list = value();
    KORVEL_ASSERT(oldIndex >= 0 && oldIndex < list.size() && newIndex >= 0 && newIndex < list.size(),
                  return nothingWritten());
    const Rule moved = list.takeAt(oldIndex);
    list.insert(newIndex, moved);
    const std::optional<QString> before = newIndex > 0 ? list[newIndex - 1].order : std::nullopt;
    const std::optional<QString> after = newIndex + 1 < list.size() ? list[newIndex + 1].order : std::nullopt;
    const QString key = Indexing::instance().generateKeyBetween(before, after);
    setValue(std::move(list));
    std::function<void(QList<Rule>)> apply = [this](QList<Rule> rows) { setValue(std::move(rows)); };
    return settleWrite(_database->rulesDao().orderGlobalRule(key, moved.id), QStringLiteral("GlobalRules.order"),
                       _alive, _database->rulesDao().query(), std::move(apply));
}

// ---- entries ------------------------------------------------------------------------------------------------

const state::StreamProvider<QList<Profile>> profilesStreamProvider{
    "profilesStreamProvider", [](state::Ref& ref, state::Sink<QList<Profile>> sink) {
        watchInto(ref, ref.read(databaseProvider)->profilesDao().all(), std::move(sink));
    }};

const state::NotifierProvider<Profiles> profilesProvider{"profilesProvider"};
const state::NotifierProvider<Scripts> scriptsProvider{
    "scriptsProvider", [] { return std::make_unique<Scripts>(); }, state::Lifetime::autoDispose};
const state::NotifierProvider<GlobalRules> globalRulesProvider{
    "globalRulesProvider", [] { return std::make_unique<GlobalRules>(); }, state::Lifetime::autoDispose};

const state::Family<qint64, state::StreamProvider<QList<Rule>>> addedRuleStreamProvider{
    "addedRuleStreamProvider", [](state::Ref& ref, state::Sink<QList<Rule>> sink, qint64 profileId) {
        watchInto(ref, ref.read(databaseProvider)->rulesDao().queryAddedRules(profileId), std::move(sink));
    }};

namespace {

QCoro::Task<std::optional<Script>> noScript() { co_return std::nullopt; }
} // namespace

const state::Family<std::optional<qint64>, state::FutureProvider<std::optional<Script>>> scriptProvider{
    "scriptProvider", [](state::Ref& ref, std::optional<qint64> id) -> QCoro::Task<std::optional<Script>> {
        if (!id) {
            return noScript();
        }
        return ref.read(databaseProvider)->scriptsDao().get(*id).getSingleOrNull();
    }};

} // namespace korvel::providers
