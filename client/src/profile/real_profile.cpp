/*
 * Builds the configuration the core will run from a subscription's raw document and the user's
 * settings. The document is moved out of the state and changed step by step: control keys are
 * blanked, settings and the tun section written, provider paths placed, then hosts, DNS, rules and
 * proxy groups worked out. Several steps read what the document still holds, such as the rules and
 * the proxy lists, so each replacement comes after its last reader. A section of the wrong kind
 * ends the run with an error.
 */
#include "profile/real_profile.h"

#include "models/core_settings.h"

#include "util/app_path.h"
#include "util/background.h"
#include "util/common_print.h"
#include "util/format.h"
#include "util/json_kind_error.h"
#include "profile/profile_sanitizer.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace korvel::profile {
namespace {

const Json kSystemDns = "system://";

// The map under key, made empty when absent or null; anything else but a map fails.
Json& ensureMap(Json& parent, const char* key)
{
    // The index operator adds the key with null when it is absent. The returned reference is good
    // only until another key is added to parent, so callers finish with it before they write
    // elsewhere in the same map.
    Json& value = parent[key];
    if (value.is_null()) {
        value = Json::object();
    } else if (!value.is_object()) {
        throwKindError(key, "Map", value);
    }
    return value;
}

Json textList(const QList<QString>& texts)
{
    Json out = Json::array();
    for (const QString& text : texts) {
        out.push_back(text.toStdString());
    }
    return out;
}

// "a, b;c" -> [a, b, c]: split at runs of commas, blanks and semicolons, empty pieces dropped; a single piece
// keeps the text as it was written.
Json splitAddresses(const QString& text)
{
    QStringList pieces;
    QString piece;
    for (const QChar c : text) {
        if (c == QLatin1Char(',') || c == QLatin1Char(' ') || c == QLatin1Char(';')) {
            if (!piece.isEmpty()) {
                pieces.append(piece);
                piece.clear();
            }
        } else {
            piece.append(c);
        }
    }
    if (!piece.isEmpty()) {
        pieces.append(piece);
    }
    return pieces.size() > 1 ? textList(pieces) : Json(text.toStdString());
}

// Where the core keeps provider files: the profile's own folder under <profiles>/providers. Provider paths
// come from the subscription and the core may run with system rights, so a path that leads anywhere else is
// moved into that folder; the core itself refuses paths outside its home.
class ProviderFiles {
public:
    // With profiles at /data/profiles and id 7, the home is /data, the profile's folder
    // /data/profiles/providers/7 and the prefix /data/profiles/providers/. The closing slash keeps
    // a neighbour such as providers2 from matching. The members build on each other, so their
    // order of declaration must stay.
    ProviderFiles(const QString& profilesPath, qint64 profileId)
        : _home(QFileInfo(profilesPath).path()),
          _root(joinPath(profilesPath, QStringLiteral("providers"))),
          _profileRoot(joinPath(_root, QString::number(profileId))),
          _rootPrefix(normalised(_root) + QLatin1Char('/'))
    {
    }

    // Works on one section in place. The kind keeps proxy and rule files in separate folders, so
    // the same address used in both sections does not lead to one file.
    void place(Json& config, const char* section, const QString& kind) const
    {
        const auto providers = config.find(section);
        if (providers == config.end() || providers->is_null()) {
            return;
        }
        if (!providers->is_object()) {
            throwKindError(section, "Map", *providers);
        }
        const QString folder = joinPath(_profileRoot, kind);
        for (auto& [name, provider] : providers->items()) {
            if (!provider.is_object()) {
                continue;
            }
            const auto url = provider.find("url");
            const bool download = provider.value("type", Json()) == "http" && url != provider.end() && !url->is_null();
            // A downloaded provider gets its path from its address, whatever path it came with.
            // The name is thus the same on every build, and two providers of one section with the
            // same address share a file.
            if (download) {
                if (!url->is_string()) {
                    throwKindError("url", "String", *url);
                }
                provider["path"] = joinPath(folder, string_ext::toMd5(qstr(*url))).toStdString();
                continue;
            }
            const auto path = provider.find("path");
            if (path == provider.end() || path->is_null() || isInside(*path)) {
                continue;
            }
            // A path that is not text is hashed in its dumped form, so it too gets a fixed place
            // instead of an error.
            const QString given = path->is_string() ? qstr(*path) : qstr(path->dump());
            *path = joinPath(folder, string_ext::toMd5(given)).toStdString();
            CommonPrint::log(QStringLiteral("[profile] provider \"") + qstr(name)
                                 + QStringLiteral("\" had a path outside the providers folder; moved into it"),
                             LogLevel::warning);
        }
    }

private:
    // Separators as the core on Windows reads them, ".." resolved.
    static QString normalised(QString path)
    {
        return QDir::cleanPath(path.replace(QLatin1Char('\\'), QLatin1Char('/')));
    }

    bool isInside(const Json& path) const
    {
        if (!path.is_string()) {
            return false;
        }
        QString p = qstr(path);
        p.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (p.trimmed().isEmpty()) {
            return false;
        }
        // A relative path counts from the home folder, and dots are resolved before the prefix is
        // compared. With the home at /data, "profiles/providers/7/a.yaml" is inside, while
        // "profiles/providers/../a.yaml" becomes /data/profiles/a.yaml and is not.
        const QString absolute = normalised(QDir::isAbsolutePath(p) ? p : _home + QLatin1Char('/') + p);
#ifdef Q_OS_WIN
        // Windows file names ignore case, so a path that differs from the prefix only in case is
        // still the same folder.
        constexpr auto cs = Qt::CaseInsensitive;
#else
        constexpr auto cs = Qt::CaseSensitive;
#endif
        // A colon past the root would name a drive or an alternate data stream on Windows.
        return absolute.startsWith(_rootPrefix, cs) && absolute.size() > _rootPrefix.size()
               && !absolute.mid(_rootPrefix.size()).contains(QLatin1Char(':'));
    }

    QString _home;
    QString _root;
    QString _profileRoot;
    QString _rootPrefix;
};

// The target of the profile's last MATCH rule that has one, scanning from the end.
std::optional<QString> finalMatchTarget(const Json& profileRules)
{
    // The entries must be texts already; buildRules checks that before it calls this. A MATCH rule
    // without a target is passed over and the search goes on upwards.
    for (auto it = profileRules.rbegin(); it != profileRules.rend(); ++it) {
        try {
            const Rule rule = Rule::parse(qstr(*it), -1);
            if (rule.ruleAction == RuleAction::MATCH && rule.ruleTarget && !rule.ruleTarget->isEmpty()) {
                return rule.ruleTarget;
            }
        } catch (const FormatError&) {
            // A line of nothing but commas is no MATCH rule; the core judges it.
        }
    }
    return std::nullopt;
}

// The declared settings of one step that reach the profile, with the user's values.
void writeSettings(Json& config, const ClashConfig& patch, ProfileStep step)
{
    // Only settings that belong to the given step and reach the profile are written, and each
    // replaces what the subscription had under its key.
    forEachCoreSetting([&](const auto& setting, const char* key) {
        if (setting.step == step && setting.reachesProfile()) {
            config[key] = coreValue(patch.*setting.field);
        }
    });
}

// Such a rule borrows its target from the profile's own MATCH rule. Case does not count, so
// "match" is taken as well.
bool targetsMatch(const Rule& rule)
{
    return rule.ruleTarget && rule.ruleTarget->toUpper() == enumName(RuleTarget::MATCH);
}

void appendLines(Json& out, const QList<QString>& lines)
{
    for (const QString& line : lines) {
        out.push_back(line.toStdString());
    }
}

// There are three outcomes: the user's own rules replace the subscription's entirely; added rules
// go in front of them; with neither, the subscription's rules come back as they were. In the first
// case the configuration's "rules" are not even looked at.
Json buildRules(Json& config, const MakeRealProfileState& state)
{
    Json rules = Json::array();
    if (!state.rules.isEmpty()) {
        const SanitizedRuleLines own = sanitizeRuleLines(state.rules);
        if (own.skipped > 0) {
            qDebug().noquote() << "[profile] skipped" << own.skipped << "invalid custom rule(s)";
        }
        appendLines(rules, own.lines);
        return rules;
    }

    Json profileRules = Json::array();
    if (const auto it = config.find("rules"); it != config.end() && !it->is_null()) {
        if (!it->is_array()) {
            throwKindError("rules", "List", *it);
        }
        // Every line is checked before the list is moved out, as the search for the MATCH target
        // reads them as texts.
        for (const Json& line : *it) {
            if (!line.is_string()) {
                throwKindError("rules", "String", line);
            }
        }
        // Step 19 writes the key again; until then nothing reads it.
        profileRules = std::move(*it);
    }
    if (state.addedRules.isEmpty()) {
        return profileRules;
    }

    QList<Rule> added = state.addedRules;
    if (std::any_of(added.cbegin(), added.cend(), targetsMatch)) {
        // For example, an added DOMAIN,a.com,MATCH turns into DOMAIN,a.com,Proxy when the profile
        // ends with MATCH,Proxy. When no target is found, the rules keep MATCH. This comes before
        // the sanitizing, so that the line is judged with the target it will really have.
        if (const auto target = finalMatchTarget(profileRules)) {
            for (Rule& rule : added) {
                if (targetsMatch(rule)) {
                    rule.ruleTarget = target;
                }
            }
        }
    }
    const SanitizedRuleLines lines = sanitizeRuleLines(added);
    if (lines.skipped > 0) {
        qDebug().noquote() << "[profile] skipped" << lines.skipped << "invalid added rule(s)";
    }
    rules.get_ref<Json::array_t&>().reserve(lines.lines.size() + profileRules.size());
    // Added lines go first because the core takes the first rule that fits; behind the profile's
    // MATCH they would have no effect.
    appendLines(rules, lines.lines);
    for (Json& line : profileRules) {
        rules.push_back(std::move(line));
    }
    return rules;
}

void applyDns(Json& config, const MakeRealProfileState& state)
{
    const ClashConfig& patch = state.realPatchConfig;
    Json& dns = ensureMap(config, "dns");
    const auto enable = dns.find("enable");
    // Only a true flag counts as on; a missing key, null or the text "true" counts as off. It is
    // read here because the section may be replaced just below.
    const bool profileDnsOn = enable != dns.end() && enable->is_boolean() && enable->get<bool>();
    // The client's section replaces the profile's as a whole, with nothing merged. The system
    // resolver is added only when the profile's DNS was off, not when the user merely overrides a
    // working one.
    if (state.overrideDns || !profileDnsOn) {
        Dns section = patch.dns;
        if (!profileDnsOn) {
            section.nameserver.append(qstr(kSystemDns));
        }
        dns = toJson(section);
        // The policy is written again because one domain's servers are kept as a single text, and
        // several of them must reach the core as a list.
        Json policy = Json::object();
        for (const auto& [domain, servers] : section.nameserverPolicy) {
            policy[domain.toStdString()] = splitAddresses(servers);
        }
        dns["nameserver-policy"] = std::move(policy);
    }
    // The user's host entries need the DNS section switched on, so they override an "enable" that
    // is off. Hosts that come only from the subscription do not cause this.
    if (!patch.hosts.isEmpty()) {
        dns["enable"] = true;
        dns["use-hosts"] = true;
    }
    if (state.appendSystemDns) {
        Json& nameserver = dns["nameserver"];
        if (nameserver.is_null()) {
            nameserver = Json::array();
        } else if (!nameserver.is_array()) {
            throwKindError("nameserver", "List", nameserver);
        }
        bool present = false;
        for (const Json& server : nameserver) {
            if (!server.is_string()) {
                throwKindError("nameserver", "String", server);
            }
            // The loop does not stop at a hit, so every entry is still checked for its kind. An
            // entry added further up is found here too and not doubled.
            present = present || server == kSystemDns;
        }
        if (!present) {
            nameserver.push_back(kSystemDns);
        }
    }
}

} // namespace

// Each line joins a loopback destination with the helper's port, so other ports on loopback stay
// reachable. The name has its own line because no-resolve keeps the two address rules from looking
// a host name up.
QList<QString> helperPortRejections()
{
    const QString port = QString::number(kHelperServicePort);
    return {QStringLiteral("AND,((IP-CIDR,127.0.0.0/8,no-resolve),(DST-PORT,%1)),REJECT").arg(port),
            QStringLiteral("AND,((IP-CIDR6,::1/128,no-resolve),(DST-PORT,%1)),REJECT").arg(port),
            QStringLiteral("AND,((DOMAIN,localhost),(DST-PORT,%1)),REJECT").arg(port)};
}

Json makeRealProfile(MakeRealProfileState state)
{
    // This refers into state, which is why only rawConfig is moved out of it and the rest must
    // stay whole to the end.
    const ClashConfig& p = state.realPatchConfig;
    Json m = std::move(state.rawConfig);
    if (m.is_null()) {
        m = Json::object();
    } else if (!m.is_object()) {
        throwKindError("config", "Map", m);
    }

    // Keys the subscription lacks are written too. The loop must stay ahead of the settings, as it
    // would otherwise blank a user's value under one of these keys.
    for (const char* key :
         {"external-controller", "external-controller-tls", "external-controller-unix", "external-controller-pipe",
          "external-ui", "external-ui-url", "external-ui-name", "external-doh-server", "secret", "interface-name"}) {
        m[key] = "";
    }
    // The controller stays closed until the user opens it, and then only with the client's own secret.
    m["secret"] = jsonFrom(p.secret);

    writeSettings(m, p, ProfileStep::general);

    // Only the keys set here are replaced; others in the profile's tun section stay. The reference
    // must not be used after the next settings are written, since these can add keys to the
    // document.
    Json& tun = ensureMap(m, "tun");
    tun["enable"] = p.tun.enable;
    tun["device"] = p.tun.device.toStdString();
    tun["dns-hijack"] = textList(p.tun.dnsHijack);
    tun["stack"] = enumExternal(p.tun.stack).toStdString();
    tun["route-address"] = textList(p.tun.routeAddress);
    tun["auto-route"] = p.tun.autoRoute;

    writeSettings(m, p, ProfileStep::afterTun);

    if (const auto sniffer = m.find("sniffer"); sniffer != m.end() && sniffer->is_object()) {
        // "sniff:" with nothing after it reads as null: nothing to convert.
        if (const auto sniff = sniffer->find("sniff"); sniff != sniffer->end() && !sniff->is_null()) {
            if (!sniff->is_object()) {
                throwKindError("sniff", "Map", *sniff);
            }
            for (auto& [protocol, settings] : sniff->items()) {
                const auto ports = settings.is_object() ? settings.find("ports") : settings.end();
                if (ports == settings.end() || !ports->is_array()) {
                    continue;
                }
                for (Json& port : *ports) {
                    // Numbers become texts, so 443 turns into "443", while a range such as
                    // "8000-8999" is text already and stays.
                    if (!port.is_string()) {
                        port = port.dump();
                    }
                }
            }
        }
    }

    // Makes sure that the later write to store-selected finds a map; any other kind fails here.
    ensureMap(m, "profile");

    const ProviderFiles providerFiles(state.profilesPath, state.profileId);
    providerFiles.place(m, "proxy-providers", QStringLiteral("proxies"));
    providerFiles.place(m, "rule-providers", QStringLiteral("rules"));

    m["profile"]["store-selected"] = false;

    Json geoX = Json::object();
    for (const auto& [resource, url] : geoResourceUrlMapRaw(p.geoXUrl)) {
        geoX[resource.toStdString()] = url.toStdString();
    }
    m["geox-url"] = std::move(geoX);
    writeSettings(m, p, ProfileStep::afterGeoSources);
    // Comes after the last writeSettings call, so that no setting can write over the default
    // again.
    if (!p.globalUa) {
        m[coreSettingKey(core_settings::globalUa)] = state.defaultUA.toStdString();
    }

    // The user's hosts are laid over the subscription's: the same name is replaced, other names
    // stay.
    Json& hosts = ensureMap(m, "hosts");
    for (const auto& [host, addresses] : p.hosts) {
        hosts[host.toStdString()] = splitAddresses(addresses);
    }

    applyDns(m, state);

    Json rules = buildRules(m, state);

    if (!state.proxyGroups.isEmpty()) {
        // This reads the subscription's proxies, providers and groups from the document, so
        // "proxy-groups" may be replaced only afterwards. Without own groups, the subscription's
        // stay as they are.
        const SanitizedProxyGroups groups = sanitizeCustomProxyGroups(state.proxyGroups, m);
        if (groups.dropped > 0 || groups.retainedSubscriptionGroups > 0) {
            qDebug().noquote() << "[profile] proxy-groups sanitize: dropped=" + QString::number(groups.dropped)
                                      + ", retainedSubGroups=" + QString::number(groups.retainedSubscriptionGroups);
        }
        Json merged = Json::array();
        for (const Json& group : groups.mergedGroupMaps) {
            merged.push_back(group);
        }
        m["proxy-groups"] = std::move(merged);
    }

    Json guarded = Json::array();
    // The helper's rejections stand before all other rules, the user's own included, since an
    // earlier rule that fits would let the connection through.
    appendLines(guarded, helperPortRejections());
    for (Json& line : rules) {
        guarded.push_back(std::move(line));
    }
    m["rules"] = std::move(guarded);
    return m;
}

QCoro::Task<Json> makeRealProfileTask(MakeRealProfileState state)
{
    // The closure takes the whole state with it, so the worker shares nothing with the caller, and
    // mutable lets it move the state on.
    auto work = [state = std::move(state)]() mutable { return makeRealProfile(std::move(state)); };
    return runInBackground(std::move(work));
}

} // namespace korvel::profile
