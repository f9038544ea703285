#include "shell/client.h"

#include "app/global_state.h"
#include "app/system_action.h"
#include "core/network_cleanup.h"
#include "core/state_file_system_proxy.h"
#include "database/database.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "navigation/route.h"
#include "pages/support/ticket_unread_state.h"
#include "platform/instance_channel.h"
#include "platform/single_instance_gate.h"
#include "providers/database_providers.h"
#include "providers/panel_notifiers.h"
#include "providers/runtime_providers.h"
#include "shell/init_error_screen.h"
#include "shell/shell.h"
#include "shell/tray.h"
#include "storage/preferences.h"
#include "support/event_wait.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocalServer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace korvel::shell {
namespace {

using testing::waitUntil;

struct RecordingHost : TrayHost {
    QStringList icons;
    QList<TrayMenuEntry> menu;
    int removed = 0;
    void setIcon(const QString& file) override { icons << file; }
    void setToolTip(const QString&) override {}
    void setMenu(const QList<TrayMenuEntry>& entries) override { menu = entries; }
    void popUpMenu() override {}
    void remove() override { ++removed; }

    std::optional<TrayMenuEntry> entry(TrayCommand command) const
    {
        for (const TrayMenuEntry& e : menu) {
            if (e.command == command) {
                return e;
            }
        }
        return std::nullopt;
    }
};

// One client over its own home, channel and tray; the end of the process is recorded instead.
class ClientTest : public ::testing::Test {
protected:
    ~ClientTest() override
    {
        client.reset();
        QLocalServer::removeServer(
            QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)).filePath(channel));
    }

    QString homePath() const { return home.filePath(QStringLiteral("home")); }
    QString preferencesPath() const { return QDir(homePath()).filePath(QStringLiteral("shared_preferences.json")); }

    ClientOptions options()
    {
        ClientOptions o;
        o.application.dirs = {homePath(), home.path(), home.path(), home.path()};
        o.application.forceExit = [this] { ++forcedExits; };
        o.instanceName = channel;
        o.trayHost = &tray;
        o.displays = [] {
            DisplayInfo d;
            d.visiblePosition = QPointF(0, 0);
            d.visibleSize = QSizeF(1280, 800);
            d.size = QSizeF(1280, 800);
            d.primary = true;
            return QList<DisplayInfo>{d};
        };
        o.cursor = [] { return QPoint(10, 10); };
        return o;
    }

    void launch(ClientOptions o)
    {
        client = std::make_unique<Client>(std::move(o));
        if (client->shell()) {
            QObject::connect(client->shell(), &Shell::attached, [this] { attached = true; });
        }
    }

    void writeConfig(const Config& config)
    {
        QDir().mkpath(homePath());
        storage::Preferences preferences(preferencesPath());
        ASSERT_TRUE(testing::awaitTask(preferences.saveConfig(config)));
        ASSERT_TRUE(testing::awaitTask(preferences.setVersion()));
    }

    QString currentRoute() const
    {
        const navigation::Route* route = client->shell()->navigator().currentRoute();
        return route ? route->name() : QString();
    }

    QTemporaryDir home;
    const QString channel = QStringLiteral("korvel-test-") + QUuid::createUuid().toString(QUuid::Id128);
    RecordingHost tray;
    int forcedExits = 0;
    bool attached = false;
    std::unique_ptr<Client> client;
};

TEST_F(ClientTest, ANewInstallationStartsWithDefaultsAndOpensLogin)
{
    launch(options());
    ASSERT_EQ(client->state(), ClientState::running);
    ASSERT_TRUE(waitUntil([this] { return attached; }));
    app::Application& application = *client->application();

    // The default configuration was saved at version 1, and nothing was restored.
    storage::Preferences stored(preferencesPath());
    EXPECT_TRUE(testing::awaitTask(stored.getConfigMap()).has_value());
    EXPECT_EQ(testing::awaitTask(stored.getVersion()), 1);
    state::Container& container = application.globalState().container();
    EXPECT_TRUE(container.read(providers::profilesProvider).isEmpty());
    EXPECT_TRUE(application.globalState().isAttached());
    EXPECT_TRUE(container.read(providers::initProvider));
    EXPECT_FALSE(application.globalState().isPreRelease());

    // The tray got its first build, the window is shown at its default size, the gate went on to login.
    EXPECT_EQ(tray.icons, QStringList{QStringLiteral(":/assets/images/icon.ico")});
    EXPECT_TRUE(tray.entry(TrayCommand::exit).has_value());
    EXPECT_TRUE(client->shell()->mainWindow().isVisible());
    EXPECT_EQ(client->shell()->mainWindow().size(), QSize(750, 600));
    EXPECT_TRUE(waitUntil([this] { return currentRoute() == QLatin1String("/login"); }));
    EXPECT_EQ(forcedExits, 0);

    // The screens are built with the action objects, and the panel notifiers reach the panel client.
    const screen::ScreenContext context = client->shell()->screenContext();
    EXPECT_NE(context.actions, nullptr);
    EXPECT_NE(context.system, nullptr);
    EXPECT_FALSE(container.read(providers::panelCallsProvider).token());

    // Signing out from a screen also clears the tickets badge of the account that leaves.
    support::TicketUnreadState* badge = container.read(support::ticketUnreadStateProvider);
    ASSERT_NE(badge, nullptr);
    badge->updateFromStat({2, 3});
    ASSERT_EQ(badge->openTicketCount(), 3);
    ASSERT_TRUE(context.clearLocalPanelSession);
    testing::awaitTask(context.clearLocalPanelSession());
    EXPECT_EQ(badge->openTicketCount(), -1);
    EXPECT_EQ(badge->pendingOrderCount(), -1);

    // A connectivity change asks for a public-address check, unless only a VPN came or went.
    using Kind = platform::ConnectivityKind;
    client->shell()->connectivityChanged({Kind::other});
    const qint64 checks = container.read(providers::checkIpNumProvider);
    client->shell()->connectivityChanged({Kind::other, Kind::vpn});
    EXPECT_EQ(container.read(providers::checkIpNumProvider), checks);
    client->shell()->connectivityChanged({Kind::ethernet, Kind::vpn});
    EXPECT_EQ(container.read(providers::checkIpNumProvider), checks + 1);
}

TEST_F(ClientTest, ASilentLaunchKeepsTheWindowHidden)
{
    Config config;
    config.appSettingProps.silentLaunch = true;
    config.windowProps.width = 900;
    config.windowProps.height = 640;
    writeConfig(config);
    launch(options());
    ASSERT_TRUE(waitUntil([this] { return attached; }));
    EXPECT_FALSE(client->shell()->mainWindow().isVisible());
    EXPECT_EQ(client->shell()->mainWindow().size(), QSize(900, 640));
    EXPECT_FALSE(tray.icons.isEmpty());

    // The tray's Show brings it up.
    ASSERT_TRUE(tray.entry(TrayCommand::show).has_value());
    tray.onEntry(*tray.entry(TrayCommand::show));
    EXPECT_TRUE(client->shell()->mainWindow().isVisible());
}

TEST_F(ClientTest, AnUnreadablePreferenceFileAsksAndThenEnds)
{
    QDir().mkpath(homePath());
    {
        QFile garbage(preferencesPath());
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        garbage.write("{ not json");
    }
    // The unreadable file cannot be moved aside either: the store stays unavailable.
    QDir().mkpath(preferencesPath() + QStringLiteral(".corrupt/keep"));

    launch(options());
    ASSERT_EQ(client->state(), ClientState::running);
    QPushButton* confirm = nullptr;
    const QString confirmText = l10n::currentAppLocalizations().confirm();
    ASSERT_TRUE(waitUntil([&] {
        for (QPushButton* button : client->shell()->mainWindow().findChildren<QPushButton*>()) {
            if (button->text() == confirmText && button->isVisible()) {
                confirm = button;
            }
        }
        return confirm != nullptr;
    }));
    const QString cacheCorrupt = l10n::currentAppLocalizations().cacheCorrupt();
    bool textShown = false;
    for (QLabel* label : client->shell()->mainWindow().findChildren<QLabel*>()) {
        textShown = textShown || label->text() == cacheCorrupt;
    }
    EXPECT_TRUE(textShown);
    EXPECT_EQ(forcedExits, 0);
    confirm->click();
    ASSERT_TRUE(waitUntil([this] { return forcedExits > 0; }, 15000));
    EXPECT_FALSE(QFile::exists(preferencesPath()));
    EXPECT_EQ(forcedExits, 1);
}

TEST_F(ClientTest, ABridgeThatCannotBeLoadedShowsTheStartUpErrorScreen)
{
    ClientOptions o = options();
    o.initBridge = [] { throw StateError(QStringLiteral("the bridge library is missing")); };
    launch(std::move(o));
    ASSERT_EQ(client->state(), ClientState::failed);
    EXPECT_EQ(client->shell(), nullptr);
    ASSERT_NE(client->errorScreen(), nullptr);
    EXPECT_TRUE(client->errorScreen()->isVisible());
    QLabel* error = client->errorScreen()->findChild<QLabel*>(QStringLiteral("errorText"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), QStringLiteral("the bridge library is missing"));
    EXPECT_TRUE(tray.icons.isEmpty());
}

TEST_F(ClientTest, ASecondLaunchBringsTheFirstWindowForward)
{
    launch(options());
    ASSERT_TRUE(waitUntil([this] { return attached; }));
    Window& window = client->shell()->window();
    testing::awaitTask(window.hide());
    client->shell()->mainWindow().showMinimized();
    testing::awaitTask(window.hide());
    ASSERT_FALSE(client->shell()->mainWindow().isVisible());

    platform::SingleInstanceGate second(platform::platformInstanceChannel(channel),
                                        QDir(homePath()).filePath(QStringLiteral("Korvel.lock")));
    EXPECT_EQ(second.ensure({QStringLiteral("--from-test")}), platform::InstanceRole::second);
    ASSERT_TRUE(waitUntil([this] { return client->shell()->mainWindow().isVisible(); }));
    EXPECT_FALSE(client->shell()->mainWindow().isMinimized());
}

TEST_F(ClientTest, ExitFromTheTrayClearsTheSystemProxyAndEndsTheProcess)
{
    launch(options());
    ASSERT_TRUE(waitUntil([this] { return attached; }));
    app::Application& application = *client->application();
    // The client's own proxy, as a run with the system proxy leaves it.
    ASSERT_TRUE(testing::awaitTask(application.networkCleanup().startSystemProxy(7892, {})));
    core::StateFileSystemProxy proxy(homePath());
    ASSERT_EQ(testing::awaitTask(proxy.loopbackPort()), 7892);

    const std::optional<TrayMenuEntry> exit = tray.entry(TrayCommand::exit);
    ASSERT_TRUE(exit.has_value());
    tray.onEntry(*exit);
    EXPECT_TRUE(application.systemAction().isExiting());
    ASSERT_TRUE(waitUntil([this] { return forcedExits > 0; }, 15000));
    EXPECT_EQ(testing::awaitTask(proxy.loopbackPort()), std::nullopt);
    EXPECT_FALSE(application.networkCleanup().hasStaleProxyMarker());
    EXPECT_GE(tray.removed, 1);
    EXPECT_FALSE(client->shell()->mainWindow().isVisible());
    // Exit again from the tray joins the same sequence.
    tray.onEntry(*exit);
    testing::settle(50);
    EXPECT_EQ(forcedExits, 1);
}

TEST_F(ClientTest, ClosingWithMinimizeOnExitHidesToTheTray)
{
    launch(options());
    ASSERT_TRUE(waitUntil([this] { return attached; }));
    MainWindow& window = client->shell()->mainWindow();
    ASSERT_TRUE(window.isVisible());
    window.close();
    ASSERT_TRUE(waitUntil([&] { return !window.isVisible(); }));
    testing::settle(50);
    EXPECT_FALSE(client->application()->systemAction().isExiting());
    EXPECT_EQ(forcedExits, 0);
}

} // namespace
} // namespace korvel::shell
