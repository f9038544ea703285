// Building the core's configuration from a large subscription (10,000 proxies, 30,000 rules), against what
// yaml-cpp takes just to parse and re-emit the same subscription, in one run. The target is under 1.5x.

#include "profile/real_profile.h"
#include "util/yaml.h"

#include <yaml-cpp/yaml.h>

#include <benchmark/benchmark.h>

namespace korvel {
namespace {

// Three benchmarks draw on one synthetic subscription, built on first use and then handed out by
// const reference. The baseline turns it into text before its loop and times yaml-cpp loading and
// emitting that text. The two builder benchmarks start from the same base state, copy the
// subscription into it and time only the makeRealProfile calls. Because the input is shared,
// changing its size or shape moves all three results together.
const Json& subscription()
{
    // The static runs the lambda once per process, so repeated runs of a benchmark reuse the
    // result. Every caller fetches it before its timed loop, which keeps the construction out of
    // the figures.
    static const Json config = [] {
        const char* regions[] = {"HK", "JP", "SG", "US", "TW"};
        Json proxies = Json::array();
        Json regionGroups = Json::array();
        for (int r = 0; r < 5; ++r) {
            Json members = Json::array();
            for (int i = 0; i < 2000; ++i) {
                // The same string goes into the group's members and the proxy's own entry, so each
                // member resolves. The custom-groups benchmark spells out one of these names
                // (region 1, i = 7), so a changed format must be changed there too.
                const std::string name = std::string(regions[r]) + "-" + std::to_string(i) + " | 专线";
                members.push_back(name);
                // Ports repeat from region to region, but passwords do not: region 1, i = 7 gives
                // port 20007 and pw-2007.
                proxies.push_back({
                    {"name", name},
                    {"type", i % 2 ? "trojan" : "ss"},
                    {"server", "n" + std::to_string(i) + "." + regions[r] + ".nodes.example"},
                    {"port", 20000 + i},
                    {"password", "pw-" + std::to_string(r * 2000 + i)},
                    {"cipher", "chacha20-ietf-poly1305"},
                    {"udp", true},
                    {"sni", "edge.example"},
                });
            }
            regionGroups.push_back({{"name", std::string(regions[r]) + " nodes"},
                                    {"type", "url-test"},
                                    {"url", "https://www.gstatic.com/generate_204"},
                                    {"interval", 300},
                                    {"proxies", std::move(members)}});
        }
        // The five names listed here must equal the region code plus " nodes" as built above. This
        // group comes first and the region groups follow, six in all.
        Json groups = Json::array({{{"name", "Proxy"},
                                    {"type", "select"},
                                    {"proxies", {"HK nodes", "JP nodes", "SG nodes", "US nodes", "TW nodes"}}}});
        for (Json& g : regionGroups) {
            groups.push_back(std::move(g));
        }
        Json rules = Json::array();
        // 29,999 domain rules plus the closing MATCH make 30,000. MATCH accepts everything, so it
        // has to stay last.
        for (int i = 0; i < 29999; ++i) {
            rules.push_back("DOMAIN-SUFFIX,site" + std::to_string(i) + ".example.org,Proxy");
        }
        rules.push_back("MATCH,Proxy");
        Json ruleProviders = Json::object();
        for (const char* name : {"reject", "proxy", "direct", "cncidr"}) {
            ruleProviders[name] = {{"type", "http"},
                                   {"behavior", "domain"},
                                   {"url", std::string("https://rules.example/") + name + ".txt"},
                                   {"path", std::string("./ruleset/") + name + ".yaml"},
                                   {"interval", 86400}};
        }
        return Json{
            {"mixed-port", 7890},
            {"allow-lan", true},
            {"mode", "rule"},
            {"log-level", "info"},
            {"external-controller", "0.0.0.0:9090"},
            {"secret", "s"},
            {"sniffer", {{"enable", true}, {"sniff", {{"TLS", {{"ports", {443, 8443}}}}}}}},
            {"dns", {{"enable", true}, {"nameserver", {"https://doh.pub/dns-query", "114.114.114.114"}}}},
            {"proxies", std::move(proxies)},
            {"proxy-providers", {{"extra", {{"type", "http"}, {"url", "https://sub.example/extra"}}}}},
            {"proxy-groups", std::move(groups)},
            {"rule-providers", std::move(ruleProviders)},
            {"rules", std::move(rules)},
        };
    }();
    return config;
}

// Settings common to both builder benchmarks; rawConfig is left for the caller to fill.
MakeRealProfileState standardState()
{
    MakeRealProfileState state;
    state.profilesPath = QStringLiteral("/home/user/.local/share/Korvel/profiles");
    state.profileId = 390882599163138048;
    state.appendSystemDns = true;
    state.defaultUA = QStringLiteral("Korvel/1.2.0");
    state.realPatchConfig.hosts = {{QStringLiteral("router.lan"), QStringLiteral("192.168.1.1, 192.168.1.2")}};
    // An added rule that targets MATCH makes the builder look for the subscription's final target.
    state.addedRules = {Rule::parse(QStringLiteral("DOMAIN,a.example,MATCH")),
                        Rule::parse(QStringLiteral("DOMAIN-SUFFIX,b.example,DIRECT"))};
    return state;
}

// The baseline: yaml-cpp parses the subscription's text and writes it out again.
void BM_YamlCppParseAndEmit(benchmark::State& state)
{
    const std::string text = Yaml::encodeUtf8(subscription());
    for (auto _ : state) {
        const YAML::Node node = YAML::Load(text);
        // A new emitter each pass starts with an empty buffer; one kept across passes would
        // accumulate output.
        YAML::Emitter out;
        out << node;
        benchmark::DoNotOptimize(out.c_str());
    }
    // Throughput counts the input text once per iteration, not the emitted text.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_YamlCppParseAndEmit)->Unit(benchmark::kMillisecond);

// The builder on its own copy of the subscription, as the background worker gets it.
void BM_MakeRealProfile(benchmark::State& state)
{
    MakeRealProfileState input = standardState();
    input.rawConfig = subscription();
    for (auto _ : state) {
        // The result is a temporary, so destroying it falls inside the measured time.
        benchmark::DoNotOptimize(profile::makeRealProfile(input));
    }
}
BENCHMARK(BM_MakeRealProfile)->Unit(benchmark::kMillisecond);

// A custom profile: own groups checked against the 10,000 proxies, own rules in place of the subscription's.
void BM_MakeRealProfileCustomGroups(benchmark::State& state)
{
    MakeRealProfileState input = standardState();
    input.rawConfig = subscription();
    // Drops the added rules that standardState() put in, leaving the profile's own rule below.
    input.addedRules.clear();
    ProxyGroup own;
    own.name = QStringLiteral("Mine");
    // One name is a subscription group, one a subscription proxy, and "Gone" matches neither, so
    // the check meets both found and absent names.
    own.proxies = QList<QString>{QStringLiteral("HK nodes"), QStringLiteral("JP-7 | 专线"), QStringLiteral("Gone")};
    input.proxyGroups = {own};
    // The target must match own.name above.
    input.rules = {Rule::parse(QStringLiteral("MATCH,Mine"))};
    for (auto _ : state) {
        benchmark::DoNotOptimize(profile::makeRealProfile(input));
    }
}
BENCHMARK(BM_MakeRealProfileCustomGroups)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace korvel
