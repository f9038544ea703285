/*
 * Starts the whole client inside the test process and drives it through its tray, its buttons and
 * a second launch. A test first puts files into a temporary home, because start-up reads them,
 * then calls launch and waits until the shell reports that it is attached or a dialog or error
 * screen shows. Results are read from the window, the state container and the files left on disk.
 * The end of the process is replaced by a counter, so the tests can check that an exit happened,
 * and happened once.
 */
#include "shell/client.h"

#include "app/global_state.h"
#include "app/system_action.h"
#include "core/network_cleanup.h"
#include "core/state_file_system_proxy.h"
#include "database/database.h"
#include "database/database_fixture.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "navigation/route.h"
#include "pages/screen/window_routes.h"
#include "pages/support/ticket_unread_state.h"
#include "platform/instance_channel.h"
#include "platform/single_instance_gate.h"
#include "providers/database_providers.h"
#include "providers/panel_notifiers.h"
#include "providers/runtime_providers.h"
#include "shell/init_error_screen.h"
#include "shell/shell.h"
#include "shell/tray.h"
#include "storage/damaged_copies.h"
#include "storage/preferences.h"
#include "support/event_wait.h"
#include "support/one_display.h"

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

// Keeps what the tray sends: icons add up, so their number shows how often the tray was built,
// while the menu is replaced and holds the latest entries only. Tests choose an entry by calling
// onEntry with it.
struct RecordingHost : TrayHost {
    QStringList icons;
    QList<TrayMenuEntry> menu;
    int removed = 0;
    void setIcon(const QString& file) override { icons << file; }
    void setToolTip(const QString&) override {}
    void setMenu(const QList<TrayMenuEntry>& entries) override { menu = entries; }
    void popUpMenu() override {}
    void remove() override { ++removed; }

    // Returns a copy, which stays valid when the tray sets a new menu; nothing comes back while
    // the menu lacks the command.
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
        // The client goes first, while the tray and the counter its options refer to still exist
        // and before its socket name is removed. Removing the name afterwards leaves no socket
        // file behind in the runtime folder.
        client.reset();
        QLocalServer::removeServer(
            QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)).filePath(channel));
    }

    QString homePath() const { return home.filePath(QStringLiteral("home")); }
    QString preferencesPath() const { return QDir(homePath()).filePath(QStringLiteral("shared_preferences.json")); }

    ClientOptions options()
    {
        ClientOptions o;
        // The first folder is not created here. A test that puts files there calls mkpath first,
        // and one that does not starts with no home at all, like a new installation.
        o.application.dirs = {homePath(), home.path(), home.path(), home.path()};
        o.application.forceExit = [this] { ++forcedExits; };
        o.instanceName = channel;
        o.trayHost = &tray;
        testing::onOneDisplay(o);
        return o;
    }

    void launch(ClientOptions o)
    {
        client = std::make_unique<Client>(std::move(o));
        // There is no shell when start-up failed, and attached then stays false. The connection is
        // made after the constructor, so it relies on the signal coming later, from the event
        // loop.
        if (client->shell()) {
            QObject::connect(client->shell(), &Shell::attached, [this] { attached = true; });
        }
    }

    // Leaves a store with both a configuration and a version, as an earlier run would. A failed
    // assertion ends this helper alone; the calling test goes on.
    void writeConfig(const Config& config)
    {
        QDir().mkpath(homePath());
        storage::Preferences preferences(preferencesPath());
        ASSERT_TRUE(testing::awaitTask(preferences.saveConfig(config)));
        ASSERT_TRUE(testing::awaitTask(preferences.setVersion()));
    }

    // The visible button with the text, among the main window's (its dialogs included).
    QPushButton* visibleButton(const QString& text) const
    {
        // The search goes through all descendants, which is how buttons in dialogs owned by the
        // window are found. It returns null until the button is shown, so callers poll it.
        for (QPushButton* button : client->shell()->mainWindow().findChildren<QPushButton*>()) {
            if (button->text() == text && button->isVisible()) {
                return button;
            }
        }
        return nullptr;
    }

    // The failure the start-up error screen shows, once the client failed with it instead of its window.
    QString startUpErrorShown() const
    {
        EXPECT_EQ(client->state(), ClientState::failed);
        EXPECT_EQ(client->shell(), nullptr);
        InitErrorScreen* screen = client->errorScreen();
        if (!screen) {
            // ASSERT macros need a function without a result, so the failure is added by hand and
            // an empty text returned, instead of going on with a null screen.
            ADD_FAILURE() << "no start-up error screen";
            return {};
        }
        EXPECT_TRUE(screen->isVisible());
        return screen->errorText()->text();
    }

    bool labelShown(const QString& text) const
    {
        for (QLabel* label : client->shell()->mainWindow().findChildren<QLabel*>()) {
            if (label->text() == text && label->isVisible()) {
                return true;
            }
        }
        return false;
    }

    navigation::RouteName currentRoute() const
    {
        const navigation::Route* route = client->shell()->navigator().currentRoute();
        // Before the first route is pushed this is an empty name and not a null dereference, so a
        // wait can poll it from the start.
        return route ? route->name() : navigation::RouteName();
    }

    QTemporaryDir home;
    // Unique to each test, so neither tests running side by side nor a client in use on the same
    // machine count as the first instance.
    const QString channel = QStringLiteral("korvel-test-") + QUuid::createUuid().toString(QUuid::Id128);
    RecordingHost tray;
    int forcedExits = 0;
    bool attached = false;
    // Declared last, so it is built on members that already exist.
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
    // The gate moves on through the event loop, so the route is waited for while the window can be
    // checked at once.
    EXPECT_TRUE(waitUntil([this] { return currentRoute() == screen::routes::login; }));
    EXPECT_EQ(forcedExits, 0);

    // The screens are built with the action objects, and the panel notifiers reach the panel client.
    const screen::ScreenContext context = client->shell()->screenContext();
    EXPECT_NE(context.actions, nullptr);
    EXPECT_NE(context.system, nullptr);
    // A new installation has no account; the read also builds the provider, which shows that it
    // can be made from this container.
    EXPECT_FALSE(container.read(providers::panelCallsProvider).token());

    // Signing out from a screen also clears the tickets badge of the account that leaves.
    support::TicketUnreadState* badge = container.read(support::ticketUnreadStateProvider);
    ASSERT_NE(badge, nullptr);
    // The second number is the one openTicketCount reports. Values above zero are set first, so
    // that the -1 afterwards must come from signing out; -1 rather than 0 marks the counts as
    // cleared.
    badge->updateFromStat({2, 3});
    ASSERT_EQ(badge->openTicketCount(), 3);
    ASSERT_TRUE(context.clearLocalPanelSession);
    testing::awaitTask(context.clearLocalPanelSession());
    EXPECT_EQ(badge->openTicketCount(), -1);
    EXPECT_EQ(badge->pendingOrderCount(), -1);

    // A connectivity change asks for a public-address check, unless only a VPN came or went.
    using Kind = platform::ConnectivityKind;
    // Sets the starting point, so the counter is read after it. Adding a VPN to the same network
    // leaves the counter alone; going from other to ethernet with the VPN still up raises it by
    // one.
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
    // Unlike the default 750x600, so the check below shows that the saved size is applied although
    // the window stays hidden.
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
    // Calls the handler directly, as a host does when the user picks the entry.
    tray.onEntry(*tray.entry(TrayCommand::show));
    EXPECT_TRUE(client->shell()->mainWindow().isVisible());
}

TEST_F(ClientTest, AnUnreadablePreferenceFileAsksAndThenEnds)
{
    QDir().mkpath(homePath());
    {
        // The inner block closes the file, so its contents are on disk before the client reads
        // them.
        QFile garbage(preferencesPath());
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        garbage.write("{ not json");
    }
    // The unreadable file cannot be moved aside either (every place for a damaged copy is taken): the store stays
    // unavailable.
    ASSERT_TRUE(testing::takeEveryDamagedCopyName(preferencesPath()));

    launch(options());
    ASSERT_EQ(client->state(), ClientState::running);
    QPushButton* confirm = nullptr;
    const QString confirmText = l10n::currentAppLocalizations().confirm();
    // The dialog appears some time after launch. Its texts are taken from the current localisation
    // and not written out, so the test works in any language.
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
    // Nothing may end before the user has confirmed; only the click below starts the exit.
    EXPECT_EQ(forcedExits, 0);
    confirm->click();
    // The longer limit leaves room for the clean-up that runs before the process ends.
    ASSERT_TRUE(waitUntil([this] { return forcedExits > 0; }, 15000));
    EXPECT_FALSE(QFile::exists(preferencesPath()));
    EXPECT_EQ(forcedExits, 1);
}

TEST_F(ClientTest, ADamagedPreferenceFileIsResetWithAWordAndItsCopyKept)
{
    QDir().mkpath(homePath());
    {
        QFile garbage(preferencesPath());
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        garbage.write("{ not json");
    }
    launch(options());
    ASSERT_EQ(client->state(), ClientState::running);
    const QString copy = preferencesPath() + QStringLiteral(".corrupt");
    // The message names the copy with the platform's separators, so the expected text has to be
    // built the same way to match the label exactly.
    const QString told = l10n::currentAppLocalizations().preferencesReset(QDir::toNativeSeparators(copy));
    ASSERT_TRUE(waitUntil([&] { return labelShown(told); }));
    ASSERT_TRUE(waitUntil([this] { return attached; }));
    QFile kept(copy);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The copy must hold the very bytes of the damaged file, and the client carries on: no exit
    // was asked for.
    EXPECT_EQ(kept.readAll(), QByteArray("{ not json"));
    EXPECT_EQ(forcedExits, 0);
}

TEST_F(ClientTest, AStartUpSequenceThatFailsShowsTheStartUpErrorScreen)
{
    // A folder where the database file should be: SQLite cannot open it, so reading the profiles fails.
    ASSERT_TRUE(QDir().mkpath(QDir(homePath()).filePath(QStringLiteral("database.sqlite/taken"))));
    launch(options());
    // Read without a wait: the client has already failed when its constructor returns. The wording
    // looked for is SQLite's own, so it is matched as a part of the message.
    const QString error = startUpErrorShown();
    EXPECT_TRUE(error.contains(QStringLiteral("unable to open database file"))) << error.toStdString();
}

TEST_F(ClientTest, ABridgeThatCannotBeLoadedShowsTheStartUpErrorScreen)
{
    ClientOptions o = options();
    o.initBridge = [] { throw StateError(QStringLiteral("the bridge library is missing")); };
    launch(std::move(o));
    // The thrown text must appear alone, with nothing added. The empty icon list below shows that
    // the client stopped before it built a tray.
    EXPECT_EQ(startUpErrorShown(), QStringLiteral("the bridge library is missing"));
    EXPECT_TRUE(tray.icons.isEmpty());
}

TEST_F(ClientTest, ASecondLaunchBringsTheFirstWindowForward)
{
    launch(options());
    ASSERT_TRUE(waitUntil([this] { return attached; }));
    Window& window = client->shell()->window();
    // Hiding, minimising and hiding again leaves a window that is both hidden and marked as
    // minimised, so the second launch has to undo both.
    testing::awaitTask(window.hide());
    client->shell()->mainWindow().showMinimized();
    testing::awaitTask(window.hide());
    ASSERT_FALSE(client->shell()->mainWindow().isVisible());

    platform::SingleInstanceGate second(platform::platformInstanceChannel(channel),
                                        QDir(homePath()).filePath(QStringLiteral("Korvel.lock")));
    // With the same channel and lock file as the running client, this gate finds itself second.
    // The wait below runs the event loop, in which the first client receives the call and shows
    // its window.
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
    // Makes sure the proxy is really recorded first; otherwise its absence after the exit would
    // prove nothing.
    ASSERT_EQ(testing::awaitTask(proxy.loopbackPort()), 7892);

    const std::optional<TrayMenuEntry> exit = tray.entry(TrayCommand::exit);
    ASSERT_TRUE(exit.has_value());
    tray.onEntry(*exit);
    // The flag is set as soon as the entry is handled, while the proxy is cleared and the process
    // ended later in the sequence.
    EXPECT_TRUE(application.systemAction().isExiting());
    ASSERT_TRUE(waitUntil([this] { return forcedExits > 0; }, 15000));
    EXPECT_EQ(testing::awaitTask(proxy.loopbackPort()), std::nullopt);
    EXPECT_FALSE(application.networkCleanup().hasStaleProxyMarker());
    EXPECT_GE(tray.removed, 1);
    EXPECT_FALSE(client->shell()->mainWindow().isVisible());
    // Exit again from the tray joins the same sequence.
    tray.onEntry(*exit);
    // Gives a second sequence, had one been started, time to raise the counter above 1.
    testing::settle(50);
    EXPECT_EQ(forcedExits, 1);
}

TEST_F(ClientTest, ClosingWithMinimizeOnExitHidesToTheTray)
{
    launch(options());
    ASSERT_TRUE(waitUntil([this] { return attached; }));
    MainWindow& window = client->shell()->mainWindow();
    ASSERT_TRUE(window.isVisible());
    // The same event as the window's own close button. With the default settings it hides the
    // window; the settling time below would let an exit begun by mistake show itself.
    window.close();
    ASSERT_TRUE(waitUntil([&] { return !window.isVisible(); }));
    testing::settle(50);
    EXPECT_FALSE(client->application()->systemAction().isExiting());
    EXPECT_EQ(forcedExits, 0);
}

struct DamagedDatabaseCase {
    const char* name;
    database::testing::Damage damage;
    // Which way out is offered: true for rebuilding the list from the profile files, false for a
    // reset. It picks the button to press and the checks after the exit.
    bool rebuild;
};

class DamagedDatabaseClientTest : public ClientTest, public ::testing::WithParamInterface<DamagedDatabaseCase> {};

// A damaged database is said so and offered for recovery before the core is connected; the damaged file is kept
// either way and the client then ends, so that the next start opens the new file.
TEST_P(DamagedDatabaseClientTest, ADamagedDatabaseIsOfferedForRecoveryAndKept)
{
    const DamagedDatabaseCase& c = GetParam();
    const AppPath paths({homePath(), home.path(), home.path(), home.path()});
    const QString path = paths.databasePath();
    {
        QDir().mkpath(paths.profilesPath());
        QList<Profile> profiles;
        // Forty labels of 300 characters are 12,000 bytes of text, several pages at SQLite's usual
        // page size, so the damage meets a file with real contents beyond its first page.
        for (qint64 id = 1; id <= 40; ++id) {
            Profile profile;
            profile.id = id;
            profile.label = QString(300, QLatin1Char('p'));
            profiles.append(profile);
        }
        database::testing::FlagStore flag;
        database::Database db(path, flag.accessors());
        testing::awaitTask(db.restore(profiles, {}, {}, {}, {}));
        // Closed before the damage is done, so that everything is in the file and no open
        // connection writes to it afterwards.
        testing::awaitTask(db.close());
        // One of the forty profiles gets a file. After a rebuild exactly this one is expected,
        // which tells a list made from the files from one read out of the old database.
        QFile file(paths.getProfilePath(7));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("proxies: []");
    }
    database::testing::damage(path, c.damage);
    QFile damagedFile(path);
    ASSERT_TRUE(damagedFile.open(QIODevice::ReadOnly));
    // Taken after the damage and before launch, since the client moves the file; this is what the
    // kept copy is compared with.
    const QByteArray damaged = damagedFile.readAll();
    damagedFile.close();

    launch(options());
    ASSERT_EQ(client->state(), ClientState::running);
    const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
    QPushButton* choice = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Which button appears depends on the damage, so waiting for the wrong one would run into
        // the time limit.
        choice = visibleButton(c.rebuild ? texts.recoveryProfiles() : texts.reset());
        return choice != nullptr;
    }));
    const QString copy = path + QStringLiteral(".damaged");
    bool saidWhere = false;
    for (QLabel* label : client->shell()->mainWindow().findChildren<QLabel*>()) {
        saidWhere = saidWhere || (label->isVisible() && label->text().contains(QDir::toNativeSeparators(copy)));
    }
    EXPECT_TRUE(saidWhere);
    // Start-up has to hold here until the user has chosen.
    EXPECT_FALSE(client->application()->globalState().container().read(providers::initProvider));
    choice->click();
    ASSERT_TRUE(waitUntil([this] { return forcedExits > 0; }, 15000));

    QFile kept(copy);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
    // After a reset no database is left at the path, and the next start creates one; after a
    // rebuild the new file is already there and is opened below.
    if (!c.rebuild) {
        EXPECT_FALSE(QFile::exists(path));
        return;
    }
    database::testing::FlagStore flag;
    database::Database rebuilt(path, flag.accessors());
    const QList<Profile> profiles = testing::awaitTask(rebuilt.profilesDao().all().get());
    ASSERT_EQ(profiles.size(), 1);
    EXPECT_EQ(profiles[0].id, 7);
    testing::awaitTask(rebuilt.close());
}

// The names become part of the test names, where GoogleTest allows letters, digits and
// underscores, so a new case needs a name without blanks.
INSTANTIATE_TEST_SUITE_P(Damage, DamagedDatabaseClientTest,
                         ::testing::Values(DamagedDatabaseCase{"HeaderRebuilt", database::testing::Damage::header,
                                                               true},
                                           DamagedDatabaseCase{"PagesReset", database::testing::Damage::pages, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvel::shell
