// The three long lists of the home views as the user scrolls them: a 5,000-member proxy group, 2,000 live
// connections and a 50,000-line log. One iteration is one frame: the scroll bar moves by a wheel notch (or a page)
// and the event loop turns until the list's viewport has painted the new position. worst_ms is the slowest frame's
// wall time; cpu_median_ms and cpu_worst_ms are the frames' CPU time on the GUI thread (the budget: under 8 ms a
// frame, none over 16 ms), which a loaded machine does not inflate; heap_MB is what the list (its data, model and
// view, painted once) holds on the heap. The pointer rests over the list, as it does under a wheel; a plain
// QListView of as many rows, scrolled the same way, is the yardstick. The logs view's arrival of a full ring is
// measured here too, as the list lays out every line it receives, and a ring of 1,000 moving on while shown.

#include "bench_state.h"
#include "bench_support.h"

#include "l10n/app_localizations.h"
#include "pages/home/connections_view.h"
#include "pages/home/logs_controller.h"
#include "pages/home/logs_view.h"
#include "pages/home/proxy_group_view.h"
#include "providers/core_derived_state.h"
#include "providers/runtime_providers.h"
#include "state/container.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QStringListModel>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>

namespace korvel::bench {
namespace {

constexpr QSize kWindow{1280, 800};

double heapMb()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// Turns the event loop until the widget painted once more (at most a second); false when it never did.
bool waitForPaint(PaintCounter& counter)
{
    const int before = counter.paints;
    QElapsedTimer elapsed;
    elapsed.start();
    while (counter.paints == before && elapsed.elapsed() < 1000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return counter.paints != before;
}

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
}

// Puts the pointer over the middle of the list and waits until the list knows (at most a second); false when it
// never did (a platform without a pointer).
bool pointerOver(QAbstractItemView& list)
{
    QCursor::setPos(list.viewport()->mapToGlobal(list.viewport()->rect().center()));
    QElapsedTimer elapsed;
    elapsed.start();
    while (!list.viewport()->underMouse() && elapsed.elapsed() < 1000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    settle();
    return list.viewport()->underMouse();
}

// Scrolls the list down by step pixels a frame, from the top again at the end; one frame an iteration.
void scrollFrames(benchmark::State& state, QAbstractItemView& list, int step)
{
    state.counters["pointer_over"] = pointerOver(list);
    PaintCounter counter;
    list.viewport()->installEventFilter(&counter);
    QScrollBar* bar = list.verticalScrollBar();
    if (bar->maximum() <= 0) {
        state.SkipWithError("the list does not scroll");
        return;
    }
    double worstMs = 0;
    std::vector<double> cpu;
    for (auto _ : state) {
        QElapsedTimer elapsed;
        elapsed.start();
        const double cpuStart = threadCpuMs();
        bar->setValue(bar->value() + step > bar->maximum() ? 0 : bar->value() + step);
        if (!waitForPaint(counter)) {
            state.SkipWithError("the list did not repaint");
            return;
        }
        cpu.push_back(threadCpuMs() - cpuStart);
        worstMs = std::max(worstMs, static_cast<double>(elapsed.nsecsElapsed()) / 1e6);
    }
    list.viewport()->removeEventFilter(&counter);
    state.counters["worst_ms"] = worstMs;
    state.counters["cpu_median_ms"] = median(cpu);
    state.counters["cpu_worst_ms"] = cpu.empty() ? 0 : *std::max_element(cpu.begin(), cpu.end());
}

// A wheel notch (three lines of the list's scroll step) or a page, by the benchmark's argument.
int stepOf(benchmark::State& state, const QAbstractItemView& list)
{
    const QScrollBar* bar = list.verticalScrollBar();
    return state.range(0) == 0 ? 3 * std::max(1, bar->singleStep()) : bar->pageStep();
}

void english() { l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt}); }

// A group page of 5,000 cards in three columns, half of them with a measured delay.
void BM_ProxiesScroll(benchmark::State& state)
{
    ensureApplication();
    english();
    const double before = heapMb();
    Group group;
    group.name = QStringLiteral("Proxy");
    group.type = GroupType::Selector;
    for (int i = 0; i < 5000; ++i) {
        group.all.append(Proxy{QStringLiteral("🇯🇵 Tokyo node %1").arg(i), QStringLiteral("Shadowsocks"), std::nullopt});
    }
    auto container = std::make_unique<state::Container>(QList<state::Override>{
        providers::profilesProvider.overrideWith([] { return std::make_unique<NoProfiles>(); })});
    container->notifier(providers::groupsProvider).setState({group});
    const QString url = container->read(providers::realTestUrlProvider(std::nullopt));
    for (int i = 0; i < 5000; i += 2) {
        container->notifier(providers::delayDataSourceProvider)
            .setDelay(Delay{group.all.at(i).name, url, 100 + i % 900});
    }
    auto view =
        std::make_unique<home::ProxyGroupView>(*container, nullptr, group, Mode::rule, 3, ProxyCardType::expand);
    view->resize(kWindow);
    view->show();
    settle();
    state.counters["heap_MB"] = heapMb() - before;
    scrollFrames(state, *view, stepOf(state, *view));
}
BENCHMARK(BM_ProxiesScroll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A delay test of all 5,000 members on a page scrolled to its middle: each 16 ms frame, 50 tests start (their chips
// turn to the spinning arc) and the 50 started a second earlier end with a figure; the chips' colour changes and arcs
// run meanwhile. cpu_median_ms and cpu_worst_ms are the GUI thread's CPU time in each frame (the budget: none over
// 16 ms).
void BM_ProxiesDelayTest(benchmark::State& state)
{
    ensureApplication();
    english();
    constexpr int kMembers = 5000;
    constexpr int kPerFrame = 50;
    constexpr int kRunningFrames = 60;
    Group group;
    group.name = QStringLiteral("Proxy");
    group.type = GroupType::Selector;
    for (int i = 0; i < kMembers; ++i) {
        group.all.append(Proxy{QStringLiteral("🇯🇵 Tokyo node %1").arg(i), QStringLiteral("Shadowsocks"), std::nullopt});
    }
    auto container = std::make_unique<state::Container>(QList<state::Override>{
        providers::profilesProvider.overrideWith([] { return std::make_unique<NoProfiles>(); })});
    container->notifier(providers::groupsProvider).setState({group});
    const QString url = container->read(providers::realTestUrlProvider(std::nullopt));
    auto view =
        std::make_unique<home::ProxyGroupView>(*container, nullptr, group, Mode::rule, 3, ProxyCardType::expand);
    view->resize(kWindow);
    view->show();
    settle();
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    settle();
    auto& delays = container->notifier(providers::delayDataSourceProvider);
    std::vector<double> cpu;
    int frame = 0;
    for (auto _ : state) {
        const double cpuStart = threadCpuMs();
        QElapsedTimer elapsed;
        elapsed.start();
        const int started = frame * kPerFrame;
        for (int i = started; i < started + kPerFrame; ++i) {
            delays.setDelay(Delay{group.all.at(i % kMembers).name, url, 0});
        }
        const int ended = (frame - kRunningFrames) * kPerFrame;
        for (int i = ended; ended >= 0 && i < ended + kPerFrame; ++i) {
            delays.setDelay(Delay{group.all.at(i % kMembers).name, url, 80 + i % 700});
        }
        // The rest of the frame on the event loop, asleep while it has nothing to do.
        QEventLoop loop;
        QTimer::singleShot(std::max<qint64>(0, 16 - elapsed.elapsed()), &loop, &QEventLoop::quit);
        loop.exec();
        cpu.push_back(threadCpuMs() - cpuStart);
        ++frame;
    }
    state.counters["cpu_median_ms"] = median(cpu);
    state.counters["cpu_worst_ms"] = cpu.empty() ? 0 : *std::max_element(cpu.begin(), cpu.end());
}
BENCHMARK(BM_ProxiesDelayTest)->Iterations(200)->Unit(benchmark::kMillisecond);

// The connections list of 2,000 rows, each with a two-hop chain.
void BM_ConnectionsScroll(benchmark::State& state)
{
    ensureApplication();
    english();
    const double before = heapMb();
    QList<TrackerInfo> list;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 2000; ++i) {
        TrackerInfo info;
        info.id = QStringLiteral("c-%1").arg(i);
        info.upload = 1024LL * i;
        info.download = 4096LL * i;
        info.start = now.addSecs(-i);
        info.metadata.network = QStringLiteral("tcp");
        info.metadata.host = QStringLiteral("host%1.example.com").arg(i);
        info.metadata.destinationIP = QStringLiteral("93.184.%1.%2").arg(i % 250).arg(i % 200);
        info.metadata.destinationPort = QStringLiteral("443");
        info.metadata.process = QStringLiteral("browser.exe");
        info.chains = {QStringLiteral("🇯🇵 Tokyo node %1").arg(i % 30), QStringLiteral("Proxy")};
        info.rule = QStringLiteral("Match");
        list.append(info);
    }
    auto model = std::make_unique<home::ConnectionsModel>();
    model->setConnections(list);
    list.clear();
    std::unique_ptr<QListView> view(home::connectionsList(model.get()));
    view->resize(kWindow);
    view->show();
    settle();
    state.counters["heap_MB"] = heapMb() - before;
    scrollFrames(state, *view, stepOf(state, *view));
}
BENCHMARK(BM_ConnectionsScroll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

QList<Log> logLines(int count)
{
    QList<Log> lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        Log log;
        log.logLevel = i % 7 == 0 ? LogLevel::warning : LogLevel::info;
        log.payload = i % 5 == 0 ? QStringLiteral("[DNS] resolve api%1.example.org from cache").arg(i)
                                 : QStringLiteral("[TCP] 127.0.0.1:%1 --> www.example.com:443 match Match using "
                                                  "🇯🇵 Tokyo node %2 after a long wait for the upstream to answer")
                                       .arg(50000 + i % 10000)
                                       .arg(i % 30);
        log.dateTime = QStringLiteral("2026-12-15 06:%1:%2")
                           .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                           .arg(i % 60, 2, 10, QLatin1Char('0'));
        lines.append(log);
    }
    return lines;
}

// The yardstick: a plain QListView, its defaults kept, of as many one-line rows (the argument) of text like the
// log's lines, scrolled by a notch. Without the lines' flag: a plain list shapes its rows again at every paint, and
// a colour emoji's glyph is decoded from its picture each time (about 23 ms a notch with the flags).
void BM_PlainListScroll(benchmark::State& state)
{
    ensureApplication();
    QStringList rows;
    rows.reserve(static_cast<qsizetype>(state.range(0)));
    for (int i = 0; i < state.range(0); ++i) {
        rows.append(QStringLiteral("[TCP] 127.0.0.1:%1 --> www.example.com:443 match Match using Tokyo node %2 after "
                                   "a long wait for the upstream to answer")
                        .arg(50000 + i % 10000)
                        .arg(i % 30));
    }
    QStringListModel model(rows);
    QListView view;
    view.setModel(&model);
    view.resize(kWindow);
    view.show();
    settle();
    scrollFrames(state, view, 3 * std::max(1, view.verticalScrollBar()->singleStep()));
}
BENCHMARK(BM_PlainListScroll)->Arg(2000)->Arg(50'000)->Unit(benchmark::kMillisecond);

// The logs view with a ring of 50,000 lines: the ring handed to the log notifier, the view's controller bringing it
// in and the list laid out and painted.
struct FullLogsView {
    explicit FullLogsView(int lines)
    {
        container = std::make_unique<state::Container>();
        view = std::make_unique<home::LogsView>(*container, nullptr, clock);
        view->resize(kWindow);
        view->show();
        settle();
        ring = FixedList<Log>(lines, logLines(lines));
    }

    // False when the list never showed the lines.
    bool bringIn()
    {
        PaintCounter counter;
        view->list()->viewport()->installEventFilter(&counter);
        container->notifier(providers::logsProvider).setState(ring);
        // The end of the controller's window.
        clock.advance(home::LogsController::kThrottleMs);
        QElapsedTimer elapsed;
        elapsed.start();
        while ((view->list()->model()->rowCount() < ring.list().size() || counter.paints == 0)
               && elapsed.elapsed() < 60'000) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        view->list()->viewport()->removeEventFilter(&counter);
        return counter.paints > 0;
    }

    ManualClock clock;
    std::unique_ptr<state::Container> container;
    std::unique_ptr<home::LogsView> view;
    FixedList<Log> ring{0};
};

void BM_LogsScroll(benchmark::State& state)
{
    ensureApplication();
    english();
    const double before = heapMb();
    FullLogsView logs(50'000);
    if (!logs.bringIn()) {
        state.SkipWithError("the lines never showed");
        return;
    }
    settle();
    // Scrolling by the user stops the following, as a wheel would.
    logs.view->controller().setAutoScrollToEnd(false);
    settle();
    state.counters["heap_MB"] = heapMb() - before;
    scrollFrames(state, *logs.view->list(), stepOf(state, *logs.view->list()));
}
BENCHMARK(BM_LogsScroll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The logs view shown over a full ring of 1,000 lines (the ring's size) while the core writes: each iteration three
// lines arrive, the controller's window ends and the list shows them at its end, following it. cpu_median_ms and
// cpu_worst_ms are the GUI thread's CPU time from the lines' arrival to the list painted.
void BM_LogsArrival(benchmark::State& state)
{
    ensureApplication();
    english();
    constexpr int kRing = 1000;
    FullLogsView logs(0);
    logs.ring = FixedList<Log>(kRing, logLines(kRing));
    if (!logs.bringIn()) {
        state.SkipWithError("the lines never showed");
        return;
    }
    settle();
    const QList<Log> arriving = logLines(4 * kRing);
    auto& notifier = logs.container->notifier(providers::logsProvider);
    PaintCounter counter;
    logs.view->list()->viewport()->installEventFilter(&counter);
    std::vector<double> cpu;
    qsizetype next = kRing;
    for (auto _ : state) {
        const double cpuStart = threadCpuMs();
        for (int i = 0; i < 3; ++i) {
            notifier.addLog(arriving.at(next++ % arriving.size()));
        }
        logs.clock.advance(home::LogsController::kThrottleMs);
        if (!waitForPaint(counter)) {
            state.SkipWithError("the list did not repaint");
            break;
        }
        cpu.push_back(threadCpuMs() - cpuStart);
    }
    logs.view->list()->viewport()->removeEventFilter(&counter);
    state.counters["cpu_median_ms"] = median(cpu);
    state.counters["cpu_worst_ms"] = cpu.empty() ? 0 : *std::max_element(cpu.begin(), cpu.end());
}
BENCHMARK(BM_LogsArrival)->Iterations(300)->Unit(benchmark::kMillisecond);

// From a full ring of 50,000 lines handed to the log notifier to the logs list painted with them.
void BM_LogsViewFullRing(benchmark::State& state)
{
    ensureApplication();
    english();
    for (auto _ : state) {
        state.PauseTiming();
        auto logs = std::make_unique<FullLogsView>(50'000);
        state.ResumeTiming();
        if (!logs->bringIn()) {
            state.SkipWithError("the lines never showed");
            return;
        }
        state.PauseTiming();
        logs.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LogsViewFullRing)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
} // namespace korvel::bench
