/*
 * Builds a colour scheme for each row of a reference table and compares its roles one by one,
 * allowing one step per channel. A row holds the inputs and the expected colours, and the shared
 * list of roles gives the order in which both sides are read.
 */
#include "material/scheme.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace korvel::material {
namespace {

struct ReferenceRow {
    Argb seed;
    Variant variant;
    bool dark;
    double contrast;
    // Matched by index with schemeRoles, so a role added or moved there needs the same change in
    // the table.
    std::array<Argb, 46> roles;
};

const ReferenceRow referenceRows[] = {
#include "reference/scheme_table.inc"
};

int channelDistance(Argb a, Argb b)
{
    int worst = 0;
    for (int shift = 0; shift <= 24; shift += 8) {
        worst =
            std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    }
    return worst;
}

TEST(Scheme, EveryRoleMatchesTheReferenceWithinOnePerChannel)
{
    // At least 360 rows have to be there (20 x 9 x 2), otherwise a shortened table would pass.
    ASSERT_GE(std::size(referenceRows), 20u * 9u * 2u);
    int mismatches = 0;
    for (const ReferenceRow& row : referenceRows) {
        const Scheme scheme = schemeFromSeed(row.seed, row.variant, row.dark, row.contrast);
        EXPECT_EQ(scheme.dark, row.dark);
        for (std::size_t i = 0; i < schemeRoles.size(); ++i) {
            const Argb ours = scheme.*schemeRoles[i].member;
            // A mismatch is reported without ending the test, so one run lists all the roles that
            // are off.
            if (channelDistance(ours, row.roles[i]) > 1) {
                ++mismatches;
                ADD_FAILURE() << std::hex << "seed 0x" << row.seed << " variant " << static_cast<int>(row.variant)
                              << (row.dark ? " dark" : " light") << " contrast " << row.contrast << ": "
                              << schemeRoles[i].name << " is 0x" << ours << ", reference 0x" << row.roles[i];
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(Scheme, SeedAlphaIsIgnored)
{
    EXPECT_EQ(schemeFromSeed(0x006750A4, Variant::content, true), schemeFromSeed(0xFF6750A4, Variant::content, true));
}

} // namespace
} // namespace korvel::material
