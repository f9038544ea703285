// The core configuration's YAML text: our writer against yaml-cpp's own emitter on the same data, in one run.

#include "util/yaml.h"

#include <yaml-cpp/yaml.h>

#include <benchmark/benchmark.h>

namespace korvel {
namespace {

// A subscription-sized configuration: 10,000 proxies and 30,000 rules.
const Json& largeConfig()
{
    // Built on first use and then shared, so both benchmarks encode the same data whichever runs
    // first.
    static const Json config = [] {
        Json proxies = Json::array();
        for (int i = 0; i < 10000; ++i) {
            // In these brace lists, pairs that begin with a string become an object. The doubled
            // braces around Host matter: a single pair would turn into a two-element array.
            proxies.push_back({
                {"name", "HK " + std::to_string(i) + " | 香港 IPLC"},
                {"type", "vmess"},
                {"server", "node" + std::to_string(i) + ".example.com"},
                {"port", 10000 + i},
                {"uuid", "b831381d-6324-4d53-ad4f-8cda48b30811"},
                {"alterId", 0},
                {"cipher", "auto"},
                {"udp", true},
                {"network", "ws"},
                {"ws-opts", {{"path", "/v2ray?ed=2048"}, {"headers", {{"Host", "cdn.example.com"}}}}},
            });
        }
        Json rules = Json::array();
        for (int i = 0; i < 30000; ++i) {
            rules.push_back("DOMAIN-SUFFIX,site" + std::to_string(i) + ".example.org,Proxy");
        }
        // Moving the two large arrays in spares a deep copy of 40,000 entries. The group list has
        // one more brace level than an object needs, which makes it an array holding one object.
        return Json{
            {"mixed-port", 7890},
            {"allow-lan", false},
            {"mode", "rule"},
            {"log-level", "info"},
            {"dns", {{"enable", true}, {"nameserver", {"https://doh.pub/dns-query", "114.114.114.114"}}}},
            {"proxies", std::move(proxies)},
            {"proxy-groups", {{{"name", "Proxy"}, {"type", "select"}, {"proxies", {"HK 1 | 香港 IPLC", "DIRECT"}}}}},
            {"rules", std::move(rules)},
        };
    }();
    return config;
}

// Copies the tree recursively, one YAML node per value. Null, unsigned and floating-point values
// all fall to the default and become null nodes; the configuration above has none of them, as its
// int values are stored as number_integer. A field of another type added there needs a case here.
YAML::Node toNode(const Json& v)
{
    switch (v.type()) {
    case Json::value_t::object: {
        YAML::Node node(YAML::NodeType::Map);
        for (auto it = v.begin(); it != v.end(); ++it) {
            node[it.key()] = toNode(it.value());
        }
        return node;
    }
    case Json::value_t::array: {
        YAML::Node node(YAML::NodeType::Sequence);
        for (const auto& item : v) {
            node.push_back(toNode(item));
        }
        return node;
    }
    case Json::value_t::string:
        return YAML::Node(v.get<std::string>());
    case Json::value_t::boolean:
        return YAML::Node(v.get<bool>());
    case Json::value_t::number_integer:
        return YAML::Node(v.get<qint64>());
    default:
        return YAML::Node();
    }
}

void BM_YamlEncode(benchmark::State& state)
{
    const Json& config = largeConfig();
    size_t bytes = 0;
    for (auto _ : state) {
        // The string is created and freed within the iteration, so its allocation counts towards
        // the time.
        const std::string text = Yaml::encodeUtf8(config);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    // A plain counter, neither summed over iterations nor turned into a rate: it shows the size of
    // one encoded text, to set beside the other writer's.
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_YamlEncode)->Unit(benchmark::kMillisecond);

void BM_YamlCppEmitter(benchmark::State& state)
{
    // Converted before the loop, so only the emitting is timed, not the building of the node tree.
    const YAML::Node node = toNode(largeConfig());
    size_t bytes = 0;
    for (auto _ : state) {
        YAML::Emitter out;
        // A fresh emitter starts with default settings and an empty buffer, so both settings are
        // repeated each time, and before the node, because they affect only what is written after
        // them.
        out.SetIndent(2);
        out.SetStringFormat(YAML::DoubleQuoted);
        out << node;
        bytes = out.size();
        benchmark::DoNotOptimize(out.c_str());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_YamlCppEmitter)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace korvel
