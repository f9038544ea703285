/*
 * Builds the descriptions of the stored tables and indexes as function-local statics, made on the
 * first call and then handed out by reference. Small helpers turn the recurring kinds of column
 * into Column values, TableInfo renders them as SQL, and the schema functions name and list the
 * results. Table::put compares descriptions by address, so a table has to be reached through its
 * function here and not through a copy. Foreign keys are found through the references field of a
 * column, not by parsing its constraint text.
 */
#include "database/schema.h"

#include "database/sql_session.h"

namespace korvel::database {
namespace {

// The exact word matters for id columns: SQLite makes a sole primary key the row id only under the
// type name INTEGER, not under INT.
const QString kInteger = QStringLiteral("INTEGER");
const QString kText = QStringLiteral("TEXT");

// Neither nullable nor required: the column is NOT NULL, yet an insert may leave it out, because
// SQLite assigns an INTEGER primary key itself when none is given.
Column key(const QString& name, const QString& type) { return Column{.name = name, .type = type}; }
Column required(const QString& name, const QString& type)
{
    return Column{.name = name, .type = type, .required = true};
}
Column optional(const QString& name, const QString& type)
{
    return Column{.name = name, .type = type, .nullable = true};
}
// NULL passes this check, since SQL rejects a row only when the condition is false. A nullable
// flag therefore has three states: NULL, 0 and 1.
QString booleanCheck(const QString& name) { return QStringLiteral("CHECK (\"%1\" IN (0, 1))").arg(name); }
Column flag(const QString& name, bool nullable)
{
    return Column{
        .name = name, .type = kInteger, .nullable = nullable, .required = !nullable, .constraint = booleanCheck(name)};
}
// Has a default of 0, so an insert may omit it, unlike a non-nullable flag(), which has no
// default.
Column defaultedFlag(const QString& name)
{
    return Column{
        .name = name, .type = kInteger, .defaultValue = QStringLiteral("0"), .constraint = booleanCheck(name)};
}
// The table name goes in twice: into the SQL constraint, and into references, where dependents()
// looks for it. The target column is fixed as id, so a table with another primary key, such as
// icon_records, can't be referenced this way.
Column cascading(const QString& name, bool nullable, const QString& table)
{
    return Column{.name = name,
                  .type = kInteger,
                  .nullable = nullable,
                  .required = !nullable,
                  .constraint = QStringLiteral("REFERENCES %1 (id) ON DELETE CASCADE").arg(table),
                  .references = table};
}

} // namespace

TableInfo::TableInfo(QString name, QString primaryKey, QList<Column> columns)
    : _name(std::move(name)), _primaryKey(std::move(primaryKey)), _columns(std::move(columns))
{
}

// Case-sensitive search in declaration order: in scripts, "label" gives 1. An unknown name gives
// -1, so the result needs a check before it is used as an index.
int TableInfo::columnIndex(const QString& column) const
{
    for (qsizetype i = 0; i < _columns.size(); ++i) {
        if (_columns[i].name == column) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// A table that already exists is left as it is, so a changed description takes effect only where
// the table is still to be created.
QString TableInfo::createStatement() const
{
    QStringList columns;
    for (const Column& c : _columns) {
        // For no_resolve the parts add up to: "no_resolve" INTEGER NOT NULL DEFAULT 0 CHECK
        // ("no_resolve" IN (0, 1)).
        QString def = quoted(c.name) + QLatin1Char(' ') + c.type
                      + (c.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
        if (c.defaultValue) {
            // The default is pasted in as SQL, so a text default would have to bring its own
            // quotes.
            def += QStringLiteral(" DEFAULT ") + *c.defaultValue;
        }
        if (!c.constraint.isEmpty()) {
            def += QLatin1Char(' ') + c.constraint;
        }
        columns.append(def);
    }
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2, PRIMARY KEY (%3));")
        .arg(quoted(_name), columns.join(QStringLiteral(", ")), quoted(_primaryKey));
}

namespace schema {

// script_id is a plain integer without a foreign key, so deleting a script does not cascade to the
// profiles that name it.
const TableInfo& profiles()
{
    static const TableInfo t(
        QStringLiteral("profiles"), QStringLiteral("id"),
        {key(QStringLiteral("id"), kInteger), required(QStringLiteral("label"), kText),
         optional(QStringLiteral("current_group_name"), kText), required(QStringLiteral("url"), kText),
         optional(QStringLiteral("last_update_date"), kInteger), required(QStringLiteral("overwrite_type"), kText),
         optional(QStringLiteral("script_id"), kInteger),
         required(QStringLiteral("auto_update_duration_millis"), kInteger),
         optional(QStringLiteral("subscription_info"), kText), flag(QStringLiteral("auto_update"), false),
         required(QStringLiteral("selected_map"), kText), required(QStringLiteral("unfold_set"), kText),
         optional(QStringLiteral("order"), kInteger)});
    return t;
}

const TableInfo& scripts()
{
    static const TableInfo t(QStringLiteral("scripts"), QStringLiteral("id"),
                             {key(QStringLiteral("id"), kInteger), required(QStringLiteral("label"), kText),
                              required(QStringLiteral("last_update_time"), kInteger)});
    return t;
}

const TableInfo& rules()
{
    static const TableInfo t(
        QStringLiteral("rules"), QStringLiteral("id"),
        {key(QStringLiteral("id"), kInteger), required(QStringLiteral("rule_action"), kText),
         optional(QStringLiteral("content"), kText), optional(QStringLiteral("rule_target"), kText),
         optional(QStringLiteral("rule_provider"), kText), optional(QStringLiteral("sub_rule"), kText),
         defaultedFlag(QStringLiteral("no_resolve")), defaultedFlag(QStringLiteral("src"))});
    return t;
}

// The id is text and required, so SQLite can't assign it and each insert brings its own.
// profile_id may be NULL, for a link in the global list; rule_id may not.
const TableInfo& profileRuleLinks()
{
    static const TableInfo t(QStringLiteral("profile_rule_mapping"), QStringLiteral("id"),
                             {required(QStringLiteral("id"), kText),
                              cascading(QStringLiteral("profile_id"), true, QStringLiteral("profiles")),
                              cascading(QStringLiteral("rule_id"), false, QStringLiteral("rules")),
                              optional(QStringLiteral("scene"), kText), optional(QStringLiteral("order"), kText)});
    return t;
}

// The nullable flags keep an option that was not set (NULL) apart from one set to 0.
const TableInfo& proxyGroups()
{
    static const TableInfo t(QStringLiteral("proxy_groups"), QStringLiteral("id"),
                             {key(QStringLiteral("id"), kInteger),
                              cascading(QStringLiteral("profile_id"), true, QStringLiteral("profiles")),
                              required(QStringLiteral("name"), kText),
                              required(QStringLiteral("type"), kText),
                              optional(QStringLiteral("proxies"), kText),
                              optional(QStringLiteral("use"), kText),
                              optional(QStringLiteral("url"), kText),
                              optional(QStringLiteral("interval"), kInteger),
                              optional(QStringLiteral("timeout"), kInteger),
                              optional(QStringLiteral("max_failed_times"), kInteger),
                              flag(QStringLiteral("lazy"), true),
                              flag(QStringLiteral("disable_u_d_p"), true),
                              optional(QStringLiteral("filter"), kText),
                              optional(QStringLiteral("exclude_filter"), kText),
                              optional(QStringLiteral("exclude_type"), kText),
                              optional(QStringLiteral("expected_status"), kText),
                              flag(QStringLiteral("include_all"), true),
                              flag(QStringLiteral("include_all_proxies"), true),
                              flag(QStringLiteral("include_all_providers"), true),
                              flag(QStringLiteral("hidden"), true),
                              optional(QStringLiteral("icon"), kText),
                              optional(QStringLiteral("order"), kText)});
    return t;
}

const TableInfo& iconRecords()
{
    static const TableInfo t(
        QStringLiteral("icon_records"), QStringLiteral("url"),
        {required(QStringLiteral("url"), kText), required(QStringLiteral("last_accessed"), kInteger)});
    return t;
}

// Referenced tables stand before those that refer to them: profiles and rules before
// profile_rule_mapping, profiles before proxy_groups.
const QList<const TableInfo*>& tables()
{
    static const QList<const TableInfo*> all{&profiles(),         &scripts(),     &rules(),
                                             &profileRuleLinks(), &proxyGroups(), &iconRecords()};
    return all;
}

const IndexInfo& idxRuleTarget()
{
    static const IndexInfo i{QStringLiteral("idx_rule_target"),
                             QStringLiteral("CREATE INDEX idx_rule_target ON rules (rule_target)")};
    return i;
}

// With profile_id and scene fixed, the entries already lie in link order, so such a query needs no
// separate sort. The quotes are needed because ORDER is an SQL keyword.
const IndexInfo& idxProfileSceneOrder()
{
    static const IndexInfo i{
        QStringLiteral("idx_profile_scene_order"),
        QStringLiteral("CREATE INDEX idx_profile_scene_order ON profile_rule_mapping (profile_id, scene, \"order\")")};
    return i;
}

const IndexInfo& idxProfileNameOrder()
{
    static const IndexInfo i{
        QStringLiteral("idx_profile_name_order"),
        QStringLiteral("CREATE INDEX idx_profile_name_order ON proxy_groups (profile_id, name, \"order\")")};
    return i;
}

// Holds both columns of icon_records, so a search by last_accessed can take the url from the index
// without reading the table.
const IndexInfo& lastAccessedUrl()
{
    static const IndexInfo i{QStringLiteral("last_accessed_url"),
                             QStringLiteral("CREATE INDEX last_accessed_url ON icon_records (last_accessed, url)")};
    return i;
}

const QList<const IndexInfo*>& indexes()
{
    static const QList<const IndexInfo*> all{&idxRuleTarget(), &idxProfileSceneOrder(), &idxProfileNameOrder(),
                                             &lastAccessedUrl()};
    return all;
}

// Direct references only, one level deep. For profiles it gives (profile_rule_mapping, profile_id)
// and (proxy_groups, profile_id), for rules (profile_rule_mapping, rule_id), and for scripts an
// empty list.
QList<std::pair<const TableInfo*, QString>> dependents(const TableInfo& table)
{
    QList<std::pair<const TableInfo*, QString>> out;
    for (const TableInfo* t : tables()) {
        for (const Column& c : t->columns()) {
            if (c.references == table.name()) {
                out.append({t, c.name});
            }
        }
    }
    return out;
}

} // namespace schema
} // namespace korvel::database
