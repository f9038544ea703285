/*
 * Builds a working client for each test inside one temporary folder and takes it down again. A
 * test calls the actions; they reach the core process through the controller and the pipe, put
 * their results into the container, and leave what they ask of the surrounding application in the
 * recording shell, where the test reads it. All timed parts share one manual clock. The core's
 * settings must be in the environment before it is launched, and the actions must be gone before
 * the controller closes.
 */
#pragma once

// The actions over real parts: the stand-in core started as a process over the real pipe, a real SQLite file,
// the real preference files, the real profile downloader against a loopback server, and a recording shell. The
// clock is manual, so no limit runs out and no debounce fires unless a test moves it.

#include "async/clock.h"
#include "base/json.h"
#include "core/core_controller.h"
#include "core/core_event_manager.h"
#include "core/desktop/core_session.h"
#include "core/desktop/direct_core_launcher.h"
#include "core/desktop/ipc_core_transport.h"
#include "database/database.h"
#include "l10n/app_localizations.h"
#include "plugins/vyre_api/pipe_address.h"
#include "plugins/vyre_api/vyre_api.h"
#include "providers/actions/actions.h"
#include "providers/actions/core_action.h"
#include "providers/actions/geo_resource_action.h"
#include "providers/actions/profiles_action.h"
#include "providers/actions/proxies_action.h"
#include "providers/actions/setup_action.h"
#include "providers/core_derived_state.h"
#include "providers/database_providers.h"
#include "providers/runtime_providers.h"
#include "providers/services.h"
#include "providers/setting_providers.h"
#include "storage/config_encrypt.h"
#include "storage/preferences.h"
#include "storage/prefs_cipher.h"
#include "storage/secure_preferences.h"
#include "support/event_wait.h"
#include "util/debouncer.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <QCoroNetworkReply>

#include <gtest/gtest.h>

#include <memory>

namespace korvel::actions::testing {

using korvel::testing::awaitTask;
using korvel::testing::waitUntil;

// The longest a single wait may take, 15 s. It is generous because the waits cover a real process,
// a pipe and disk writes, which a busy machine can slow down.
inline constexpr int kWaitMs = 15'000;

// Remembers what the actions asked of the shell; the update tasks run once when the run starts.
class RecordingShell : public ActionsShell {
public:
    // Keeps a reference, so the clock must outlive the shell; the fixture declares the clock first
    // for that reason.
    explicit RecordingShell(Clock& clock) : _clock(clock) {}

    std::optional<QDateTime> runStartTime() const override { return start; }
    bool startupStatus() const override { return startup; }
    void setStartupStatus(bool on) override { startup = on; }
    std::optional<SetupState> lastSetupState() const override { return last; }
    void setLastSetupState(std::optional<SetupState> state) override { last = std::move(state); }
    QCoro::Task<> handleStart(QList<UpdateTask> tasks) override
    {
        // Counts every call, while the start time is set only when none is there. A second start
        // during a run therefore keeps the first time, until handleStop clears it.
        ++starts;
        if (!start) {
            start = _clock.now();
        }
        // The tasks run one after another, and the caller gets control back only when all are
        // done. What they store is thus in place once the start has been awaited. A task that
        // throws ends the loop and the error reaches the caller.
        for (const UpdateTask& task : tasks) {
            co_await task();
        }
    }
    QCoro::Task<> handleStop() override
    {
        ++stops;
        start.reset();
        co_return;
    }
    void showNotifier(const QString& text) override { notes.append(text); }
    QCoro::Task<> showMessage(QString text) override
    {
        messages.append(text);
        co_return;
    }
    QCoro::Task<AuthorizeCode> authorizeCore() override
    {
        // Counted before the possible throw, so refused requests are included in the number.
        ++authorizations;
        if (authorizeRefusal) {
            throw Error(*authorizeRefusal);
        }
        co_return authorizeAnswer;
    }
    QCoro::Task<> handleExit() override
    {
        ++exits;
        co_return;
    }
    QCoro::Task<std::optional<QString>> saveFileWithPath(QString suggestedName, QString filePath) override
    {
        offeredName = suggestedName;
        QFile file(filePath);
        // The file is read during the call, since the caller may remove it once the call returns.
        // A file that cannot be opened leaves an empty text.
        offeredText = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        co_return saveTo;
    }
    // Runs the function at once, inside the caller, as there are no frames here. Its effects are
    // visible as soon as the calling action goes on.
    void afterFrame(std::function<void()> fn) override { fn(); }
    Brightness platformBrightness() const override { return Brightness::dark; }

    // Doubles as the sign that a run is on: empty means stopped.
    std::optional<QDateTime> start;
    bool startup = true;
    std::optional<SetupState> last;
    int starts = 0;
    int stops = 0;
    QStringList notes;
    QStringList messages;
    int authorizations = 0;
    AuthorizeCode authorizeAnswer = AuthorizeCode::none;
    // Set: authorizing fails with this reason.
    std::optional<QString> authorizeRefusal;
    int exits = 0;
    std::optional<QString> saveTo;
    QString offeredName;
    QString offeredText;

private:
    Clock& _clock;
};

// Two groups over two proxies, in the block and flow forms subscriptions use.
inline QByteArray subscriptionYaml(const QStringList& proxies = {QStringLiteral("A"), QStringLiteral("B")})
{
    QByteArray yaml = "proxies:\n";
    for (const QString& name : proxies) {
        yaml += "  - {name: " + name.toUtf8()
                + ", type: ss, server: 127.0.0.1, port: 9, cipher: aes-128-gcm, password: secret}\n";
    }
    // For A and B this gives "A, B", so Proxy gets [A, B, DIRECT] and Auto gets [A, B]. The list
    // must not be empty, or Proxy would read [, DIRECT], which is not valid YAML.
    const QByteArray members = proxies.join(QStringLiteral(", ")).toUtf8();
    yaml += "proxy-groups:\n";
    yaml += "  - {name: Proxy, type: select, proxies: [" + members + ", DIRECT]}\n";
    yaml += "  - {name: Auto, type: select, proxies: [" + members + "]}\n";
    yaml += "rules:\n  - MATCH,Proxy\n";
    return yaml;
}

inline Profile profileOf(qint64 id, const QString& url = QString())
{
    Profile p;
    p.id = id;
    p.label = QStringLiteral("p%1").arg(id);
    p.url = url;
    return p;
}

class ActionsFixture : public ::testing::Test {
protected:
    // The order matters: texts, folders, control file and environment come first, then the core
    // controller, the profile files and the container, and the actions last, because they take
    // references to all of these.
    ActionsFixture()
    {
        l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
        api.initApp();
        // Opening a QFile for writing does not create missing folders, so the profiles folder has
        // to exist before a test writes a profile.
        QDir().mkpath(paths.profilesPath());
        QDir().mkpath(dir.filePath("tmp"));
        writeControl(Json::object());
        Json knobs = {{"logEveryMs", 0}, {"configFile", paths.getProfilePath(1).toStdString()}};
        // The core is a child process and inherits the environment as it is at launch; settings
        // made after that would not reach it.
        qputenv("KORVEL_FAKE_CORE_KNOBS", QByteArray::fromStdString(knobs.dump()));
        qputenv("KORVEL_FAKE_CORE_CONTROL", controlPath.toUtf8());

        // Takes factories and not finished objects, so a new connection can get a transport of its
        // own, while the same launcher is handed out each time.
        auto lifecycle = std::make_unique<core::DesktopCoreLifecycle>(
            [this] { return std::make_unique<core::IPCCoreTransport>(pipe, api, clock); },
            [this]() -> QCoro::Task<std::shared_ptr<core::CoreProcessLauncher>> {
                std::shared_ptr<core::CoreProcessLauncher> launcher = direct;
                co_return launcher;
            },
            clock);
        controller = std::make_unique<core::CoreController>(std::move(lifecycle), events, paths, clock,
                                                            [](const QString& asset) { return asset.toUtf8(); });

        // Downloading, decryption, encrypted writing and validation are the real ones. The rest is
        // fixed: no special user agent, nothing to load beforehand and no user id. Validation goes
        // through the controller.
        ProfileServices files;
        files.profilePath = [this](const QString& id) { return paths.getProfilePath(id.toLongLong()); };
        files.hasSubscriptionUserAgent = [] { return false; };
        files.ensureOssConfigLoaded = []() -> QCoro::Task<> { co_return; };
        files.getFileResponseForUrl = [this](const QString& url) { return download(url); };
        files.resolveCachedUserUuid = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        files.decryptConfigBytes = [](const QByteArray& bytes, const std::optional<QString>& uuid) {
            return storage::decryptConfigBytes(bytes, uuid);
        };
        files.validateConfigBytes = [this](const QByteArray& plain) { return controller->validateConfigBytes(plain); };
        files.writeEncryptedConfigFile = [](const QString& path, const QString& text) {
            return storage::writeEncryptedConfigFile(path, text);
        };
        profileFiles = std::make_unique<ProfileFiles>(std::move(files), clock);

        // Replaces three providers with the fixture's own objects. They are passed as plain
        // pointers, so the database, the clock and the debouncer must outlive the container; they
        // are declared before it and destroyed after it.
        container = std::make_unique<state::Container>(QList<state::Override>{
            providers::databaseProvider.overrideWithValue(&db), providers::clockProvider.overrideWithValue(&clock),
            providers::debouncerProvider.overrideWithValue(&debouncer)});
        // Kept watched, as the screens keep them.
        container->value(providers::profilesProvider, &owner, [](const auto&) {});
        container->value(providers::currentProfileProvider, &owner, [](const auto&) {});

        ActionServices services{*container,
                                *controller,
                                *profileFiles,
                                preferences,
                                secure,
                                db,
                                paths,
                                debouncer,
                                clock,
                                shell,
                                []() -> const l10n::AppLocalizations& { return *l10n::AppLocalizations::current(); },
                                QStringLiteral("1.2.3")};
        actions = std::make_unique<Actions>(services);
    }

    ~ActionsFixture() override
    {
        // The actions go first, so that they cannot call into a controller that is closing. The
        // controller then ends the core while pipe, events and clock still exist, since members
        // are destroyed only after this body.
        actions.reset();
        if (controller) {
            // An exception that left a destructor would end the whole test program; here it
            // becomes a failure of this test alone.
            EXPECT_NO_THROW(awaitTask(controller->close(), kWaitMs));
        }
        if (!databaseClosed) {
            awaitTask(db.settle(), kWaitMs);
        }
        // The environment belongs to the process and would otherwise carry over into the next
        // test.
        qunsetenv("KORVEL_FAKE_CORE_KNOBS");
        qunsetenv("KORVEL_FAKE_CORE_CONTROL");
    }

    // The stand-in core reads the file again for every request.
    void writeControl(const Json& knobs)
    {
        // Truncating drops the earlier settings, so each call replaces them all instead of adding
        // to them. The file is closed on return, which makes the full text available to the next
        // request.
        QFile file(controlPath);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(QByteArray::fromStdString(knobs.dump()));
    }

    // The address is taken by value because the coroutine is suspended during the transfer and a
    // reference could be gone by then. An HTTP error does not throw here: a 404 is returned as a
    // status code with its body. Without any HTTP answer the code is 0.
    QCoro::Task<FileResponse> download(QString url)
    {
        QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url)));
        co_await reply;
        FileResponse response;
        response.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        for (const auto& pair : reply->rawHeaderPairs()) {
            response.headers.append({pair.first, pair.second});
        }
        response.body = reply->readAll();
        reply->deleteLater();
        co_return response;
    }

    // Stores the profiles, waits for the database and makes the first one current.
    void storeProfiles(const QList<Profile>& profiles, std::optional<qint64> current = std::nullopt)
    {
        for (const Profile& p : profiles) {
            awaitTask(container->notifier(providers::profilesProvider).put(p), kWaitMs);
        }
        awaitTask(db.settle(), kWaitMs);
        // The provider's list can lag behind the database, so its size is awaited too. A failed
        // ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(waitUntil([&] { return container->read(providers::profilesProvider).size() == profiles.size(); }));
        // Without an explicit id the list must not be empty, since first() needs an element.
        setCurrent(current ? current : std::optional<qint64>(profiles.first().id));
    }

    // Replaces a notifier's value with a changed copy.
    template <class E, class F>
    void edit(const E& entry, F change)
    {
        // Works on a copy, which is handed to the change by reference and set as a whole. With
        // p.autoRun = true, for instance, the other settings keep their values.
        auto value = container->read(entry);
        change(value);
        container->notifier(entry).setState(value);
    }

    void setCurrent(std::optional<qint64> id) { container->notifier(providers::currentProfileIdProvider).setState(id); }

    void writePlainProfile(qint64 id, const QByteArray& yaml)
    {
        QFile file(paths.getProfilePath(id));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(yaml);
    }

    // The written core configuration, as the core reads it.
    QString writtenConfig() const
    {
        QFile file(paths.configFilePath());
        // A missing file yields an empty text, so a test that looks for content fails on its own
        // check.
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return storage::decodeConfigFile(file.readAll());
    }

    // The core connected, profile 1 current with the plain two-group subscription, and Init set.
    void connectWithSubscription()
    {
        // The file is written before the profile becomes current, so whatever reacts to that
        // change finds it in place. Nothing is applied to the core yet: tests that need this call
        // applyProfile themselves.
        writePlainProfile(1, subscriptionYaml());
        storeProfiles({profileOf(1)});
        awaitTask(actions->core().connectCore(), kWaitMs);
        ASSERT_EQ(container->read(providers::coreStatusProvider), CoreStatus::connected)
            << shell.notes.join("; ").toStdString();
        container->notifier(providers::initProvider).setState(true);
    }

    // The core's current choice in a group.
    std::optional<QString> coreChoice(const QString& group)
    {
        // Asks the core itself over the pipe and not the container, so it shows what really
        // arrived there. A group the core does not know gives an empty optional.
        const QList<Group> groups =
            awaitTask(controller->getProxiesGroups(QStringLiteral("http://t"), {}, {}, ProxiesSortType::none), kWaitMs);
        for (const Group& g : groups) {
            if (g.name == group) {
                return g.now;
            }
        }
        return std::nullopt;
    }

    QList<qint64> profileIds() const
    {
        QList<qint64> ids;
        for (const Profile& p : container->read(providers::profilesProvider)) {
            ids.append(p.id);
        }
        return ids;
    }

    // Members are created in this order and destroyed in reverse, and several depend on earlier
    // ones: the paths on the folder, the preferences and the database on the paths. The folder is
    // thus removed only after everything that keeps files in it.
    ManualClock clock;
    QTemporaryDir dir;
    AppPath paths{AppPath::Dirs{dir.filePath("home"), dir.path(), dir.filePath("tmp"), dir.path()}};
    const QString controlPath = dir.filePath("control.json");
    plugins::VyreApi api;
    // A new session id for each fixture gives each test its own pipe, so a core left from another
    // test cannot answer.
    const QString pipe = QString::fromStdString(plugins::corePipeAddress(core::createCoreSessionId().toStdString()));
    core::CoreEventManager events;
    std::shared_ptr<core::DirectCoreLauncher> direct =
        std::make_shared<core::DirectCoreLauncher>(KORVEL_FAKE_CORE, clock);
    std::unique_ptr<core::CoreController> controller;

    storage::Preferences preferences{paths.sharedPreferencesPath()};
    storage::PrefsCipher cipher;
    storage::SecurePreferences secure{preferences, cipher};
    // The database keeps its flag in the preferences through these two functions, so the
    // preferences must be declared before it.
    database::Database db{
        paths.databasePath(),
        database::SanitizedFlag{[this](QString key) { return preferences.getBool(key); },
                                [this](QString key, bool value) { return preferences.setBool(key, value); }}};
    Debouncer debouncer{clock};
    QNetworkAccessManager network;
    std::unique_ptr<ProfileFiles> profileFiles;
    RecordingShell shell{clock};
    QObject owner;
    std::unique_ptr<state::Container> container;
    std::unique_ptr<Actions> actions;
    // Set by a test whose action closes the database, so that the destructor does not wait for it.
    bool databaseClosed = false;
};

} // namespace korvel::actions::testing
