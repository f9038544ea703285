#pragma once

// The configuration the core is told to apply: the current profile's configuration (after its override script
// and the landing proxy) with the user's settings and the client's fixed demands written over it: no external
// access to the core, the user's ports, switches, TUN, DNS, geo sources, User-Agent and hosts, provider files
// kept under the profiles' providers folder, and the profile's added or own rules and own proxy groups.
//
// A value of the wrong kind where a map, a list or a text is needed fails with TypeError; rules that cannot be
// injected are left out and counted on the diagnostic console.

#include "base/json.h"
#include "profile/helper_port.h"
#include "models/app_state.h"

#include <QCoroTask>

namespace korvel::profile {

// The core runs as the user the helper serves and its mixed port carries any local program's connections, so the real
// profile's rules start with these: the helper's port (kHelperServicePort) refused on the loopback addresses of both
// families and the name localhost.
QList<QString> helperPortRejections();

// The builder itself; the state's configuration is taken over, not copied.
Json makeRealProfile(MakeRealProfileState state);

// makeRealProfile on a background worker.
QCoro::Task<Json> makeRealProfileTask(MakeRealProfileState state);

} // namespace korvel::profile
