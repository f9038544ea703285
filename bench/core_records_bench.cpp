// Reading the core's large answers: 5,000 live connections and a proxies answer of 1,000 groups.

#include "models/core_records.h"

#include <benchmark/benchmark.h>

namespace korvel {
namespace {

// Builds the core's answers as JSON text before the timed loops, then measures turning that text
// into records. The connections answer is timed twice, once with the records read and once parsed
// alone. The proxies answer mixes plain nodes and groups in one map, and its benchmark picks out
// the groups and replaces their member names with the full records before reading them. Both
// record benchmarks compare the number read with the number generated.
QByteArray connectionsAnswer(int n)
{
    Json connections = Json::array();
    for (int i = 0; i < n; ++i) {
        // The index is padded to 12 digits to keep the ids distinct and equally long: i = 42 ends
        // in 000000000042. The source port stays within 50000 to 59999. The byte counts are int
        // products, and 4096 * i fits up to i = 524,287.
        connections.push_back(Json{
            {"id", QStringLiteral("6f1c2d3e-4b5a-4c6d-8e9f-%1").arg(i, 12, 10, QLatin1Char('0')).toStdString()},
            {"upload", 1024 * i},
            {"download", 4096 * i},
            {"start", "2024-05-01T12:34:56.123456789+08:00"},
            {"metadata",
             {{"network", "tcp"},
              {"type", "HTTPS"},
              {"sourceIP", "127.0.0.1"},
              {"destinationIP", "93.184.216.34"},
              {"sourcePort", std::to_string(50000 + i % 10000)},
              {"destinationPort", "443"},
              {"inboundIP", "127.0.0.1"},
              {"inboundPort", "7892"},
              {"host", QStringLiteral("host%1.example.com").arg(i).toStdString()},
              {"dnsMode", "fake-ip"},
              {"uid", 0},
              {"process", "chrome.exe"},
              {"processPath", "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe"},
              {"specialProxy", ""},
              {"specialRules", ""},
              {"remoteDestination", "93.184.216.34"},
              {"sourceGeoIP", nullptr},
              {"destinationGeoIP", {"US"}},
              {"destinationIPASN", "AS15133"},
              {"sourceIPASN", ""}}},
            {"chains", {"HK 01", "Proxy"}},
            {"rule", "DomainSuffix"},
            {"rulePayload", "example.com"},
            {"downloadSpeed", i % 100},
            {"uploadSpeed", i % 10},
        });
    }
    return dumpJsonBytes(Json{{"downloadTotal", 1}, {"uploadTotal", 1}, {"connections", connections}, {"memory", 1}});
}

// groups groups of membersPerGroup proxies each, plus the proxies themselves, as getProxies answers.
QByteArray proxiesAnswer(int groups, int membersPerGroup, int proxies)
{
    Json records = Json::object();
    Json all = Json::array();
    for (int p = 0; p < proxies; ++p) {
        const std::string name = "node-" + std::to_string(p);
        records[name] = Json{{"name", name}, {"type", "Shadowsocks"}, {"udp", true}, {"history", Json::array()}};
        all.push_back(name);
    }
    for (int g = 0; g < groups; ++g) {
        const std::string name = "group-" + std::to_string(g);
        Json members = Json::array();
        for (int m = 0; m < membersPerGroup; ++m) {
            // Each group starts seven nodes after the one before and wraps at the end. With 2,000
            // proxies and 50 members, group 1 holds node-7 to node-56, and group 285 holds
            // node-1995 to node-1999, then node-0 to node-44. proxies must not be zero, and a
            // group has no duplicates while its size is at most proxies.
            members.push_back("node-" + std::to_string((g * 7 + m) % proxies));
        }
        // Groups 0, 3, 6 and so on are URLTest, the others Selector; the first member is the
        // selected one.
        records[name] = Json{{"name", name},   {"type", g % 3 ? "Selector" : "URLTest"},           {"now", members[0]},
                             {"all", members}, {"testUrl", "http://www.gstatic.com/generate_204"}, {"icon", ""}};
        // The list names the nodes first and then the groups, so a reader has to tell them apart
        // by the record's type.
        all.push_back(name);
    }
    return dumpJsonBytes(Json{{"proxies", records}, {"all", all}});
}

void BM_ReadConnectionsAnswer(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const QByteArray text = connectionsAnswer(n);
    // One reader serves all iterations; its callback does nothing.
    ConnectionsReader reader([](const QString&) {});
    for (auto _ : state) {
        const QList<TrackerInfo> read = reader.read(parseJson(text));
        if (read.size() != n) {
            state.SkipWithError("connections lost");
        }
        benchmark::DoNotOptimize(read);
    }
    // Multiplied by the iterations because the library divides these totals by the measured time
    // to give rates.
    state.SetItemsProcessed(state.iterations() * n);
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ReadConnectionsAnswer)->Arg(5000)->Unit(benchmark::kMillisecond);

// The JSON parsing alone, the part of the above that is not the records' reading.
void BM_ParseConnectionsAnswer(benchmark::State& state)
{
    const QByteArray text = connectionsAnswer(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(parseJson(text));
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
// Keep this argument equal to that of BM_ReadConnectionsAnswer: the text is then identical, and
// the difference between the two times is the cost of reading the records.
BENCHMARK(BM_ParseConnectionsAnswer)->Arg(5000)->Unit(benchmark::kMillisecond);

// The answer as read, then every group record read as a Group with its members' records, as the group
// building does.
void BM_ReadProxiesAnswer(benchmark::State& state)
{
    const int groups = static_cast<int>(state.range(0));
    // With 1,000 groups the list has 3,000 names, and one iteration looks up 50,000 members.
    const QByteArray text = proxiesAnswer(groups, 50, 2000);
    for (auto _ : state) {
        const ProxiesData data = readRecord<ProxiesData>(parseJson(text));
        QList<Group> read;
        for (const QString& name : data.all) {
            // Dereferenced without a check for the end, which holds because proxiesAnswer() adds a
            // record for each name it lists, and members are named from the same nodes.
            const Json& record = *data.proxies.find(name);
            // Nodes are of type Shadowsocks, which is no group type, so the 2,000 of them are
            // passed over here.
            if (!getGroupType(qstr(record["type"]))) {
                continue;
            }
            // A copy, since the record belongs to the const data; its list of names is then
            // replaced by the members' records.
            Json group = record;
            Json members = Json::array();
            for (const Json& member : record["all"]) {
                members.push_back(*data.proxies.find(qstr(member)));
            }
            group["all"] = std::move(members);
            read.append(readRecord<Group>(group));
        }
        if (read.size() != groups) {
            state.SkipWithError("groups lost");
        }
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations() * groups);
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ReadProxiesAnswer)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace korvel
