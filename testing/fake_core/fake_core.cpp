/*
 * Answers a proxy client's calls with JSON built from one configuration summary, either making up
 * the traffic or reporting what the mixed port carried. A call enters through handle(), which
 * picks a branch by method name and by carriesTraffic(), changes the shared state and returns the
 * reply with its events. initClash has to come before setupConfig, which replaces _config and
 * _selected through apply(); the proxy, provider and delay answers read that state. A new
 * selection reaches the mixed port through chains(), a new port through followPort() and listen().
 */
#include "fake_core.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

namespace fake_core {
namespace {

using nlohmann::json;

// Formats the UTC time secondsAgo before now, to the whole second; the milliseconds are fixed
// text. At 12:00:30 an argument of 30 gives a text ending in T12:00:00.000Z.
std::string isoNow(long secondsAgo = 0)
{
    const std::time_t t = std::time(nullptr) - secondsAgo;
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &t);
#else
    gmtime_r(&t, &tm);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &tm);
    return text;
}

std::string groupTypeName(const std::string& configType)
{
    static const std::map<std::string, std::string> names = {{"select", "Selector"},
                                                             {"url-test", "URLTest"},
                                                             {"fallback", "Fallback"},
                                                             {"load-balance", "LoadBalance"},
                                                             {"relay", "Relay"}};
    auto it = names.find(configType);
    return it != names.end() ? it->second : "Selector";
}

std::string proxyTypeName(const std::string& configType)
{
    static const std::map<std::string, std::string> names = {{"ss", "Shadowsocks"},      {"ssr", "ShadowsocksR"},
                                                             {"vmess", "Vmess"},         {"vless", "Vless"},
                                                             {"trojan", "Trojan"},       {"hysteria2", "Hysteria2"},
                                                             {"socks5", "Socks5"},       {"http", "Http"},
                                                             {"wireguard", "WireGuard"}, {"tuic", "Tuic"}};
    auto it = names.find(configType);
    if (it != names.end()) {
        return it->second;
    }
    // A type outside the table keeps its spelling but for a capital first letter: "snell" becomes
    // "Snell". Replacing an empty type here is what makes name[0] below a real character.
    std::string name = configType.empty() ? "Unknown" : configType;
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

// A steady, name-dependent delay, so that repeated tests agree.
long delayOf(const std::string& name)
{
    // Each byte is mixed in as h * 33 + c; overflow simply wraps because h is unsigned. The name
    // "a" gives 5381 * 33 + 97 = 177670, whose remainder by 270 is 10, so the delay is 40. Results
    // lie between 30 and 299.
    unsigned long h = 5381;
    for (unsigned char c : name) {
        h = h * 33 + c;
    }
    return 30 + long(h % 270);
}

std::string textArgument(const json& arguments)
{
    return arguments.is_string() ? arguments.get<std::string>() : std::string();
}

// A missing key, a value that is no string and arguments that are no object all give an empty
// string, so the branches in handle() can use the result without checks of their own.
std::string member(const json& arguments, const char* key)
{
    if (arguments.is_object()) {
        auto it = arguments.find(key);
        if (it != arguments.end() && it->is_string()) {
            return it->get<std::string>();
        }
    }
    return {};
}

} // namespace

FakeCore::FakeCore(std::string configFile, int mixedPort, std::string recordFile, std::optional<SealKeys> sealKeys)
    : _configFile(std::move(configFile)),
      _recordFile(std::move(recordFile)),
      _sealKeys(std::move(sealKeys)),
      _mixedPortKnob(mixedPort)
{
    // With the sample in place from the start, getProxies and the other queries have groups to
    // show before any setupConfig. It runs in the body because apply() needs _selected and _mixed
    // to be constructed.
    apply(sampleConfig());
}

// found is false only when the file cannot be opened, and the summary is then empty. A file that
// opens but is not plain still counts as found and gives the sample, so callers must test found
// and not the content.
ConfigSummary FakeCore::readConfig(const std::string& path, bool& found) const
{
    std::ifstream file(path, std::ios::binary);
    found = bool(file);
    if (!found) {
        return {};
    }
    std::stringstream text;
    text << file.rdbuf();
    ConfigSummary config = readConfigSummary(text.str());
    // The encrypted on-disk form needs a key the stand-in does not have; it stands in with its sample.
    return config.plain ? config : sampleConfig();
}

std::optional<int> FakeCore::writtenPort() const
{
    if (_home.empty()) {
        return std::nullopt;
    }
    std::ifstream file(_home + "/config.yaml", std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::stringstream text;
    text << file.rdbuf();
    ConfigSummary config = readConfigSummary(text.str());
    // The seal keys are tried only on text the reader did not take as plain. If opening fails,
    // config stays not plain and the check below returns no port.
    if (!config.plain && _sealKeys) {
        if (const std::optional<std::string> plain = openSealedConfig(text.str(), *_sealKeys)) {
            config = readConfigSummary(*plain);
        }
    }
    if (!config.plain || config.mixedPort <= 0) {
        return std::nullopt;
    }
    return config.mixedPort;
}

// Makes config the current one. Earlier selections are dropped: each group starts again at its
// first member, and one without members gets no entry. A configuration that names no port leaves
// the last known port in _configPort.
void FakeCore::apply(const ConfigSummary& config)
{
    _config = config;
    if (config.mixedPort > 0) {
        _configPort = config.mixedPort;
    }
    _selected.clear();
    for (const ConfigGroup& g : _config.groups) {
        if (!g.proxies.empty()) {
            _selected[g.name] = g.proxies.front();
        }
    }
    // Has to follow the loop above, because chains() walks _selected.
    _mixed.setChains(chains());
}

// The way the final rule's group leads through the selections, leaf first.
std::vector<std::string> FakeCore::chains() const
{
    std::string start;
    // There is no break, so the last MATCH rule decides. substr(6) drops the six characters of
    // "MATCH,": the rule "MATCH,Main" gives Main.
    for (const std::string& rule : _config.rules) {
        if (rule.rfind("MATCH,", 0) == 0) {
            start = rule.substr(6);
        }
    }
    // A target that is no group, or no MATCH rule at all, gives way to the first group.
    if (!group(start)) {
        start = _config.groups.empty() ? std::string() : _config.groups.front().name;
    }
    std::vector<std::string> path;
    std::set<std::string> seen;
    // Goes from group to selected member until the name is no group. With Main on Auto and Auto on
    // node1 the path is Main, Auto, node1, and the return below turns it round. seen ends a
    // circle: with A on B and B on A the path is A, B, where the walk would otherwise never
    // finish.
    for (std::string name = start; group(name) && seen.insert(name).second;) {
        path.push_back(name);
        auto it = _selected.find(name);
        name = it != _selected.end() ? it->second : std::string();
        if (!name.empty() && !group(name)) {
            path.push_back(name);
        }
    }
    if (path.empty()) {
        path.push_back("DIRECT");
    }
    return {path.rbegin(), path.rend()};
}

std::string FakeCore::listen()
{
    std::string error;
    if (wantedPort() <= 0) {
        error = "listen tcp: no mixed port in the configuration";
    } else if (_mixed.listen(wantedPort(), error)) {
        return {};
    }
    std::cerr << "fake_core: " << error << "\n";
    return error;
}

std::string FakeCore::followPort()
{
    // Nothing moves when the traffic is made up, when no listener runs (the next startListener
    // takes the new port) or when the port is already the wanted one. A port fixed by a knob above
    // 0 stays the wanted one whatever updateConfig says.
    if (!carriesTraffic() || !_listening || _mixed.port() == wantedPort()) {
        return {};
    }
    const std::string error = listen();
    if (!error.empty()) {
        // The change is refused; the port served so far stays the configured one.
        _configPort = _mixed.port();
        _listening = _configPort > 0;
    }
    return error;
}

// Null when no group has the name; among duplicates the first is found. The pointer reaches into
// _config.groups, so it must not be kept across apply(), which replaces _config.
const ConfigGroup* FakeCore::group(const std::string& name) const
{
    for (const ConfigGroup& g : _config.groups) {
        if (g.name == name) {
            return &g;
        }
    }
    return nullptr;
}

bool FakeCore::knowsProxy(const std::string& name) const
{
    if (name == "DIRECT" || name == "REJECT" || group(name)) {
        return true;
    }
    for (const ConfigProxy& p : _config.proxies) {
        if (p.name == name) {
            return true;
        }
    }
    return false;
}

json FakeCore::proxies() const
{
    json records = json::object();
    // all lists the groups and GLOBAL, while global collects the members of the GLOBAL record:
    // groups, proxies and the two built-in names.
    json all = json::array();
    json global = json::array();
    records["DIRECT"] = {{"name", "DIRECT"}, {"type", "Direct"}};
    records["REJECT"] = {{"name", "REJECT"}, {"type", "Reject"}};
    for (const ConfigProxy& p : _config.proxies) {
        records[p.name] = {{"name", p.name}, {"type", proxyTypeName(p.type)}};
    }
    // Written after the proxies, so a group replaces a proxy record of the same name.
    for (const ConfigGroup& g : _config.groups) {
        auto selected = _selected.find(g.name);
        records[g.name] = {{"name", g.name},   {"type", groupTypeName(g.type)},
                           {"all", g.proxies}, {"now", selected != _selected.end() ? selected->second : std::string()},
                           {"hidden", false},  {"icon", ""}};
        all.push_back(g.name);
        global.push_back(g.name);
    }
    for (const ConfigProxy& p : _config.proxies) {
        global.push_back(p.name);
    }
    global.push_back("DIRECT");
    global.push_back("REJECT");
    // Set last, so it replaces a configured entry called GLOBAL. Its "now" is the fixed text
    // DIRECT, whatever _selected holds.
    records["GLOBAL"] = {{"name", "GLOBAL"}, {"type", "Selector"}, {"all", global},
                         {"now", "DIRECT"},  {"hidden", true},     {"icon", ""}};
    all.push_back("GLOBAL");
    return {{"proxies", records}, {"all", all}};
}

json FakeCore::connections()
{
    if (carriesTraffic()) {
        return {{"downloadTotal", _mixed.totalDown()},
                {"uploadTotal", _mixed.totalUp()},
                {"connections", _mixed.connections()}};
    }
    json list = json::array();
    // A stopped listener shows no connections, but the totals are still reported.
    if (_listening) {
        static const char* const hosts[] = {"www.example.com", "api.example.org", "cdn.example.net"};
        const std::string chain = _config.proxies.empty() ? "DIRECT" : _config.proxies.front().name;
        const std::string group = _config.groups.empty() ? "GLOBAL" : _config.groups.front().name;
        for (int i = 0; i < 3; ++i) {
            // Grows with _tick and with the position: at _tick 0 the downloads are 1024, 2048 and
            // 3072 bytes and the uploads a quarter of that. Log events and made-up getTraffic
            // answers advance _tick, so the figures change between queries.
            const long long bytes = (_tick + 1) * 1024 * (i + 1);
            list.push_back({{"id", "c0ffee00-0000-4000-8000-00000000000" + std::to_string(i)},
                            {"upload", bytes / 4},
                            {"download", bytes},
                            {"start", isoNow(30 * (i + 1))},
                            {"metadata",
                             {{"network", "tcp"},
                              {"type", "HTTP Connect"},
                              {"sourceIP", "127.0.0.1"},
                              {"sourcePort", std::to_string(52000 + i)},
                              {"destinationIP", ""},
                              {"destinationPort", "443"},
                              {"host", hosts[i]},
                              {"dnsMode", "normal"},
                              {"uid", 0},
                              {"process", i == 0 ? "browser.exe" : ""},
                              {"processPath", ""},
                              {"remoteDestination", "203.0.113." + std::to_string(10 + i)},
                              {"sourceGeoIP", json::array()},
                              {"destinationGeoIP", json::array()},
                              {"destinationIPASN", ""},
                              {"sourceIPASN", ""},
                              {"specialRules", ""},
                              {"specialProxy", ""}}},
                            {"chains", {chain, group}},
                            {"rule", "Match"},
                            {"rulePayload", ""},
                            {"downloadSpeed", 2048 * (i + 1)},
                            {"uploadSpeed", 512 * (i + 1)}});
        }
    }
    return {{"downloadTotal", _totalDown}, {"uploadTotal", _totalUp}, {"connections", list}};
}

// Does not check the name; getExternalProvider does that before it calls. The count is that of all
// configured proxies, since the summary keeps only the names of providers.
json FakeCore::provider(const std::string& name) const
{
    return {{"name", name},
            {"type", "Proxy"},
            {"path", _home + "/profiles/providers/" + name + ".yaml"},
            {"count", _config.proxies.size()},
            {"subscription-info", {{"Upload", 1024}, {"Download", 4096}, {"Total", 1073741824}, {"Expire", 0}}},
            {"vehicle-type", "HTTP"},
            {"update-at", isoNow()}};
}

// Keeps the types as the configuration spells them, such as "url-test", unlike proxies(), which
// translates them to the display form URLTest.
json FakeCore::configObject(const ConfigSummary& config) const
{
    json proxyList = json::array();
    for (const ConfigProxy& p : config.proxies) {
        proxyList.push_back({{"name", p.name}, {"type", p.type}});
    }
    json groupList = json::array();
    for (const ConfigGroup& g : config.groups) {
        groupList.push_back({{"name", g.name}, {"type", g.type}, {"proxies", g.proxies}});
    }
    json providers = json::object();
    for (const std::string& name : config.providers) {
        providers[name] = {{"type", "http"}, {"path", "./profiles/providers/" + name + ".yaml"}};
    }
    return {{"mixed-port", config.mixedPort > 0 ? config.mixedPort : 7890},
            {"mode", "rule"},
            {"proxies", proxyList},
            {"proxy-groups", groupList},
            {"proxy-providers", providers},
            {"rule", config.rules}};
}

void FakeCore::record() const
{
    if (_recordFile.empty()) {
        return;
    }
    // Written aside and renamed, so that a reader never sees half a record.
    const std::string part = _recordFile + ".part";
    {
        // The inner block closes the stream before the rename, because Windows can refuse to
        // rename an open file.
        std::ofstream file(part, std::ios::binary | std::ios::trunc);
        // The port is the configured one, not one fixed by the knob. Callers run followPort()
        // first, so after a refused move the record holds the port that _configPort was set back
        // to.
        file << json{{"mode", _mode}, {"mixed-port", _configPort}}.dump();
        // A write error may show only when the buffer is written out, so the flush comes before
        // the test. On failure the earlier record stays.
        file.flush();
        if (!file) {
            std::cerr << "fake_core: cannot write " << part << "\n";
            return;
        }
    }
    // std::filesystem::rename replaces an existing record on Windows too, where std::rename fails.
    std::error_code error;
    std::filesystem::rename(part, _recordFile, error);
    if (error) {
        std::cerr << "fake_core: cannot write " << _recordFile << "\n";
    }
}

json FakeCore::nextLogEvent()
{
    static const char* const levels[] = {"info", "info", "debug", "warning"};
    static const char* const hosts[] = {"www.example.com:443", "api.example.org:443", "cdn.example.net:80"};
    // One counter drives the whole line: with n = 7 the level is levels[3], warning, the host is
    // hosts[1], api.example.org:443, and the source port is 50007.
    const long long n = _tick++;
    const std::string proxy = _config.proxies.empty() ? "DIRECT" : _config.proxies[n % _config.proxies.size()].name;
    const std::string payload =
        "[TCP] 127.0.0.1:" + std::to_string(50000 + n % 10000) + " --> " + hosts[n % 3] + " match Match using " + proxy;
    return {{"type", "log"}, {"data", {{"LogLevel", levels[n % 4]}, {"Payload", payload}}}};
}

// The order of the branches matters: one with carriesTraffic() stands before the plain one for the
// same method, which is then reached only with made-up traffic. Failures leave in two ways, some
// as text in the result, where an empty text means success, others as a thrown MethodFailure.
Answer FakeCore::handle(const std::string& method, const json& arguments)
{
    Answer a;
    if (method == "initClash") {
        _home = member(arguments, "home-dir");
        _initialised = !_home.empty();
        a.result = _initialised;
    } else if (method == "getIsInit") {
        a.result = _initialised;
    } else if (method == "startListener" && carriesTraffic()) {
        if (const std::string error = listen(); !error.empty()) {
            // Cleared before the throw, so that followPort() does not later take the listener for
            // a running one.
            _listening = false;
            throw MethodFailure{"listen_failed", error};
        }
        _listening = true;
        a.result = true;
    } else if ((method == "stopListener" || method == "shutdown") && carriesTraffic()) {
        _mixed.stop();
        _listening = false;
        a.result = true;
    } else if (method == "closeConnection" && carriesTraffic()) {
        a.result = _mixed.close(textArgument(arguments));
    } else if ((method == "closeConnections" || method == "resetConnections") && carriesTraffic()) {
        _mixed.closeAll();
        a.result = true;
    } else if (method == "forceGc" || method == "shutdown" || method == "startListener" || method == "stopListener"
               || method == "startLog" || method == "stopLog" || method == "resetTraffic"
               || method == "closeConnections" || method == "resetConnections" || method == "closeConnection") {
        if (method == "startListener" || method == "stopListener") {
            _listening = method == "startListener";
        } else if (method == "startLog" || method == "stopLog") {
            _logging = method == "startLog";
        } else if (method == "resetTraffic") {
            _totalUp = _totalDown = 0;
            _mixed.resetTotals();
            // These go back together with the totals, or the next difference would be taken
            // against the old figures. With _reportedAt unset, the next getTraffic answers 0 and
            // starts a new span.
            _reportedUp = _reportedDown = 0;
            _reportedAt.reset();
        }
        a.result = true;
    } else if (method == "updateConfig") {
        // A partial update: a field that is missing, of the wrong type or out of range keeps its
        // present value. Reading the port as long long lets 70000 be compared as it is and
        // dropped.
        if (arguments.is_object() && arguments.contains("mixed-port") && arguments["mixed-port"].is_number_integer()) {
            const auto port = arguments["mixed-port"].get<long long>();
            if (port > 0 && port <= 65535) {
                _configPort = static_cast<int>(port);
            }
        }
        const std::string mode = member(arguments, "mode");
        if (mode == "rule" || mode == "global" || mode == "direct") {
            _mode = mode;
        }
        // Comes before record(), because a refused move sets _configPort back.
        a.result = followPort();
        record();
    } else if (method == "validateConfig" || method == "getConfigBytes" || method == "clearEffect"
               || method == "deleteFile" || method == "updateDns" || method == "updateExternalProvider"
               || method == "sideLoadExternalProvider") {
        // deleteFile deletes nothing: the stand-in never touches files by request.
        a.result = "";
    } else if (method == "validateConfigBytes") {
        std::string text;
        if (!decodeBase64(textArgument(arguments), text)) {
            a.result = "invalid base64";
        } else {
            a.result = readConfigSummary(text).plain ? "" : "invalid config: no proxies, groups or rules";
        }
    } else if (method == "getConfig") {
        bool found = false;
        const std::string path = textArgument(arguments);
        const ConfigSummary config = readConfig(path, found);
        if (!found) {
            throw MethodFailure{"config_error", "open " + path + ": no such file or directory"};
        }
        a.result = configObject(config);
    } else if (method == "setupConfig") {
        // Set-up problems are answered as text, not thrown, and return before apply(), so the
        // earlier configuration stays in use and no record is written.
        if (!_initialised) {
            a.result = "core is not initialised";
            return a;
        }
        bool found = false;
        ConfigSummary config = readConfig(_configFile.empty() ? _home + "/config.yaml" : _configFile, found);
        if (!found) {
            a.result = "config.yaml not found in " + _home;
            return a;
        }
        // The port is the one the client wrote for this set-up, whichever file gives the groups.
        if (const std::optional<int> port = writtenPort()) {
            // Must come before apply(), which copies the port to _configPort. With 7891 in the
            // client's file and 7890 in _configFile, 7891 wins.
            config.mixedPort = *port;
        }
        apply(config);
        // Comes after apply(), which would wipe these choices. Entries for unknown groups and
        // values that are no strings are skipped.
        if (arguments.is_object() && arguments.contains("selected-map") && arguments["selected-map"].is_object()) {
            for (auto& [groupName, proxyName] : arguments["selected-map"].items()) {
                if (group(groupName) && proxyName.is_string()) {
                    _selected[groupName] = proxyName.get<std::string>();
                }
            }
        }
        // apply() worked out the chain from the first members; the selections just restored may
        // lead elsewhere.
        _mixed.setChains(chains());
        for (const std::string& name : _config.providers) {
            a.events.push_back({{"type", "loaded"}, {"data", name}});
        }
        a.result = followPort();
        record();
    } else if (method == "getProxies") {
        a.result = proxies();
    } else if (method == "changeProxy") {
        const std::string groupName = member(arguments, "group-name");
        const std::string proxyName = member(arguments, "proxy-name");
        // The group is looked up first, so with both names unknown the text speaks of the group.
        // knowsProxy() accepts group names too, which lets one group select another.
        const ConfigGroup* g = group(groupName);
        if (!g) {
            a.result = "group " + groupName + " not found";
        } else if (!knowsProxy(proxyName)) {
            a.result = "proxy " + proxyName + " not found";
        } else {
            _selected[groupName] = proxyName;
            _mixed.setChains(chains());
            a.result = "";
        }
    } else if (method == "getTraffic" && carriesTraffic()) {
        // The current speed: the bytes carried since the last answer per second (none before the first answer).
        const auto now = std::chrono::steady_clock::now();
        const long long up = _mixed.totalUp();
        const long long down = _mixed.totalDown();
        // Zero before the first answer; perSecond takes that as no speed and so never divides by
        // zero. Later, 3000 bytes in 1.5 seconds give 2000, and a negative difference counts as 0.
        const double seconds = _reportedAt ? std::chrono::duration<double>(now - *_reportedAt).count() : 0.0;
        const auto perSecond = [seconds](long long bytes) {
            return seconds > 0 ? static_cast<long long>(static_cast<double>(std::max(0LL, bytes)) / seconds) : 0LL;
        };
        a.result = {{"up", perSecond(up - _reportedUp)}, {"down", perSecond(down - _reportedDown)}};
        _reportedUp = up;
        _reportedDown = down;
        _reportedAt = now;
    } else if (method == "getTotalTraffic" && carriesTraffic()) {
        a.result = {{"up", _mixed.totalUp()}, {"down", _mixed.totalDown()}};
    } else if (method == "getTraffic") {
        // The periods 7 and 5 keep the pair from repeating for 35 ticks. At _tick 8 up is 1024 + 1
        // * 256 = 1280 and down is 8192 + 3 * 2048 = 14336.
        const long long up = 1024 + (_tick % 7) * 256;
        const long long down = 8192 + (_tick % 5) * 2048;
        ++_tick;
        // The totals add up the speeds answered, as if each call stood for one second; without
        // getTraffic calls they do not grow.
        _totalUp += up;
        _totalDown += down;
        a.result = {{"up", up}, {"down", down}};
    } else if (method == "getTotalTraffic") {
        a.result = {{"up", _totalUp}, {"down", _totalDown}};
    } else if (method == "asyncTestDelay") {
        const std::string name = member(arguments, "proxy-name");
        // An unknown name and REJECT give -1, which delayOf() cannot return; DIRECT gets a delay
        // like a configured proxy.
        const long value = knowsProxy(name) && name != "REJECT" ? delayOf(name) : -1;
        a.result = {{"name", name}, {"url", member(arguments, "test-url")}, {"value", value}};
    } else if (method == "getConnections") {
        a.result = connections();
    } else if (method == "getExternalProviders") {
        a.result = json::array();
        for (const std::string& name : _config.providers) {
            a.result.push_back(provider(name));
        }
    } else if (method == "getExternalProvider") {
        const std::string name = textArgument(arguments);
        bool known = false;
        for (const std::string& p : _config.providers) {
            known = known || p == name;
        }
        if (!known) {
            throw MethodFailure{"not_found", "provider " + name + " not found"};
        }
        a.result = provider(name);
    } else if (method == "updateGeoData") {
        const std::string name = textArgument(arguments);
        // Both events are queued at once, the first for the start and the second for an end
        // without error; nothing is fetched in between.
        a.events.push_back({{"type", "geoUpdate"}, {"data", {{"type", name}, {"updating", true}}}});
        a.events.push_back({{"type", "geoUpdate"},
                            {"data", {{"type", name}, {"updating", false}, {"skipped", false}, {"error", nullptr}}}});
        a.result = "";
    } else if (method == "getCountryCode") {
        a.result = "";
    } else if (method == "getMemory") {
        a.result = "67108864";
    } else if (method == "crash") {
        a.result = true;
        // handle() does not end the process itself; it leaves that to the caller, which can send
        // the reply first.
        a.exitCode = 2;
    } else {
        throw MethodFailure{"unknown_method", "method " + method + " is not supported"};
    }
    return a;
}

} // namespace fake_core
