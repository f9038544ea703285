/*
 * Rewrites an old settings document in place and collects the scripts, rules, links and profiles
 * it holds as new records. One IdTable runs through the whole conversion, and its order matters:
 * scripts and rules get their new ids first, so that a profile can look up the script and the
 * disabled rules it names. The id of the current profile is looked up after the profiles for the
 * same reason. Script texts and profile files are written on the way, and the rewritten document
 * itself goes back as the config map.
 */
#include "profile/old_data_migration.h"

#include "util/background.h"
#include "util/common_print.h"
#include "util/file_ext.h"
#include "util/json_kind_error.h"
#include "util/snowflake.h"

#include <QDateTime>
#include <QHash>

namespace korvel::profile {
namespace {

// The value under key when the map has one that is not null.
Json* present(Json& map, const char* key)
{
    // A null value counts as absent, so callers need one test only. The pointer leads into the map
    // and is good only until a key is added to that map.
    const auto it = map.find(key);
    return it == map.end() || it->is_null() ? nullptr : &*it;
}

Json* presentMap(Json& map, const char* key)
{
    Json* value = present(map, key);
    if (value && !value->is_object()) {
        throwKindError(key, "Map", *value);
    }
    return value;
}

// The list under key; none when there is none.
Json* presentList(Json& map, const char* key)
{
    Json* value = present(map, key);
    if (value && !value->is_array()) {
        throwKindError(key, "List", *value);
    }
    return value;
}

// Calls fn on every element of the list under key.
template <class Fn>
void forEachIn(Json& map, const char* key, Fn fn)
{
    if (Json* list = presentList(map, key)) {
        for (Json& element : *list) {
            fn(element);
        }
    }
}

// Checks one element of a list. The error carries the list's key, since an element has no key of
// its own.
Json& entryMap(Json& entry, const char* list)
{
    if (!entry.is_object()) {
        throwKindError(list, "Map", entry);
    }
    return entry;
}

// The text under key; none when absent.
std::optional<QString> text(Json& map, const char* key)
{
    const Json* value = present(map, key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        throwKindError(key, "String", *value);
    }
    return qstr(*value);
}

QString requiredText(Json& map, const char* key)
{
    if (auto value = text(map, key)) {
        return *value;
    }
    // The null passed here stands for the value that was not there; a value of another kind has
    // already failed in text().
    throwKindError(key, "String", nullptr);
}

// One table for every kind of old id.
class IdTable {
public:
    // Gives an id on first sight and the same one on every later call, whereas known() never adds
    // to the table. References that must not create anything go through known().
    qint64 newId(const QString& oldId)
    {
        auto it = _ids.constFind(oldId);
        if (it == _ids.cend()) {
            it = _ids.insert(oldId, Snowflake::next());
        }
        return *it;
    }
    std::optional<qint64> known(const Json& oldId) const
    {
        if (!oldId.is_string()) {
            return std::nullopt;
        }
        const auto it = _ids.constFind(qstr(oldId));
        return it == _ids.cend() ? std::nullopt : std::optional(*it);
    }

private:
    QHash<QString, qint64> _ids;
};

Json idOrNull(const std::optional<qint64>& id) { return id ? Json(*id) : Json(); }

void renameSettings(Json& document)
{
    // The order carries the flag along: isAccessControl goes into accessControl as "enable", that
    // map goes into vpnProps, and vpnProps then repeats it as accessControlProps. Without a
    // top-level accessControl, the one already inside vpnProps is repeated, or null when it has
    // none.
    if (Json* accessControl = presentMap(document, "accessControl")) {
        (*accessControl)["enable"] = document.value("isAccessControl", Json());
        if (Json* vpnProps = presentMap(document, "vpnProps")) {
            (*vpnProps)["accessControl"] = *accessControl;
        }
    }
    if (Json* vpnProps = presentMap(document, "vpnProps")) {
        (*vpnProps)["accessControlProps"] = vpnProps->value("accessControl", Json());
    }
    const Json* appSetting = presentMap(document, "appSetting");
    // Both values are copied out before the new keys are written, because adding a key to the
    // document can move the section that appSetting points to.
    Json appSettingProps = appSetting ? *appSetting : Json::object();
    Json proxiesStyleProps = document.value("proxiesStyle", Json());
    document["appSettingProps"] = std::move(appSettingProps);
    document["proxiesStyleProps"] = std::move(proxiesStyleProps);
}

void migrateScripts(Json& document, IdTable& ids, const AppPath& paths, MigrationData& data)
{
    Json* scripts = presentList(document, "scripts");
    // An empty top-level list counts like a missing one, so the scripts under scriptProps are then
    // taken.
    if (!scripts || scripts->empty()) {
        if (Json* scriptProps = presentMap(document, "scriptProps")) {
            scripts = presentList(*scriptProps, "scripts");
        }
    }
    if (!scripts) {
        return;
    }
    for (Json& entry : *scripts) {
        Json& script = entryMap(entry, "scripts");
        const auto oldId = text(script, "id");
        const auto content = text(script, "content");
        const auto label = text(script, "label");
        // An incomplete script is passed over before it gets an id, so a profile that names it
        // ends with a null scriptId.
        if (!oldId || !content || !label) {
            continue;
        }
        const qint64 id = ids.newId(*oldId);
        file_ext::safeWriteAsString(paths.getScriptPath(id), *content);
        data.scripts.append(Script{id, *label, QDateTime::currentDateTime()});
    }
}

Rule readRule(Json& entry, const char* list, IdTable& ids)
{
    Json& rule = entryMap(entry, list);
    const qint64 id = ids.newId(requiredText(rule, "id"));
    // The number must replace the text before readRecord, which reads the rule's id from this map.
    rule["id"] = id;
    return readRecord<Rule>(rule);
}

void migrateProfile(Json& profile, IdTable& ids, const AppPath& paths, MigrationData& data)
{
    const auto oldId = text(profile, "id");
    if (!oldId) {
        return;
    }
    const qint64 id = ids.newId(*oldId);
    profile["id"] = id;
    if (Json* overwrite = presentMap(profile, "overwrite")) {
        // Read everything first: a key added to the profile moves the overwrite section in memory.
        const Json overwriteType = overwrite->value("type", Json());
        // Two kinds of nothing are kept apart: unset means there was no scriptOverwrite section
        // and the profile's scriptId stays untouched, while a set null means the script is unknown
        // and is written as null.
        std::optional<Json> scriptId;
        if (Json* standard = presentMap(*overwrite, "standardOverwrite")) {
            forEachIn(*standard, "addedRules", [&](Json& entry) {
                const Rule rule = readRule(entry, "addedRules", ids);
                data.rules.append(rule);
                data.links.append(ProfileRuleLink{id, rule.id, RuleScene::added, std::nullopt});
            });
            // Runs after addedRules, so a profile can also disable a rule it added itself. Ids
            // that belong to no converted entry leave no link.
            forEachIn(*standard, "disabledRuleIds", [&](const Json& oldRuleId) {
                if (const auto ruleId = ids.known(oldRuleId)) {
                    data.links.append(ProfileRuleLink{id, *ruleId, RuleScene::disabled, std::nullopt});
                }
            });
        }
        if (Json* scriptOverwrite = presentMap(*overwrite, "scriptOverwrite")) {
            scriptId = idOrNull(ids.known(scriptOverwrite->value("scriptId", Json())));
        }
        if (scriptId) {
            profile["scriptId"] = *scriptId;
        }
        profile["overwriteType"] = overwriteType;
    }
    // The old id becomes part of a file path here. An id of another form costs the profile its
    // file copy only; its row is still made below.
    if (isOldProfileId(*oldId)) {
        file_ext::safeCopy(joinPath(paths.profilesPath(), *oldId + QStringLiteral(".yaml")), paths.getProfilePath(id));
    } else {
        CommonPrint::log(QStringLiteral("migration: profile id of an unexpected form, its file is not copied: ")
                             + QString::number(id),
                         LogLevel::warning);
    }
    data.profiles.append(readRecord<Profile>(profile));
}

} // namespace

bool isOldProfileId(const QString& id)
{
    // The empty test comes first because front() needs a character. For example "1700000000000ab"
    // passes, while "a17" fails on its first character and "17.yaml" on the dot.
    if (id.isEmpty() || id.size() > 64 || id.front() < QLatin1Char('0') || id.front() > QLatin1Char('9')) {
        return false;
    }
    return std::all_of(id.cbegin(), id.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
    });
}

MigrationData oldToNow(Json document, const AppPath& paths)
{
    if (!document.is_object()) {
        throwKindError("config", "Map", document);
    }
    MigrationData data;
    IdTable ids;
    renameSettings(document);
    migrateScripts(document, ids, paths, data);
    forEachIn(document, "rules", [&](Json& entry) {
        const Rule rule = readRule(entry, "rules", ids);
        data.rules.append(rule);
        data.links.append(ProfileRuleLink{std::nullopt, rule.id, std::nullopt, std::nullopt});
    });
    forEachIn(document, "profiles",
              [&](Json& entry) { migrateProfile(entryMap(entry, "profiles"), ids, paths, data); });
    // The old text id gives way to the new number, or to null when no converted entry had it.
    document["currentProfileId"] = idOrNull(ids.known(document.value("currentProfileId", Json())));
    data.configMap = std::move(document);
    return data;
}

QCoro::Task<MigrationData> oldToNowTask(Json document, AppPath paths)
{
    // The closure owns the document and the paths, so the worker needs nothing of the caller's. It
    // is mutable so that the document can be moved on instead of copied.
    auto work = [document = std::move(document), paths = std::move(paths)]() mutable {
        return oldToNow(std::move(document), paths);
    };
    return runInBackground(std::move(work));
}

} // namespace korvel::profile
