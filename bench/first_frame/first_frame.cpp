// One process from start to the first paint of its window, then gone: "hello" shows a Qt hello world, "client"
// starts the client over a new installation in a temporary home. The start-up benchmark runs both as whole
// processes, so loading the libraries counts for each.

#include "process_probe.h"

#include "assets/assets.h"
#include "shell/client.h"
#include "shell/client_process.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char* argv[])
{
    const bool client = argc > 1 && QByteArray(argv[1]) == "client";
    if (client) {
        korvel::shell::prepareProcess();
    }
    QApplication app(argc, argv);
    korvel::bench::ExitAtFirstPaint paint;
    app.installEventFilter(&paint);
    // A window that never paints must not hang the benchmark.
    QTimer::singleShot(20'000, [] { std::_Exit(2); });

    if (!client) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(QStringLiteral("Hello, world")));
        window.resize(750, 600);
        window.show();
        return app.exec();
    }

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
