/*
 * Keeps profiles, scripts and rules in memory in step with the database. Stream providers deliver
 * the rows of watched queries. The writing methods of the notifiers go the other way: they change
 * the list in memory first, so the interface follows at once, and then return the task of the
 * database write, wrapped by written() with a label naming the operation.
 */
#include "providers/database_providers.h"

#include "util/indexing.h"
#include "util/snowflake.h"
#include "database/database.h"
#include "database/rows.h"

#include <algorithm>

namespace korvel::providers {
namespace {

// Feeds the sink from the watched query for as long as the entry's build stands.
template <class T>
void watchInto(state::Ref& ref, const database::Query<T>& query, state::Sink<QList<T>> sink)
{
    // A query error goes to the sink in place of rows, so consumers see a failed stream and not an
    // empty list.
    std::function<void(const typename database::Query<T>::Event&)> deliver = [sink](const auto& event) {
        if (event.error) {
            sink.error(event.error);
        } else {
            sink.data(event.rows);
        }
    };
    auto watch = std::make_shared<database::QueryWatch>(query.watch(std::move(deliver)));
    // The empty callback exists to own the watch. When it is dropped with the build, the last
    // shared_ptr goes and the QueryWatch is destroyed; without it the watch would end as soon as
    // this function returned.
    ref.onDispose([watch] {});
}

// The completion of an operation that wrote nothing.
QCoro::Task<> nothingWritten() { co_return; }

} // namespace

// ---- Profiles -----------------------------------------------------------------------------------------------

QList<Profile> Profiles::build(state::Ref& ref)
{
    // The writing methods use _database, so build must have run before any of them is called.
    // Watching the stream makes each delivery rebuild the list from stored rows.
    _database = ref.read(databaseProvider);
    return listOf(ref.watch(profilesStreamProvider));
}

bool Profiles::updateShouldNotify(const QList<Profile>& previous, const QList<Profile>& next) const
{
    // Compares by content, so a delivery that matches the list already set by a write does not
    // notify again.
    return !(previous == next);
}

database::Query<Profile> Profiles::stored() const { return _database->profilesDao().all(); }

QCoro::Task<> Profiles::put(const Profile& profile)
{
    // The row is made from the profile that copyAndAddProfile returns, not from the argument, so
    // the list and the database receive the same one.
    auto [list, stored] = copyAndAddProfile(state(), profile);
    setState(std::move(list));
    return written(_database->profiles().put(database::toCompanion(stored)), "Profiles put");
}

QCoro::Task<> Profiles::del(qint64 id)
{
    QList<Profile> list = state();
    list.removeIf([id](const Profile& p) { return p.id == id; });
    setState(std::move(list));
    // The delete is issued even when the id was not in the list, unlike Scripts::del, which then
    // writes nothing.
    return written(_database->profiles().remove(database::Condition::equals(QStringLiteral("id"), id)), "Profiles del");
}

QCoro::Task<> Profiles::setAndReorder(const QList<Profile>& profiles)
{
    setState(profiles);
    return written(_database->profilesDao().setAll(profiles), "Profiles setAndReorder");
}

// ---- Scripts ------------------------------------------------------------------------------------------------

database::Query<Script> Scripts::stored() const { return _database->scriptsDao().all(); }

QCoro::Task<> Scripts::put(const Script& script)
{
    QList<Script> list = value();
    auto it = std::find_if(list.begin(), list.end(), [&script](const Script& s) { return s.id == script.id; });
    // A known id is replaced in place and keeps its position; a new one goes to the end.
    if (it != list.end()) {
        *it = script;
    } else {
        list.append(script);
    }
    setData(std::move(list));
    return written(_database->scripts().put(database::toCompanion(script)), "Scripts put");
}

QCoro::Task<> Scripts::del(qint64 id)
{
    QList<Script> list = value();
    const auto it = std::find_if(list.cbegin(), list.cend(), [id](const Script& s) { return s.id == id; });
    if (it == list.cend()) {
        return nothingWritten();
    }
    list.erase(it);
    setData(std::move(list));
    return written(_database->scripts().remove(database::Condition::equals(QStringLiteral("id"), id)), "Scripts del");
}

bool Scripts::isExists(const QString& label) const
{
    const QList<Script> list = value();
    // Compares the whole label against the scripts in memory. A script being edited also matches
    // its own label, as ids are not considered.
    return std::any_of(list.begin(), list.end(), [&label](const Script& s) { return s.label == label; });
}

// ---- GlobalRules --------------------------------------------------------------------------------------------

database::Query<Rule> GlobalRules::stored() const { return _database->rulesDao().query(); }

QCoro::Task<> GlobalRules::put(const Rule& rule)
{
    QList<Rule> list = value();
    Rule stored = rule;
    // An id of -1 marks a rule that has none yet. It is replaced before both uses below, so the
    // list entry and the row share one id.
    if (stored.id == -1) {
        stored.id = Snowflake::next();
    }
    // Shown first at once; the key stored is chosen in the write, from the rows the database holds.
    setData(copyAndPut(list, stored.autoOrder(list.isEmpty() ? std::nullopt : list.first().order)));
    return written(_database->rulesDao().put(stored), "GlobalRules put");
}

QCoro::Task<> GlobalRules::delAll(const QSet<qint64>& ids)
{
    QList<Rule> list = value();
    list.removeIf([&ids](const Rule& r) { return ids.contains(r.id); });
    setData(std::move(list));
    return written(_database->rulesDao().delAll(ids), "GlobalRules delAll");
}

QCoro::Task<> GlobalRules::order(qsizetype oldIndex, qsizetype newIndex)
{
    QList<Rule> list = value();
    // Both indexes must lie inside the list as it is before the move; otherwise nothing changes in
    // memory or in the database.
    KORVEL_ASSERT(oldIndex >= 0 && oldIndex < list.size() && newIndex >= 0 && newIndex < list.size(),
                  return nothingWritten());
    const Rule moved = list.takeAt(oldIndex);
    // newIndex counts positions after the removal: moving 0 to 2 in [A, B, C] leaves [B, C], and
    // inserting at 2 gives [B, C, A].
    list.insert(newIndex, moved);
    // The neighbours are read after the insertion, so they are the final ones. In that example
    // before is C's key and after is none; at the front before is none. One new key between them
    // places the rule without rewriting the other rows.
    const std::optional<QString> before = newIndex > 0 ? list[newIndex - 1].order : std::nullopt;
    const std::optional<QString> after = newIndex + 1 < list.size() ? list[newIndex + 1].order : std::nullopt;
    const QString key = Indexing::generateKeyBetween(before, after);
    setData(std::move(list));
    return written(_database->rulesDao().orderGlobalRule(key, moved.id), "GlobalRules order");
}

// ---- entries ------------------------------------------------------------------------------------------------

const state::StreamProvider<QList<Profile>> profilesStreamProvider{
    "profilesStreamProvider", [](state::Ref& ref, state::Sink<QList<Profile>> sink) {
        watchInto(ref, ref.read(databaseProvider)->profilesDao().all(), std::move(sink));
    }};

const state::NotifierProvider<Profiles> profilesProvider{"profilesProvider"};
const state::NotifierProvider<Scripts> scriptsProvider{"scriptsProvider", [] { return std::make_unique<Scripts>(); },
                                                       state::Lifetime::autoDispose};
const state::NotifierProvider<GlobalRules> globalRulesProvider{
    "globalRulesProvider", [] { return std::make_unique<GlobalRules>(); }, state::Lifetime::autoDispose};

const state::Family<qint64, state::StreamProvider<QList<Rule>>> addedRuleStreamProvider{
    "addedRuleStreamProvider", [](state::Ref& ref, state::Sink<QList<Rule>> sink, qint64 profileId) {
        // Each profile id has its own entry and its own query watch, which ends with that entry's
        // build.
        watchInto(ref, ref.read(databaseProvider)->rulesDao().queryAddedRules(profileId), std::move(sink));
    }};

namespace {

// Supplies a completed task, so the provider's lambda can stay an ordinary function that returns a
// task in both cases.
QCoro::Task<std::optional<Script>> noScript() { co_return std::nullopt; }
} // namespace

const state::Family<std::optional<qint64>, state::FutureProvider<std::optional<Script>>> scriptProvider{
    "scriptProvider", [](state::Ref& ref, std::optional<qint64> id) -> QCoro::Task<std::optional<Script>> {
        if (!id) {
            return noScript();
        }
        // Reads the row once and does not watch the table; an id without a row gives none.
        return ref.read(databaseProvider)->scriptsDao().get(*id).getSingleOrNull();
    }};

} // namespace korvel::providers
