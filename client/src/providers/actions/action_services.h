#pragma once

// The services every action object works with, handed over by reference by the composition root. None is owned
// here; all outlive the actions.

#include "async/clock.h"
#include "util/app_path.h"
#include "util/debouncer.h"
#include "providers/actions/actions_shell.h"
#include "state/container.h"

#include <QString>

#include <functional>

namespace korvel {
class ProfileFiles;
}

namespace korvel::core {
class CoreController;
class EmbeddedProxyService;
} // namespace korvel::core

namespace korvel::storage {
class Preferences;
class SecurePreferences;
} // namespace korvel::storage

namespace korvel::database {
class Database;
}

namespace korvel::l10n {
class AppLocalizations;
}

namespace korvel::actions {

struct ActionServices {
    state::Container& container;
    core::CoreController& core;
    ProfileFiles& profileFiles;
    storage::Preferences& preferences;
    storage::SecurePreferences& securePreferences;
    database::Database& database;
    const AppPath& paths;
    Debouncer& debouncer;
    Clock& clock;
    ActionsShell& shell;
    // The texts of the language in force.
    std::function<const l10n::AppLocalizations&()> texts;
    // The application's version, for the subscription User-Agent.
    QString appVersion;
    // Told when a profile set-up replaced the core's configuration; null when there is none.
    core::EmbeddedProxyService* fallbackProxy = nullptr;
};

} // namespace korvel::actions
