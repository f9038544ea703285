// Re-theming an open window of 500 controls: new scheme, palette through every widget and a full repaint.

#include "l10n/localization.h"
#include "ui/button.h"
#include "ui/chip.h"
#include "ui/material_style.h"
#include "ui/progress.h"
#include "ui/switch.h"
#include "ui/text_field.h"
#include "ui/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Widgets need a QApplication, and only one application object can exist; made before main, so the other
// benchmarks find it in place of the plain one they would make.
[[maybe_unused]] const bool kGuiApplication = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static int argc = 1;
    static char name[] = "korvel_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    // The benchmarks' application theme and languages, for the process's life.
    new korvel::ui::AppTheme();
    new korvel::l10n::Localization();
    return true;
}();

std::unique_ptr<QWidget> windowOf500Controls()
{
    using namespace korvel::ui;
    auto window = std::make_unique<QWidget>();
    auto* grid = new QGridLayout(window.get());
    for (int i = 0; i < 500; ++i) {
        QWidget* w = nullptr;
        switch (i % 8) {
        case 0:
            w = new Button(ButtonKind::filled, QStringLiteral("Connect"));
            break;
        case 1:
            w = new Button(ButtonKind::outlined, QStringLiteral("Cancel"));
            break;
        case 2:
            w = new Switch;
            break;
        case 3:
            w = new Chip(ChipKind::filter, QStringLiteral("Rule"));
            break;
        case 4:
            w = new QCheckBox(QStringLiteral("Remember"));
            break;
        case 5:
            w = new QLabel(QStringLiteral("Traffic"));
            break;
        case 6:
            w = new TextField(QStringLiteral("Host"));
            break;
        default: {
            auto* bar = new LinearProgress;
            bar->setValue(0.6);
            w = bar;
        }
        }
        grid->addWidget(w, i / 20, i % 20);
    }
    window->resize(1920, 1080);
    window->show();
    return window;
}

void BM_RethemeWindowOf500Controls(benchmark::State& state)
{
    using namespace korvel::ui;
    Theme::app().apply({});
    MaterialStyle::install();
    const auto window = windowOf500Controls();
    window->repaint();
    const ThemeSettings looks[] = {{.seed = 0xFF2E7D32, .dark = true}, {.seed = 0xFF1976D2, .dark = false}};
    int i = 0;
    for (auto _ : state) {
        Theme::app().apply(looks[i++ % 2]);
        window->repaint();
    }
}
BENCHMARK(BM_RethemeWindowOf500Controls)->Unit(benchmark::kMillisecond);

// A text-scale change also lays every control out again.
void BM_RescaleTextOfWindowOf500Controls(benchmark::State& state)
{
    using namespace korvel::ui;
    Theme::app().apply({});
    MaterialStyle::install();
    const auto window = windowOf500Controls();
    window->repaint();
    const ThemeSettings looks[] = {{.textScale = 1.2}, {.textScale = 1.0}};
    int i = 0;
    for (auto _ : state) {
        Theme::app().apply(looks[i++ % 2]);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        window->repaint();
    }
}
BENCHMARK(BM_RescaleTextOfWindowOf500Controls)->Unit(benchmark::kMillisecond);

} // namespace
