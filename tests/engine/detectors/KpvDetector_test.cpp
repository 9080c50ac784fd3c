#include <gtest/gtest.h>

#include "DetectorFeed.h"

namespace {

using namespace sigkit;

constexpr int kBlock = CKpvDetector::kBlockSamples;

// What the detector shows after each block of 252 samples.
struct Block {
    bool present1, present2;
    int run1;
    int checkTone;
    bool busy, long1, long2, answered;
};

std::vector<Block> Feed(CKpvDetector& kpv, const Audio& audio) {
    std::vector<Block> blocks;
    const std::vector<uint16_t> line = ToRecorder(audio);
    int inBlock = 0;
    for (uint16_t v : line) {
        kpv.AddSample(ProgressForm(v));
        if (++inBlock < kBlock) continue;
        inBlock = 0;
        blocks.push_back({kpv.IsPresent(1), kpv.IsPresent(2), kpv.GetRun(1), kpv.CheckTone(), kpv.IsBusy(),
                          kpv.m_bLongTone1 != 0, kpv.m_bLongTone2 != 0, kpv.m_bAnswered != 0});
    }
    return blocks;
}

// A detector as the dialler leaves it after dialling: reset, armed, gap limit of `gapSeconds`.
void Arm(CKpvDetector& kpv, int gapSeconds = 5) {
    kpv.m_nGapLimit = gapSeconds * CKpvDetector::kBlocksPerSecond;
    kpv.Reset();
    kpv.m_bArmed = 1;
}

int FirstBlock(const std::vector<Block>& blocks, bool (*pred)(const Block&)) {
    for (size_t i = 0; i < blocks.size(); ++i)
        if (pred(blocks[i])) return static_cast<int>(i);
    return -1;
}

TEST(KpvDetector, FrequenciesAndTheirSteps) {
    CKpvDetector kpv;
    EXPECT_EQ(kpv.GetStep(1), 2321);  // 425 Hz
    EXPECT_EQ(kpv.GetStep(2), 1774);  // 325 Hz
    kpv.SetFreq2(345);
    EXPECT_EQ(kpv.GetStep(2), 1884);
    kpv.SetFreq1(0);
    EXPECT_EQ(kpv.GetStep(1), 0);
    kpv.SetFreq1(-5);
    EXPECT_EQ(kpv.GetStep(1), 0);
    kpv.SetFreq1(1e9);
    EXPECT_EQ(kpv.GetStep(1), 65535);
}

TEST(KpvDetector, AContinuousToneIsADialToneAfterSixtyBlocks) {
    CKpvDetector kpv;
    kpv.Reset();
    const auto blocks = Feed(kpv, Tone(425, -10, 3000));
    const int present = FirstBlock(blocks, [](const Block& b) { return b.present1; });
    ASSERT_GE(present, 0);
    EXPECT_LE(present, 5);  // at most 5 on-blocks
    const int dial = FirstBlock(blocks, [](const Block& b) { return b.checkTone == 60; });
    EXPECT_EQ(dial, present + 61);
    for (int i = dial; i < static_cast<int>(blocks.size()); ++i) EXPECT_EQ(blocks[i].checkTone, 60);
    EXPECT_FALSE(blocks.back().busy);
}

// The dialler's wait for the next dial tone after a digit counts only the blocks evaluated
// after the digit went out: a tone that sounded before it (an exchange's tone the digit
// ended, whose end the feeding thread has not reached yet) is no dial tone, however long.
TEST(KpvDetector, AToneCountsAsTheNextDialToneOnlyForTheBlocksAfterTheDigit) {
    struct Case {
        const char* what;
        int beforeMs;   // the tone sounding before the digit (0: silence)
        int afterMs;    // then the tone after it, without a break
        int gapMs;      // or: silence after the digit, then the tone
        bool dialTone;  // CheckToneSince() at the end
    };
    const Case cases[] = {
        {"a long tone before the digit, going on 40 blocks after", 3000, 840, 0, false},
        {"a long tone before the digit, going on 70 blocks after", 3000, 1470, 0, true},
        {"silence before; a new tone of 70 blocks after a break", 0, 0, 1470, true},
        {"a tone before; a new tone of 40 blocks after a break", 3000, 0, 840, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CKpvDetector kpv;
        kpv.Reset();
        if (c.beforeMs) Feed(kpv, Tone(425, -10, c.beforeMs));
        const int64_t since = kpv.Blocks();
        EXPECT_EQ(kpv.CheckToneSince(-1), kpv.CheckTone());
        if (c.beforeMs) {
            EXPECT_EQ(kpv.CheckToneSince(since), 0) << "the tone before the digit counted";
        }
        if (c.afterMs) Feed(kpv, Tone(425, -10, c.afterMs));
        if (c.gapMs) {
            Feed(kpv, Silence(300));
            Feed(kpv, Tone(425, -10, c.gapMs));
        }
        EXPECT_EQ(kpv.CheckToneSince(since), c.dialTone ? CKpvDetector::kToneReport : 0);
        if (c.afterMs) {
            EXPECT_EQ(kpv.CheckTone(), CKpvDetector::kToneReport) << "the tone is long as such";
        }
    }
}

TEST(KpvDetector, FourOffBlocksEndTheTone) {
    CKpvDetector kpv;
    kpv.Reset();
    Feed(kpv, Tone(425, -10, 1000));
    ASSERT_TRUE(kpv.IsPresent(1));
    const auto blocks = Feed(kpv, Silence(300));
    const int gone = FirstBlock(blocks, [](const Block& b) { return !b.present1; });
    EXPECT_GE(gone, 3);  // the last on-block may straddle the end of the tone
    EXPECT_LE(gone, 4);
}

TEST(KpvDetector, BusyCadence) {
    // 0.35 s on, 0.35 s off: about 17 blocks each. Busy is set at the first change at which the
    // last six periods are all short, once the start value 30 has left them.
    CKpvDetector kpv;
    Arm(kpv);
    const auto blocks = Feed(kpv, Cadence(425, -10, 350, 350, 8));
    const int busy = FirstBlock(blocks, [](const Block& b) { return b.busy; });
    ASSERT_GE(busy, 0);
    // Six changes push 30 out of entries 4 to 9: the one just after the reset, the tone coming
    // on, then four periods of 17 blocks.
    EXPECT_GT(busy, 4 + 3 * 17);
    EXPECT_LE(busy, 4 + 4 * 17 + 2);
    for (int i = 4; i < 10; ++i) EXPECT_LE(kpv.GetHistory(1, i), 25);
    EXPECT_FALSE(blocks.back().long1);  // no period is a long tone
    EXPECT_FALSE(blocks.back().answered);
}

TEST(KpvDetector, RingBackAndAnswer) {
    CKpvDetector kpv;
    Arm(kpv, 5);  // 240 blocks
    // 1 s on, 4 s off, three times: the pauses (about 190 blocks) are no answer.
    auto blocks = Feed(kpv, Cadence(425, -10, 1000, 4000, 3));
    const int longTone = FirstBlock(blocks, [](const Block& b) { return b.long1; });
    ASSERT_GE(longTone, 0);
    EXPECT_LE(longTone, 5 + 27);
    EXPECT_EQ(kpv.m_bArmed, 0);
    EXPECT_EQ(FirstBlock(blocks, [](const Block& b) { return b.answered || b.busy || b.checkTone != 0; }), -1);
    // The called party answers: the ring-back stays away. 240 blocks after its end (4 s of it
    // have passed already) the call counts as answered.
    blocks = Feed(kpv, Silence(2000));
    const int answered = FirstBlock(blocks, [](const Block& b) { return b.answered; });
    ASSERT_GE(answered, 0);
    EXPECT_NEAR(answered + 4000 / 21, 241 + 4, 6);
}

TEST(KpvDetector, AShortBurstDoesNotEndARingBackPause) {
    CKpvDetector kpv;
    Arm(kpv, 5);
    const Audio ring = Tone(425, -10, 1000);
    // A pause of 3 s, a burst of 0.3 s (present for fewer than 20 blocks), then quiet: the pause
    // counts from its start, so the answer comes 240 blocks after the ring-back, not after the burst.
    const auto blocks = Feed(kpv, Concat({ring, Silence(3000), Tone(425, -10, 300), Silence(6000)}));
    const int ringEnd = 1000 / 21 + 4;
    const int answered = FirstBlock(blocks, [](const Block& b) { return b.answered; });
    ASSERT_GE(answered, 0);
    EXPECT_NEAR(answered - ringEnd, 241, 6);

    // A burst of 1 s (longer than 20 blocks) is a new ring-back tone: the pause starts again.
    CKpvDetector other;
    Arm(other, 5);
    const auto blocks2 = Feed(other, Concat({ring, Silence(3000), Tone(425, -10, 1000), Silence(6000)}));
    const int answered2 = FirstBlock(blocks2, [](const Block& b) { return b.answered; });
    EXPECT_NEAR(answered2 - (ringEnd + 4000 / 21 + 1), 241, 6);
}

TEST(KpvDetector, ToneTwoOnlyWhenItTakesPart) {
    const Audio signals[] = {Tone(345, -10, 3000), Cadence(345, -10, 350, 350, 8),
                             Concat({Cadence(345, -10, 1000, 4000, 1), Silence(7000)})};
    for (const Audio& s : signals) {
        CKpvDetector kpv;
        kpv.SetFreq2(345);
        Arm(kpv, 5);
        for (const Block& b : Feed(kpv, s)) {
            EXPECT_EQ(b.checkTone, 0);
            EXPECT_FALSE(b.busy || b.long1 || b.long2 || b.answered);
        }
    }
    // Taking part: a continuous 345 Hz tone is a dial tone after 40 blocks; its ring-back cadence
    // sets the long tone 2 and, once it stays away, the answer.
    CKpvDetector kpv;
    kpv.SetFreq2(345);
    kpv.m_bUseFreq2 = 1;
    kpv.Reset();
    auto blocks = Feed(kpv, Tone(345, -10, 2000));
    const int present = FirstBlock(blocks, [](const Block& b) { return b.present2; });
    ASSERT_GE(present, 0);
    EXPECT_LE(present, 4);
    EXPECT_EQ(FirstBlock(blocks, [](const Block& b) { return b.checkTone == 60; }), present + 41);
    Arm(kpv, 5);
    blocks = Feed(kpv, Concat({Tone(345, -10, 1000), Silence(7000)}));
    EXPECT_TRUE(blocks.back().long2);
    EXPECT_FALSE(blocks.back().long1);
    EXPECT_TRUE(blocks.back().answered);
}

TEST(KpvDetector, RunsStopAtSixHundredBlocks) {
    CKpvDetector kpv;
    Arm(kpv, 13);  // 624 blocks: never reached
    Feed(kpv, Tone(425, -10, 15000));
    EXPECT_EQ(kpv.GetRun(1), 600);
    EXPECT_TRUE(kpv.m_bLongTone1);
    Feed(kpv, Silence(20000));
    EXPECT_EQ(kpv.GetRun(1), 600);
    EXPECT_FALSE(kpv.m_bAnswered);

    CKpvDetector shorter;
    shorter.m_nGapLimit = 599;
    shorter.Reset();
    shorter.m_bArmed = 1;
    Feed(shorter, Concat({Tone(425, -10, 2000), Silence(14000)}));
    EXPECT_TRUE(shorter.m_bAnswered);
}

TEST(KpvDetector, ResetKeepsTheConfiguration) {
    CKpvDetector kpv;
    kpv.SetFreq1(400);
    kpv.SetFreq2(345);
    kpv.m_bUseFreq2 = 1;
    kpv.m_nGapLimit = 100;
    Arm(kpv, 2);
    Feed(kpv, Cadence(400, -10, 350, 350, 8));
    ASSERT_TRUE(kpv.IsBusy());
    kpv.m_bAnswered = 1;
    kpv.Reset();
    EXPECT_FALSE(kpv.IsBusy());
    EXPECT_EQ(kpv.m_bAnswered, 0);
    EXPECT_EQ(kpv.m_bArmed, 0);
    EXPECT_EQ(kpv.m_bLongTone1, 0);
    EXPECT_EQ(kpv.m_nGapLimit, 96);
    EXPECT_EQ(kpv.m_bUseFreq2, 1);
    EXPECT_EQ(kpv.GetStep(1), 2184);  // 400 Hz
    EXPECT_EQ(kpv.GetRun(1), 1);
    EXPECT_EQ(kpv.GetHistory(1, 9), 30);
}

}  // namespace
