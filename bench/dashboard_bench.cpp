// The dashboard while a run is active: the share of one core the page takes when nothing happens but the run's own
// updates (a traffic sample and the run time every second, the connect button's aura, the notice bar's marquee),
// the same with the window hidden to the tray, and how long a traffic sample takes to reach the screen. Meant to
// run on a real display server (Xvfb): QT_QPA_PLATFORM=xcb.

#include "bench_state.h"
#include "bench_support.h"

#include "models/core_records.h"
#include "models/panel_account.h"
#include "navigation/cover_watch.h"
#include "navigation/navigator.h"
#include "navigation/page_route.h"
#include "navigation/sheets.h"
#include "pages/dashboard/connect_button.h"
#include "pages/dashboard/dashboard_view.h"
#include "pages/dashboard/node_sheet.h"
#include "pages/dashboard/notice_bar.h"
#include "pages/dashboard/notice_bar_controller.h"
#include "pages/dashboard/top_row.h"
#include "providers/core_derived_state.h"
#include "providers/database_providers.h"
#include "providers/panel_notifiers.h"
#include "providers/runtime_providers.h"
#include "providers/screen_state.h"
#include "providers/setting_providers.h"
#include "state/container.h"
#include "util/debouncer.h"
#include "util/detached.h"

#include <QApplication>
#include <QHash>
#include <QSet>
#include <QTimerEvent>
#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>

namespace korvel::bench {
namespace {

// One notice for this client, as the panel gives it: the dashboard shows its scrolling bar.
class OneNotice : public providers::ClientNotices {
public:
    Value build(state::Ref&) override
    {
        Json notice = Json::object();
        notice["title"] = "Maintenance";
        notice["content"] = "<p>Scheduled maintenance of the Tokyo and Singapore nodes tonight from 02:00 to 04:00; "
                            "connections may drop for a few minutes.</p>";
        return Value::data({notice});
    }
};

class NoNotices : public providers::ClientNotices {
public:
    Value build(state::Ref&) override { return Value::data({}); }
};

// Watches every timer event of the GUI thread: a timer that fires again within a second is a short one.
class TimerWatch : public QObject {
public:
    // A one-second timer's jitter stays well above this.
    static constexpr qint64 kShortMs = 900;

    TimerWatch() { QCoreApplication::instance()->installEventFilter(this); }
    ~TimerWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Timer) {
            ++events;
            const auto key = std::pair(object, static_cast<QTimerEvent*>(event)->timerId());
            const qint64 now = clock.elapsed();
            const auto last = lastFired.constFind(key);
            if (last != lastFired.constEnd() && now - *last < kShortMs) {
                shortTimers.insert(key);
            }
            lastFired.insert(key, now);
        }
        return false;
    }

    QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    qint64 events = 0;
    QHash<std::pair<QObject*, int>, qint64> lastFired;
    QSet<std::pair<QObject*, int>> shortTimers;
};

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
    explicit ConnectedDashboard(bool notice = true)
        : debouncer(Clock::system()), uiActive(state::valueProvider(QStringLiteral("bench.uiActive"), true))
    {
        auto active = uiActive;
        container = std::make_unique<state::Container>(QList<state::Override>{
            providers::dashboardCanConnectProvider.overrideWith([](state::Ref&) { return true; }),
            providers::dashboardUiActiveProvider.overrideWith([active](state::Ref& ref) { return ref.watch(active); }),
            providers::clientNoticesProvider.overrideWith([notice]() -> std::unique_ptr<providers::ClientNotices> {
                if (notice) {
                    return std::make_unique<OneNotice>();
                }
                return std::make_unique<NoNotices>();
            }),
            providers::profilesProvider.overrideWith([] { return std::make_unique<NoProfiles>(); }),
            providers::subscribeInfoStateProvider.overrideWith([] { return std::make_unique<Subscription>(); }),
            providers::remoteConfigProvider.overrideWith([](state::Ref&) { return std::optional<RemoteConfig>(); }),
        });
        container->notifier(providers::initProvider).setState(true);
        container->notifier(providers::coreStatusProvider).setState(CoreStatus::connected);
        container->notifier(providers::runTimeProvider).setState(std::optional<qint64>(0));
        view = std::make_unique<dashboard::DashboardView>(*container, debouncer, dashboard::DashboardHooks{});
        // As the dashboard screen puts it together: the notice bar above the page.
        auto* notices = new dashboard::NoticeBarController(*container, Clock::system(), view.get());
        view->setTopBanner(new dashboard::ScrollingNoticeBar(notices, view.get()));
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

    // The window hidden to the tray: it loses the focus, so the dashboard is no longer active.
    void hide()
    {
        view->hide();
        container->notifier(uiActive).setState(false);
        QApplication::processEvents();
    }

    Debouncer debouncer;
    state::ValueProvider<bool> uiActive;
    std::unique_ptr<state::Container> container;
    std::unique_ptr<dashboard::DashboardView> view;
    dashboard::ConnectionPill* pill = nullptr;
    qint64 seconds = 0;
};

// Five seconds of the event loop per iteration, with a traffic sample every second, as the run delivers them;
// cpu_percent is the process's CPU time over the wall time (goals: 2 % shown with a notice, 0.2 % hidden), and
// short_timers the timers under a second still running at the end (goal hidden: none).
void idleRun(benchmark::State& state, ConnectedDashboard& dashboard)
{
    TimerWatch timers;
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
    samples.stop();
    state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0;
    // The samples' own timer fires once a second and is not counted as short.
    state.counters["short_timers"] = static_cast<double>(timers.shortTimers.size());
    state.counters["timer_events_per_s"] = wall > 0 ? 1000.0 * static_cast<double>(timers.events) / wall : 0;
    auto* bar = dashboard.view->findChild<dashboard::ScrollingNoticeBar*>();
    state.counters["marquee"] = bar && bar->ticking();
    auto* button = dashboard.view->findChild<dashboard::CircularConnectButton*>();
    state.counters["aura"] = button && button->auraTicking();
}

// Argument: 1 with a notice scrolling in its bar, 0 without.
void BM_DashboardIdleConnected(benchmark::State& state)
{
    ensureApplication();
    ConnectedDashboard dashboard(state.range(0) != 0);
    idleRun(state, dashboard);
}
BENCHMARK(BM_DashboardIdleConnected)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_DashboardIdleHidden(benchmark::State& state)
{
    ensureApplication();
    ConnectedDashboard dashboard;
    // Hidden as a user hides it, once the opening's one-off transitions (300 ms) have played on screen.
    QEventLoop opening;
    QTimer::singleShot(1000, &opening, &QEventLoop::quit);
    opening.exec();
    dashboard.hide();
    idleRun(state, dashboard);
}
BENCHMARK(BM_DashboardIdleHidden)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The dashboard with its notice as the window's first page, under a bottom sheet of header buttons, the window
// focused: the page's activity is the real one (focus, page, covered). Argument 1: the page's cover watch wired as
// the dashboard screen wires it; 0: not wired, as before the page rested under a sheet.
void BM_DashboardUnderSheet(benchmark::State& state)
{
    ensureApplication();
    Debouncer debouncer(Clock::system());
    auto container = std::make_unique<state::Container>(QList<state::Override>{
        providers::dashboardCanConnectProvider.overrideWith([](state::Ref&) { return true; }),
        providers::clientNoticesProvider.overrideWith(
            []() -> std::unique_ptr<providers::ClientNotices> { return std::make_unique<OneNotice>(); }),
        providers::profilesProvider.overrideWith([] { return std::make_unique<NoProfiles>(); }),
        providers::subscribeInfoStateProvider.overrideWith([] { return std::make_unique<Subscription>(); }),
        providers::remoteConfigProvider.overrideWith([](state::Ref&) { return std::optional<RemoteConfig>(); }),
    });
    container->notifier(providers::initProvider).setState(true);
    container->notifier(providers::coreStatusProvider).setState(CoreStatus::connected);
    container->notifier(providers::runTimeProvider).setState(std::optional<qint64>(0));
    container->notifier(providers::desktopWindowFocusedProvider).setFocused(true);
    const bool wired = state.range(0) != 0;
    navigation::Navigator navigator;
    navigator.resize(1280, 800);
    state::Container* shared = container.get();
    auto page = [shared, &debouncer, wired](QWidget* parent) -> QWidget* {
        auto* view = new dashboard::DashboardView(*shared, debouncer, dashboard::DashboardHooks{}, parent);
        auto* notices = new dashboard::NoticeBarController(*shared, Clock::system(), view);
        view->setTopBanner(new dashboard::ScrollingNoticeBar(notices, view));
        if (wired) {
            auto* cover = new navigation::CoverWatch(view);
            QObject::connect(cover, &navigation::CoverWatch::coveredChanged, view, [shared](bool covered) {
                shared->notifier(providers::dashboardCoveredProvider).setState(covered);
            });
        }
        return view;
    };
    detached(navigator.push(new navigation::PageRoute(page, false, navigation::RouteName(QStringLiteral("dashboard")))),
             &navigator);
    navigator.show();
    auto sheet = [](QWidget* parent) -> QWidget* {
        auto* content = new QWidget(parent);
        auto* row = new QHBoxLayout(content);
        for (const char* icon : {"download", "network_ping", "close"}) {
            row->addWidget(
                new dashboard::HeaderAction(QString::fromLatin1(icon), QStringLiteral("Update nodes"), false, content));
        }
        content->setMinimumHeight(300);
        return content;
    };
    // Open once the page is on screen, and in place before the measure.
    QEventLoop opening;
    QTimer::singleShot(500, &opening, &QEventLoop::quit);
    opening.exec();
    detached(navigator.push(new navigation::BottomSheetRoute(sheet, false)), &navigator);
    QTimer::singleShot(1000, &opening, &QEventLoop::quit);
    opening.exec();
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
    auto* button = navigator.findChild<dashboard::CircularConnectButton*>();
    state.counters["aura"] = button && button->auraTicking();
}
BENCHMARK(BM_DashboardUnderSheet)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// From a new traffic sample to the connection pill painted with it: the change, the posted repaint and the paint.
// worst_ms is wall time, which a loaded machine stretches; cpu_worst_ms the GUI thread's work for the slowest one.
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
    double worstCpuMs = 0;
    for (auto _ : state) {
        QElapsedTimer elapsed;
        elapsed.start();
        const double cpuStart = threadCpuMs();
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
        worstCpuMs = std::max(worstCpuMs, threadCpuMs() - cpuStart);
    }
    state.counters["worst_ms"] = worstMs;
    state.counters["cpu_worst_ms"] = worstCpuMs;
}
BENCHMARK(BM_DashboardTrafficRepaint)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace korvel::bench
