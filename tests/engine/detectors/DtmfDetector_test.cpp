#include <gtest/gtest.h>

#include "DetectorFeed.h"

namespace {

using namespace sigkit;

constexpr int kDecision = CDtmfDetector::kDecisionInterval;

struct DtmfCase {
    const char* name;
    Audio signal;
    const char* expected;
};

std::vector<DtmfCase> Cases() {
    return {
        {"a long key is reported once", Concat({Silence(50), DtmfKey('1', 1500)}), "1"},
        {"a 20 ms break inside a key is bridged", Concat({DtmfKey('1', 300), Silence(20), DtmfKey('1', 300)}), "1"},
        // The integrators (time constant 256 samples, 21 ms) hold a loud key's energy above the
        // floors for some 40 ms after it ends: a 50 ms break is bridged as well, an 80 ms break
        // is a second press.
        {"a 50 ms break of a loud key is bridged", Concat({DtmfKey('1', 300), Silence(50), DtmfKey('1', 300)}), "1"},
        {"an 80 ms break makes a second press", Concat({DtmfKey('1', 300), Silence(80), DtmfKey('1', 300)}), "11"},
        {"a 50 ms break of a -30 dBm0 key is a second press",
         Concat({DtmfKey('1', 300, -30, -28), Silence(50), DtmfKey('1', 300, -30, -28)}), "11"},
        {"a new pair takes over without release", Concat({DtmfKey('1', 300), DtmfKey('2', 300)}), "12"},
        {"two low-group tones with one high", Tones({697, 770, 1209}, -9, 500), ""},
        {"two high-group tones with one low", Tones({697, 1209, 1336}, -9, 500), ""},
        {"a single tone", Tone(697, -8, 500), ""},
        {"silence", Silence(1000), ""},
        {"low-level noise", Noise(-40, 1000, 5), ""},
        {"a key 50 ms long is too short", Concat({DtmfKey('5', 50), Silence(300)}), ""},
        {"a key 100 ms long is enough", Concat({DtmfKey('5', 100), Silence(300)}), "5"},
        // On a quiet line what a key leaves in the integrators drains away, so the keys after the
        // first are recognised at low levels too.
        {"keys at -20/-18 dBm0 after each other", DtmfKeys("123", 150, 100, -20, -18), "123"},
        {"keys at -25/-23 dBm0 after each other", DtmfKeys("7#0", 150, 100, -25, -23), "7#0"},
        {"keys at -25 dBm0, both tones, after each other", DtmfKeys("7#0", 150, 100, -25, -25), "7#0"},
        // A weak key's own tones cancel now and then for a few samples: those short quiet runs
        // must not wear its integrators down.
        {"a lone key at -30 dBm0, both tones", Concat({Silence(50), DtmfKey('1', 300, -30, -30), Silence(300)}), "1"},
        {"all sixteen keys", DtmfKeys("123A456B789C*0#D", 120, 100), "123A456B789C*0#D"},
    };
}

TEST(DtmfDetector, CasesOfKeysAndNonKeys) {
    for (const DtmfCase& c : Cases()) {
        EXPECT_EQ(feed::Dtmf(c.signal), c.expected) << c.name;
    }
}

TEST(DtmfDetector, EveryLoneKeyAtMinus30Dbm0IsCaught) {
    // All but "*" (941 + 1209 Hz), which at this level stays below the floors with integrators
    // that never leak as well.
    const std::string keys = "123A456B789C0#D";
    for (char key : keys) {
        EXPECT_EQ(feed::Dtmf(Concat({Silence(100), DtmfKey(key, 200, -30, -30), Silence(200)})), std::string(1, key))
            << key;
    }
}

TEST(DtmfDetector, EveryKeyInASequenceAtMinus25Dbm0IsCaught) {
    const std::string keys = CDtmfDetector::kSymbols;
    EXPECT_EQ(feed::Dtmf(DtmfKeys(keys, 150, 100, -25, -25)), keys);
}

TEST(DtmfDetector, AKeyIsReportedAfterElevenDecisions) {
    // 697 + 1209 Hz from sample 0: the first decisions already see it, so "1" comes at the
    // 11th to 13th decision (92 to 108 ms), however long the key lasts.
    CDtmfDetector dtmf;
    const auto reports = feed::Dtmf(dtmf, DtmfKey('1', 2000));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].symbol, '1');
    EXPECT_GE(reports[0].sample, 11u * kDecision);
    EXPECT_LE(reports[0].sample, 13u * kDecision);
}

TEST(DtmfDetector, ResetWhileAKeyIsHeldReportsItAgainElevenDecisionsLater) {
    CDtmfDetector dtmf;
    auto first = feed::Dtmf(dtmf, DtmfKey('9', 300));
    ASSERT_EQ(feed::Symbols(first), "9");
    dtmf.Reset();
    EXPECT_EQ(dtmf.HeldSymbol(), -1);
    const auto again = feed::Dtmf(dtmf, DtmfKey('9', 300));
    ASSERT_EQ(feed::Symbols(again), "9");
    EXPECT_GE(again[0].sample, 11u * kDecision);
}

TEST(DtmfDetector, SilenceReleasesAHeldKey) {
    CDtmfDetector dtmf;
    ASSERT_EQ(feed::Symbols(feed::Dtmf(dtmf, DtmfKey('4', 200))), "4");
    EXPECT_EQ(dtmf.HeldSymbol(), 4);  // index of "4"
    // Once the energies fall below the floor the counters fall by one a decision: released at
    // the 4th decision below 8 at the latest; then the same key counts as a new press.
    feed::Dtmf(dtmf, Silence(300));
    EXPECT_EQ(dtmf.HeldSymbol(), -1);
    EXPECT_EQ(feed::Symbols(feed::Dtmf(dtmf, DtmfKey('4', 200))), "4");
}

TEST(DtmfDetector, ConstructionSetsTheStepsOfTheEightFrequencies) {
    CDtmfDetector dtmf;
    const uint16_t expected[8] = {3806, 4205, 4653, 5139, 6603, 7296, 8066, 8918};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(dtmf.Step(k), expected[k]) << k;
    EXPECT_EQ(dtmf.HeldSymbol(), -1);
}

}  // namespace
