// The home views' lists under load: a 5,000-member group page while a burst of delay results arrives, 2,000 live
// connections replaced by a poll, and 50,000 log lines reaching the logs model, with what the rows' data costs.

#include "bench_state.h"
#include "bench_support.h"

#include "pages/home/connections_view.h"
#include "pages/home/logs_view.h"
#include "pages/home/proxy_group_model.h"
#include "providers/core_derived_state.h"
#include "providers/runtime_providers.h"
#include "state/container.h"

#include <benchmark/benchmark.h>

namespace korvel::bench {
namespace {

Group bigGroup(int members)
{
    Group group;
    group.name = QStringLiteral("Proxy");
    for (int i = 0; i < members; ++i) {
        group.all.append(Proxy{QStringLiteral("node %1").arg(i), QStringLiteral("Shadowsocks"), std::nullopt});
    }
    return group;
}

// A burst of 100 delay results into the store while a page of 5,000 cards watches it; the rows on screen (40) are
// read after each result, as a repaint would.
void BM_ProxyGroupPageDelayBurst(benchmark::State& state)
{
    ensureApplication();
    const Group group = bigGroup(5000);
    state::Container container(
        {providers::profilesProvider.overrideWith([] { return std::make_unique<NoProfiles>(); })});
    container.notifier(providers::groupsProvider).setState({group});
    home::ProxyGroupModel model(container, group, Mode::rule);
    const QString url = container.read(providers::realTestUrlProvider(std::nullopt));
    qint64 n = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            ++n;
            container.notifier(providers::delayDataSourceProvider)
                .setDelay(Delay{group.all.at(static_cast<int>(n % 5000)).name, url, 50 + n % 400});
            for (int row = 0; row < 40; ++row) {
                benchmark::DoNotOptimize(model.index(row).data(home::ProxyGroupModel::DelayRole));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_ProxyGroupPageDelayBurst)->Unit(benchmark::kMillisecond);

QList<TrackerInfo> connections(int count, int generation)
{
    QList<TrackerInfo> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        TrackerInfo info;
        info.id = QStringLiteral("c-%1-%2").arg(generation).arg(i);
        info.upload = 1024LL * i * generation;
        info.download = 4096LL * i * generation;
        info.metadata.network = QStringLiteral("tcp");
        info.metadata.host = QStringLiteral("host%1.example.com").arg(i);
        info.metadata.destinationIP = QStringLiteral("93.184.%1.%2").arg(i % 250).arg(i % 200);
        info.metadata.destinationPort = QStringLiteral("443");
        info.chains = {QStringLiteral("node %1").arg(i % 30), QStringLiteral("Proxy")};
        list.append(info);
    }
    return list;
}

// One poll's answer of 2,000 connections: the same connections with new figures (rows kept), or all new ones.
void BM_ConnectionsPoll(benchmark::State& state)
{
    ensureApplication();
    const bool sameIds = state.range(0) == 1;
    home::ConnectionsModel model;
    const QList<TrackerInfo> first = connections(2000, 1);
    const QList<TrackerInfo> second = connections(2000, sameIds ? 1 : 2);
    model.setConnections(first);
    bool flip = false;
    for (auto _ : state) {
        model.setConnections(flip ? first : second);
        flip = !flip;
        // The rows on screen.
        for (int row = 0; row < 20; ++row) {
            benchmark::DoNotOptimize(model.index(row).data(home::ConnectionsModel::TargetRole));
        }
    }
}
BENCHMARK(BM_ConnectionsPoll)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// 50,000 log lines reaching the model in windows of 500 appended lines, the usual way a burst arrives.
void BM_LogsBurst(benchmark::State& state)
{
    ensureApplication();
    QList<Log> lines;
    lines.reserve(50'000);
    for (int i = 0; i < 50'000; ++i) {
        Log log;
        log.logLevel = i % 7 == 0 ? LogLevel::warning : LogLevel::info;
        log.payload = QStringLiteral("[TCP] 127.0.0.1:%1 --> www.example.com:443 match Match using node %2")
                          .arg(50000 + i % 10000)
                          .arg(i % 30);
        lines.append(log);
    }
    for (auto _ : state) {
        home::LogsModel model;
        for (qsizetype end = 500; end <= lines.size(); end += 500) {
            model.setLogs(lines.mid(0, end));
        }
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(BM_LogsBurst)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace korvel::bench
