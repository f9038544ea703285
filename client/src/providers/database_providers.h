#pragma once

// The user's profiles, override scripts and global rules, backed by the database. Every operation changes the
// notifier's state at once and starts the write through to the database; the notifier waits for the write, and
// when it fails logs it and takes the rows the database holds, so its state never stays apart from them. Each
// operation gives that completion (it never fails); callers need not wait for it. The watched queries behind
// the notifiers bring them in line with every committed write.

#include "common/notifier_mixins.h"
#include "models/profile.h"
#include "models/rule.h"
#include "state/container.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace korvel::database {
class Database;
}

namespace korvel::providers {

// Every profile as stored: by position (rows without one last), then by id.
extern const state::StreamProvider<QList<Profile>> profilesStreamProvider;

class Profiles : public state::Notifier<QList<Profile>> {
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

private:
    database::Database* _database = nullptr;
    // Expires with the notifier: a write that fails after it went re-reads nothing.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The list of an asynchronous state: empty while loading without data, and after an error without data.
template <class T>
QList<T> listOf(const state::AsyncValue<QList<T>>& value)
{
    return value.valueOrNull().value_or(QList<T>());
}

class Scripts : public state::Notifier<state::AsyncValue<QList<Script>>>, public AsyncNotifierMixin<Scripts, Script> {
public:
    // Loading until the watched query of all scripts delivers.
    state::AsyncValue<QList<Script>> build(state::Ref& ref) override;
    // Only the lists carried count: a change of loading or error alone tells nobody.
    bool updateShouldNotify(const state::AsyncValue<QList<Script>>& previous,
                            const state::AsyncValue<QList<Script>>& next) const override;

    QList<Script> value() const { return listOf(state()); }
    void setData(QList<Script> scripts) { setState(state::AsyncValue<QList<Script>>::data(std::move(scripts))); }

    // Puts the script record in place of the one with its id, else at the end.
    QCoro::Task<> put(const Script& script);
    // Removes the script record (not its file); an unknown id changes nothing and writes nothing.
    QCoro::Task<> del(qint64 id);
    // Exactly that label, letter case included.
    bool isExists(const QString& label) const;

private:
    database::Database* _database = nullptr;
    // Expires with the notifier: a write that fails after it went re-reads nothing.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The rules linked to no profile, by their order keys.
class GlobalRules : public state::Notifier<state::AsyncValue<QList<Rule>>>,
                    public AsyncNotifierMixin<GlobalRules, Rule> {
public:
    state::AsyncValue<QList<Rule>> build(state::Ref& ref) override;
    bool updateShouldNotify(const state::AsyncValue<QList<Rule>>& previous,
                            const state::AsyncValue<QList<Rule>>& next) const override;

    QList<Rule> value() const { return listOf(state()); }
    void setData(QList<Rule> rules) { setState(state::AsyncValue<QList<Rule>>::data(std::move(rules))); }

    // A rule with id -1 gets a new id; a rule without order key gets one before the first rule's, so it is
    // listed first. It replaces the rule of its id in place, else goes first.
    QCoro::Task<> put(const Rule& rule);
    QCoro::Task<> delAll(const QSet<qint64>& ids);
    // Moves the rule at oldIndex to newIndex of the resulting list; only the moved rule gets a new key.
    QCoro::Task<> order(qsizetype oldIndex, qsizetype newIndex);

private:
    database::Database* _database = nullptr;
    // Expires with the notifier: a write that fails after it went re-reads nothing.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

extern const state::NotifierProvider<Profiles> profilesProvider;
extern const state::NotifierProvider<Scripts> scriptsProvider;
extern const state::NotifierProvider<GlobalRules> globalRulesProvider;

// A profile's added rules plus the global ones, without those it disabled.
extern const state::Family<qint64, state::StreamProvider<QList<Rule>>> addedRuleStreamProvider;
// One script record, read once; none for an absent id (without touching the database) or an unknown one.
extern const state::Family<std::optional<qint64>, state::FutureProvider<std::optional<Script>>> scriptProvider;

} // namespace korvel::providers
