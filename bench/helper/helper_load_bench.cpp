// The helper's server under load: 32 clients ping it without pause while one /start hashes a 256 MiB core. Reports
// the start's time and how many pings were answered meanwhile, with their median and 99th-percentile round trips.
// Goal: at least 100 pings answered during the start, none failed.
//
//   cmake --build build --target korvel_helper_bench && build/helper/tests/korvel_helper_bench
#include "common/paths.h"
#include "core/sha256.h"
#include "test_support.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <csignal>
#endif

namespace korvel::helper {
namespace {

using namespace test;
namespace fs = std::filesystem;

constexpr int kClients = 32;
constexpr auto kLargeCore = std::uintmax_t{256} * 1024 * 1024;

double msSince(std::chrono::steady_clock::time_point begin)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

void HelperPingsDuringALargeStart(benchmark::State& state)
{
#ifndef _WIN32
    std::signal(SIGPIPE, SIG_IGN);
#endif
    TempDir dir;
    const fs::path core = dir.path() / kCoreExecutableName;
    copyExecutable(standinCore(), core);
    fs::resize_file(core, kLargeCore); // zeros after the image: still the same program
    Sha256 digest;
    {
        std::ifstream in(core, std::ios::binary);
        std::vector<char> buffer(1 << 20);
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
            digest.update(buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    ServerOptions options;
    options.coreExecutable = core;
    options.expectedSha256 = digest.finishHex();
    ServerHarness server(options);
    const auto port = server.port();
    const std::string target = "/ping?coreSha256=" + options.expectedSha256;

    std::vector<double> duringStart;
    double startMs = 0;
    int failures = 0;
    for (auto _ : state) {
        std::atomic<bool> starting{false};
        std::atomic<bool> done{false};
        std::atomic<int> clientsAnswered{0};
        std::mutex mutex;
        std::vector<std::thread> clients;
        for (int i = 0; i < kClients; ++i) {
            clients.emplace_back([&] {
                HttpConnection connection(port);
                bool answered = false;
                while (!done) {
                    const bool inStart = starting;
                    const auto begin = std::chrono::steady_clock::now();
                    connection.send(requestText(port, "GET", target, {}, {}, true));
                    const HttpReply reply = connection.read(10s);
                    const double ms = msSince(begin);
                    const std::lock_guard lock(mutex);
                    if (!reply.received || reply.status != 200) {
                        ++failures;
                        return;
                    }
                    if (!answered) {
                        answered = true;
                        ++clientsAnswered;
                    }
                    if (inStart && starting)
                        duringStart.push_back(ms);
                }
            });
        }
        const std::string session = newSessionId();
        CorePipeServer pipe(pipeAddress(session));
        eventually([&] { return clientsAnswered == kClients; });
        starting = true;
        const auto begin = std::chrono::steady_clock::now();
        const HttpReply start = request(port, "POST", "/start", startBody(session));
        const double ms = msSince(begin);
        starting = false;
        done = true;
        for (auto& client : clients)
            client.join();
        if (start.status != 200) {
            state.SkipWithError(("/start failed: " + start.body).c_str());
            break;
        }
        request(port, "POST", "/stop", stopBody(session));
        startMs += ms;
        state.SetIterationTime(ms / 1000);
    }
    const auto iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["start_ms"] = startMs / iterations;
    state.counters["pings_during_start"] = static_cast<double>(duringStart.size()) / iterations;
    state.counters["ping_p50_ms"] = percentile(duringStart, 0.5);
    state.counters["ping_p99_ms"] = percentile(duringStart, 0.99);
    state.counters["failed_pings"] = failures;
}
BENCHMARK(HelperPingsDuringALargeStart)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace korvel::helper
