// Start-up to the first frame of the client's window, over a fresh installation each time, and the same for a Qt
// hello world in the same run: the client should stay within three times the hello world. Both are measured in
// process from construction to the window's first paint (the application object and the libraries are loaded
// already for both).

#include "assets/assets.h"
#include "shell/client.h"
#include "shell/shell.h"
#include "shell/tray.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QLocalServer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

// Notes the first paint of the watched window or of anything inside it.
class FirstPaint : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<QWidget*>(watched)) {
            painted = true;
        }
        return QObject::eventFilter(watched, event);
    }
};

void turnUntil(const bool& done)
{
    QElapsedTimer limit;
    limit.start();
    while (!done && limit.elapsed() < 20'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

struct SilentTray : korvel::shell::TrayHost {
    void setIcon(const QString&) override {}
    void setToolTip(const QString&) override {}
    void setMenu(const QList<korvel::shell::TrayMenuEntry>&) override {}
    void popUpMenu() override {}
    void remove() override {}
};

void BM_HelloWorldFirstFrame(benchmark::State& state)
{
    for (auto _ : state) {
        FirstPaint paint;
        qApp->installEventFilter(&paint);
        auto window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(new QLabel(QStringLiteral("Hello, world")));
        window->resize(750, 600);
        window->show();
        turnUntil(paint.painted);
        qApp->removeEventFilter(&paint);
        state.PauseTiming();
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HelloWorldFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ClientFirstFrame(benchmark::State& state)
{
    korvel::assets::init();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir home;
        SilentTray tray;
        korvel::shell::ClientOptions options;
        options.application.dirs = {home.filePath(QStringLiteral("home")), home.path(), home.path(), home.path()};
        options.application.forceExit = [] {};
        options.instanceName = QStringLiteral("korvel-bench-") + QUuid::createUuid().toString(QUuid::Id128);
        options.trayHost = &tray;
        FirstPaint paint;
        state.ResumeTiming();

        qApp->installEventFilter(&paint);
        auto client = std::make_unique<korvel::shell::Client>(options);
        turnUntil(paint.painted);
        qApp->removeEventFilter(&paint);

        state.PauseTiming();
        if (!paint.painted) {
            state.SkipWithError("the client's window was never painted");
        }
        client.reset();
        QCoreApplication::processEvents();
        QLocalServer::removeServer(
            QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)).filePath(options.instanceName));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ClientFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

// The same as whole processes, libraries loaded anew each time: argument 0 the hello world, 1 the client.
void BM_ProcessFirstFrame(benchmark::State& state)
{
    const QString program =
        state.range(0) == 0 ? QStringLiteral(KORVEL_HELLO_FRAME) : QStringLiteral(KORVEL_FIRST_FRAME);
    for (auto _ : state) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program);
        if (!process.waitForFinished(30'000) || process.exitCode() != 0) {
            state.SkipWithError("the process did not paint its first frame");
            break;
        }
    }
}
BENCHMARK(BM_ProcessFirstFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

} // namespace
