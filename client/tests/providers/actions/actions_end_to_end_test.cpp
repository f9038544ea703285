// The actions end to end: the stand-in core runs as a process behind the real pipe, the profiles live in a real
// SQLite file, subscriptions come from a loopback server. The clock is manual: debounces fire only when a test
// moves it.

#include "actions_fixture.h"

#include "http_server/http_server.h"
#include "providers/actions/store_action.h"
#include "providers/core_derived_state.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace korvel::actions::testing {
namespace {

using korvel::testing::start;

QStringList groupNames(const QList<Group>& groups)
{
    QStringList out;
    for (const Group& g : groups) {
        out.append(g.name);
    }
    return out;
}

// The value of the top-level key in the written YAML, quotes removed.
QString topLevel(const QString& yaml, const QString& key)
{
    // The multiline option lets ^ match at the start of each line, so a key counts only when it
    // stands in the first column; the same word indented inside a nested block is passed over. The
    // key is escaped because it is pasted into a pattern. When the key is absent, captured(1) is
    // empty and so is the result.
    const QRegularExpression line(QStringLiteral("^") + QRegularExpression::escape(key) + QStringLiteral(": ?(.*)$"),
                                  QRegularExpression::MultilineOption);
    QString value = line.match(yaml).captured(1).trimmed();
    // The first character alone decides whether the value is quoted, then one character goes from
    // each end: "abc" in quotes, five characters, becomes mid(1, 3), which is abc. The size check
    // keeps a lone quote mark from being cut to a negative length. Escapes inside the quotes are
    // not undone.
    if (value.size() >= 2 && (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\'')))) {
        value = value.mid(1, value.size() - 2);
    }
    return value;
}

class ActionsEndToEndTest : public ActionsFixture {};

// Follows the order of a real start: profile on disk and in the database, core connected, then
// initStatus. Everything after that is read back from the places the start should have reached:
// the configuration file, the recording shell and the container.
TEST_F(ActionsEndToEndTest, StartUpConnectsAppliesTheSubscriptionAndStartsTheRun)
{
    writePlainProfile(1, subscriptionYaml());
    storeProfiles({profileOf(1)});
    awaitTask(actions->core().connectCore(), kWaitMs);
    ASSERT_EQ(container->read(providers::coreStatusProvider), CoreStatus::connected);
    ASSERT_TRUE(controller->isConnected());

    // Set before initStatus, because the single start expected from the shell further down must
    // already have happened when that call has been awaited.
    edit(providers::appSettingProvider, [](AppSettingProps& p) { p.autoRun = true; });
    awaitTask(actions->setup().initStatus(), kWaitMs);

    // The core took the real profile: written encrypted, with the subscription's proxies and a secret.
    const QString yaml = writtenConfig();
    EXPECT_TRUE(yaml.contains(QStringLiteral("Proxy"))) << yaml.toStdString();
    // topLevel gives an empty string for a missing key, so this one comparison catches an absent
    // secret as well as a short one.
    EXPECT_GE(topLevel(yaml, QStringLiteral("secret")).size(), 16) << yaml.toStdString();
    // Reads the raw bytes instead of going through writtenConfig, which decodes them: plain YAML
    // on disk would look the same there. The checks above have already shown that the file exists
    // and has content, so a missing match here is not due to an empty read.
    EXPECT_FALSE(QString::fromUtf8([&] {
                     QFile f(paths.configFilePath());
                     f.open(QIODevice::ReadOnly);
                     return f.readAll();
                 }())
                     .contains(QStringLiteral("proxy-groups")));
    ASSERT_TRUE(shell.last.has_value());
    EXPECT_EQ(shell.last->profileId, 1);
    // The recording shell begins with startup set to true, so false proves that the start-up path
    // called setStartupStatus(false).
    EXPECT_FALSE(shell.startup);

    // Groups came from the core, and the run is on: listeners, timers, the first run time and traffic.
    EXPECT_EQ(groupNames(container->read(providers::groupsProvider)),
              (QStringList{QStringLiteral("Proxy"), QStringLiteral("Auto"), QStringLiteral("GLOBAL")}));
    EXPECT_EQ(shell.starts, 1);
    // The manual clock does not move in this test, so no time lies between the start the shell
    // recorded and the reading: the run time is 0. That differs from an empty optional, which the
    // other tests here expect when nothing runs.
    EXPECT_EQ(container->read(providers::runTimeProvider), std::optional<qint64>(0));
    EXPECT_FALSE(container->read(providers::trafficsProvider).isEmpty());
    EXPECT_TRUE(shell.notes.isEmpty()) << shell.notes.join("; ").toStdString();

    // Already applied: a non-forced apply finds nothing to do and writes nothing.
    QFile::remove(paths.configFilePath());
    // The result is true although nothing was written: true means that the profile is in force,
    // not that work was done. The file was removed just before, so its reappearance would betray a
    // write.
    EXPECT_TRUE(awaitTask(actions->setup().applyProfile(false), kWaitMs));
    EXPECT_FALSE(QFile::exists(paths.configFilePath()));
}

TEST_F(ActionsEndToEndTest, AFailedSetUpDoesNotCountAsAppliedSoTheNextApplyTriesAgain)
{
    connectWithSubscription();
    ASSERT_TRUE(awaitTask(actions->setup().applyProfile(true), kWaitMs));
    // A copy, to be compared after the failed attempt; shell.last itself may be replaced by any
    // later apply.
    const std::optional<SetupState> applied = shell.last;
    ASSERT_TRUE(applied);

    // Makes the wanted set-up differ from the applied one. Without a difference needSetup would
    // have nothing to report below, and the non-forced apply could not show that it tries again.
    container->notifier(providers::overrideDnsProvider).setState(true);
    // The core reads the control file for each request, so the error takes effect at the next
    // setupConfig without a restart. Writing an empty object later lifts it in the same way.
    writeControl({{"error", {{"setupConfig", {{"code", "config_error"}, {"message", "broken"}}}}}});
    EXPECT_FALSE(awaitTask(actions->setup().applyProfile(true), kWaitMs));
    // The heart of the test: the failed attempt must leave the earlier state in place. Had the new
    // state been recorded, needSetup would compare equal and the DNS override would never reach
    // the core.
    EXPECT_EQ(shell.last, applied);
    EXPECT_EQ(shell.notes.size(), 1);

    writeControl(Json::object());
    EXPECT_TRUE(awaitTask(actions->setup().needSetup(), kWaitMs));
    // Not forced, so it sends the set-up only because needSetup finds a difference. Once it
    // succeeds the recorded state carries overrideDns, and the last check finds nothing left to
    // do.
    EXPECT_TRUE(awaitTask(actions->setup().applyProfile(false), kWaitMs));
    ASSERT_TRUE(shell.last);
    EXPECT_TRUE(shell.last->overrideDns);
    EXPECT_FALSE(awaitTask(actions->setup().needSetup(), kWaitMs));
}

// With D for the debounce time, the calls come at 0 ms (Proxy to A) and at 100 ms (Proxy to B,
// Auto to B). The clock then stops at 100 + D - 1, where nothing may have been sent, and one more
// millisecond releases both changes.
TEST_F(ActionsEndToEndTest, ProxyChangesInTwoGroupsWithinTheDebounceBothReachTheCore)
{
    connectWithSubscription();
    ASSERT_TRUE(awaitTask(actions->setup().applyProfile(true), kWaitMs));
    ASSERT_EQ(coreChoice(QStringLiteral("Proxy")), QStringLiteral("A"));
    ASSERT_EQ(coreChoice(QStringLiteral("Auto")), QStringLiteral("A"));

    actions->proxies().changeProxyDebounce(QStringLiteral("Proxy"), QStringLiteral("A"));
    clock.advance(100);
    // A newer change of the same group replaces the pending one; another group's change waits on its own.
    actions->proxies().changeProxyDebounce(QStringLiteral("Proxy"), QStringLiteral("B"));
    actions->proxies().changeProxyDebounce(QStringLiteral("Auto"), QStringLiteral("B"));
    clock.advance(ProxiesAction::kChangeProxyDebounceMs - 1);
    // Shows that the second call started the wait anew. Counted from the first call, the change to
    // B would have been due at D, which is 99 ms before this point.
    EXPECT_EQ(coreChoice(QStringLiteral("Proxy")), QStringLiteral("A"));
    clock.advance(1);
    // Moving the clock only fires the timer; the change still has to travel to the core process
    // and back, so the choice is polled instead of read once.
    EXPECT_TRUE(waitUntil([&] { return coreChoice(QStringLiteral("Proxy")) == QStringLiteral("B"); }, kWaitMs));
    EXPECT_TRUE(waitUntil([&] { return coreChoice(QStringLiteral("Auto")) == QStringLiteral("B"); }, kWaitMs));

    // The groups are reloaded 120 ms after a change.
    clock.advance(ProxiesAction::kGroupsAfterChangeMs);
    // Looks at the client's own copy in groupsProvider, not at coreChoice, which would ask the
    // core again and so say nothing about the reload. While the group is missing from the list the
    // condition is false and the wait goes on.
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const Group& g : container->read(providers::groupsProvider)) {
                if (g.name == QStringLiteral("Auto")) {
                    return g.now == QStringLiteral("B");
                }
            }
            return false;
        },
        kWaitMs));
}

// The client's log lines while it lives (every core call is logged before it is sent).
class CallLog : public AppLogSink {
public:
    // The sink is one setting shared by the whole process. The destructor sets it back to null and
    // not to an earlier sink, so two of these must not overlap, and the object must live as long
    // as lines are wanted.
    CallLog() { CommonPrint::setSink(this); }
    ~CallLog() override { CommonPrint::setSink(nullptr); }
    bool isAttached() const override { return true; }
    void addAppLog(LogLevel, const QString& line) override { lines.append(line); }
    bool seen(const QString& part) const
    {
        return std::any_of(lines.cbegin(), lines.cend(), [&part](const QString& l) { return l.contains(part); });
    }
    QStringList lines;
};

TEST_F(ActionsEndToEndTest, ChoicesAreStoredPerProfileAndGlobalSkipsSpecialProxies)
{
    // Declared before the core is connected so that the lines of every later call are collected.
    // It goes away at the end of the test body, before the fixture closes the core.
    CallLog calls;
    connectWithSubscription();
    ASSERT_TRUE(awaitTask(actions->setup().applyProfile(true), kWaitMs));

    // GLOBAL lists the groups, the proxies, then DIRECT and REJECT: DIRECT becomes its first real member.
    EXPECT_EQ(actions->proxies().updateCurrentSelectedMap(QStringLiteral("GLOBAL"), QStringLiteral("DIRECT")),
              QStringLiteral("Proxy"));
    // Auto holds only A and B in the subscription, yet DIRECT comes back unchanged: the
    // replacement of special proxies applies to GLOBAL and not to other groups.
    EXPECT_EQ(actions->proxies().updateCurrentSelectedMap(QStringLiteral("Auto"), QStringLiteral("DIRECT")),
              QStringLiteral("DIRECT"));
    // Both choices are read back through the stored profile, so the database has to finish its
    // writes first.
    awaitTask(db.settle(), kWaitMs);
    const std::optional<Profile> stored = container->read(providers::currentProfileProvider);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->selectedMap.value(QStringLiteral("GLOBAL")), QStringLiteral("Proxy"));
    EXPECT_EQ(stored->selectedMap.value(QStringLiteral("Auto")), QStringLiteral("DIRECT"));

    // Switching to global mode while looking at "Auto", which GLOBAL lists: GLOBAL's choice becomes "Auto",
    // and the running core is told.
    actions->proxies().updateCurrentGroupName(QStringLiteral("Auto"));
    // The run is switched on first, so that the mode change below meets a running core that has to
    // be told about the new choice.
    awaitTask(actions->setup().updateStatus(true), kWaitMs);
    actions->setup().changeMode(Mode::global);
    // Checked straight after changeMode without any waiting: the mode and the GLOBAL choice must
    // both be in the container when the call returns. The choice replaces "Proxy", stored a few
    // lines above. Only the message to the core may come later, hence the wait for it.
    EXPECT_EQ(container->read(providers::patchClashConfigProvider).mode, Mode::global);
    EXPECT_EQ(container->read(providers::currentProfileProvider)->selectedMap.value(QStringLiteral("GLOBAL")),
              QStringLiteral("Auto"));
    // (The stand-in core keeps no choice for the GLOBAL group it makes up, so the call itself is looked for.)
    EXPECT_TRUE(waitUntil(
        [&] { return calls.seen(QStringLiteral("\"group-name\":\"GLOBAL\",\"proxy-name\":\"Auto\"")); }, kWaitMs));
}

TEST_F(ActionsEndToEndTest, DelayResultsAreStoredAndDroppedWhenTheirTestUrlIsNoLongerInForce)
{
    connectWithSubscription();
    // Taken from the provider and not written out, because pruning compares the stored URLs with
    // the effective one. The results are kept by URL first and by proxy name second.
    const QString url = container->read(providers::effectiveTestUrlProvider);
    const Delay delay = awaitTask(controller->getDelay(url, QStringLiteral("A")), kWaitMs);
    ASSERT_TRUE(delay.value.has_value());
    actions->proxies().setDelay(delay);
    EXPECT_EQ(container->read(providers::delayDataSourceProvider).value(url).value(QStringLiteral("A")), delay.value);

    // One URL, the effective one: kept.
    actions->proxies().pruneStaleDelayCache();
    EXPECT_FALSE(container->read(providers::delayDataSourceProvider).isEmpty());
    // Two URLs: cleared.
    Delay old = delay;
    // The same measurement filed under a second URL. The source now has two outer keys, and
    // pruning drops the whole map, including the results for the URL still in force, instead of
    // removing just the stale key.
    old.url = QStringLiteral("http://old.example/generate_204");
    actions->proxies().setDelay(old);
    actions->proxies().pruneStaleDelayCache();
    EXPECT_TRUE(container->read(providers::delayDataSourceProvider).isEmpty());
}

// Three status changes overlap: start() sets each going without waiting, so the stop is requested
// while the two starts are still under way. The last request has to win.
TEST_F(ActionsEndToEndTest, AQuickStartThenStopEndsStopped)
{
    connectWithSubscription();
    ASSERT_TRUE(awaitTask(actions->setup().applyProfile(true), kWaitMs));

    auto first = start(actions->setup().updateStatus(true));
    auto second = start(actions->setup().updateStatus(true));
    auto stop = start(actions->setup().updateStatus(false));
    // The overtaken starts must finish as well; a task left hanging would show up here as a
    // timeout.
    ASSERT_TRUE(waitUntil([&] { return first->done && second->done && stop->done; }, kWaitMs));
    // Neither start reached the shell, so the run never flickered on. The number of stops is only
    // bounded from below, as the test does not fix how many of the requests lead to one.
    EXPECT_EQ(shell.starts, 0);
    EXPECT_GE(shell.stops, 1);
    EXPECT_FALSE(container->read(providers::runTimeProvider).has_value());
    EXPECT_FALSE(container->read(providers::isStartProvider));
}

TEST_F(ActionsEndToEndTest, AutomaticRestartsComeAtMostOnceInFourSeconds)
{
    connectWithSubscription();
    ASSERT_TRUE(awaitTask(actions->setup().applyProfile(true), kWaitMs));
    awaitTask(controller->crash(), kWaitMs);
    // The loss of the connection is noticed some time after the process has gone. Without this
    // wait tryStartCore could still see a connected core.
    ASSERT_TRUE(waitUntil([&] { return !controller->isConnected(); }, kWaitMs));

    EXPECT_TRUE(awaitTask(actions->core().tryStartCore(), kWaitMs));
    EXPECT_TRUE(controller->isConnected());
    EXPECT_EQ(container->read(providers::coreStatusProvider), CoreStatus::connected);
    // The worker started the run.
    EXPECT_EQ(shell.starts, 1);

    awaitTask(controller->crash(), kWaitMs);
    ASSERT_TRUE(waitUntil([&] { return !controller->isConnected(); }, kWaitMs));
    // The clock has not moved since the first automatic restart, so this is one millisecond before
    // the interval is over: tryStartCore answers false and leaves the core down.
    clock.advance(CoreAction::kAutoStartIntervalMs - 1);
    EXPECT_FALSE(awaitTask(actions->core().tryStartCore(), kWaitMs));
    EXPECT_FALSE(controller->isConnected());
    // Exactly one interval after the first restart, which is enough. It also shows that the
    // refused attempt did not begin a new interval, since that attempt was only one millisecond
    // ago.
    clock.advance(1);
    EXPECT_TRUE(awaitTask(actions->core().tryStartCore(), kWaitMs));
    EXPECT_TRUE(controller->isConnected());
}

TEST_F(ActionsEndToEndTest, RestartRequestsDuringARestartJoinIt)
{
    connectWithSubscription();
    // The process id tells a restarted core from one that merely stayed connected; it must differ
    // at the end.
    const qint64 before = controller->lifecycle().state().session->pid();
    const Future<> a = actions->core().restartCore();
    const Future<> b = actions->core().restartCore();
    const Future<> c = actions->core().restartCore();
    ASSERT_TRUE(waitUntil([&] { return a.isReady() && b.isReady() && c.isReady(); }, kWaitMs));
    // Being ready does not mean having succeeded: result() throws the error of a failed restart.
    EXPECT_NO_THROW(a.result());
    EXPECT_NE(controller->lifecycle().state().session->pid(), before);
    // One restart, one re-application for all three requests.
    EXPECT_TRUE(shell.last.has_value());
    // Connecting alone records no set-up, so the recorded state above came from the restart. The
    // run was off beforehand, and applying the profile again must not turn it on.
    EXPECT_EQ(shell.starts, 0);
}

TEST_F(ActionsEndToEndTest, UpdatingASubscriptionDownloadsStoresAndClearsTheFlag)
{
    standin::HttpServer server(clock);
    // C and D instead of the usual A and B, so the text found in the stored file can only come
    // from this download and not from the profile that connectWithSubscription wrote.
    const QByteArray yaml = subscriptionYaml({QStringLiteral("C"), QStringLiteral("D")});
    server.handle(QStringLiteral("/sub"), [yaml](const standin::HttpRequest&) {
        return standin::HttpReply::text(yaml, 200, "text/yaml")
            .header("subscription-userinfo", "upload=1; download=2; total=3; expire=4");
    });
    connectWithSubscription();
    Profile remote = profileOf(5, server.url(QStringLiteral("/sub")));
    awaitTask(container->notifier(providers::profilesProvider).put(remote), kWaitMs);
    // Raised by hand before the update, so that finding it lowered afterwards proves that
    // updateProfile clears it. The second half does the same before the failing download.
    container->notifier(providers::isUpdatingProvider(remote.updatingKey())).setState(true);

    awaitTask(actions->profiles().updateProfile(remote), kWaitMs);

    awaitTask(db.settle(), kWaitMs);
    const std::optional<Profile> stored = getProfile(container->read(providers::profilesProvider), 5);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->lastUpdateDate.has_value());
    ASSERT_TRUE(stored->subscriptionInfo);
    // The 3 is the total field of the subscription-userinfo header in the reply above, so the
    // header was carried along with the body and parsed.
    EXPECT_EQ(stored->subscriptionInfo->total, 3);
    EXPECT_FALSE(container->read(providers::isUpdatingProvider(remote.updatingKey())));
    QFile file(paths.getProfilePath(5));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(storage::decodeConfigFile(file.readAll()).contains(QStringLiteral("name: C")));

    // A download that fails reaches the caller, and the flag is cleared all the same.
    server.handle(QStringLiteral("/sub"),
                  [](const standin::HttpRequest&) { return standin::HttpReply::text("nothing here", 404); });
    container->notifier(providers::isUpdatingProvider(remote.updatingKey())).setState(true);
    EXPECT_ANY_THROW(awaitTask(actions->profiles().updateProfile(*stored), kWaitMs));
    EXPECT_FALSE(container->read(providers::isUpdatingProvider(remote.updatingKey())));
}

// Begins with profile 2 of three current and deletes 2, then 3, then 1: the current one, one that
// is not current, and finally the last one. Only the final step may stop the run.
TEST_F(ActionsEndToEndTest, DeletingTheCurrentProfileMovesToTheFirstAndTheLastOneStopsTheRun)
{
    writePlainProfile(1, subscriptionYaml());
    writePlainProfile(2, subscriptionYaml());
    storeProfiles({profileOf(1), profileOf(2), profileOf(3)}, 2);
    awaitTask(actions->core().connectCore(), kWaitMs);
    container->notifier(providers::initProvider).setState(true);

    awaitTask(actions->profiles().deleteProfile(2), kWaitMs);
    EXPECT_EQ(container->read(providers::currentProfileIdProvider), std::optional<qint64>(1));
    EXPECT_FALSE(QFile::exists(paths.getProfilePath(2)));
    EXPECT_EQ(shell.stops, 0);

    // Profile 3 never got a file on disk, so this also covers deleting a profile that has nothing
    // to remove there. As it is not current, the choice stays on 1.
    awaitTask(actions->profiles().deleteProfile(3), kWaitMs);
    EXPECT_EQ(container->read(providers::currentProfileIdProvider), std::optional<qint64>(1));
    awaitTask(actions->profiles().deleteProfile(1), kWaitMs);
    EXPECT_EQ(container->read(providers::currentProfileIdProvider), std::nullopt);
    EXPECT_EQ(shell.stops, 1);
    EXPECT_FALSE(container->read(providers::runTimeProvider).has_value());
    awaitTask(db.settle(), kWaitMs);
    EXPECT_TRUE(profileIds().isEmpty());
}

// Profiles 2 and 4 count as copies of the account profile's address: host letters may differ in
// case, and the token may differ or be absent. Profile 3 has another host and profile 5 no
// address, so both stay. Profile 4 is current to begin with, which forces a new choice.
TEST_F(ActionsEndToEndTest, OnlyCopiesOfThePanelsOwnSubscriptionAreCleanedUp)
{
    const QString panel = QStringLiteral("https://panel.example.com/api/v1/client/subscribe?token=abc");
    storeProfiles({profileOf(Profile::accountProfileId, panel),
                   profileOf(2, QStringLiteral("https://PANEL.example.com/api/v1/client/subscribe?token=old")),
                   profileOf(3, QStringLiteral("https://airport.example.org/subscribe?token=1")),
                   profileOf(4, QStringLiteral("https://panel.example.com/api/v1/client/subscribe")), profileOf(5)},
                  4);
    awaitTask(actions->core().connectCore(), kWaitMs);

    awaitTask(actions->profiles().cleanupDuplicateSubscriptionProfiles(), kWaitMs);
    awaitTask(db.settle(), kWaitMs);

    // Only this copy is sorted. The last check needs the order the provider itself keeps, because
    // "first" refers to that one.
    QList<qint64> left = profileIds();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (QList<qint64>{3, 5, Profile::accountProfileId}));
    // The current copy went: the first profile left is current.
    ASSERT_FALSE(profileIds().isEmpty());
    EXPECT_EQ(container->read(providers::currentProfileIdProvider), std::optional<qint64>(profileIds().first()));
}

TEST_F(ActionsEndToEndTest, ACustomProfileLosesGroupMembersItsSubscriptionNoLongerHas)
{
    connectWithSubscription();
    Profile custom = profileOf(1);
    custom.overwriteType = OverwriteType::custom;
    ProxyGroup mine;
    mine.name = QStringLiteral("Mine");
    mine.type = GroupType::Selector;
    mine.proxies = QList<QString>{QStringLiteral("A"), QStringLiteral("Gone")};
    // The batch collects the writes, and nothing reaches the database until db.batch runs it. It
    // is handed over by move and must not be used afterwards.
    database::Batch batch;
    db.proxyGroupsDao().setAllWithBatch(1, batch, {mine});
    awaitTask(db.batch(std::move(batch)), kWaitMs);

    awaitTask(actions->profiles().repairCustomProxyGroupsAfterUpdate(1), kWaitMs);

    const QList<ProxyGroup> groups = awaitTask(db.proxyGroupsDao().query(1).get(), kWaitMs);
    ASSERT_EQ(groups.size(), 1);
    // The subscription file offers A and B, so "Gone" is dropped and the group itself stays. B is
    // not added either: the repair removes members and does not fill up the list.
    EXPECT_EQ(groups.first().proxies, std::optional<QList<QString>>(QList<QString>{QStringLiteral("A")}));
}

TEST_F(ActionsEndToEndTest, ClearingDataDeletesInTheClientAndThenExits)
{
    storeProfiles({profileOf(1)});
    writePlainProfile(1, subscriptionYaml());
    QDir().mkpath(paths.getProvidersRootPath());
    QFile provider(paths.getProvidersRootPath() + QStringLiteral("/p.yaml"));
    ASSERT_TRUE(provider.open(QIODevice::WriteOnly));
    provider.close();
    // A link inside the profiles folder is removed as a link; what it points at stays.
    const QString outside = dir.filePath(QStringLiteral("outside.txt"));
    QFile keep(outside);
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    // The link points at the temporary folder that holds outside.txt. A deletion that followed it
    // would take that file too, which the check on it below would reveal.
    ASSERT_TRUE(QFile::link(dir.path(), paths.profilesPath() + QStringLiteral("/link")));
    awaitTask(preferences.setString(QStringLiteral("k"), QStringLiteral("v")), kWaitMs);

    // Tells the fixture's destructor not to wait for a database that the clearing has closed. Set
    // before the call, so it also holds when handleClear throws.
    databaseClosed = true;
    awaitTask(actions->store().handleClear(), kWaitMs);

    EXPECT_EQ(shell.exits, 1);
    EXPECT_FALSE(QFileInfo::exists(paths.databasePath()));
    EXPECT_FALSE(QFileInfo::exists(paths.profilesPath()));
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_EQ(awaitTask(preferences.getString(QStringLiteral("k")), kWaitMs), std::nullopt);
    EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join("; ").toStdString();
}

TEST_F(ActionsEndToEndTest, TunAuthorisationAnswers)
{
    // One row per answer of the shell. "expected" is the result of requestAdmin(true), where false
    // means that the set-up must not go on yet; it is true even for the refused row, because the
    // set-up then continues without TUN.
    struct Case {
        const char* name;
        AuthorizeCode answer;
        bool expected;
        TunAuthorizationState state;
        bool tunStaysOn;
    };
    const Case cases[] = {
        {"helper already usable", AuthorizeCode::none, true, TunAuthorizationState::authorized, true},
        {"helper just installed: restart first", AuthorizeCode::success, false, TunAuthorizationState::authorized,
         true},
        // The switch goes off with the reason shown, so it never claims a TUN that is not in effect.
        {"helper not installed", AuthorizeCode::error, true, TunAuthorizationState::none, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The shell and the container are shared by all rows, so what the previous row left has to
        // be reset. The authorisation state matters most: left at authorized, the next row would
        // not ask at all.
        shell.notes.clear();
        shell.authorizations = 0;
        shell.authorizeAnswer = c.answer;
        container->notifier(providers::authorizedTunEnableProvider).setState(TunAuthorizationState::none);
        edit(providers::patchClashConfigProvider, [](ClashConfig& p) { p.tun.enable = true; });

        EXPECT_EQ(awaitTask(actions->setup().requestAdmin(true)), c.expected);
        EXPECT_EQ(container->read(providers::authorizedTunEnableProvider), c.state);
        EXPECT_EQ(container->read(providers::patchClashConfigProvider).tun.enable, c.tunStaysOn);
        // The switch alone is not enough: asking for TUN yields true only in the authorized state,
        // so an unauthorised client passes false on.
        EXPECT_EQ(actions->setup().effectiveTunEnable(true), c.state == TunAuthorizationState::authorized);
        EXPECT_EQ(shell.notes.isEmpty(), c.tunStaysOn);
        // Asked once: a second request while authorised does not ask again.
        EXPECT_TRUE(awaitTask(actions->setup().requestAdmin(true)) || c.state == TunAuthorizationState::none);
        // In the refused row the state stays none, so the second request asks again and the count
        // is 2. In the other rows the first answer is remembered and it stays 1.
        EXPECT_EQ(shell.authorizations, c.state == TunAuthorizationState::none ? 2 : 1);
    }
}

// A refusal that names its reason (the helper's folder is writable by others, its port is taken) leaves no TUN
// switch on that is not in effect; the whole reason stays shown until the user closes it, and the set-up goes on
// without TUN.
TEST_F(ActionsEndToEndTest, TunAuthorisationRefusedWithAReasonTurnsTheSwitchOffAndShowsTheWholeReason)
{
    // Makes authorizeCore throw instead of returning a code. The plain error code in the table
    // above ends in a passing note; a thrown reason has to arrive in messages, word for word.
    shell.authorizeRefusal = QStringLiteral("The helper's folder can be written by other users");
    container->notifier(providers::authorizedTunEnableProvider).setState(TunAuthorizationState::none);
    edit(providers::patchClashConfigProvider, [](ClashConfig& p) { p.tun.enable = true; });
    EXPECT_TRUE(awaitTask(actions->setup().requestAdmin(true))) << "the set-up goes on";
    EXPECT_EQ(container->read(providers::authorizedTunEnableProvider), TunAuthorizationState::none);
    EXPECT_FALSE(container->read(providers::patchClashConfigProvider).tun.enable);
    EXPECT_FALSE(actions->setup().effectiveTunEnable(true));
    EXPECT_EQ(shell.messages, QStringList{*shell.authorizeRefusal});
    EXPECT_TRUE(shell.notes.isEmpty()) << "not as a passing message";
}

TEST_F(ActionsEndToEndTest, AGeoUrlThatIsNoUrlIsRejectedBeforeAnythingIsStored)
{
    const ClashConfig before = container->read(providers::patchClashConfigProvider);
    try {
        actions->geoResource().updateGeoResourceUrl(GeoResource::GEOIP, QStringLiteral("geoip.dat"));
        // Reached only if no exception came. FAIL leaves the test at once, so the comparisons
        // below run only after a rejection.
        FAIL() << "accepted";
    } catch (const Error& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("URL must be a url"));
    }
    // Compares the whole configuration, so a partial change made before the address was checked
    // would be noticed too.
    EXPECT_EQ(container->read(providers::patchClashConfigProvider), before);

    actions->geoResource().updateGeoResourceUrl(GeoResource::GEOIP, QStringLiteral("https://geo.example/ip.dat"));
    EXPECT_EQ(container->read(providers::patchClashConfigProvider).geoXUrl.value(GeoResource::GEOIP),
              QStringLiteral("https://geo.example/ip.dat"));
}

} // namespace
} // namespace korvel::actions::testing
