// The resources view over the real action objects: their services are scratch files of this run (preferences,
// database, home directory with three of the four geo files) and a core controller that is never started, since
// the page only reads the configuration, the update flags and the files until a chip is pressed.

#include "gallery.h"

#include "async/clock.h"
#include "core/core_controller.h"
#include "core/core_event_manager.h"
#include "core/desktop/desktop_core_lifecycle.h"
#include "core/desktop/ipc_core_transport.h"
#include "database/database.h"
#include "l10n/app_localizations.h"
#include "models/profile.h"
#include "pages/home/resources_view.h"
#include "plugins/vyre_api/vyre_api.h"
#include "providers/actions/actions.h"
#include "providers/database_providers.h"
#include "providers/runtime_providers.h"
#include "providers/services.h"
#include "providers/setting_providers.h"
#include "storage/preferences.h"
#include "storage/prefs_cipher.h"
#include "storage/secure_preferences.h"
#include "util/debouncer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

namespace korvel::gallery {
namespace {

// Nothing the page shows reaches the shell; whatever would is refused.
class QuietShell : public actions::ActionsShell {
public:
    std::optional<QDateTime> runStartTime() const override { return std::nullopt; }
    bool startupStatus() const override { return false; }
    void setStartupStatus(bool) override {}
    std::optional<SetupState> lastSetupState() const override { return std::nullopt; }
    void setLastSetupState(std::optional<SetupState>) override {}
    QCoro::Task<> handleStart(QList<UpdateTask>) override { co_return; }
    QCoro::Task<> handleStop() override { co_return; }
    void showNotifier(const QString&) override {}
    QCoro::Task<> showMessage(QString) override { co_return; }
    QCoro::Task<AuthorizeCode> authorizeCore() override { co_return AuthorizeCode::none; }
    QCoro::Task<> handleExit() override { co_return; }
    QCoro::Task<std::optional<QString>> saveFileWithPath(QString, QString) override { co_return std::nullopt; }
    void afterFrame(std::function<void()> fn) override { fn(); }
    Brightness platformBrightness() const override { return Brightness::light; }
};

// One set of services for the whole run (the database and the core are never torn down mid-run).
struct StandInActions {
    StandInActions()
    {
        QDir().mkpath(paths.homeDirPath());
        auto lifecycle = std::make_unique<core::DesktopCoreLifecycle>(
            // A pipe nobody serves: the page never starts the core.
            [this] {
                return std::make_unique<core::IPCCoreTransport>(QStringLiteral("korvel-gallery-none"), api, clock);
            },
            []() -> QCoro::Task<std::shared_ptr<core::CoreProcessLauncher>> {
                throw std::runtime_error("no core in the gallery");
                co_return std::shared_ptr<core::CoreProcessLauncher>();
            },
            clock);
        controller = std::make_unique<core::CoreController>(std::move(lifecycle), events, paths, clock);
        profileFiles = std::make_unique<ProfileFiles>(ProfileServices{}, clock);
        container = std::make_unique<state::Container>(QList<state::Override>{
            providers::databaseProvider.overrideWithValue(&db), providers::clockProvider.overrideWithValue(&clock),
            providers::debouncerProvider.overrideWithValue(&debouncer)});
        actions = std::make_unique<actions::Actions>(actions::ActionServices{
            *container, *controller, *profileFiles, preferences, secure, db, paths, debouncer, clock, shell,
            []() -> const l10n::AppLocalizations& { return *l10n::AppLocalizations::current(); },
            QStringLiteral("1.0.0")});
    }

    // Sizes as the real files have them; the ASN file is missing (an empty file line).
    void writeGeoFiles()
    {
        const QDateTime now = QDateTime::currentDateTime();
        const struct {
            const char* name;
            qint64 size;
            QDateTime modified;
        } files[] = {
            {"GEOIP.metadb", 8'241'152, now.addDays(-3)},
            {"GEOIP.dat", 18'874'368, now.addSecs(-5 * 3600)},
            {"GEOSITE.dat", 6'815'744, now.addSecs(-12 * 60)},
        };
        for (const auto& file : files) {
            QFile out(QDir(paths.homeDirPath()).filePath(QString::fromLatin1(file.name)));
            if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                out.resize(file.size);
                out.setFileTime(file.modified, QFileDevice::FileModificationTime);
            }
        }
    }

    ManualClock clock;
    plugins::VyreApi api;
    QTemporaryDir dir;
    AppPath paths{AppPath::Dirs{dir.filePath("home"), dir.path(), dir.filePath("tmp"), dir.path()}};
    core::CoreEventManager events;
    std::unique_ptr<core::CoreController> controller;
    storage::Preferences preferences{paths.sharedPreferencesPath()};
    storage::PrefsCipher cipher;
    storage::SecurePreferences secure{preferences, cipher};
    database::Database db{paths.databasePath(),
                          database::SanitizedFlag{
                              [](QString) -> QCoro::Task<std::optional<bool>> { co_return std::optional<bool>(true); },
                              [](QString, bool) -> QCoro::Task<bool> { co_return true; }}};
    Debouncer debouncer{clock};
    std::unique_ptr<ProfileFiles> profileFiles;
    QuietShell shell;
    std::unique_ptr<state::Container> container;
    std::unique_ptr<actions::Actions> actions;
};

StandInActions& standIn()
{
    static auto* actions = new StandInActions;
    return *actions;
}

// Automatic update on every 24 hours, the default URLs but one of the user's own over plain http, and GEOSITE
// being downloaded by the core.
QWidget* resourcesPage()
{
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    StandInActions& stand = standIn();
    stand.writeGeoFiles();
    state::Container& container = *stand.container;
    ClashConfig config = container.read(providers::patchClashConfigProvider);
    config.geoAutoUpdate = true;
    config.geoUpdateInterval = 24;
    config.geoXUrl = copyWithResource(config.geoXUrl, GeoResource::GEOIP,
                                      QStringLiteral("http://mirror.example.net/rules/geoip.dat"));
    container.notifier(providers::patchClashConfigProvider).setState(config);
    container.notifier(providers::isUpdatingProvider(geoResourceUpdatingKey(GeoResource::GEOSITE))).setState(true);
    return new home::ResourcesView(*stand.actions, nullptr);
}

} // namespace

KORVEL_GALLERY_PAGE("home-resources", "Resources view", [](PageContext&) { return resourcesPage(); });

} // namespace korvel::gallery
