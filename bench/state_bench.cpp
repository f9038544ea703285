// The state container under load: notifier updates reaching 200 watchers through derived values, and the cost of
// an update that changes nothing.

#include "state/container.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace korvel::state;

void ensureApp()
{
    static int argc = 1;
    static char name[] = "state_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

struct Reading {
    qint64 value = 0;
    qint64 other = 0;
    bool operator==(const Reading&) const = default;
};

const NotifierProvider<ValueNotifier<Reading>> sourceProvider{"source"};

// value + k for each k, and a projection of the field the updates leave alone.
const Family<qint64, Provider<qint64>> shiftedProvider{
    "shifted", [](Ref& ref, qint64 k) { return ref.watch(sourceProvider).value + k; }};
const Family<qint64, Provider<qint64>> otherProvider{
    "other",
    [](Ref& ref, qint64 k) { return ref.watch(sourceProvider, [](const Reading& r) { return r.other; }) + k; }};

// 200 derived values over one notifier, each with one watcher: 100 read the whole value, 100 one field of it.
struct Graph {
    Graph()
    {
        for (qint64 k = 0; k < 100; ++k) {
            container.changes(shiftedProvider(k), &owner, [this](qint64 v) { sum += v; });
            container.changes(otherProvider(k), &owner, [this](qint64 v) { sum += v; });
        }
    }

    Container container;
    QObject owner;
    qint64 sum = 0;
};

// Every update changes the field the first 100 derived values read, and with bothFields the other one too:
// 200 or 100 derived values are recomputed and their watchers told, the projections stopping the rest.
void BM_StateUpdate(benchmark::State& state, bool bothFields)
{
    ensureApp();
    Graph graph;
    auto& source = graph.container.notifier(sourceProvider);
    qint64 i = 0;
    for (auto _ : state) {
        ++i;
        source.setState(Reading{i, bothFields ? i : 0});
    }
    benchmark::DoNotOptimize(graph.sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_StateUpdate, all200Recomputed, true);
BENCHMARK_CAPTURE(BM_StateUpdate, half200BehindProjections, false);

// An update to an equal value: nobody is told, nothing is computed.
void BM_StateUpdateNothingChanged(benchmark::State& state)
{
    ensureApp();
    Graph graph;
    auto& source = graph.container.notifier(sourceProvider);
    source.setState(Reading{1, 0});
    for (auto _ : state) {
        source.setState(Reading{1, 0});
    }
    benchmark::DoNotOptimize(graph.sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StateUpdateNothingChanged);

} // namespace
