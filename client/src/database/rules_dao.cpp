/*
 * Reads and writes rules together with the links that place them globally or in a profile. A
 * rule's content is in one table, while its order, profile and scene are on the link, so the
 * listing queries share one join and put writes both rows. A link without a profile id is global;
 * a disabled link hides a rule for one profile. Order keys are texts compared by SQLite, and a new
 * key is generated between neighbours so that other rows need no change.
 */
#include "database/rules_dao.h"

#include "util/indexing.h"
#include "database/rows.h"

namespace korvel::database {
namespace {

// Made with enumName, as toCompanion does when it stores a scene, so the bound values match the
// column.
const QString kAdded = enumName(RuleScene::added);
const QString kDisabled = enumName(RuleScene::disabled);

} // namespace

RulesDao::RulesDao(Connection& connection, const RulesTable& rules, const ProfileRuleLinksTable& profileRuleLinks)
    : _connection(connection), _rules(rules), _links(profileRuleLinks)
{
}

// Yields one rule per matching link, so a rule with two matching links is listed twice. The where
// and orderBy texts become part of the SQL; values belong in args.
Query<Rule> RulesDao::joined(const QString& where, QList<SqlValue> args, const QString& orderBy) const
{
    const TableInfo& rules = _rules.info();
    return Query<Rule>(
        _connection, {rules.name(), _links.info().name()},
        QStringLiteral("SELECT %1, \"m\".\"order\" AS \"order\" FROM \"rules\" AS \"r\" "
                       "INNER JOIN \"profile_rule_mapping\" AS \"m\" ON \"m\".\"rule_id\" = \"r\".\"id\" "
                       "WHERE %2 ORDER BY %3")
            .arg(selectList(rules, QStringLiteral("r")), where, orderBy),
        std::move(args), [](Row& row) { return toRule(RawRule::read(row), row.textOrNull("order")); });
}

// Lists the profile's added rules first, then the global ones, leaving out rules the profile has
// disabled. With rule 7 global and disabled in profile 3, profile 3 does not get it but profile 4
// does. The numbered parameters let ?1 serve twice with one bound value.
Query<Rule> RulesDao::queryAddedRules(qint64 profileId) const
{
    return joined(
        QStringLiteral("(\"m\".\"profile_id\" IS NULL OR (\"m\".\"profile_id\" = ?1 AND \"m\".\"scene\" = ?2)) "
                       "AND \"m\".\"rule_id\" NOT IN (SELECT \"rule_id\" FROM \"profile_rule_mapping\" "
                       "WHERE \"profile_id\" = ?1 AND \"scene\" = ?3)"),
        {profileId, kAdded, kDisabled},
        QStringLiteral("CASE WHEN \"m\".\"profile_id\" IS NULL THEN 1 ELSE 0 END ASC, \"m\".\"order\" ASC"));
}

Query<Rule> RulesDao::query(std::optional<qint64> profileId, std::optional<RuleScene> scene) const
{
    // Equal keys, left by older versions, still list in one order.
    const QString byOrder = QStringLiteral("\"m\".\"order\" ASC, \"r\".\"id\" ASC");
    // Without a profile the scene argument is ignored. The separate branches are needed because
    // comparing with NULL by = never matches in SQL.
    if (!profileId) {
        return joined(QStringLiteral("\"m\".\"profile_id\" IS NULL"), {}, byOrder);
    }
    if (!scene) {
        return joined(QStringLiteral("\"m\".\"profile_id\" = ? AND \"m\".\"scene\" IS NULL"), {*profileId}, byOrder);
    }
    return joined(QStringLiteral("\"m\".\"profile_id\" = ? AND \"m\".\"scene\" = ?"), {*profileId, enumName(*scene)},
                  byOrder);
}

Query<Rule> RulesDao::queryProfileCustomRules(qint64 profileId) const { return query(profileId, RuleScene::custom); }

QCoro::Task<int> RulesDao::orderGlobalRule(QString orderKey, qint64 ruleId) const
{
    return _connection.run({_links.info().name()}, [orderKey, ruleId](SqlSession& session) {
        return session.execute(QStringLiteral("UPDATE \"profile_rule_mapping\" SET \"order\" = ? "
                                              "WHERE \"profile_id\" IS NULL AND \"rule_id\" = ? AND \"scene\" IS NULL"),
                               {orderKey, ruleId});
    });
}

QCoro::Task<qint64> RulesDao::put(Rule rule) const
{
    const RulesCompanion ruleRow = toCompanion(rule);
    ProfileRuleLink link{std::nullopt, rule.id, std::nullopt, rule.order};
    // A missing or empty key asks for the first place among the global rules; a given key is kept.
    const bool first = !rule.order || rule.order->isEmpty();
    return _connection.run({_rules.info().name(), _links.info().name()}, [ruleRow, link, first](SqlSession& session) {
        ProfileRuleLink placed = link;
        if (first) {
            // Read in the writing transaction: a key taken from a list not yet loaded, or from one another put
            // changes meanwhile, could equal another rule's and leave their order to chance.
            const QList<std::optional<QString>> keys = session.select<std::optional<QString>>(
                QStringLiteral("SELECT MIN(\"order\") AS \"first\" FROM \"profile_rule_mapping\" "
                               "WHERE \"profile_id\" IS NULL AND \"rule_id\" != ?"),
                {link.ruleId}, [](Row& row) { return row.textOrNull("first"); });
            // MIN skips NULL keys and yields NULL when no other global link has one, leaving the
            // new key without an upper bound. The rule's own link is excluded, so putting it again
            // is measured against the others only.
            placed.order = Indexing::generateKeyBetween(std::nullopt, keys.isEmpty() ? std::nullopt : keys.first());
        }
        // Built only now, since the order may just have been filled in.
        const ProfileRuleLinksCompanion linkRow = toCompanion(placed);
        upsert(session, ruleRow);
        // The row id SQLite reports after an upsert that updated is a stale one; whether a row was written is
        // what matters.
        if (session.db().getChanges() == 0) {
            return qint64(0);
        }
        return upsert(session, linkRow);
    });
}

QCoro::Task<int> RulesDao::delAll(QSet<qint64> ids) const
{
    // Only the rules table is named here. A link whose rule is gone lists nothing, because the
    // queries use an inner join.
    return _rules.remove(Condition::in(QStringLiteral("id"), QList<SqlValue>(ids.begin(), ids.end())));
}

void RulesDao::restoreWithBatch(Batch& batch, const QList<Rule>& rules, const QList<ProfileRuleLink>& links) const
{
    QList<Companion> ruleRows;
    QList<SqlValue> ruleIds;
    for (const Rule& r : rules) {
        ruleRows.append(toCompanion(r));
        ruleIds.append(r.id);
    }
    _rules.setAll(batch, std::move(ruleRows), Condition::notIn(QStringLiteral("id"), ruleIds));

    // Keys are generated afresh, one per link, and override those the links carry: the position in
    // the list decides the order.
    const QStringList keys = Indexing::generateNKeysBetween(static_cast<int>(links.size()));
    QList<Companion> linkRows;
    QList<SqlValue> linkKeys;
    for (qsizetype i = 0; i < links.size(); ++i) {
        linkRows.append(toCompanion(links[i], keys[i]));
        linkKeys.append(links[i].key());
    }
    _links.setAll(batch, std::move(linkRows), Condition::notIn(QStringLiteral("id"), linkKeys));
}

QCoro::Task<> RulesDao::resetOrders() const
{
    return _connection.run({_links.info().name()}, [](SqlSession& session) { resetOrders(session); });
}

// Gives all links new keys in one sequence across profiles and scenes, which keeps the relative
// order inside each group. Rows without a key come last in their scene, and the id settles ties:
// keys "a", "a" and NULL become the first, second and third new key. The rows are read completely
// before the first write.
void RulesDao::resetOrders(SqlSession& session)
{
    const TableInfo& table = schema::profileRuleLinks();
    const QList<RawProfileRuleLink> rows = session.select<RawProfileRuleLink>(
        QStringLiteral("SELECT %1 FROM \"profile_rule_mapping\" AS \"m\" "
                       "ORDER BY \"m\".\"scene\" ASC, \"m\".\"order\" IS NULL, \"m\".\"order\" ASC, \"m\".\"id\" ASC")
            .arg(selectList(table, QStringLiteral("m"))),
        {}, [](Row& row) { return RawProfileRuleLink::read(row); });
    const QStringList keys = Indexing::generateNKeysBetween(static_cast<int>(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ProfileRuleLink link = toLink(rows[i]);
        if (rows[i].id != link.key()) {
            // Stored under an older key: moving it keeps one row per link.
            deleteWhere(session, table, Condition::equals(QStringLiteral("id"), rows[i].id));
        }
        upsert(session, toCompanion(link, keys[i]));
    }
}

} // namespace korvel::database
