/*
 * Checks which steps Startup takes, in what order and when. The hooks, the window and the tray all
 * write to one journal, so calls from different sources can be compared as a single sequence. The
 * fixture builds an Application in a temporary folder on a manual clock; started() makes a Startup
 * and runs init, and the tests then call attach themselves. A stored configuration must be written
 * before started(), since it is read from there on.
 */
#include "app/startup.h"

#include "app/application.h"
#include "app/desktop_hosts.h"
#include "app/global_state.h"
#include "app/recording_dialogs.h"
#include "app/system_action.h"
#include "async/clock.h"
#include "l10n/app_localizations.h"
#include "providers/runtime_providers.h"
#include "providers/setting_providers.h"
#include "storage/full_disk.h"
#include "storage/preferences.h"
#include "support/event_wait.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvel::app {
namespace {

struct Journal {
    QStringList log;
    // The returned hook keeps a pointer to this journal, so the journal must stay in place for as
    // long as the hook can be called.
    StartupHooks::Step step(QString name)
    {
        return [this, name]() -> QCoro::Task<> { return note(this, name); };
    }
    // A static coroutine that takes name by value holds its own copy in its frame. If the lambda
    // in step() were itself a coroutine, it would read its captures from the lambda object, which
    // may be gone when it resumes.
    static QCoro::Task<> note(Journal* self, QString name)
    {
        self->log << name;
        co_return;
    }
};

// Logs to the same journal as the hooks, so showing or hiding has a place among their steps.
struct JournalWindow : WindowControl {
    Journal& journal;
    explicit JournalWindow(Journal& j) : journal(j) {}
    QCoro::Task<> show() override
    {
        journal.log << QStringLiteral("show");
        co_return;
    }
    QCoro::Task<> hide() override
    {
        journal.log << QStringLiteral("hide");
        co_return;
    }
};

struct JournalTray : TrayControl {
    Journal& journal;
    explicit JournalTray(Journal& j) : journal(j) {}
    // The state is ignored; only the time of the update matters to these tests.
    QCoro::Task<> update(TrayState) override
    {
        journal.log << QStringLiteral("tray");
        co_return;
    }
    QCoro::Task<> destroy() override { co_return; }
};

class StartupTest : public ::testing::Test {
protected:
    StartupTest() : window(journal), tray(journal)
    {
        ApplicationOptions options;
        options.dirs = {home.filePath(QStringLiteral("home")), home.path(), home.path(), home.path()};
        options.clock = &clock;
        // Logged instead of ending the test process.
        options.forceExit = [this] { journal.log << QStringLiteral("forceExit"); };
        application = std::make_unique<Application>(std::move(options));
        application->systemAction().setTray(&tray);

        hooks.restorePanelCache = journal.step(QStringLiteral("restorePanelCache"));
        hooks.refreshPanelDataInBackground = journal.step(QStringLiteral("refreshPanelData"));
        hooks.cleanupDuplicateSubscriptionProfiles = journal.step(QStringLiteral("cleanupDuplicates"));
        hooks.connectCore = journal.step(QStringLiteral("connectCore"));
        hooks.initStatus = journal.step(QStringLiteral("initStatus"));
        hooks.ensureConnectedAndInitialized = journal.step(QStringLiteral("ensureConnected"));
        hooks.autoUpdateProfiles = journal.step(QStringLiteral("autoUpdateProfiles"));
        hooks.scheduleAutoCheckUpdate = journal.step(QStringLiteral("autoCheckUpdate"));
        // Puts the wanted value into the entry, so the tests see the setting as well as the call.
        hooks.updateAutoLaunchStatus = [this](bool wanted) {
            return Journal::note(&journal, wanted ? QStringLiteral("autoLaunch on") : QStringLiteral("autoLaunch off"));
        };
        hooks.initWindow = [this](WindowProps) { return Journal::note(&journal, QStringLiteral("initWindow")); };
    }

    // The application holds a plain pointer to the tray, which is taken back before the members
    // are destroyed.
    ~StartupTest() override { application->systemAction().setTray(nullptr); }

    // Has to run before started(). It returns void because ASSERT_TRUE leaves the function with a
    // plain return.
    void writeConfig(const Config& config)
    {
        QDir().mkpath(home.filePath(QStringLiteral("home")));
        ASSERT_TRUE(testing::awaitTask(application->preferences().saveConfig(config)));
        ASSERT_TRUE(testing::awaitTask(application->preferences().setVersion()));
    }

    // Hands over the hooks as they are at this moment, so a test that needs other ones sets them
    // first.
    std::unique_ptr<Startup> started()
    {
        auto startup = std::make_unique<Startup>(*application, application->systemAction(), hooks);
        startup->setWindow(&window);
        testing::awaitTask(startup->init({}));
        return startup;
    }

    // The application is declared last and so goes first, while the folder, the clock and the
    // journal that it and its hooks use still exist.
    QTemporaryDir home;
    ManualClock clock;
    Journal journal;
    JournalWindow window;
    JournalTray tray;
    StartupHooks hooks;
    std::unique_ptr<Application> application;
};

TEST_F(StartupTest, TheFirstAttachmentRunsInOrder)
{
    auto startup = started();
    // init alone opens the window; the remaining steps wait for attach.
    EXPECT_EQ(journal.log, QStringList{QStringLiteral("initWindow")});
    journal.log.clear();
    testing::awaitTask(startup->attach());
    EXPECT_EQ(journal.log,
              (QStringList{"restorePanelCache", "refreshPanelData", "cleanupDuplicates", "tray", "autoLaunch off",
                           "show", "autoCheckUpdate", "connectCore", "initStatus", "autoUpdateProfiles"}));
    state::Container& container = application->globalState().container();
    // The first attachment leaves Init set, and the second call below depends on it.
    EXPECT_TRUE(container.read(providers::initProvider));
    EXPECT_TRUE(application->globalState().isAttached());

    // Later attachments with Init set do nothing.
    journal.log.clear();
    testing::awaitTask(startup->attach());
    EXPECT_TRUE(journal.log.isEmpty());
    // With Init cleared they make sure the core is up again.
    container.notifier(providers::initProvider).setState(false);
    testing::awaitTask(startup->attach());
    // Only the core steps run again: no cache restore, no refresh and no window change.
    EXPECT_EQ(journal.log, (QStringList{"ensureConnected", "initStatus"}));
    EXPECT_TRUE(container.read(providers::initProvider));
}

TEST_F(StartupTest, ASilentLaunchHidesTheWindowAndUpdatesProfilesTwoSecondsLater)
{
    Config config;
    config.appSettingProps.silentLaunch = true;
    config.appSettingProps.autoLaunch = true;
    writeConfig(config);
    auto startup = started();
    // Drops the entry from init, so what follows comes from attach and the clock.
    journal.log.clear();
    testing::awaitTask(startup->attach());
    EXPECT_TRUE(journal.log.contains(QStringLiteral("hide")));
    EXPECT_FALSE(journal.log.contains(QStringLiteral("show")));
    EXPECT_TRUE(journal.log.contains(QStringLiteral("autoLaunch on")));
    EXPECT_FALSE(journal.log.contains(QStringLiteral("autoUpdateProfiles")));
    // Stops one millisecond short of the delay, where nothing may run yet; the next single
    // millisecond completes it.
    clock.advance(Startup::kSilentAutoUpdateDelayMs - 1);
    EXPECT_FALSE(journal.log.contains(QStringLiteral("autoUpdateProfiles")));
    clock.advance(1);
    // Checked straight after the advance, so the step has to run within that call.
    EXPECT_EQ(journal.log.last(), QStringLiteral("autoUpdateProfiles"));
}

TEST_F(StartupTest, AFailedLaterAttachmentIsOnlyLoggedAndTriedAgain)
{
    auto startup = started();
    testing::awaitTask(startup->attach());
    state::Container& container = application->globalState().container();
    // With Init still set a later attachment would do nothing, and the failing hook would not be
    // reached.
    container.notifier(providers::initProvider).setState(false);
    int attempts = 0;
    hooks.ensureConnectedAndInitialized = [&attempts]() -> QCoro::Task<> {
        ++attempts;
        throw StateError(QStringLiteral("core unreachable"));
    };
    // A new Startup receives the changed hooks. The application is already attached, so even the
    // first attach() here takes the path of a later attachment, and two calls make two attempts.
    auto failing = std::make_unique<Startup>(*application, application->systemAction(), hooks);
    testing::awaitTask(failing->attach());
    testing::awaitTask(failing->attach());
    EXPECT_EQ(attempts, 2);
    // Init stays cleared after a failure, which is what lets the next attachment try again.
    EXPECT_FALSE(container.read(providers::initProvider));
}

TEST_F(StartupTest, TheStoredConfigurationSeedsTheSettings)
{
    Config config;
    config.appSettingProps.locale = QStringLiteral("ja");
    config.currentProfileId = 42;
    writeConfig(config);
    auto startup = started();
    state::Container& container = application->globalState().container();
    EXPECT_EQ(container.read(providers::currentProfileIdProvider), 42);
    EXPECT_EQ(container.read(providers::appSettingProvider).locale, QStringLiteral("ja"));
    // The stored configuration sets no colour, so the default is expected.
    EXPECT_EQ(application->globalState().accentColor(), GlobalState::kDefaultAccentColor);
}

TEST_F(StartupTest, APreferenceWriteTheDiskRefusesIsShownOnce)
{
    RecordingDialogs dialogs;
    // Set before started(), so a failed write has somewhere to be shown.
    application->globalState().setDialogService(&dialogs);
    auto startup = started();
    storage::Preferences& preferences = application->preferences();
    {
        // The disk counts as full only inside this block; both writes must report failure to their
        // caller.
        const testing::FullDisk full(0);
        EXPECT_FALSE(testing::awaitTask(preferences.setString(QStringLiteral("theme"), QStringLiteral("dark"))));
        EXPECT_FALSE(testing::awaitTask(preferences.setString(QStringLiteral("theme"), QStringLiteral("light"))));
    }
    // Two failures, one message. The assertion also guards the index used below.
    ASSERT_EQ(dialogs.notifiers.size(), 1);
    // Builds the message without its detail, so the check on its beginning does not depend on the
    // loaded language.
    const QString notSaved = l10n::currentAppLocalizations().saveFailed(QString());
    EXPECT_TRUE(dialogs.notifiers[0].startsWith(notSaved)) << dialogs.notifiers[0].toStdString();
    EXPECT_TRUE(dialogs.notifiers[0].contains(preferences.filePath())) << dialogs.notifiers[0].toStdString();
}

} // namespace
} // namespace korvel::app
