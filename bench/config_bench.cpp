// The stored configuration with a large core configuration patch, and rule lines.

#include "models/config.h"

#include <benchmark/benchmark.h>

namespace korvel {
namespace {

// Times three conversions on generated data: a whole Config to JSON bytes, those bytes back to a
// Config, and rule lines through Rule::parse() and back to text. ruleLines() feeds both the big
// configuration and the rule benchmark, so a change to its forms shifts all three results.
QList<QString> ruleLines(int n)
{
    const char* forms[] = {"DOMAIN-SUFFIX,site%1.example.com,Proxy", "IP-CIDR,10.%1.0.0/16,DIRECT,no-resolve",
                           "AND,((DOMAIN,a%1.example.com),(NETWORK,UDP)),REJECT", "PROCESS-NAME,app%1.exe,DIRECT",
                           "SUB-RULE,(OR,((NETWORK,TCP),(DST-PORT,%1))),sub"};
    QList<QString> lines;
    lines.reserve(n);
    for (int i = 0; i < n; ++i) {
        // The 5 is the number of forms, and %1 becomes the line's index: i = 7 takes form 2 and
        // yields a7.example.com.
        lines.append(QString::fromLatin1(forms[i % 5]).arg(i));
    }
    return lines;
}

Config bigConfig()
{
    Config config;
    config.currentProfileId = 1234567890123;
    config.patchClashConfig.rule = ruleLines(5000);
    for (int i = 0; i < 50; ++i) {
        ProxyGroup group;
        group.id = i;
        group.name = QStringLiteral("group-%1").arg(i);
        group.proxies = QList<QString>{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        config.patchClashConfig.proxyGroups.append(group);
    }
    return config;
}

void BM_ConfigWrite(benchmark::State& state)
{
    const Config config = bigConfig();
    for (auto _ : state) {
        benchmark::DoNotOptimize(dumpJsonBytes(toJson(config)));
    }
}
BENCHMARK(BM_ConfigWrite)->Unit(benchmark::kMillisecond);

void BM_ConfigRead(benchmark::State& state)
{
    // Encoded once outside the loop, so just the parsing and the reading into a Config are timed.
    const QByteArray stored = dumpJsonBytes(toJson(bigConfig()));
    state.counters["bytes"] = static_cast<double>(stored.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(Config::realFromJson(parseJson(stored)));
    }
}
BENCHMARK(BM_ConfigRead)->Unit(benchmark::kMillisecond);

void BM_RuleParseAndWrite(benchmark::State& state)
{
    const QList<QString> lines = ruleLines(5000);
    for (auto _ : state) {
        for (const QString& line : lines) {
            // Asking for rawValue() makes each parsed rule produce its text again, so both
            // directions are measured.
            benchmark::DoNotOptimize(Rule::parse(line, 1).rawValue());
        }
    }
}
BENCHMARK(BM_RuleParseAndWrite)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace korvel
