// Local storage: the preference document with a 2 MB value, and a 20 MB profile through the encrypted file form.

#include "bench_support.h"
#include "storage/config_encrypt.h"
#include "storage/preferences.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace korvel::storage {
namespace {

using bench::ensureApplication;
using bench::finish;

// The letters are ASCII, so the 2,097,152 characters are also that many UTF-8 bytes, and the
// benchmarks below can pass size() as a byte count.
QString bigValue(char letter) { return QString(2 * 1024 * 1024, QLatin1Char(letter)); }

// About 20 MB of proxy lines, as a large subscription looks.
const QString& largeProfile()
{
    // Built on the first call and kept for the process, so the benchmarks share one text and take
    // it before their timed loops.
    static const QString text = [] {
        QString out = QStringLiteral("mixed-port: 7890\nmode: rule\nproxies:\n");
        // size() counts UTF-16 units, not bytes: the two Han characters of each line are two units
        // here but six bytes in UTF-8, so the encoded text comes out somewhat larger than the
        // limit.
        for (int i = 0; out.size() < 20 * 1024 * 1024; ++i) {
            // The first arg fills both %1 places. The remainders keep the fields in range while i
            // grows: i = 50250 gives a last octet of 0 and port 10250.
            out += QStringLiteral("  - {name: \"香港 %1\", type: ss, server: 203.0.113.%2, port: %3, cipher: "
                                  "aes-128-gcm, password: \"p%1-secret\", udp: true}\n")
                       .arg(i)
                       .arg(i % 250)
                       .arg(10000 + i % 50000);
        }
        return out;
    }();
    return text;
}

// The write reaches the disk on a worker; wall time is what the caller waits.
void BM_PreferencesWrite2MBValue(benchmark::State& state)
{
    ensureApplication();
    QTemporaryDir dir;
    Preferences prefs(dir.filePath("shared_preferences.json"));
    finish(prefs.setString("email", "user@example.com"));
    // Two values of equal length take turns, so each write changes the document while its size
    // stays the same.
    const QString values[] = {bigValue('a'), bigValue('b')};
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(finish(prefs.setString("large_value", values[i++ % 2])));
    }
    state.SetBytesProcessed(state.iterations() * values[0].size());
}
BENCHMARK(BM_PreferencesWrite2MBValue)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreferencesLoad2MBValue(benchmark::State& state)
{
    ensureApplication();
    QTemporaryDir dir;
    const QString path = dir.filePath("shared_preferences.json");
    {
        // The scope destroys the writing object before the timed loop, which leaves only the file
        // for the loop's own objects to start from.
        Preferences prefs(path);
        finish(prefs.setString("large_value", bigValue('a')));
    }
    for (auto _ : state) {
        // A new object per iteration puts construction and the first read inside the timing; one
        // shared object would be loaded once at most.
        Preferences prefs(path);
        benchmark::DoNotOptimize(finish(prefs.getString("large_value")));
    }
    state.SetBytesProcessed(state.iterations() * bigValue('a').size());
}
// Without UseRealTime the library would set the iteration count by the CPU time of the benchmark's
// thread, which leaves out time spent waiting.
BENCHMARK(BM_PreferencesLoad2MBValue)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodeConfigFile20MB(benchmark::State& state)
{
    const QString& text = largeProfile();
    for (auto _ : state) {
        benchmark::DoNotOptimize(encodeConfigFile(text));
    }
    // Counted in UTF-8 bytes, since size() alone would undercount the Han names. The conversion
    // runs after the loop and is not timed.
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}
BENCHMARK(BM_EncodeConfigFile20MB)->Unit(benchmark::kMillisecond);

void BM_DecodeConfigFile20MB(benchmark::State& state)
{
    // Encoded once, outside the timing. The rate below is over these encoded bytes, whereas the
    // encoding benchmark counts the plain text.
    const QByteArray bytes = encodeConfigFile(largeProfile());
    for (auto _ : state) {
        benchmark::DoNotOptimize(decodeConfigFile(bytes));
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_DecodeConfigFile20MB)->Unit(benchmark::kMillisecond);

// Check, encryption, mask and the atomic write with its flush to disk, from the event loop's point of view.
void BM_WriteEncryptedConfigFile20MB(benchmark::State& state)
{
    ensureApplication();
    QTemporaryDir dir;
    const QString path = dir.filePath("profiles/1.yaml");
    const QString& text = largeProfile();
    for (auto _ : state) {
        // The lambda wraps the write in a task with a bool result for finish. It captures by
        // reference and its closure lives only to the end of this statement, so the task has to be
        // complete when finish returns.
        finish([&]() -> QCoro::Task<bool> {
            co_await writeEncryptedConfigFile(path, text);
            co_return true;
        }());
    }
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}
BENCHMARK(BM_WriteEncryptedConfigFile20MB)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace korvel::storage
