// The core's pipe against the stand-in core, in one run: a small call's round trip through bridge, transport
// and call protocol next to a bare QLocalSocket echo of the same bytes (target: within 1.5x), and how many log
// events per second the client takes in (target: 50,000/s) with the longest stall of the event loop meanwhile
// (target: at most 16 ms).

#include "bench_support.h"
#include "base/json.h"
#include "core/core_rpc_client.h"
#include "core/desktop/core_session.h"
#include "plugins/vyre_api/pipe_address.h"
#include "plugins/vyre_api/pipe_wire.h"
#include "plugins/vyre_api/vyre_api.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>

#include <benchmark/benchmark.h>

namespace korvel::core {
namespace {

using bench::ensureApplication;
using bench::finish;
using bench::threadCpuMs;

QString freshPipe() { return QString::fromStdString(plugins::corePipeAddress(createCoreSessionId().toStdString())); }

std::unique_ptr<QProcess> startCore(const QString& pipe, const Json& knobs)
{
    auto core = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KORVEL_FAKE_CORE_KNOBS", dumpJson(knobs));
    core->setProcessEnvironment(env);
    core->start(KORVEL_FAKE_CORE, {pipe});
    core->waitForStarted();
    return core;
}

// The client's side of the pipe with a connected stand-in core.
struct Session {
    explicit Session(const Json& knobs)
    {
        ensureApplication();
        api.initApp();
        finish(binding.open());
        core = startCore(pipe, knobs);
        finish(binding.waitUntilConnected(10'000));
    }
    ~Session()
    {
        rpc.close();
        finish(binding.close());
        core->kill();
        core->waitForFinished();
    }

    plugins::VyreApi api;
    const QString pipe = freshPipe();
    DesktopCoreTransportBinding binding{std::make_unique<IPCCoreTransport>(pipe, api)};
    qint64 events = 0;
    CoreRpcClient rpc{binding, [this](const CoreEvent&) { ++events; }};
    std::unique_ptr<QProcess> core;
};

void BM_CoreCallRoundTrip(benchmark::State& state)
{
    const auto session = bench::setUp<Session>(state, Json::object());
    if (!session) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(finish(session->rpc.invoke(CoreMethod::getIsInit)));
    }
}
BENCHMARK(BM_CoreCallRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same request bytes echoed by the stand-in core over a plain QLocalServer and QLocalSocket.
void BM_BareLocalSocketEcho(benchmark::State& state)
{
    ensureApplication();
    const QString pipe = freshPipe();
    const QString endpoint = QString::fromStdString(plugins::corePipeEndpoint(pipe.toStdString()));
    QDir().mkpath(QFileInfo(endpoint).path());
    QLocalServer server;
    server.listen(endpoint);
    auto core = startCore(pipe, {{"echo", true}});
    // A loaded machine can keep the stand-in from connecting in time: that ends the run with an error, not a
    // null socket.
    QLocalSocket* socket = server.waitForNewConnection(30'000) ? server.nextPendingConnection() : nullptr;
    if (!socket) {
        state.SkipWithError("the stand-in core did not connect");
        core->kill();
        core->waitForFinished();
        return;
    }

    const QByteArray request = dumpJsonBytes({{"id", "1"}, {"method", "getIsInit"}, {"arguments", nullptr}});
    const auto header = plugins::pipeMessageHeader(static_cast<std::uint32_t>(request.size()));
    const QByteArray framed = QByteArray(header.data(), header.size()) + request;
    QEventLoop loop;
    qint64 received = 0;
    QObject::connect(socket, &QLocalSocket::readyRead, [&] {
        received += socket->readAll().size();
        if (received >= framed.size()) {
            loop.quit();
        }
    });
    for (auto _ : state) {
        received = 0;
        socket->write(framed);
        socket->flush();
        loop.exec();
    }
    core->kill();
    core->waitForFinished();
    server.close();
    QDir().rmdir(QFileInfo(endpoint).path());
}
BENCHMARK(BM_BareLocalSocketEcho)->Unit(benchmark::kMicrosecond)->UseRealTime();

// startLog makes the stand-in push kBurst log events; one iteration lasts until the client has taken them all
// in. A heartbeat posted to the event loop, posting itself again each time it runs, watches how long the loop
// goes without a turn: as the thread's own CPU time between two beats (the work that held the loop) and as wall
// time (on a loaded machine that includes time the thread was not scheduled at all).
void measureIntake(benchmark::State& state, qint64 perSecond)
{
    constexpr qint64 kBurst = 100'000;
    const auto fixture =
        bench::setUp<Session>(state, Json{{"floodLogs", kBurst}, {"floodPerSecond", perSecond}, {"logEveryMs", 0}});
    if (!fixture) {
        return;
    }
    Session& session = *fixture;
    qint64 longestGapMs = 0;
    double longestBusyMs = 0;
    qint64 total = 0;
    double seconds = 0;
    QObject beatContext;
    for (auto _ : state) {
        const qint64 target = session.events + kBurst;
        QEventLoop loop;
        QElapsedTimer sinceBeat;
        double cpuAtBeat = threadCpuMs();
        std::function<void()> beat = [&] {
            longestGapMs = std::max(longestGapMs, sinceBeat.restart());
            const double cpu = threadCpuMs();
            longestBusyMs = std::max(longestBusyMs, cpu - cpuAtBeat);
            cpuAtBeat = cpu;
            if (session.events >= target) {
                loop.quit();
            } else {
                QMetaObject::invokeMethod(&beatContext, beat, Qt::QueuedConnection);
            }
        };
        QElapsedTimer elapsed;
        elapsed.start();
        sinceBeat.start();
        finish(session.rpc.invoke(CoreMethod::startLog));
        QMetaObject::invokeMethod(&beatContext, beat, Qt::QueuedConnection);
        loop.exec();
        seconds += elapsed.nsecsElapsed() / 1e9;
        total += kBurst;
    }
    state.counters["events_per_s"] = benchmark::Counter(double(total) / seconds);
    state.counters["longest_gap_ms"] = benchmark::Counter(double(longestGapMs));
    state.counters["longest_busy_ms"] = benchmark::Counter(longestBusyMs);
}

// As fast as the stand-in can push: how many events per second the client takes in.
void BM_LogEventIntake(benchmark::State& state) { measureIntake(state, 0); }
BENCHMARK(BM_LogEventIntake)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// 50,000 events per second, the target rate: the client keeps up and the loop keeps turning.
void BM_LogEventsAt50kPerSecond(benchmark::State& state) { measureIntake(state, 50'000); }
BENCHMARK(BM_LogEventsAt50kPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
} // namespace korvel::core
