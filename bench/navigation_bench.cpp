// Opening a dialog: the message dialog made, pushed over a busy window (snapshot and blur of the page behind it),
// animated in on a manual clock and painted; all of it GUI-thread work that must stay under one frame (16 ms).

#include "app/dialog_service.h"
#include "async/clock.h"
#include "navigation/dialog_route.h"
#include "navigation/navigator.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <benchmark/benchmark.h>

namespace {

// Widgets need a QApplication; it must exist before any benchmark makes the plain application object.
QApplication* makeApplication()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static int argc = 1;
    static char name[] = "korvel_bench";
    static char* argv[] = {name, nullptr};
    return QCoreApplication::instance() ? nullptr : new QApplication(argc, argv);
}
QApplication* const application = makeApplication();

class Page : public korvel::navigation::Route {
protected:
    QWidget* createWidget(QWidget* host) override
    {
        auto* page = new QWidget(host);
        auto* grid = new QGridLayout(page);
        for (int i = 0; i < 60; ++i) {
            grid->addWidget(new QLabel(QStringLiteral("Setting %1").arg(i), page), i / 3, (i % 3) * 3);
            grid->addWidget(new QLineEdit(QStringLiteral("value %1").arg(i), page), i / 3, (i % 3) * 3 + 1);
            grid->addWidget(new QCheckBox(page), i / 3, (i % 3) * 3 + 2);
        }
        return page;
    }
};

void BM_OpenMessageDialog(benchmark::State& state)
{
    using namespace korvel::navigation;
    korvel::ManualClock clock;
    QWidget window;
    window.resize(1280, 800);
    Navigator root(&window, clock);
    root.resize(1280, 800);
    auto first = root.push(new Page);
    window.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        QDialog* dialog = korvel::app::makeMessageDialog(QStringLiteral("tip"), QStringLiteral("Delete this profile?"),
                                                         true, QStringLiteral("Cancel"), QStringLiteral("Confirm"));
        auto shown = root.push(new DialogRoute(dialog, true, true));
        clock.advance(DialogRoute::kEnterMs);
        window.repaint();
        state.PauseTiming();
        root.pop();
        clock.advance(DialogRoute::kExitMs);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenMessageDialog)->Unit(benchmark::kMillisecond);

} // namespace
