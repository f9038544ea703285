// Order keys and the record machinery on large inputs.

#include "base/record.h"
#include "util/indexing.h"

#include <benchmark/benchmark.h>

namespace korvel {

// Times order-key generation and JSON round trips of a nested record. makeDocument builds the
// input that both JSON benchmarks share, before their timed loops start, so building it is not
// measured. The records mix scalars, a list, a map and a list of nested records, so one document
// takes conversion through each of these shapes.
struct BenchItem {
    qint64 id = 0;
    QString name;
    double delay = 0;
    bool selected = false;
    QList<QString> members;
    Map<QString, QString> extra;
};
KORVEL_RECORD(BenchItem, KORVEL_FIELD(id), KORVEL_FIELD(name), KORVEL_FIELD(delay), KORVEL_FIELD(selected),
              KORVEL_FIELD(members), KORVEL_FIELD(extra))
KORVEL_RECORD_DEFINE(BenchItem)

struct BenchDocument {
    QString title;
    QList<BenchItem> items;
};
KORVEL_RECORD(BenchDocument, KORVEL_FIELD(title), KORVEL_FIELD(items))
KORVEL_RECORD_DEFINE(BenchDocument)

namespace {

BenchDocument makeDocument(int n)
{
    BenchDocument doc;
    doc.title = QStringLiteral("bench");
    for (int i = 0; i < n; ++i) {
        BenchItem item;
        // Ids start at 2^40, past the 32-bit range, so the int literal is widened to qint64 before
        // the shift.
        item.id = (qint64{1} << 40) + i;
        item.name = QStringLiteral("proxy-%1").arg(i);
        item.delay = i * 1.5;
        item.selected = i % 2;
        item.members = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        // Values repeat every seven items: item 8 gets "r1", as item 1 does.
        item.extra.insert(QStringLiteral("region"), QStringLiteral("r%1").arg(i % 7));
        doc.items.append(item);
    }
    return doc;
}

void BM_OrderKeysAppend(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(Indexing::generateNKeysBetween(static_cast<int>(state.range(0))));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OrderKeysAppend)->Arg(1000)->Arg(10000);

void BM_OrderKeysBisect(benchmark::State& state)
{
    for (auto _ : state) {
        QString low = QStringLiteral("a0"), high = QStringLiteral("a1");
        for (int i = 0; i < 100; ++i) {
            // Each result becomes the next lower bound while high stays "a1", so the 100 calls
            // form a chain. low is reset in every iteration, which keeps the iterations alike.
            low = Indexing::generateKeyBetween(low, high);
        }
        benchmark::DoNotOptimize(low);
    }
}
BENCHMARK(BM_OrderKeysBisect);

void BM_RecordToJson(benchmark::State& state)
{
    const BenchDocument doc = makeDocument(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(dumpJsonBytes(toJson(doc)));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RecordToJson)->Arg(5000);

void BM_RecordFromJson(benchmark::State& state)
{
    // Serialized once up front; the loop then times parsing the text together with filling the
    // record.
    const QByteArray text = dumpJsonBytes(toJson(makeDocument(static_cast<int>(state.range(0)))));
    for (auto _ : state) {
        benchmark::DoNotOptimize(readRecord<BenchDocument>(parseJson(text)));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RecordFromJson)->Arg(5000);

} // namespace
} // namespace korvel
