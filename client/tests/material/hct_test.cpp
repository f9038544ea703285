/*
 * Compares the colour conversion, the solver and the harmonizing of colours with reference tables,
 * and then tests their rules on a few chosen colours. Conversion has to agree almost exactly,
 * while solved and harmonized colours may be one step off in a channel. The tables are included as
 * initialisers, so the field order of the row types is part of their format.
 */
#include "material/blend.h"
#include "material/hct.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace korvel::material {
namespace {

struct HctRow {
    Argb argb;
    double hue;
    double chroma;
    double tone;
};
const HctRow hctRows[] = {
#include "reference/hct_table.inc"
};

struct SolveRow {
    double hue;
    double chroma;
    double tone;
    Argb argb;
};
const SolveRow solveRows[] = {
#include "reference/solve_table.inc"
};

struct HarmonizeRow {
    Argb design;
    Argb source;
    Argb harmonized;
};
const HarmonizeRow harmonizeRows[] = {
#include "reference/harmonize_table.inc"
};

// Gives the largest difference in any of the four channels, alpha included: 0xFF102030 and
// 0xFF112233 differ by 3, 2, 1 and 0, so the result is 3. The casts to int let a difference go
// below zero before std::abs.
int channelDistance(Argb a, Argb b)
{
    int worst = 0;
    for (int shift = 0; shift <= 24; shift += 8) {
        worst =
            std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    }
    return worst;
}

TEST(Hct, HueChromaAndToneOfColoursMatchTheReference)
{
    for (const HctRow& row : hctRows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.argb);
        const Hct hct = Hct::fromArgb(row.argb);
        EXPECT_NEAR(hct.hue(), row.hue, 1e-6);
        EXPECT_NEAR(hct.chroma(), row.chroma, 1e-6);
        EXPECT_NEAR(hct.tone(), row.tone, 1e-6);
        // A colour made from an ARGB value must give back that very value, without tolerance.
        EXPECT_EQ(hct.argb(), row.argb);
    }
}

TEST(Hct, SolvedColoursMatchTheReferenceInAndOutOfGamut)
{
    for (const SolveRow& row : solveRows) {
        SCOPED_TRACE(testing::Message() << row.hue << " " << row.chroma << " " << row.tone);
        EXPECT_LE(channelDistance(Hct::from(row.hue, row.chroma, row.tone).argb(), row.argb), 1)
            << std::hex << Hct::from(row.hue, row.chroma, row.tone).argb() << " vs " << row.argb;
    }
}

TEST(Hct, SolvedColourKeepsToneAndNeverExceedsTheAskedChroma)
{
    const Hct blue = Hct::from(282.0, 200.0, 50.0); // far outside sRGB: the most chroma the gamut has there
    EXPECT_NEAR(blue.tone(), 50.0, 0.5);
    EXPECT_LT(blue.chroma(), 200.0);
    EXPECT_GT(blue.chroma(), 60.0);
    const Hct muted = Hct::from(282.0, 16.0, 50.0); // inside sRGB: exactly what was asked
    EXPECT_NEAR(muted.chroma(), 16.0, 0.5);
    EXPECT_NEAR(muted.hue(), 282.0, 2.0); // 8-bit channels move a low chroma's hue a little
}

TEST(Blend, HarmonizedColoursMatchTheReference)
{
    for (const HarmonizeRow& row : harmonizeRows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.design << " towards " << row.source);
        EXPECT_LE(channelDistance(harmonize(row.design, row.source), row.harmonized), 1);
    }
}

TEST(Blend, HarmonizeTurnsAtMostFifteenDegreesAndKeepsChromaAndTone)
{
    const Hct green = Hct::fromArgb(0xFF4CAF50);
    // A source 10 degrees away lies under the cap: the design colour turns half the difference,
    // about 5 degrees.
    const Hct nearSource = Hct::from(green.hue() + 10.0, 40.0, 50.0);
    // Half of 120 degrees would be 60, so here the limit of 15 applies, in the negative direction.
    const Hct farSource = Hct::from(green.hue() - 120.0, 40.0, 50.0);

    const Hct halfWay = Hct::fromArgb(harmonize(0xFF4CAF50, nearSource.argb()));
    // Uses the hue read back from the source, as solving into 8-bit channels may have moved it
    // slightly from the one asked for.
    EXPECT_NEAR(halfWay.hue(), green.hue() + (nearSource.hue() - green.hue()) / 2.0, 1.0);
    const Hct capped = Hct::fromArgb(harmonize(0xFF4CAF50, farSource.argb()));
    EXPECT_NEAR(capped.hue(), green.hue() - 15.0, 1.0);
    EXPECT_NEAR(capped.chroma(), green.chroma(), 1.0);
    EXPECT_NEAR(capped.tone(), green.tone(), 0.5);
    EXPECT_EQ(harmonize(0xFF4CAF50, 0xFF4CAF50), 0xFF4CAF50u);
}

} // namespace
} // namespace korvel::material
