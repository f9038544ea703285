// The preference file as the client finds it at start-up, damaged or whole: loaded from disk (a file that is not a
// JSON object must be moved aside byte for byte and the store start empty), its configuration document read or, in
// the previous format, converted (profiles, rules and scripts under a scratch home), and every entry read through
// the encrypted-entry facade.

#include "fuzz_support.h"

#include "async/completion.h"
#include "base/errors.h"
#include "models/app_state.h"
#include "models/config.h"
#include "profile/old_data_migration.h"
#include "storage/migration.h"
#include "storage/preferences.h"
#include "storage/prefs_cipher.h"
#include "storage/secure_preferences.h"
#include "util/app_path.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace korvel {
namespace {

QCoro::Task<MigrationData> convert(Json configMap, AppPath paths)
{
    co_return profile::oldToNow(std::move(configMap), paths);
}

QCoro::Task<Config> restore(MigrationData data)
{
    co_return data.configMap.is_object() ? Config::realFromJson(data.configMap) : Config{};
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QCoro::Task<> startUp(storage::Preferences& preferences, const AppPath& paths, QByteArray input)
{
    const bool loaded = co_await preferences.isInit();
    KORVEL_FUZZ_CHECK(loaded);
    const std::optional<QString> damagedCopy = co_await preferences.damagedCopy();
    const std::optional<Json> whole = fuzz::parseJsonInput(reinterpret_cast<const std::uint8_t*>(input.constData()),
                                                           static_cast<std::size_t>(input.size()));
    if (whole && whole->is_object()) {
        KORVEL_FUZZ_CHECK(!damagedCopy);
    } else {
        KORVEL_FUZZ_CHECK(damagedCopy && contentOf(*damagedCopy) == input);
    }

    std::optional<Json> configMap = co_await preferences.getConfigMap();
    const storage::Migration::Converter converter = [paths](Json map) { return convert(std::move(map), paths); };
    storage::Migration migration(preferences, converter);
    const storage::Migration::Callback callback = [](MigrationData data) { return restore(std::move(data)); };
    try {
        const Config config = co_await migration.migrationIfNeeded(std::move(configMap), callback);
        (void)config;
    } catch (const Error&) {
        // A document of the previous format with a value of the wrong kind is refused.
    }

    static const storage::PrefsCipher cipher;
    storage::SecurePreferences secure(preferences, cipher);
    const QStringList keys = co_await preferences.keys();
    for (const QString& key : keys) {
        const auto value = co_await secure.getString(key);
        (void)value;
    }
}

} // namespace
} // namespace korvel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QTemporaryDir scratch;
    const QString home = scratch.path() + QStringLiteral("/home");
    QDir(home).removeRecursively();
    QDir().mkpath(home);
    const korvel::AppPath paths({home, home, home, home});
    {
        QFile file(paths.sharedPreferencesPath());
        KORVEL_FUZZ_CHECK(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    korvel::storage::Preferences preferences(paths.sharedPreferencesPath());
    // The wait cannot fail, so an unexpected exception is rethrown here as a finding instead of a hang.
    const korvel::Future<> started =
        korvel::startFuture(korvel::startUp(preferences, paths, korvel::fuzz::bytes(data, size)));
    QCoro::waitFor(korvel::firstSettled(nullptr, 0, started));
    started.result();
    return 0;
}
