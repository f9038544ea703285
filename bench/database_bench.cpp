// The database: 10,000 rules with their links inserted in one batch, 1,000 global rules moved one statement each,
// and a profile's added rules loaded; each beside the same statements through the plain sqlite3 C API.
//
// Files live on /dev/shm when it exists, so the figures show the code and not the disk's flush per commit.

#include "bench_support.h"
#include "database/database.h"
#include "database/rows.h"

#include "util/indexing.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <optional>

namespace korvel::database {
namespace {

using bench::ensureApplication;
using bench::finish;

constexpr int kRules = 10'000;
constexpr int kMoves = 1'000;
// Any id works as long as the fixture and both load benchmarks use the same one. Global links
// carry no profile id at all, so they can't collide with it.
constexpr qint64 kProfile = 7;
constexpr int kAdded = 1'000;
constexpr int kDisabled = 100;

// The returned object owns the directory and removes it with its contents when destroyed, so it
// has to outlive every connection to a file inside.
std::unique_ptr<QTemporaryDir> scratchDir()
{
    const QString shm = QStringLiteral("/dev/shm");
    return QDir(shm).exists() ? std::make_unique<QTemporaryDir>(shm + QStringLiteral("/korvel-db-XXXXXX"))
                              : std::make_unique<QTemporaryDir>();
}

// Both callbacks finish at once without touching any storage: the first answers that the flag is
// set, the second reports its write as done.
SanitizedFlag alreadySanitized()
{
    return SanitizedFlag{[](QString) -> QCoro::Task<std::optional<bool>> { co_return true; },
                         [](QString, bool) -> QCoro::Task<bool> { co_return true; }};
}

Rule sampleRule(qint64 id)
{
    // plainRestore dereferences content and ruleTarget without a check, so both must be set here.
    Rule r;
    r.id = id;
    r.ruleAction = RuleAction::DOMAIN_SUFFIX;
    r.content = QStringLiteral("site%1.example").arg(id);
    r.ruleTarget = QStringLiteral("DIRECT");
    return r;
}

// kRules global rules; with addedAndDisabled also kAdded rules added to kProfile and kDisabled global ones
// disabled for it.
struct Fixture {
    QList<Rule> rules;
    QList<ProfileRuleLink> links;

    // The order of the list matters as well as its contents: plainRestore gives out order keys by
    // position in links. A link with neither profile nor scene is a global one.
    explicit Fixture(bool addedAndDisabled)
    {
        for (qint64 id = 1; id <= kRules; ++id) {
            rules.append(sampleRule(id));
            links.append(ProfileRuleLink{std::nullopt, id, std::nullopt, std::nullopt});
        }
        if (!addedAndDisabled) {
            return;
        }
        // Added rules take the ids after the global ones, 10,001 to 11,000, so no rule id occurs
        // twice.
        for (qint64 id = kRules + 1; id <= kRules + kAdded; ++id) {
            rules.append(sampleRule(id));
            links.append(ProfileRuleLink{kProfile, id, RuleScene::added, std::nullopt});
        }
        for (qint64 id = 1; id <= kDisabled; ++id) {
            // The ids are spread out as 50, 100, up to 5,000. The product must stay within kRules
            // so that each link names an existing global rule. Such a rule then has two links, its
            // global one and this one.
            links.append(ProfileRuleLink{kProfile, id * 50, RuleScene::disabled, std::nullopt});
        }
    }
};

// An open database in a scratch directory holding the fixture.
struct Stored {
    // Must stay declared before db: the initializer of db calls path(), which reads dir, and
    // destruction in reverse order lets go of the database before its directory is removed.
    std::unique_ptr<QTemporaryDir> dir = scratchDir();
    std::unique_ptr<Database> db = std::make_unique<Database>(path(), alreadySanitized());

    QString path() const { return dir->filePath(QStringLiteral("database.sqlite")); }

    void restore(const Fixture& f)
    {
        // The access object only fills the batch with rules and links; handing it to the database
        // in one call and waiting there makes the whole restore a single unit of work.
        Batch batch;
        db->rulesDao().restoreWithBatch(batch, f.rules, f.links);
        finish(db->batch(std::move(batch)));
    }
};

// ---- plain sqlite3 ------------------------------------------------------------------------------------------

// The statements the access objects issue, written out.
const char* const kUpsertRule =
    "INSERT INTO \"rules\" (\"id\", \"rule_action\", \"content\", \"rule_target\", \"rule_provider\", \"sub_rule\", "
    "\"no_resolve\", \"src\") VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (\"id\") DO UPDATE SET \"id\" = "
    "excluded.\"id\", \"rule_action\" = excluded.\"rule_action\", \"content\" = excluded.\"content\", "
    "\"rule_target\" = excluded.\"rule_target\", \"rule_provider\" = excluded.\"rule_provider\", \"sub_rule\" = "
    "excluded.\"sub_rule\", \"no_resolve\" = excluded.\"no_resolve\", \"src\" = excluded.\"src\"";
// The ids to keep travel as one JSON array in a single parameter, so the SQL text is the same for
// any number of ids and no limit on bound parameters applies.
const char* const kDeleteLinksOfOtherRules =
    "DELETE FROM \"profile_rule_mapping\" WHERE \"rule_id\" IN (SELECT \"id\" FROM \"rules\" WHERE \"id\" NOT IN "
    "(SELECT value FROM json_each(?)))";
const char* const kDeleteOtherRules = "DELETE FROM \"rules\" WHERE \"id\" NOT IN (SELECT value FROM json_each(?))";
const char* const kUpsertLink =
    "INSERT INTO \"profile_rule_mapping\" (\"id\", \"profile_id\", \"rule_id\", \"scene\", \"order\") VALUES (?, ?, "
    "?, ?, ?) ON CONFLICT (\"id\") DO UPDATE SET \"id\" = excluded.\"id\", \"profile_id\" = excluded.\"profile_id\", "
    "\"rule_id\" = excluded.\"rule_id\", \"scene\" = excluded.\"scene\", \"order\" = excluded.\"order\"";
const char* const kDeleteOtherLinks =
    "DELETE FROM \"profile_rule_mapping\" WHERE \"id\" NOT IN (SELECT value FROM json_each(?))";
// The profile and scene tests need IS NULL, since "= NULL" matches no row. They confine the update
// to the global link: a link that disables the same rule for a profile keeps its order.
const char* const kOrderGlobalRule = "UPDATE \"profile_rule_mapping\" SET \"order\" = ? WHERE \"profile_id\" IS NULL "
                                     "AND \"rule_id\" = ? AND \"scene\" IS NULL";
// ?1 is the profile, used twice but bound once; ?2 and ?3 are the scene names for added and
// disabled. The CASE ranks a profile's own rules (0) before the global ones (1), and the order key
// sorts within each group. A disabled rule drops out whichever link would have brought it in.
const char* const kAddedRules =
    "SELECT \"r\".\"id\", \"r\".\"rule_action\", \"r\".\"content\", \"r\".\"rule_target\", \"r\".\"rule_provider\", "
    "\"r\".\"sub_rule\", \"r\".\"no_resolve\", \"r\".\"src\", \"m\".\"order\" FROM \"rules\" AS \"r\" INNER JOIN "
    "\"profile_rule_mapping\" AS \"m\" ON \"m\".\"rule_id\" = \"r\".\"id\" WHERE (\"m\".\"profile_id\" IS NULL OR "
    "(\"m\".\"profile_id\" = ?1 AND \"m\".\"scene\" = ?2)) AND \"m\".\"rule_id\" NOT IN (SELECT \"rule_id\" FROM "
    "\"profile_rule_mapping\" WHERE \"profile_id\" = ?1 AND \"scene\" = ?3) ORDER BY CASE WHEN \"m\".\"profile_id\" "
    "IS NULL THEN 1 ELSE 0 END ASC, \"m\".\"order\" ASC";

class Plain {
public:
    explicit Plain(const QString& path) { sqlite3_open(path.toUtf8().constData(), &_db); }
    ~Plain()
    {
        // Statements go first, because sqlite3_close refuses to close a connection that still has
        // unfinalized ones.
        for (sqlite3_stmt* s : _statements) {
            sqlite3_finalize(s);
        }
        sqlite3_close(_db);
    }

    void exec(const char* sql) { sqlite3_exec(_db, sql, nullptr, nullptr, nullptr); }
    // The statement stays owned by this object and is valid until its destruction; callers must
    // not finalize it.
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(_db, sql, -1, &s, nullptr);
        _statements.append(s);
        return s;
    }
    static void text(sqlite3_stmt* s, int i, const QByteArray& v)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once. Callers pass temporaries from
        // toUtf8() that are gone before the statement runs.
        sqlite3_bind_text(s, i, v.constData(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    // One step completes a statement that returns no rows. The reset is needed before parameters
    // can be bound again, and it keeps the old bindings, so callers rebind whatever changes
    // between runs.
    static void run(sqlite3_stmt* s)
    {
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    static std::optional<QString> textOrNull(sqlite3_stmt* s, int i)
    {
        // Keeps NULL apart from an empty string: the first gives nullopt, the second an empty
        // QString. Columns count from 0, bound parameters from 1.
        if (sqlite3_column_type(s, i) == SQLITE_NULL) {
            return std::nullopt;
        }
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)), sqlite3_column_bytes(s, i));
    }

private:
    sqlite3* _db = nullptr;
    QList<sqlite3_stmt*> _statements;
};

// A file made by the access objects (holding the fixture, when one is given), then opened by plain sqlite3 alone.
struct PlainStored {
    Stored stored;
    // Declared after stored so that it is destroyed first, closing the plain connection before the
    // directory goes away.
    std::unique_ptr<Plain> plain;

    explicit PlainStored(const Fixture* fixture = nullptr)
    {
        if (fixture) {
            stored.restore(*fixture);
        }
        // Plain creates no tables itself and relies on those made through Database. Both waits
        // must end before the file is reopened, so that only one side has it open during the
        // measurement.
        finish(stored.db->settle());
        finish(stored.db->close());
        plain = std::make_unique<Plain>(stored.path());
    }
};

// Joins the items as they are: "1" and "2" become [1,2], so text items must arrive already quoted.
// An empty list gives [], for which the NOT IN deletes match every row.
QByteArray idsJson(const QStringList& ids) { return ('[' + ids.join(QLatin1Char(',')) + ']').toUtf8(); }

void plainRestore(Plain& db, const Fixture& f)
{
    // One transaction spans everything up to COMMIT; without it each step would commit on its own.
    db.exec("BEGIN");
    sqlite3_stmt* rule = db.prepare(kUpsertRule);
    QStringList ruleIds;
    for (const Rule& r : f.rules) {
        sqlite3_bind_int64(rule, 1, r.id);
        Plain::text(rule, 2, enumName(r.ruleAction).toUtf8());
        Plain::text(rule, 3, r.content->toUtf8());
        Plain::text(rule, 4, r.ruleTarget->toUtf8());
        // Provider and sub-rule are bound as NULL without looking at the rule, because sampleRule
        // sets neither.
        sqlite3_bind_null(rule, 5);
        sqlite3_bind_null(rule, 6);
        sqlite3_bind_int64(rule, 7, r.noResolve ? 1 : 0);
        sqlite3_bind_int64(rule, 8, r.src ? 1 : 0);
        Plain::run(rule);
        ruleIds.append(QString::number(r.id));
    }
    // Links go before rules: the first statement finds the links to remove through rules still in
    // the table, and would find none once those rules were deleted.
    for (const char* sql : {kDeleteLinksOfOtherRules, kDeleteOtherRules}) {
        sqlite3_stmt* s = db.prepare(sql);
        Plain::text(s, 1, idsJson(ruleIds));
        Plain::run(s);
    }
    // One order key per link, in list order, so sorting by key gives back the fixture's sequence.
    const QStringList keys = Indexing::generateNKeysBetween(static_cast<int>(f.links.size()));
    sqlite3_stmt* link = db.prepare(kUpsertLink);
    QStringList linkKeys;
    for (qsizetype i = 0; i < f.links.size(); ++i) {
        const ProfileRuleLink& l = f.links[i];
        Plain::text(link, 1, l.key().toUtf8());
        l.profileId ? sqlite3_bind_int64(link, 2, *l.profileId) : sqlite3_bind_null(link, 2);
        sqlite3_bind_int64(link, 3, l.ruleId);
        // The cast to void gives both branches the same type, as Plain::text returns nothing.
        l.scene ? Plain::text(link, 4, enumName(*l.scene).toUtf8()) : (void)sqlite3_bind_null(link, 4);
        Plain::text(link, 5, keys[i].toUtf8());
        Plain::run(link);
        // Link ids are text, so they are quoted here to become JSON strings; rule ids go in as
        // bare numbers.
        linkKeys.append(QLatin1Char('"') + l.key() + QLatin1Char('"'));
    }
    sqlite3_stmt* others = db.prepare(kDeleteOtherLinks);
    Plain::text(others, 1, idsJson(linkKeys));
    Plain::run(others);
    db.exec("COMMIT");
}

// The last kMoves global rules, each moved to the top in turn, with the keys the rules list would give them.
QList<std::pair<QString, qint64>> moves()
{
    QList<std::pair<QString, qint64>> out;
    std::optional<QString> first = QStringLiteral("a0");
    for (qint64 id = kRules; id > kRules - kMoves; --id) {
        // Each key is made to sort before the previous one, so every move lands on top. Ids run
        // from 10,000 down to 9,001, which leaves 9,001 first at the end.
        first = Indexing::generateKeyBetween(std::nullopt, first);
        out.append({*first, id});
    }
    return out;
}

// ---- benchmarks ---------------------------------------------------------------------------------------------

void BM_InsertRulesWithLinks_Korvel(benchmark::State& state)
{
    ensureApplication();
    const Fixture fixture(false);
    for (auto _ : state) {
        state.PauseTiming();
        // A new database for each iteration keeps the inserts from turning into updates of rows
        // left by the last one. Its creation and settling stay off the clock.
        auto stored = std::make_unique<Stored>();
        finish(stored->db->settle());
        state.ResumeTiming();
        stored->restore(fixture);
        state.PauseTiming();
        // Destroyed by hand while timing is paused; left to the end of the scope, the teardown
        // would be measured too.
        stored.reset();
        state.ResumeTiming();
    }
    // Counts rules only, though each iteration writes as many links again.
    state.SetItemsProcessed(state.iterations() * kRules);
}
// Wall-clock time is used because the default, the CPU time of the main thread, would leave out
// time spent waiting or on other threads.
BENCHMARK(BM_InsertRulesWithLinks_Korvel)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InsertRulesWithLinks_Sqlite3(benchmark::State& state)
{
    ensureApplication();
    const Fixture fixture(false);
    for (auto _ : state) {
        state.PauseTiming();
        auto file = std::make_unique<PlainStored>();
        state.ResumeTiming();
        plainRestore(*file->plain, fixture);
        state.PauseTiming();
        file.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRules);
}
BENCHMARK(BM_InsertRulesWithLinks_Sqlite3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReorderGlobalRules_Korvel(benchmark::State& state)
{
    ensureApplication();
    Stored stored;
    stored.restore(Fixture(false));
    // Worked out once, outside the timing. Every iteration replays the same keys, here and in the
    // plain counterpart.
    const auto planned = moves();
    for (auto _ : state) {
        // Issued as the rules list issues them: one after another, nothing awaited in between.
        std::optional<QCoro::Task<int>> last;
        for (const auto& [key, id] : planned) {
            last.emplace(stored.db->rulesDao().orderGlobalRule(key, id));
        }
        // Only the last task is kept and waited for, which covers the whole run as long as the
        // updates finish in the order they were issued.
        benchmark::DoNotOptimize(finish(std::move(*last)));
    }
    state.SetItemsProcessed(state.iterations() * kMoves);
}
BENCHMARK(BM_ReorderGlobalRules_Korvel)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReorderGlobalRules_Sqlite3(benchmark::State& state)
{
    ensureApplication();
    const Fixture fixture(false);
    PlainStored file(&fixture);
    // Prepared once before the loop, so parsing the SQL is not part of the figure.
    sqlite3_stmt* update = file.plain->prepare(kOrderGlobalRule);
    const auto planned = moves();
    for (auto _ : state) {
        for (const auto& [key, id] : planned) {
            Plain::text(update, 1, key.toUtf8());
            sqlite3_bind_int64(update, 2, id);
            // No BEGIN surrounds these, so each update commits by itself, one statement per move.
            Plain::run(update);
        }
    }
    state.SetItemsProcessed(state.iterations() * kMoves);
}
BENCHMARK(BM_ReorderGlobalRules_Sqlite3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadAddedRules_Korvel(benchmark::State& state)
{
    ensureApplication();
    Stored stored;
    stored.restore(Fixture(true));
    qsizetype rows = 0;
    for (auto _ : state) {
        rows = finish(stored.db->rulesDao().queryAddedRules(kProfile).get()).size();
    }
    // For this fixture the plain query yields 10,900 rows: 10,000 global, less 100 disabled, plus
    // 1,000 added. The counter lets the two load benchmarks be checked against each other.
    state.counters["rows"] = static_cast<double>(rows);
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_LoadAddedRules_Korvel)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadAddedRules_Sqlite3(benchmark::State& state)
{
    ensureApplication();
    const Fixture fixture(true);
    PlainStored file(&fixture);
    sqlite3_stmt* query = file.plain->prepare(kAddedRules);
    qsizetype rows = 0;
    for (auto _ : state) {
        sqlite3_bind_int64(query, 1, kProfile);
        // The scene names must equal what enumName wrote when the fixture was stored, or the added
        // rules and the exclusions match nothing.
        Plain::text(query, 2, QByteArrayLiteral("added"));
        Plain::text(query, 3, QByteArrayLiteral("disabled"));
        QList<Rule> rules;
        while (sqlite3_step(query) == SQLITE_ROW) {
            Rule r;
            // Column numbers follow the select list of kAddedRules, with the link's order key last
            // as column 8; a change to that list has to be repeated here.
            r.id = sqlite3_column_int64(query, 0);
            // An action name that is not recognized becomes DOMAIN. The dereference relies on the
            // column never being NULL, which holds for the fixture's rules.
            r.ruleAction = enumFromName<RuleAction>(*Plain::textOrNull(query, 1)).value_or(RuleAction::DOMAIN);
            r.content = Plain::textOrNull(query, 2);
            r.ruleTarget = Plain::textOrNull(query, 3);
            r.ruleProvider = Plain::textOrNull(query, 4);
            r.subRule = Plain::textOrNull(query, 5);
            r.noResolve = sqlite3_column_int64(query, 6) != 0;
            r.src = sqlite3_column_int64(query, 7) != 0;
            r.order = Plain::textOrNull(query, 8);
            rules.append(r);
        }
        // Without this reset the next iteration could not bind its parameters.
        sqlite3_reset(query);
        rows = rules.size();
        // Keeps the compiler from dropping the list, whose contents are not otherwise used beyond
        // its size.
        benchmark::DoNotOptimize(rules);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_LoadAddedRules_Sqlite3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace korvel::database
