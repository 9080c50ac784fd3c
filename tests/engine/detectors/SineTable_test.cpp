/*
 * Checks the 256-entry sine table against its formula, the oscillator's sine and cosine lookups,
 * which use the top byte of a 16-bit phase, and the packed sine/cosine pairs.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/detectors/SineTable.h"

namespace {

TEST(SineTable, EntriesFollowTheFormula) {
    for (int i = 0; i < 256; ++i) {
        const long double v = 128.0L + 127.5L * std::sin(2.0L * 3.14159265358979323846264338327950288L * i / 256.0L);
        // The tiny offset keeps floor from dropping a value that rounding error puts just under an
        // integer, such as 128 at index 0.
        EXPECT_EQ(g_SineTable[i], static_cast<int>(std::floor(v + 1e-12L))) << i;
    }
    EXPECT_EQ(g_SineTable[0], 128);
    EXPECT_EQ(g_SineTable[64], 255);
    EXPECT_EQ(g_SineTable[128], 128);
    EXPECT_EQ(g_SineTable[192], 0);
}

TEST(SineTable, EveryPhaseReadsItsSineAndCosineInsideTheTable) {
    // Phases of the last quarter wrap to the start of the table for their cosine.
    for (int p = 0; p < 65536; ++p) {
        const uint16_t phase = static_cast<uint16_t>(p);
        // The phase's top 8 bits pick the entry, so each run of 256 phases shares one value.
        const int index = p >> 8;
        ASSERT_EQ(osc::Sine(phase), g_SineTable[index] - 128) << p;
        ASSERT_EQ(osc::Cosine(phase), g_SineTable[(index + 64) % 256] - 128) << p;
        const uint32_t pair = osc::g_SineCosine.entry[index];
        ASSERT_EQ(static_cast<int16_t>(pair & 0xFFFF), osc::Sine(phase)) << p;
        ASSERT_EQ(static_cast<int16_t>(pair >> 16), osc::Cosine(phase)) << p;
        // The cosine is the sine a quarter period on, within the table's rounding.
        ASSERT_NEAR(osc::Cosine(phase), 127.5 * std::cos(2 * 3.14159265358979323846 * index / 256.0), 1.0) << p;
    }
}

TEST(SineTable, OscillatorWrapsItsPhase) {
    osc::COscillator o;
    o.step = 60000;
    o.Advance();
    o.Advance();
    // Two steps of 60000 make 120000, which wraps modulo 65536 to 54464.
    EXPECT_EQ(o.phase, static_cast<uint16_t>(120000 - 65536));
    EXPECT_EQ(o.Sin(), osc::Sine(o.phase));
    EXPECT_EQ(o.Cos(), osc::Cosine(o.phase));
    EXPECT_EQ(o.Byte(), g_SineTable[o.phase >> 8]);
}

}  // namespace
