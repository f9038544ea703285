// The actions against the stand-in core as a process: applying a 10,000-proxy subscription end to end (the core's
// parse of the profile, the real profile built, encoded and written encrypted, the core taking it, the groups
// reloaded), and one proxy change's round trip.

#include "bench_support.h"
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
#include "providers/actions/proxies_action.h"
#include "providers/actions/setup_action.h"
#include "providers/database_providers.h"
#include "providers/runtime_providers.h"
#include "providers/services.h"
#include "providers/setting_providers.h"
#include "storage/preferences.h"
#include "storage/prefs_cipher.h"
#include "storage/secure_preferences.h"
#include "util/debouncer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace korvel::actions {
namespace {

using bench::ensureApplication;
using bench::finish;

// Drives the real actions, core controller, preferences and database against a fake core process,
// all inside a temporary directory. Session wires these together once, outside the timed loops,
// and finish() runs each coroutine to its end on the calling thread's event loop. QuietShell takes
// the place of the user interface: it answers with fixed values and keeps just the last setup
// state and the last notifier text, which the apply benchmark reports as its error. The profile
// file and the knobs variable must be in place before connectCore(), the last step of the set-up.
class QuietShell : public ActionsShell {
public:
    std::optional<QDateTime> runStartTime() const override { return std::nullopt; }
    bool startupStatus() const override { return false; }
    void setStartupStatus(bool) override {}
    std::optional<SetupState> lastSetupState() const override { return last; }
    void setLastSetupState(std::optional<SetupState> state) override { last = std::move(state); }
    QCoro::Task<> handleStart(QList<UpdateTask>) override { co_return; }
    QCoro::Task<> handleStop() override { co_return; }
    void showNotifier(const QString& text) override { failure = text; }
    QCoro::Task<> showMessage(QString) override { co_return; }
    QCoro::Task<AuthorizeCode> authorizeCore() override { co_return AuthorizeCode::none; }
    QCoro::Task<> handleExit() override { co_return; }
    QCoro::Task<std::optional<QString>> saveFileWithPath(QString, QString) override { co_return std::nullopt; }
    // There is no frame to wait for, so the callback runs at once, before afterFrame() returns.
    void afterFrame(std::function<void()> fn) override { fn(); }
    Brightness platformBrightness() const override { return Brightness::light; }

    std::optional<SetupState> last;
    QString failure;
};

QByteArray subscription(int proxies)
{
    QByteArray yaml = "proxies:\n";
    QByteArray members;
    for (int i = 0; i < proxies; ++i) {
        const QByteArray name = "node-" + QByteArray::number(i);
        yaml += "  - {name: " + name + ", type: ss, server: 10.0." + QByteArray::number(i / 250) + "."
                + QByteArray::number(i % 250) + ", port: 8388, cipher: aes-128-gcm, password: pw}\n";
        members += (i ? ", " : "") + name;
    }
    // The group name Proxy and the node-N names are what BM_ProxyChangeRoundTrip passes to
    // changeProxy(), so they have to change together.
    yaml += "proxy-groups:\n  - {name: Proxy, type: select, proxies: [" + members + ", DIRECT]}\n";
    yaml += "rules:\n  - MATCH,Proxy\n";
    return yaml;
}

// The client's actions over a connected stand-in core whose current profile is a plain subscription file.
struct Session {
    explicit Session(int proxies)
    {
        ensureApplication();
        // Loaded before the actions exist because the callback given to them dereferences
        // AppLocalizations::current().
        l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
        api.initApp();
        // Opening a QFile for writing creates the file but not its parent directories.
        QDir().mkpath(paths.profilesPath());
        QFile file(paths.getProfilePath(1));
        file.open(QIODevice::WriteOnly);
        file.write(subscription(proxies));
        file.close();
        const Json knobs = {{"logEveryMs", 0}, {"configFile", paths.getProfilePath(1).toStdString()}};
        // A child process inherits the environment as it stands when it starts, so this comes
        // before connectCore().
        qputenv("KORVEL_FAKE_CORE_KNOBS", QByteArray::fromStdString(knobs.dump()));

        // The lifecycle gets factories: each call makes a new transport on the same pipe, while
        // the launcher is the one shared object. The lambdas capture this, so the session must
        // stay at its address; setUp() holds it by unique_ptr.
        auto lifecycle = std::make_unique<core::DesktopCoreLifecycle>(
            [this] { return std::make_unique<core::IPCCoreTransport>(pipe, api); },
            [this]() -> QCoro::Task<std::shared_ptr<core::CoreProcessLauncher>> {
                std::shared_ptr<core::CoreProcessLauncher> launcher = direct;
                co_return launcher;
            });
        controller = std::make_unique<core::CoreController>(std::move(lifecycle), events, paths, Clock::system(),
                                                            [](const QString& asset) { return asset.toUtf8(); });
        // The profile has no URL: only its file's place is asked for, nothing is downloaded.
        ProfileServices files;
        // The id arrives as text: "1" becomes 1 and gives the same path the subscription was
        // written to above.
        files.profilePath = [this](const QString& id) { return paths.getProfilePath(id.toLongLong()); };
        profileFiles = std::make_unique<ProfileFiles>(std::move(files));
        // The overrides make the providers use this session's database and debouncer, the same
        // objects the services get below.
        container = std::make_unique<state::Container>(
            QList<state::Override>{providers::databaseProvider.overrideWithValue(&db),
                                   providers::debouncerProvider.overrideWithValue(&debouncer)});
        container->value(providers::profilesProvider, &owner, [](const auto&) {});
        ActionServices services{*container,
                                *controller,
                                *profileFiles,
                                preferences,
                                secure,
                                db,
                                paths,
                                debouncer,
                                Clock::system(),
                                shell,
                                []() -> const l10n::AppLocalizations& { return *l10n::AppLocalizations::current(); },
                                QStringLiteral("1.0.0")};
        actions = std::make_unique<Actions>(services);

        Profile profile;
        profile.id = 1;
        profile.label = QStringLiteral("bench");
        // Each step ends before the next begins: the profile is put and the database settled
        // before id 1 becomes current, and the core connects last.
        finish(container->notifier(providers::profilesProvider).put(profile));
        finish(db.settle());
        container->notifier(providers::currentProfileIdProvider).setState(1);
        finish(actions->core().connectCore());
    }
    ~Session()
    {
        // The actions go first because they were built over the controller, which is then closed
        // while the database and preferences still exist.
        actions.reset();
        finish(controller->close());
        finish(db.settle());
        // Without this, processes started after the session would inherit its knobs.
        qunsetenv("KORVEL_FAKE_CORE_KNOBS");
    }

    // Members are destroyed in reverse order, so the directory, declared first, is removed after
    // everything that keeps files in it has gone.
    QTemporaryDir dir;
    AppPath paths{AppPath::Dirs{dir.filePath("home"), dir.path(), dir.path(), dir.path()}};
    plugins::VyreApi api;
    // A new session id for each Session gives each its own pipe address.
    const QString pipe = QString::fromStdString(plugins::corePipeAddress(core::createCoreSessionId().toStdString()));
    core::CoreEventManager events;
    std::shared_ptr<core::DirectCoreLauncher> direct = std::make_shared<core::DirectCoreLauncher>(KORVEL_FAKE_CORE);
    std::unique_ptr<core::CoreController> controller;
    storage::Preferences preferences{paths.sharedPreferencesPath()};
    storage::PrefsCipher cipher;
    storage::SecurePreferences secure{preferences, cipher};
    // The two callbacks read and write preferences, which is therefore declared earlier and
    // outlives the database.
    database::Database db{
        paths.databasePath(),
        database::SanitizedFlag{[this](QString key) { return preferences.getBool(key); },
                                [this](QString key, bool value) { return preferences.setBool(key, value); }}};
    Debouncer debouncer{Clock::system()};
    std::unique_ptr<ProfileFiles> profileFiles;
    QuietShell shell;
    QObject owner;
    std::unique_ptr<state::Container> container;
    std::unique_ptr<Actions> actions;
};

void BM_ApplySubscriptionEndToEnd(benchmark::State& state)
{
    const auto session = bench::setUp<Session>(state, static_cast<int>(state.range(0)));
    // setUp() has already marked the run as skipped with the error text, so returning is enough.
    if (!session) {
        return;
    }
    for (auto _ : state) {
        const bool applied = finish(session->actions->setup().applyProfile(true, true));
        if (!applied) {
            // SkipWithError() does not leave the loop by itself, hence the break.
            state.SkipWithError(session->shell.failure.toStdString().c_str());
            break;
        }
    }
    state.counters["proxies"] = static_cast<double>(state.range(0));
}
// Wall time, since part of the work happens in the core process and would be missing from this
// thread's CPU time.
BENCHMARK(BM_ApplySubscriptionEndToEnd)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProxyChangeRoundTrip(benchmark::State& state)
{
    const auto session = bench::setUp<Session>(state, 100);
    if (!session) {
        return;
    }
    // Applied once, untimed, so that the group Proxy is there to be changed.
    if (!finish(session->actions->setup().applyProfile(true, true))) {
        state.SkipWithError("the profile was not applied");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        // Cycles node-0 to node-99 and starts again, so two successive iterations ask for
        // different members. The 100 matches the session's proxy count; a larger one would name
        // nodes that do not exist.
        const QString name = QStringLiteral("node-%1").arg(i++ % 100);
        finish(session->actions->proxies().changeProxy(QStringLiteral("Proxy"), name, false));
    }
}
BENCHMARK(BM_ProxyChangeRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
} // namespace korvel::actions
