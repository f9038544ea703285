#pragma once

// Start-up's load of the stored configuration. A store of the current format (version 1) is read directly; a
// store of the previous format (version absent) has its document converted, with the old core patch folded in,
// and the result handed to start-up's callback, which restores the database and saves the configuration; the
// store is then marked current. A current-format document that cannot be read is kept aside under
// kUnreadableConfigKey and the defaults are used; nothing else in the store is touched.

#include "base/json.h"
#include "models/app_state.h"
#include "models/config.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace korvel::storage {

class Preferences;

class Migration {
public:
    static constexpr QLatin1StringView kUnreadableConfigKey{"config_unreadable"};

    // Converts a previous-format document (the background conversion of older data).
    using Converter = std::function<QCoro::Task<MigrationData>(Json configMap)>;
    // Builds the Config from the data, restores the records and saves the Config.
    using Callback = std::function<QCoro::Task<Config>(MigrationData data)>;

    // preferences must outlive this object.
    Migration(Preferences& preferences, Converter oldToNow);

    // configMap is the stored "config" object, or none. Failures of the conversion, the callback or the read of
    // a converted document pass to the caller, and the version is then not written.
    QCoro::Task<Config> migrationIfNeeded(std::optional<Json> configMap, Callback callback);

private:
    QCoro::Task<> keepUnreadableAside(Json configMap, QString reason);

    Preferences& _preferences;
    Converter _oldToNow;
};

} // namespace korvel::storage
