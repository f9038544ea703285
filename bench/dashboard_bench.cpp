// The dashboard while a run is active: the share of one core the page takes when nothing happens but the run's own
// updates (a traffic sample and the run time every second, the connect button's aura), and how long a traffic
// sample takes to reach the screen. Meant to run on a real display server (Xvfb): QT_QPA_PLATFORM=xcb.

#include "bench_state.h"
#include "bench_support.h"

#include "models/core_records.h"
#include "models/panel_account.h"
#include "pages/dashboard/dashboard_view.h"
#include "pages/dashboard/top_row.h"
#include "providers/core_derived_state.h"
#include "providers/database_providers.h"
#include "providers/panel_notifiers.h"
#include "providers/runtime_providers.h"
#include "providers/screen_state.h"
#include "providers/setting_providers.h"
#include "state/container.h"
#include "util/debouncer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace korvel::bench {
namespace {

double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The profile list and the subscription without a database or a panel.
class Subscription : public providers::SubscribeInfoState {
public:
    std::optional<SubscribeInfo> build(state::Ref&) override
    {
        SubscribeInfo info;
        info.plan.id = 3;
        info.u = 12LL << 30;
        info.d = 30LL << 30;
        info.transferEnable = 200LL << 30;
        info.expiredAt = QDateTime::currentSecsSinceEpoch() + 40 * 86400;
        info.resetDay = 11;
        return info;
    }
};

// A dashboard at 1280 x 800 on screen, connected, with one proxy group to show.
struct ConnectedDashboard {
    ConnectedDashboard() : debouncer(Clock::system())
    {
        container = std::make_unique<state::Container>(QList<state::Override>{
            providers::dashboardCanConnectProvider.overrideWith([](state::Ref&) { return true; }),
            providers::dashboardUiActiveProvider.overrideWith([](state::Ref&) { return true; }),
            providers::profilesProvider.overrideWith([] { return std::make_unique<NoProfiles>(); }),
            providers::subscribeInfoStateProvider.overrideWith([] { return std::make_unique<Subscription>(); }),
            providers::remoteConfigProvider.overrideWith([](state::Ref&) { return std::optional<RemoteConfig>(); }),
        });
        container->notifier(providers::initProvider).setState(true);
        container->notifier(providers::coreStatusProvider).setState(CoreStatus::connected);
        container->notifier(providers::runTimeProvider).setState(std::optional<qint64>(0));
        view = std::make_unique<dashboard::DashboardView>(*container, debouncer, dashboard::DashboardHooks{});
        view->resize(1280, 800);
        // Measured on a window already on screen: a sample that lands while the first frame is still on its way
        // to the display server waits for it, which is the window's opening, not the sample's repaint.
        PaintCounter firstFrame;
        view->installEventFilter(&firstFrame);
        view->show();
        QElapsedTimer waited;
        waited.start();
        while (firstFrame.paints == 0 && waited.elapsed() < 5000) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        view->removeEventFilter(&firstFrame);
        QGuiApplication::sync();
        QApplication::processEvents();
        pill = view->findChild<dashboard::ConnectionPill*>();
    }

    // One second of the run: a new sample and the run time.
    void tick()
    {
        ++seconds;
        container->notifier(providers::trafficsProvider)
            .addTraffic(Traffic{static_cast<double>(seconds * 20'000), static_cast<double>(seconds * 350'000)});
        container->notifier(providers::runTimeProvider).setState(std::optional<qint64>(seconds * 1000));
    }

    Debouncer debouncer;
    std::unique_ptr<state::Container> container;
    std::unique_ptr<dashboard::DashboardView> view;
    dashboard::ConnectionPill* pill = nullptr;
    qint64 seconds = 0;
};

// Five seconds of the event loop per iteration, with a traffic sample every second, as the run delivers them;
// cpu_percent is the process's CPU time over the wall time.
void BM_DashboardIdleConnected(benchmark::State& state)
{
    ensureApplication();
    ConnectedDashboard dashboard;
    QTimer samples;
    samples.setInterval(1000);
    QObject::connect(&samples, &QTimer::timeout, [&dashboard] { dashboard.tick(); });
    samples.start();
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const double cpuStart = processCpuMs();
        QElapsedTimer elapsed;
        elapsed.start();
        QEventLoop loop;
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        cpu += processCpuMs() - cpuStart;
        wall += static_cast<double>(elapsed.elapsed());
    }
    state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0;
}
BENCHMARK(BM_DashboardIdleConnected)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// From a new traffic sample to the connection pill painted with it: the change, the posted repaint and the paint.
void BM_DashboardTrafficRepaint(benchmark::State& state)
{
    ensureApplication();
    ConnectedDashboard dashboard;
    if (!dashboard.pill) {
        state.SkipWithError("no connection pill");
        return;
    }
    PaintCounter counter;
    dashboard.pill->installEventFilter(&counter);
    double worstMs = 0;
    for (auto _ : state) {
        QElapsedTimer elapsed;
        elapsed.start();
        const int before = counter.paints;
        dashboard.tick();
        while (counter.paints == before && elapsed.elapsed() < 1000) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        if (counter.paints == before) {
            state.SkipWithError("the pill did not repaint");
            return;
        }
        worstMs = std::max(worstMs, static_cast<double>(elapsed.nsecsElapsed()) / 1e6);
    }
    state.counters["worst_ms"] = worstMs;
}
BENCHMARK(BM_DashboardTrafficRepaint)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace korvel::bench
