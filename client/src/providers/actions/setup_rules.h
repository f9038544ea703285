#pragma once

// The pure steps of applying a profile: the landing proxy woven into a configuration, and what a setupConfig
// answer means.

#include "base/enumeration.h"
#include "base/json.h"

#include <QString>

namespace korvel::storage {
class PrefsCipher;
}

namespace korvel::actions {

// The preference entry the landing-proxy settings write (encrypted).
inline const QString kLandingProxyKey = QStringLiteral("landing_proxy");

// Every proxy of config gets a twin ("<name> → <label>") that dials the active landing proxy through it;
// ordinary groups point at the twins, GLOBAL offers the twins, DIRECT and its former REJECT members (a GLOBAL
// select group is added when there is none). storeText is the landing-proxy store's JSON; without an active,
// usable item config comes back unchanged. defaultLabel names a landing proxy without a label; cipher opens the
// stored password (the preference entries' cipher). Throws on a store text that is not a JSON object.
Json injectLandingProxy(Json config, const QString& storeText, const QString& defaultLabel,
                        const storage::PrefsCipher& cipher);

KORVEL_ENUM(SetupAnswer, accepted, notInitialized, missingFile, fatal)

// What the core's answer to setupConfig says: empty is accepted; "not initialized" asks for initClash first;
// a configuration file that is not there (yet); anything else fails the set-up.
SetupAnswer classifySetupAnswer(const QString& answer);

} // namespace korvel::actions
