#pragma once

// The support pages' tests' set-up: the ticket desk's stand-in panel signed in, and an English page environment
// over it on the manual clock; each test adds the callbacks it records.

#include "pages/support/support_env.h"
#include "pages/support/ticket_desk.h"

#include <gtest/gtest.h>

#include <optional>

namespace korvel::support::testing {

class SupportPagesFixture : public ::testing::Test {
protected:
    SupportPagesFixture() : desk(clock)
    {
        env.api = &desk.api;
        env.clock = &clock;
        env.localeSetting = [] { return std::optional<QString>(QStringLiteral("en")); };
    }

    ManualClock clock{1'000'000};
    TicketDesk desk;
    SupportEnv env;
};

} // namespace korvel::support::testing
