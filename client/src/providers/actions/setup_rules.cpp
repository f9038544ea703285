/*
 * Holds the set-up steps that work on plain values, without access to the actions.
 * injectLandingProxy adds a twin to each named proxy of a configuration, leading through that
 * proxy to the user's landing server, and points the groups at the twins. classifySetupAnswer
 * sorts the core's text answer into the cases that setupConfig handles differently.
 */
#include "providers/actions/setup_rules.h"

#include "base/collections.h"
#include "base/errors.h"
#include "storage/prefs_cipher.h"

namespace korvel::actions {
namespace {

const QString kGlobal = QStringLiteral("GLOBAL");

// Gives scalars as text and an empty string for null, arrays and objects, so an id stored as 7
// matches one stored as "7". Integers are tested first because is_number is true for them as well.
QString textOf(const Json& value)
{
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    if (value.is_number_integer()) {
        return QString::number(value.get<qint64>());
    }
    if (value.is_number()) {
        return QString::number(value.get<double>());
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    }
    return {};
}

QString member(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? QString() : textOf(*it);
}

// Accepts a number or its text and falls back to 1080, the usual SOCKS port: " 8080 " gives 8080,
// while "80a", an empty text or null gives 1080.
qint64 portOf(const Json& item)
{
    const auto it = item.find("port");
    if (it == item.end() || it->is_null()) {
        return 1080;
    }
    if (it->is_number()) {
        return it->is_number_integer() ? it->get<qint64>() : static_cast<qint64>(it->get<double>());
    }
    bool ok = false;
    const qint64 port = textOf(*it).trimmed().toLongLong(&ok);
    return ok ? port : 1080;
}

Json listAt(const Json& config, const char* key)
{
    const auto it = config.find(key);
    return it != config.end() && it->is_array() ? *it : Json::array();
}

bool isGlobal(const Json& group)
{
    const auto it = group.find("name");
    return it != group.end() && it->is_string() && QString::fromStdString(it->get<std::string>()).toUpper() == kGlobal;
}

} // namespace

// Returns the configuration unchanged when no landing proxy is active or it has no server. With
// proxies A and B and the label Exit it adds "A → Exit" and "B → Exit"; a group listing A and
// DIRECT then lists "A → Exit" and DIRECT.
Json injectLandingProxy(Json config, const QString& storeText, const QString& defaultLabel,
                        const storage::PrefsCipher& cipher)
{
    // Malformed text throws here; getProfile catches it and goes on without a landing proxy.
    const Json store = Json::parse(storeText.toStdString());
    if (!store.is_object()) {
        throw FormatError("the landing proxy store is not an object");
    }
    const QString activeId = member(store, "activeId");
    if (activeId.isEmpty() || !config.is_object()) {
        return config;
    }
    const Json items = store.contains("items") && store["items"].is_array() ? store["items"] : Json::array();
    // Points into items, which must therefore stay alive and unchanged until the last use below.
    const Json* active = nullptr;
    for (const Json& item : items) {
        if (item.is_object() && item.contains("id") && textOf(item["id"]) == activeId) {
            active = &item;
            break;
        }
    }
    if (!active) {
        return config;
    }
    const QString server = member(*active, "ip");
    if (server.isEmpty()) {
        return config;
    }
    const auto labelIt = active->find("label");
    const bool hasLabel = labelIt != active->end() && labelIt->is_string() && !labelIt->get<std::string>().empty();
    const QString label = hasLabel ? QString::fromStdString(labelIt->get<std::string>()) : defaultLabel;
    const QString protocol = member(*active, "protocol");
    const QString type = protocol.isEmpty() ? QStringLiteral("socks5") : protocol;
    const qint64 port = portOf(*active);
    // Takes strings only, unlike member: a number or null counts as not given, and the field is
    // then left out of the twins.
    const auto textMember = [active](const char* key) {
        const auto it = active->find(key);
        return it != active->end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    const QString username = textMember("username");
    // The store keeps passwords enciphered; the core needs the plain one, and none rather than an unreadable one.
    QString password = textMember("password");
    if (password.startsWith(storage::PrefsCipher::kPrefix)) {
        try {
            password = cipher.decrypt(password);
        } catch (const std::exception&) {
            password.clear();
        }
    }

    Json proxies = listAt(config, "proxies");
    Json groups = listAt(config, "proxy-groups");

    // The names are collected first because the loop below appends to proxies; going over that
    // list directly would break its iterators and make twins of twins.
    QList<QString> names;
    for (const Json& proxy : proxies) {
        if (proxy.is_object() && proxy.contains("name") && proxy["name"].is_string()) {
            names.append(QString::fromStdString(proxy["name"].get<std::string>()));
        }
    }
    Map<QString, QString> chained;
    Json globalMembers = Json::array();
    for (const QString& name : names) {
        const QString twin = name + QStringLiteral(" → ") + label;
        Json proxy = Json::object();
        proxy["name"] = twin.toStdString();
        proxy["type"] = type.toStdString();
        proxy["server"] = server.toStdString();
        proxy["port"] = port;
        // The core reaches the landing server through the proxy named here, so the original
        // entries must stay in the list even though the groups no longer name them.
        proxy["dialer-proxy"] = name.toStdString();
        if (!username.isEmpty()) {
            proxy["username"] = username.toStdString();
        }
        if (!password.isEmpty()) {
            proxy["password"] = password.toStdString();
        }
        proxies.push_back(std::move(proxy));
        chained.insert(name, twin);
        globalMembers.push_back(twin.toStdString());
    }
    // Added even when there are no proxies, so GLOBAL does not end up empty.
    globalMembers.push_back("DIRECT");

    bool hasGlobal = false;
    for (Json& group : groups) {
        if (!group.is_object() || !group.contains("proxies") || !group["proxies"].is_array()) {
            continue;
        }
        Json& members = group["proxies"];
        if (isGlobal(group)) {
            hasGlobal = true;
            // GLOBAL is rebuilt from the twins and DIRECT instead of being mapped name by name; of
            // its old members only REJECT is kept.
            Json next = globalMembers;
            for (const Json& m : members) {
                if (textOf(m).toUpper() == QStringLiteral("REJECT")) {
                    next.push_back(m);
                }
            }
            members = std::move(next);
            continue;
        }
        for (Json& m : members) {
            if (!m.is_string()) {
                continue;
            }
            const QString* twin = chained.find(QString::fromStdString(m.get<std::string>()));
            // Names without a twin, such as DIRECT or another group, stay as they are.
            if (twin) {
                m = twin->toStdString();
            }
        }
    }
    // The loop above skips groups without a proxies list, so a GLOBAL of that kind is found here;
    // otherwise a second GLOBAL would be added.
    for (const Json& group : groups) {
        hasGlobal = hasGlobal || (group.is_object() && isGlobal(group));
    }
    if (!hasGlobal) {
        groups.push_back(Json{{"name", "GLOBAL"}, {"type", "select"}, {"proxies", globalMembers}});
    }
    config["proxies"] = std::move(proxies);
    config["proxy-groups"] = std::move(groups);
    return config;
}

// Fatal patterns are tested before the missing-file ones, so an answer that matches both is fatal,
// and so is any text that matches neither.
SetupAnswer classifySetupAnswer(const QString& answer)
{
    if (answer.isEmpty()) {
        return SetupAnswer::accepted;
    }
    if (answer == QStringLiteral("not initialized")) {
        return SetupAnswer::notInitialized;
    }
    const QString a = answer.toLower();
    // The answer is lower-cased above, so the parts given here must be written in lower case to
    // match.
    const auto has = [&a](const char* part) { return a.contains(QLatin1String(part)); };
    const bool fatal = has("setupconfig timeout") || has("decrypt failed") || has("yaml: control characters")
                       || (has("yaml:") && has("unmarshal"))
                       || (has("cannot unmarshal") && has("into config.rawconfig")) || has("unmarshalrawconfig error");
    if (fatal) {
        return SetupAnswer::fatal;
    }
    // For example, "stat /x/config.yaml: no such file or directory" matches the last group: it has
    // "stat ", "no such file" and "config.yaml".
    const bool missing = (has("configuration file") && has("is empty")) || has("createfile")
                         || (has("cannot find the file") && has("system cannot find"))
                         || (has("the system cannot find") && has("file specified"))
                         || (has("stat ") && has("no such file") && (has("config.yaml") || has(".config/mihomo")));
    return missing ? SetupAnswer::missingFile : SetupAnswer::fatal;
}

} // namespace korvel::actions
