#include "storage/migration.h"

#include "util/common_print.h"
#include "storage/preferences.h"

namespace korvel::storage {

namespace {

const QString kConfigKey = QStringLiteral("config");

bool isPreviousFormat(const std::optional<Json>& configMap)
{
    if (!configMap) {
        return false;
    }
    const auto it = configMap->find("proxiesStyle");
    return it != configMap->end() && !it->is_null();
}

} // namespace

Migration::Migration(Preferences& preferences, Converter oldToNow)
    : _preferences(preferences), _oldToNow(std::move(oldToNow))
{
}

QCoro::Task<Config> Migration::migrationIfNeeded(std::optional<Json> configMap, Callback callback)
{
    if (!configMap) {
        // Stored text that is not a JSON object is unreadable too; left in place, the next save would replace it.
        const auto raw = co_await _preferences.getString(kConfigKey);
        if (raw && !raw->isEmpty()) {
            co_await keepUnreadableAside(Json(), QStringLiteral("not a JSON object"));
        }
    }
    int version = co_await _preferences.getVersion();
    if (version == Preferences::kCurrentVersion) {
        QString failure;
        try {
            co_return Config::realFromJson(configMap ? *configMap : Json());
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!isPreviousFormat(configMap)) {
            co_await keepUnreadableAside(configMap.value_or(Json()), failure);
            co_return Config{};
        }
        version = 0;
    }

    MigrationData data;
    if (configMap) {
        data.configMap = *configMap;
    }
    bool patchFolded = false;
    if (version == 0 && configMap) {
        Json old = *configMap;
        auto patch = co_await _preferences.getClashConfigMap();
        if (patch) {
            old["patchClashConfig"] = std::move(*patch);
            patchFolded = true;
        }
        data = co_await _oldToNow(std::move(old));
    }
    Config config = co_await callback(std::move(data));
    // The old patch goes only once its conversion is stored; a failed run converts it again at the next start.
    if (patchFolded) {
        co_await _preferences.clearClashConfig();
    }
    co_await _preferences.setVersion();
    co_return config;
}

// Clearing the whole store here would also drop the session and every encrypted entry; only the document goes.
QCoro::Task<> Migration::keepUnreadableAside(Json configMap, QString reason)
{
    const auto raw = co_await _preferences.getString(kConfigKey);
    co_await _preferences.setString(kUnreadableConfigKey, raw.value_or(dumpJson(configMap)));
    co_await _preferences.remove(kConfigKey);
    CommonPrint::log(QStringLiteral("stored configuration unreadable (%1); kept under \"%2\", using the defaults")
                         .arg(reason, kUnreadableConfigKey),
                     LogLevel::warning);
}

} // namespace korvel::storage
