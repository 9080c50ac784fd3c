// The recording warning "greeting" holds the line while it plays and lets it go
// when it ends, so that a caller who hangs up afterwards ends the call.
#include <gtest/gtest.h>

#include "LineRig.h"
#include "engine/lines/LineTones.h"

TEST(GreetingRelease, TheLineIsLetGoWhenTheGreetingEnds) {
    linetest::LineRig rig;
    auto r = linetest::TestRecord(1);
    r.antictc = 2;
    rig.Configure(r);
    std::lock_guard<std::mutex> lock(rig.line.Mutex());
    CPhoneLine& line = rig.line;
    line.StartWarning(false);  // after 0.25 s
    long played = 0;
    bool seizedWhilePlaying = true;
    for (long t = 0; t < 3000 + linetone::kWarningSoundSamples; ++t) {
        uint8_t s;
        if (line.NextWarningSample(3, s)) {
            ++played;
            if (played < linetone::kWarningSoundSamples && line.m_nSeized != kLineSeized) seizedWhilePlaying = false;
        }
    }
    EXPECT_EQ(played, linetone::kWarningSoundSamples);
    EXPECT_TRUE(seizedWhilePlaying);
    EXPECT_EQ(line.m_nWarnCountdown, -1);
    EXPECT_EQ(line.m_nSeized, 0);
}
