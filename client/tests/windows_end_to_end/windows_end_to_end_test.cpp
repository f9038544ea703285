// The local demo end to end on Windows, as a user goes through it: the client runs installed (this executable is
// Korvel.exe in "C:\Program Files\Korvel", beside the helper service, the stand-in core and manifest.json; see
// scripts/windows-run.sh), signs in by typing, connects with the dashboard's button so that the installed helper
// service starts the core, carries a connection through the mixed port, sets the system proxy in the registry, and
// quits from the tray. The demo service answers on loopback, the data lives in a temporary home.
//
// The helper service does not start the core with this process's environment: the stand-in core's knobs go into
// the knob file beside it (testing/fake_core/knobs.h), and the helper's port comes from helper-port.txt, the file
// the installed testbed helper reads too.

#include "windows_probes.h"

#include "assets/assets.h"
#include "demo_client/demo_client.h"
#include "demo_service/demo_service.h"

#include "app/application.h"
#include "app/global_state.h"
#include "core/core_controller.h"
#include "core/desktop/desktop_core_lifecycle.h"
#include "core/desktop_core.h"
#include "core/desktop/helper_host.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "navigation/route.h"
#include "pages/account/auth_widgets.h"
#include "pages/account/login_page.h"
#include "pages/dashboard/checkin_dialog.h"
#include "pages/dashboard/connect_button.h"
#include "pages/dashboard/connect_controller.h"
#include "pages/dashboard/notice_dialog.h"
#include "pages/screen/window_routes.h"
#include "providers/core_derived_state.h"
#include "providers/runtime_providers.h"
#include "shell/client.h"
#include "shell/shell.h"
#include "shell/tray.h"
#include "support/event_wait.h"
#include "support/free_port.h"
#include "support/one_display.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkProxy>
#include <QPixmap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

namespace korvel::demo {
namespace {

using testing::freePort;
using testing::waitUntil;

// Wine starts services and processes more slowly than Windows does.
constexpr int kWaitMs = 60'000;

QString installDir() { return QCoreApplication::applicationDirPath(); }

QString knobFile() { return QDir(installDir()).filePath(QStringLiteral("KorvelCore.knobs.json")); }

// The port the installed testbed helper listens on; 0 when the file is not there.
quint16 installedHelperPort()
{
    QFile file(QDir(installDir()).filePath(QStringLiteral("helper-port.txt")));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    return static_cast<quint16>(file.readAll().trimmed().toUInt());
}

// Where the dashboard's picture goes: KORVEL_WINDOWS_SCREENSHOT, else beside the executable.
QString screenshotPath()
{
    const QString path = qEnvironmentVariable("KORVEL_WINDOWS_SCREENSHOT");
    return path.isEmpty() ? QDir(installDir()).filePath(QStringLiteral("windows-dashboard.png")) : path;
}

// The widget of a type that shows; null when none does.
template <class W>
W* visibleChild(QWidget* window)
{
    for (W* widget : window->findChildren<W*>()) {
        if (widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

class WindowsEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        helperPort = installedHelperPort();
        ASSERT_NE(helperPort, 0) << "no helper-port.txt beside " << installDir().toStdString()
                                 << ": run from the installed folder (scripts/windows-run.sh)";
        ASSERT_TRUE(QFile::exists(QDir(installDir()).filePath(QStringLiteral("manifest.json"))));
        assets::init();
        ASSERT_TRUE(service.start());
        mixedPort = freePort();
        ASSERT_TRUE(useMixedPort(homePath(), mixedPort));
        ASSERT_TRUE(provideGeoData(homePath()));
        ASSERT_TRUE(configureStandInCore(service.address(), homePath()));
        // The knobs the demo gives a core it starts itself, where a core the helper starts finds them.
        QFile knobs(knobFile());
        ASSERT_TRUE(knobs.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_GT(knobs.write(qgetenv("KORVEL_FAKE_CORE_KNOBS")), 0);
    }

    void TearDown() override
    {
        client.reset();
        QFile::remove(knobFile());
    }

    QString homePath() const { return home.filePath(QStringLiteral("home")); }

    void launch()
    {
        shell::ClientOptions o = demoClientOptions(service.address(), homePath(), installDir());
        o.application.forceExit = [this] { ++forcedExits; };
        o.application.helper.port = helperPort;
        // Wine's helper answers in about a second: the shipped 2 s would make the start fall back to a direct core.
        o.application.helper.receiveTimeoutMs = 20'000;
        // Wine's TCP table names no owner of the service's listening socket, so the port guard never trusts it
        // there: what can be seen instead is a listener on the port and the running service being the installed
        // helper executable.
        o.application.helper.listenerCheck = [this] {
            const std::optional<qint64> service = helperHost->servicePid();
            return service && helperHost->runsHelper(*service) && !helperHost->listenerPids(helperPort).isEmpty();
        };
        o.instanceName = QStringLiteral("korvel-windows-test-") + QUuid::createUuid().toString(QUuid::Id128);
        o.trayHost = &tray;
        testing::onOneDisplay(o);
        client = std::make_unique<shell::Client>(std::move(o));
        ASSERT_EQ(client->state(), shell::ClientState::running);
    }

    app::Application& application() const { return *client->application(); }
    state::Container& container() const { return application().globalState().container(); }
    QWidget* window() const { return client->shell()->window().window(); }

    navigation::RouteName currentRoute() const
    {
        const navigation::Route* route = client->shell()->navigator().currentRoute();
        return route ? route->name() : navigation::RouteName();
    }

    const core::DesktopCoreState& coreState() const { return application().core().controller().lifecycle().state(); }

    // Types the demo account into the sign-in page and presses its button.
    void signInByTyping()
    {
        ASSERT_TRUE(waitUntil([this] { return currentRoute() == screen::routes::login; }, kWaitMs))
            << currentRoute().text().toStdString();
        auto* page = window()->findChild<account::LoginPage*>();
        ASSERT_NE(page, nullptr);
        QLineEdit* email = page->emailField()->field()->lineEdit();
        QLineEdit* password = page->passwordField()->field()->lineEdit();
        // The button is busy until the service's configuration has loaded.
        ASSERT_TRUE(waitUntil([page] { return page->loginButton()->isEnabled(); }, kWaitMs));
        for (QLineEdit* field : {email, password}) {
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_Delete);
        }
        QTest::keyClicks(email, QString::fromUtf8(kDemoEmail));
        QTest::keyClicks(password, QString::fromUtf8(kDemoPassword));
        EXPECT_EQ(email->text(), QString::fromUtf8(kDemoEmail));
        QTest::mouseClick(page->loginButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([this] { return currentRoute() == screen::routes::home; }, kWaitMs))
            << currentRoute().text().toStdString();
    }

    // The subscription is applied: the core reports its groups.
    bool subscriptionApplied() const
    {
        for (const Group& g : container().read(providers::groupsProvider)) {
            if (g.all.size() > 1) {
                return true;
            }
        }
        return false;
    }

    // What the stand-in core was last told: {"mode": ..., "mixed-port": n}.
    QJsonObject standInRecord() const
    {
        QFile file(standInCoreRecord(homePath()));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

    // A connection to a loopback server of the test, made by HTTP CONNECT on the mixed port: what the client sends
    // arrives and the answer comes back, over a connection the server sees coming from another socket (the core's).
    void expectTunnelThroughMixedPort()
    {
        QTcpServer target;
        ASSERT_TRUE(target.listen(QHostAddress::LocalHost, 0));
        QTcpSocket socket;
        socket.setProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), static_cast<quint16>(mixedPort)));
        socket.connectToHost(QStringLiteral("127.0.0.1"), target.serverPort());
        ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, kWaitMs))
            << socket.errorString().toStdString();
        ASSERT_TRUE(waitUntil([&] { return target.hasPendingConnections(); }, kWaitMs));
        std::unique_ptr<QTcpSocket> accepted(target.nextPendingConnection());
        EXPECT_NE(accepted->peerPort(), socket.localPort());
        socket.write("ping\n");
        ASSERT_TRUE(waitUntil([&] { return accepted->canReadLine(); }, kWaitMs));
        EXPECT_EQ(accepted->readLine(), QByteArray("ping\n"));
        accepted->write("pong\n");
        ASSERT_TRUE(waitUntil([&] { return socket.canReadLine(); }, kWaitMs));
        EXPECT_EQ(socket.readLine(), QByteArray("pong\n"));
    }

    bool registryNamesMixedPort() const
    {
        const std::optional<RegistryProxy> proxy = registryProxy();
        return proxy && proxy->enabled && proxy->server.contains(QStringLiteral("127.0.0.1:%1").arg(mixedPort));
    }

    DemoService service;
    QTemporaryDir home;
    quint16 helperPort = 0;
    const std::unique_ptr<core::HelperHost> helperHost =
        core::platformHelperHost(QDir(installDir()).filePath(QStringLiteral("KorvelHelperService.exe")));
    int mixedPort = 0;
    // The real notification-area icon, its menu as Qt shows it; it outlives the client.
    shell::QtTrayHost tray;
    int forcedExits = 0;
    std::unique_ptr<shell::Client> client;
};

TEST_F(WindowsEndToEndTest, SignInConnectThroughTheHelperServiceCarryTrafficOnTheSystemProxyAndQuitFromTheTray)
{
    launch();
    signInByTyping();
    ASSERT_TRUE(waitUntil([this] { return subscriptionApplied(); }, kWaitMs));

    // The demo's welcome notice, then the daily check-in, come up over the dashboard: each closed by its own button,
    // as a user does.
    ASSERT_TRUE(waitUntil([this] { return visibleChild<dashboard::NoticeDialog>(window()) != nullptr; }, kWaitMs));
    QTest::mouseClick(visibleChild<dashboard::NoticeDialog>(window())->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return visibleChild<dashboard::CheckinDialog>(window()) != nullptr; }, kWaitMs));
    QTest::mouseClick(visibleChild<dashboard::CheckinDialog>(window())->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [this] {
            return !visibleChild<dashboard::NoticeDialog>(window())
                   && !visibleChild<dashboard::CheckinDialog>(window());
        },
        kWaitMs));

    // Connect: the dashboard's button, pressed when it takes presses.
    auto* connect = window()->findChild<dashboard::ConnectController*>();
    ASSERT_NE(connect, nullptr);
    ASSERT_TRUE(waitUntil([connect] { return connect->enabled(); }, kWaitMs));
    auto* button = visibleChild<dashboard::CircularConnectButton>(window());
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    ASSERT_TRUE(waitUntil([this] { return container().read(providers::isStartProvider); }, kWaitMs));

    // The installed helper service started the stand-in core that lies beside this executable.
    ASSERT_TRUE(coreState().session.has_value());
    EXPECT_EQ(coreState().session->owner(), core::CoreProcessOwner::windowsHelper);
    const qint64 pid = coreState().session->pid();
    EXPECT_TRUE(processAlive(pid));
    EXPECT_EQ(QDir::fromNativeSeparators(processImage(pid)).toCaseFolded(),
              QDir(installDir()).filePath(QStringLiteral("KorvelCore.exe")).toCaseFolded());
    // Only the stand-in keeps this record, and only with the knobs of the file beside it.
    EXPECT_TRUE(
        waitUntil([this] { return standInRecord().value(QStringLiteral("mixed-port")).toInt() == mixedPort; }, kWaitMs))
        << QJsonDocument(standInRecord()).toJson().toStdString();

    // The system proxy names the mixed port, which carries a connection.
    EXPECT_TRUE(waitUntil([this] { return registryNamesMixedPort(); }, kWaitMs))
        << registryProxy().value_or(RegistryProxy()).server.toStdString();
    expectTunnelThroughMixedPort();

    // The dashboard as it shows connected, kept for a person to look at.
    const QPixmap picture = window()->grab();
    EXPECT_FALSE(picture.isNull());
    QDir().mkpath(QFileInfo(screenshotPath()).absolutePath());
    EXPECT_TRUE(picture.save(screenshotPath(), "PNG")) << screenshotPath().toStdString();
    EXPECT_GT(QFileInfo(screenshotPath()).size(), 0);

    // Quit from the tray's menu: the exit sequence runs to its end, the proxy setting goes, the core ends.
    QMenu* menu = tray.menu();
    ASSERT_NE(menu, nullptr);
    QAction* exit = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == l10n::texts().exit()) {
            exit = action;
        }
    }
    ASSERT_NE(exit, nullptr);
    exit->trigger();
    ASSERT_TRUE(waitUntil([this] { return forcedExits == 1; }, kWaitMs));
    client.reset();
    EXPECT_TRUE(waitUntil([] { return registryProxy().has_value() && !registryProxy()->enabled; }, kWaitMs));
    EXPECT_TRUE(waitUntil([pid] { return !processAlive(pid); }, kWaitMs));
}

} // namespace
} // namespace korvel::demo
