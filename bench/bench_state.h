#pragma once

// State the screen benchmarks share: the profile list without a database behind it.

#include "providers/database_providers.h"

namespace korvel::bench {

class NoProfiles : public providers::Profiles {
public:
    QList<Profile> build(state::Ref&) override { return {}; }
};

} // namespace korvel::bench
