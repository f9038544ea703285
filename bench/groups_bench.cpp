// Building and delay-sorting the proxy groups of a large subscription: 200 groups of 500 members.

#include "bench_support.h"
#include "profile/tasks.h"

#include <benchmark/benchmark.h>

namespace korvel {
namespace {

// Times computing delay-sorted groups from one large synthetic state, first as a direct call and
// then as a task waited for through bench::finish. largeGroups builds that state deterministically
// and outside the timed loops, so both benchmarks work on equal input and their difference
// reflects the cost of the task.
ComputeGroupsState largeGroups()
{
    constexpr int kGroups = 200;
    constexpr int kMembers = 500;
    constexpr int kProxies = 5000;
    const QString testUrl = QStringLiteral("https://www.gstatic.com/generate_204");
    ComputeGroupsState state;
    state.sortType = ProxiesSortType::delay;
    state.defaultTestUrl = testUrl;
    Map<QString, std::optional<qint64>> delays;
    for (int g = 0; g < kGroups; ++g) {
        const QString name = QStringLiteral("Group %1").arg(g);
        Json members = Json::array();
        // For g = 0, members 49, 99, 149 and 199 name the groups of those numbers, and later ones
        // repeat them modulo 200. The offset is never a multiple of 200, so no group lists itself.
        for (int m = 0; m < kMembers; ++m) {
            // Every 50th member is another group, so delays resolve through nested choices.
            members.push_back(m % 50 == 49 ? QStringLiteral("Group %1").arg((g + m) % kGroups).toStdString()
                                           : QStringLiteral("Proxy %1").arg((g * 37 + m) % kProxies).toStdString());
        }
        state.proxiesData.proxies.insert(name, Json{{"name", name.toStdString()},
                                                    {"type", g % 4 == 0 ? "URLTest" : "Selector"},
                                                    {"now", "Proxy 1"},
                                                    {"all", std::move(members)}});
        state.proxiesData.all.append(name);
        // Differs from the "now" value above in every group except Group 1.
        state.selectedMap.insert(name, QStringLiteral("Proxy %1").arg(g));
    }
    for (int p = 0; p < kProxies; ++p) {
        const QString name = QStringLiteral("Proxy %1").arg(p);
        state.proxiesData.proxies.insert(name, Json{{"name", name.toStdString()}, {"type", "Shadowsocks"}});
        state.proxiesData.all.append(name);
        // The test for 13 comes first, so proxy 91, divisible by both, gets -1. Proxy 7 gets 0 and
        // proxy 1 gets 20 + 7919 % 2000 = 1939; the computed delays stay within 20 to 2019.
        delays.insert(name, p % 13 == 0 ? -1 : p % 7 == 0 ? 0 : 20 + (p * 7919) % 2000);
    }
    // Must be the same URL as defaultTestUrl, since the groups carry none of their own.
    state.delayMap.insert(testUrl, delays);
    return state;
}

void BM_ComputeGroupsByDelay(benchmark::State& state)
{
    const ComputeGroupsState input = largeGroups();
    for (auto _ : state) {
        const QList<Group> groups = profile::computeGroups(input);
        benchmark::DoNotOptimize(groups.constData());
    }
}
BENCHMARK(BM_ComputeGroupsByDelay)->Unit(benchmark::kMillisecond);

// The whole task: the state copied to a worker, the groups back on the event loop.
void BM_ToGroupsTask(benchmark::State& state)
{
    bench::ensureApplication();
    const ComputeGroupsState input = largeGroups();
    for (auto _ : state) {
        const QList<Group> groups = bench::finish(profile::toGroupsTask(input));
        benchmark::DoNotOptimize(groups.constData());
    }
}
BENCHMARK(BM_ToGroupsTask)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace korvel
