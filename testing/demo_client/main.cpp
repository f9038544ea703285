// KorvelDemo: the client against the demo service on 127.0.0.1, with the stand-in core. Its data lives in
// "demo-home" beside the executable, apart from a real installation's.

#include "demo_client/demo_client.h"
#include "demo_service/demo_service.h"
#include "shell/client_process.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char* argv[])
{
    korvel::shell::prepareProcess();
    QApplication qtApp(argc, argv);
    korvel::shell::setUpApplication();

    // Lives until main returns, so the service outlasts the client that runClient runs against it.
    korvel::demo::DemoService service;
    if (!service.start()) {
        std::fprintf(stderr, "KorvelDemo: the demo service could not listen on 127.0.0.1\n");
        return 1;
    }
    const QString exeDir = QCoreApplication::applicationDirPath();
    const QString home = QDir(exeDir).filePath(QStringLiteral("demo-home"));
    // Both calls create the folder when it is missing. Credentials stored by an earlier run are
    // kept.
    if (!korvel::demo::rememberDemoAccount(home) || !korvel::demo::provideGeoData(home)) {
        std::fprintf(stderr, "KorvelDemo: cannot write the demo data folder %s\n", qPrintable(home));
        return 1;
    }
    // Must come before the client starts: it writes the core's configuration and puts the core's
    // settings into this process's environment.
    if (!korvel::demo::configureStandInCore(service.address(), home)) {
        std::fprintf(stderr, "KorvelDemo: cannot write the demo data folder %s\n", qPrintable(home));
        return 1;
    }
    std::printf("%s\n", korvel::demo::startGreeting().constData());
    // Output to a pipe or file is buffered, so without the flush the greeting could stay unseen
    // while the client runs.
    std::fflush(stdout);

    return korvel::shell::runClient(korvel::demo::demoClientOptions(service.address(), home, exeDir));
}
