// The local demo for the start-up and memory benchmarks:
//   korvel_demo_probe login        ends at the first paint of the sign-in page (exit 0), the service with
//                                  KorvelDemo's own nodes
//   korvel_demo_probe idle <n>     signs in to a subscription of n proxies, hides the window, waits until idle,
//                                  prints the client's resident set size in KiB and ends (its mappings copied
//                                  to the file KORVEL_PROBE_SMAPS names, when set)
// Both run over a new installation in a temporary home, with the stand-in core beside the demo executable; the
// first paint ends the start-up run at once and leaves it behind (run it under a TMPDIR of its own). The
// sign-in page's start has the demo service in the same process, as KorvelDemo does; the idle figure is the client's
// alone, so there the service, which plays a remote server, runs in a child process (korvel_demo_probe serve <n>).

#include "process_probe.h"
#include "resident_memory.h"

#include "demo_client/demo_client.h"
#include "demo_service/demo_service.h"

#include "app/application.h"
#include "app/global_state.h"
#include "pages/account/login_controller.h"
#include "providers/runtime_providers.h"
#include "shell/client_process.h"
#include "shell/main_window.h"
#include "shell/shell.h"

#include <QApplication>
#include <QCoroTimer>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <sys/prctl.h>

namespace {

int proxyCount(korvel::state::Container& container)
{
    int most = 0;
    for (const korvel::Group& g : container.read(korvel::providers::groupsProvider)) {
        most = std::max(most, static_cast<int>(g.all.size()));
    }
    return most;
}

// The demo service alone: prints its origin on a line and serves until the probe that started it ends.
int serve(int argc, char* argv[], int proxies)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    QCoreApplication app(argc, argv);
    korvel::demo::DemoService service;
    service.setProxyCount(proxies);
    if (!service.start()) {
        return 3;
    }
    std::printf("%s\n", qPrintable(service.origin()));
    std::fflush(stdout);
    return app.exec();
}

// Starts `serve` in a child process and returns its address; empty when it does not answer.
korvel::demo::DemoAddress startServiceProcess(QProcess& child, int proxies)
{
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("serve"), QString::number(proxies)});
    while (child.waitForReadyRead(30'000) && !child.canReadLine()) {
    }
    if (!child.canReadLine()) {
        return {};
    }
    return korvel::demo::DemoAddress(QString::fromUtf8(child.readLine().trimmed()), proxies);
}

} // namespace

int main(int argc, char* argv[])
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray("login");
    // The sign-in page's start is KorvelDemo's, whose service keeps its own few nodes; the count is the idle run's.
    const int proxies = argc > 2 ? std::atoi(argv[2]) : (mode == "login" ? 0 : 2000);
    if (mode == "serve") {
        return serve(argc, argv, proxies);
    }
    korvel::shell::prepareProcess();
    QApplication app(argc, argv);
    korvel::bench::ExitAtFirstPaint paint("korvel::account::LoginPage");
    if (mode == "login") {
        app.installEventFilter(&paint);
    }
    // A run that never gets there must not hang the benchmark.
    QTimer::singleShot(120'000, [] { std::_Exit(2); });
    korvel::shell::setUpApplication();

    std::unique_ptr<korvel::demo::DemoService> service;
    QProcess serviceProcess;
    korvel::demo::DemoAddress address;
    if (mode == "login") {
        service = std::make_unique<korvel::demo::DemoService>();
        service->setProxyCount(proxies);
        if (service->start()) {
            address = service->address();
        }
    } else {
        address = startServiceProcess(serviceProcess, proxies);
    }
    if (address.origin().isEmpty()) {
        return 3;
    }
    QTemporaryDir home;
    const QString homePath = home.filePath(QStringLiteral("home"));
    if (!korvel::demo::rememberDemoAccount(homePath) || !korvel::demo::provideGeoData(homePath)
        || !korvel::demo::configureStandInCore(address, homePath)) {
        return 4;
    }
    korvel::bench::SilentTray tray;
    korvel::shell::ClientOptions options =
        korvel::demo::demoClientOptions(address, homePath, QStringLiteral(KORVEL_DEMO_DIR));
    options.application.forceExit = [] {};
    options.instanceName = QStringLiteral("korvel-demo-probe-") + QUuid::createUuid().toString(QUuid::Id128);
    options.trayHost = &tray;
    korvel::shell::Client client(std::move(options));
    if (mode == "login") {
        return app.exec();
    }

    korvel::state::Container& container = client.application()->globalState().container();
    auto run = [&]() -> QCoro::Task<> {
        // Sign in as a user would, through the page's own controller.
        korvel::account::LoginController* login = nullptr;
        while (!(login = client.shell()->window().window()->findChild<korvel::account::LoginController*>())
               || login->email().isEmpty() || login->waitingForConfig()) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        }
        co_await login->login();
        while (proxyCount(container) < proxies) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(100));
        }
        co_await client.shell()->window().hide();
        // Settle: start-up timers, the first traffic polls and the freed pages of the sign-in.
        co_await QCoro::sleepFor(std::chrono::seconds(10));
        const long kib = korvel::bench::residentKib();
        // Where the figure goes, for a look at the mappings of the same moment.
        if (const QByteArray keep = qgetenv("KORVEL_PROBE_SMAPS"); !keep.isEmpty()) {
            QFile::copy(QStringLiteral("/proc/self/smaps"), QString::fromLocal8Bit(keep));
        }
        std::printf("%ld\n", kib);
        std::fflush(nullptr);
        serviceProcess.kill();
        serviceProcess.waitForFinished();
        home.remove();
        std::_Exit(0);
    };
    QTimer::singleShot(0, [&] { run(); });
    return app.exec();
}
