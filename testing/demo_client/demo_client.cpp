#include "demo_client/demo_client.h"

#include "demo_service/demo_service.h"
#include "models/clash_config.h"
#include "storage/config_encrypt.h"
#include "storage/preferences.h"
#include "storage/prefs_cipher.h"
#include "storage/secure_preferences.h"
#include "util/app_path.h"
#include "util/common_print.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace korvel::demo {

shell::ClientOptions demoClientOptions(const DemoAddress& address, const QString& homeDir, const QString& executableDir)
{
    shell::ClientOptions options;
    options.instanceName = QStringLiteral("KorvelDemo");
    AppPath::Dirs dirs = AppPath::platformDirs();
    dirs.home = homeDir;
    dirs.executableDir = executableDir;
    options.application.dirs = dirs;
    options.application.configSources = address.configSources();
    options.application.ipServices = address.ipServices();
    options.application.updateSources = address.updateSources();
    return options;
}

bool provideGeoData(const QString& homeDir)
{
    if (!QDir().mkpath(homeDir)) {
        return false;
    }
    for (const char* name : {"GEOIP.metadb", "GEOIP.dat", "GEOSITE.dat", "ASN.mmdb"}) {
        QFile file(QDir(homeDir).filePath(QLatin1String(name)));
        if (!file.exists() && !file.open(QIODevice::WriteOnly)) {
            return false;
        }
    }
    return true;
}

namespace {

// Whether the preference file is absent or holds a JSON object, as the client's store reads it. A damaged file is
// left alone: opening it here would move it aside before the client starts, and the client would then never say
// where the copy went.
bool preferencesReadable(const QString& homeDir)
{
    AppPath::Dirs dirs;
    dirs.home = homeDir;
    QFile file(AppPath(dirs).sharedPreferencesPath());
    if (!file.exists()) {
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray text = file.readAll();
    const Json document = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    return !document.is_discarded() && document.is_object();
}

// The stored configuration document, none when there is none or it cannot be read.
QCoro::Task<std::optional<Json>> storedConfig(storage::Preferences& preferences)
{
    std::optional<Json> config;
    try {
        config = co_await preferences.getConfigMap();
    } catch (...) {
        CommonPrint::logCaught(QStringLiteral("reading the stored configuration for the demo core"));
    }
    co_return config;
}

// Whether the configuration was stored; a failure is logged, never thrown.
QCoro::Task<bool> storeConfig(storage::Preferences& preferences, Config config)
{
    bool stored = false;
    try {
        stored = co_await preferences.saveConfig(config);
    } catch (...) {
        CommonPrint::logCaught(QStringLiteral("storing the demo's configuration"));
    }
    co_return stored;
}

} // namespace

bool useMixedPort(const QString& homeDir, int port)
{
    if (!QDir().mkpath(homeDir)) {
        return false;
    }
    if (!preferencesReadable(homeDir)) {
        return true; // the client starts with its defaults
    }
    AppPath::Dirs dirs;
    dirs.home = homeDir;
    storage::Preferences preferences(AppPath(dirs).sharedPreferencesPath());
    Config config;
    config.patchClashConfig.mixedPort = port;
    return QCoro::waitFor(storeConfig(preferences, config));
}

QString standInCoreRecord(const QString& homeDir)
{
    return QDir(homeDir).filePath(QStringLiteral("demo-core-record.json"));
}

bool configureStandInCore(const DemoAddress& address, const QString& homeDir)
{
    // The core's first port is the client's stored mixed port. The stand-in then follows the port as the real core
    // does (its port knob 0): the one of the configuration the client writes for each set-up (opened with the
    // client's own keys) and the one of each updateConfig.
    qint64 port = ClashConfig().mixedPort;
    if (preferencesReadable(homeDir)) {
        AppPath::Dirs dirs;
        dirs.home = homeDir;
        storage::Preferences preferences(AppPath(dirs).sharedPreferencesPath());
        if (const std::optional<Json> stored = QCoro::waitFor(storedConfig(preferences))) {
            const Json& value = jsonField(jsonField(*stored, "patchClashConfig"), "mixed-port");
            if (value.is_number_integer()) {
                port = value.get<qint64>();
            }
        }
    }
    // The subscription's own port line gives way to the client's, as in the configuration the client writes.
    QString text = QString::fromUtf8(address.subscriptionConfig());
    text.remove(QRegularExpression(QStringLiteral("^mixed-port:.*\n"), QRegularExpression::MultilineOption));
    text.prepend(QStringLiteral("mixed-port: %1\n").arg(port));
    const QString config = QDir(homeDir).filePath(QStringLiteral("demo-core-config.yaml"));
    QFile file(config);
    if (!QDir().mkpath(homeDir) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(text.toUtf8()) < 0) {
        return false;
    }
    file.close();
    qputenv("KORVEL_FAKE_CORE_KNOBS",
            QByteArray::fromStdString(Json{{"mixedPort", 0},
                                           {"configFile", config.toStdString()},
                                           {"recordFile", standInCoreRecord(homeDir).toStdString()},
                                           {"sealKeys",
                                            {{"key", storage::configDiskEncryptionKey().toHex().toStdString()},
                                             {"mask", storage::derivedDiskXorKey().toHex().toStdString()}}}}
                                          .dump()));
    return true;
}

QByteArray startGreeting()
{
    return QByteArray("Korvel demo: sign in as ") + kDemoEmail
           + "; the sign-in page is prefilled with its password (README.md names it)";
}

bool rememberDemoAccount(const QString& homeDir)
{
    if (!QDir().mkpath(homeDir)) {
        return false;
    }
    if (!preferencesReadable(homeDir)) {
        return true; // the sign-in page then starts empty
    }
    AppPath::Dirs dirs;
    dirs.home = homeDir;
    const AppPath paths(dirs);
    storage::Preferences preferences(paths.sharedPreferencesPath());
    const storage::PrefsCipher cipher;
    storage::SecurePreferences secure(preferences, cipher);
    if (QCoro::waitFor(secure.getString(QStringLiteral("email"))).has_value()) {
        return true;
    }
    return QCoro::waitFor(secure.setString(QStringLiteral("email"), QString::fromUtf8(kDemoEmail)))
           && QCoro::waitFor(secure.setString(QStringLiteral("password"), QString::fromUtf8(kDemoPassword)));
}

} // namespace korvel::demo
