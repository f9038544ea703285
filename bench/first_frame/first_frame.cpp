// The client as one process from start to the first paint of its window over a new installation in a temporary
// home, then gone. The start-up benchmark runs it beside the hello world (hello_frame.cpp) as whole processes, so
// loading the libraries counts for each.

#include "process_probe.h"

#include "assets/assets.h"
#include "shell/client.h"
#include "shell/client_process.h"

#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char* argv[])
{
    korvel::shell::prepareProcess();
    QApplication app(argc, argv);
    korvel::bench::ExitAtFirstPaint paint;
    app.installEventFilter(&paint);
    // A window that never paints must not hang the benchmark.
    QTimer::singleShot(20'000, [] { std::_Exit(2); });

    korvel::assets::init();
    QTemporaryDir home;
    korvel::bench::SilentTray tray;
    korvel::shell::ClientOptions options;
    options.application.dirs = {home.filePath(QStringLiteral("home")), home.path(), home.path(), home.path()};
    options.application.forceExit = [] {};
    options.instanceName = QStringLiteral("korvel-first-frame-") + QUuid::createUuid().toString(QUuid::Id128);
    options.trayHost = &tray;
    korvel::shell::Client korvelClient(std::move(options));
    return app.exec();
}
