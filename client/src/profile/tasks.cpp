/*
 * Turns the core's raw proxy data into sorted group records, finds the proxy and delay a name
 * leads to, lists leftover files, and encodes YAML and log text. computeGroups reads the records
 * and passes them to computeSort, which for the delay order resolves the members through one
 * GroupIndex, the same path the single-name queries take. The task functions move their arguments
 * into a closure run by runInBackground, so the work reads values it owns.
 */
#include "profile/tasks.h"

#include "util/background.h"
#include "util/format.h"
#include "util/masking.h"
#include "util/yaml.h"

#include <QDir>
#include <QHash>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>

namespace korvel::profile {
namespace {

// Groups by name, the first of a name winning as getGroup does.
class GroupIndex {
public:
    // Keeps a reference to the list and hands out pointers into it, so the list must outlive the
    // index and stay unchanged while either is in use.
    explicit GroupIndex(const QList<Group>& groups) : _groups(groups)
    {
        _byName.reserve(groups.size());
        for (qsizetype i = 0; i < groups.size(); ++i) {
            // Without this check, insert would overwrite the first position with that of a later
            // group of the same name.
            if (!_byName.contains(groups[i].name)) {
                _byName.insert(groups[i].name, i);
            }
        }
    }
    const Group* find(const QString& name) const
    {
        auto it = _byName.constFind(name);
        return it == _byName.cend() ? nullptr : &_groups[*it];
    }

private:
    const QList<Group>& _groups;
    QHash<QString, qsizetype> _byName;
};

// Moves one choice per turn: when group A has chosen group B and B has chosen proxy P, the state
// goes to B with A's test URL, then to P with B's, and stops there because P is no group.
SelectedProxyState resolveSelected(const QString& proxyName, const GroupIndex& index,
                                   const Map<QString, QString>& selectedMap)
{
    SelectedProxyState state{proxyName, false, std::nullopt};
    QVarLengthArray<QString, 4> passed; // chains are short; no allocation for most
    while (!state.proxyName.isEmpty()) {
        state.group = true;
        const Group* group = index.find(state.proxyName);
        if (!group) {
            break;
        }
        passed.append(state.proxyName);
        const QString next = group->getCurrentSelectedName(selectedMap.value(group->name));
        // Tested before the state moves on, so a ring ends at the last new name: with A choosing B
        // and B choosing A, a walk from A ends at B with A's test URL. Without the test the loop
        // would never end.
        if (next.isEmpty() || std::find(passed.begin(), passed.end(), next) != passed.end()) {
            break;
        }
        state = SelectedProxyState{next, true, group->testUrl};
    }
    return state;
}

DelayState delayStateOf(const DelayMap& delayMap, const GroupIndex& index, const QString& proxyName,
                        const Map<QString, QString>& selectedMap, const QString& testUrl)
{
    const SelectedProxyState state = resolveSelected(proxyName, index, selectedMap);
    // Delays are kept per URL and then per name, so the URL must be settled first; the one met on
    // the way to the proxy goes before the caller's.
    const QString url = string_ext::takeFirstValid(state.testUrl, {testUrl});
    qint64 delay = 0;
    // A URL without results leaves the delay at 0, and so does a name without a value under that
    // URL.
    if (const auto* delays = delayMap.find(url)) {
        delay = delays->value(state.proxyName).value_or(0);
    }
    return DelayState{delay, state.group};
}

QList<Proxy> sortedByDelay(const Group& group, const QString& defaultTestUrl, const DelayMap& delayMap,
                           const GroupIndex& index, const Map<QString, QString>& selectedMap)
{
    const QString testUrl = string_ext::takeFirstValid(group.testUrl, {defaultTestUrl});
    struct Keyed {
        DelayState key;
        const Proxy* proxy;
    };
    // Each key is worked out once here; doing it in the comparison would follow the chains again
    // for every pair compared. The pointers refer into group.all, which stays untouched until the
    // proxies are copied out below.
    QList<Keyed> keyed;
    keyed.reserve(group.all.size());
    for (const Proxy& p : group.all) {
        keyed.append({delayStateOf(delayMap, index, p.name, selectedMap, testUrl), &p});
    }
    // Stable, so members with equal keys keep their listed order.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b) { return a.key.compareTo(b.key) < 0; });
    QList<Proxy> out;
    out.reserve(keyed.size());
    for (const Keyed& k : keyed) {
        out.append(*k.proxy);
    }
    return out;
}

// The plain files of a folder whose name (without extension) is not one of the ids.
void collectOrphans(const QString& dir, const Set<qint64>& ids, QStringList& out)
{
    // Subfolders are neither listed nor entered, while hidden and system files are included.
    const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& file : files) {
        bool ok = false;
        // Only the last extension is cut: 12.yaml gives 12 and is kept when that id is known, but
        // 12.old.yaml gives 12.old, which is no number, so it is listed.
        const qint64 id = file.completeBaseName().toLongLong(&ok);
        if (!ok || !ids.contains(id)) {
            out.append(QDir::toNativeSeparators(file.absoluteFilePath()));
        }
    }
}

} // namespace

QCoro::Task<QString> encodeYamlTask(Json value)
{
    // The function is no coroutine and its parameter dies on return, so the closure has to own the
    // value. The other tasks here follow the same pattern.
    auto work = [value = std::move(value)] { return Yaml::encode(value); };
    return runInBackground(std::move(work));
}

QCoro::Task<QList<Group>> toGroupsTask(ComputeGroupsState state)
{
    auto work = [state = std::move(state)] { return computeGroups(state); };
    return runInBackground(std::move(work));
}

QList<Group> computeGroups(const ComputeGroupsState& state)
{
    const Map<QString, Json>& proxies = state.proxiesData.proxies;
    if (proxies.isEmpty()) {
        return {};
    }
    const QStringList groupTypes = groupTypeValueList();
    QList<Group> groups;
    // A proxy in several groups is read once, so that its copies share their texts; the few type names are shared
    // by every proxy of a type, and a name the delays are kept under shares that key's text (else each update of
    // the groups would leave the delays holding the last one's copy of every name).
    QHash<const Json*, Proxy> members;
    QSet<QString> typeNames;
    QSet<QString> knownNames;
    for (const auto& [url, byName] : state.delayMap) {
        for (const auto& [name, value] : byName) {
            knownNames.insert(name);
        }
    }
    for (const QString& name : state.proxiesData.all) {
        const Json* entry = proxies.find(name);
        if (!entry || !entry->is_object()) {
            continue;
        }
        const auto type = entry->find("type");
        if (type == entry->end() || !type->is_string() || !groupTypes.contains(qstr(*type))) {
            continue;
        }
        // Read as the Group reader would read the entry with its member names replaced by the members' entries,
        // without copying those entries.
        Json header = Json::object();
        // The member names stay out because the reader would meet texts where proxy records
        // belong; group.all is filled from the entries below.
        for (auto it = entry->begin(); it != entry->end(); ++it) {
            if (it.key() != "all") {
                header[it.key()] = it.value();
            }
        }
        Group group = readRecord<Group>(header);
        if (const auto names = entry->find("all"); names != entry->end() && names->is_array()) {
            group.all.reserve(static_cast<qsizetype>(names->size()));
            for (const Json& member : *names) {
                if (const Json* memberEntry = member.is_string() ? proxies.find(qstr(member)) : nullptr) {
                    // Keyed by the entry's address, which holds because the state is const for the
                    // whole call. The iterator is used before the next insert, which could move
                    // the table's contents.
                    auto read = members.constFind(memberEntry);
                    if (read == members.cend()) {
                        Proxy proxy = readRecord<Proxy>(*memberEntry);
                        // insert returns the element already in the set when an equal one exists,
                        // so the assignment swaps the freshly read text for the shared one.
                        proxy.type = *typeNames.insert(proxy.type);
                        proxy.name = *knownNames.insert(proxy.name);
                        read = members.insert(memberEntry, std::move(proxy));
                    }
                    group.all.append(*read);
                }
            }
        }
        groups.append(std::move(group));
    }
    return computeSort(state.defaultTestUrl, state.delayMap, groups, state.selectedMap, state.sortType);
}

QList<Group> computeSort(const QString& defaultTestUrl, const DelayMap& delayMap, const QList<Group>& groups,
                         const Map<QString, QString>& selectedMap, ProxiesSortType sortType)
{
    if (sortType == ProxiesSortType::none) {
        return groups;
    }
    // Built over the input list, not the sorted copies, so its pointers stay valid and each group
    // is resolved against the same listed order.
    const GroupIndex index(groups);
    QList<Group> out;
    out.reserve(groups.size());
    for (const Group& group : groups) {
        Group sorted = group;
        if (sortType == ProxiesSortType::name) {
            // Compares code units, so "Z" comes before "a" and "node10" before "node2"; equal
            // names keep their listed order.
            std::stable_sort(sorted.all.begin(), sorted.all.end(),
                             [](const Proxy& a, const Proxy& b) { return a.name < b.name; });
        } else {
            sorted.all = sortedByDelay(group, defaultTestUrl, delayMap, index, selectedMap);
        }
        out.append(std::move(sorted));
    }
    return out;
}

SelectedProxyState computeRealSelectedProxyState(const QString& proxyName, const QList<Group>& groups,
                                                 const Map<QString, QString>& selectedMap)
{
    // The temporary index lasts until the statement ends, and the returned state holds no pointer
    // into it. It is rebuilt on each call, so resolving many names this way costs a pass over the
    // groups each time.
    return resolveSelected(proxyName, GroupIndex(groups), selectedMap);
}

DelayState computeProxyDelayState(const DelayMap& delayMap, const QList<Group>& groups, const QString& proxyName,
                                  const Map<QString, QString>& selectedMap, const QString& testUrl)
{
    return delayStateOf(delayMap, GroupIndex(groups), proxyName, selectedMap, testUrl);
}

QCoro::Task<QStringList> shakingProfileTask(Set<qint64> profileIds, Set<qint64> scriptIds, AppPath paths)
{
    auto work = [profileIds = std::move(profileIds), scriptIds = std::move(scriptIds), paths = std::move(paths)] {
        QStringList orphans;
        collectOrphans(paths.profilesPath(), profileIds, orphans);
        // Provider files lying directly in this root are matched against the profile ids too, not
        // against ids of their own.
        collectOrphans(paths.getProvidersRootPath(), profileIds, orphans);
        collectOrphans(paths.scriptsDirPath(), scriptIds, orphans);
        return orphans;
    };
    return runInBackground(std::move(work));
}

QCoro::Task<QString> encodeLogsTask(QList<Log> logs)
{
    auto work = [logs = std::move(logs)] { return encodeLogs(logs); };
    return runInBackground(std::move(work));
}

QString encodeLogs(const QList<Log>& logs)
{
    QStringList lines;
    lines.reserve(logs.size());
    // Taken by copy because the payload is overwritten with its masked form before the entry is
    // turned into text; the caller's logs keep theirs.
    for (Log entry : logs) {
        entry.payload = utils::filterSensitiveDomains(entry.payload);
        lines.append(toString(entry));
    }
    return lines.join(QLatin1Char('\n'));
}

// Null, lists and plain values all become an empty object, so the result can be searched by key
// without testing its kind.
Json normalizeStringKeyMap(const Json& value) { return value.is_object() ? value : Json::object(); }

} // namespace korvel::profile
