#pragma once

// Rules and the links that place them in lists. A rule row holds the rule only; each appearance in a list is a
// link with its own order key: without profile in the global list, with a profile under a scene (added, disabled,
// custom). Queries join rules with links, so a rule without link, or a link without rule, gives no result; each
// result carries its link's order key.

#include "database/connection.h"
#include "database/tables.h"
#include "models/profile.h"
#include "models/rule.h"

#include <QSet>

namespace korvel::database {

class RulesDao {
public:
    RulesDao(Connection& connection, const RulesTable& rules, const ProfileRuleLinksTable& profileRuleLinks);

    // The profile's added rules in their order, then the global rules in theirs, without the rules the profile
    // disabled.
    Query<Rule> queryAddedRules(qint64 profileId) const;
    // Without a profile: the global list (any scene). With one: its links of exactly that scene (none: no scene).
    // Ordered by the link's key, links without key first.
    Query<Rule> query(std::optional<qint64> profileId = std::nullopt,
                      std::optional<RuleScene> scene = std::nullopt) const;
    Query<Rule> queryProfileCustomRules(qint64 profileId) const;

    // Gives the rule's global link the key; the number of links changed (0 when it has none).
    QCoro::Task<int> orderGlobalRule(QString orderKey, qint64 ruleId) const;
    // Upserts the rule and its global link (keyed by the rule's order key) in one transaction; the link upsert's
    // row id.
    QCoro::Task<qint64> put(Rule rule) const;
    // Deletes the rules and their links; the number of rules deleted.
    QCoro::Task<int> delAll(QSet<qint64> ids) const;
    // The two tables hold exactly the given rules and links afterwards, the links keyed "a0", "a1", ... in list
    // order.
    void restoreWithBatch(Batch& batch, const QList<Rule>& rules, const QList<ProfileRuleLink>& links) const;
    // Gives every link a fresh key that keeps its list's order (links without key go last) and stores each link
    // under the key made from its parts, dropping rows whose id no longer matches.
    QCoro::Task<> resetOrders() const;
    // The same on the database thread, for the migrations.
    static void resetOrders(SqlSession& session);

private:
    Query<Rule> joined(const QString& where, QList<SqlValue> args, const QString& orderBy) const;

    Connection& _connection;
    const RulesTable& _rules;
    const ProfileRuleLinksTable& _links;
};

} // namespace korvel::database
