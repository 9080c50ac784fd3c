// Call-progress tone detector of one telephone line (dial tone, ring-back, busy).
//
// Two tones are followed at once: tone 1, the exchange's tone (425 Hz by default), and tone 2,
// the tone of a private branch exchange in front of the line, which takes part only when
// m_bUseFreq2 is set. Each tone has a sign correlator (sine and cosine) over blocks of 252
// samples (21 ms, 48 blocks about a second), a presence hysteresis and a history of its last
// ten on and off periods. From them come the long continuous tone (CheckTone), the first long
// tone after dialling (m_bLongTone1/2, the ring-back), the end of the ring-back for longer than
// the gap limit (m_bAnswered) and the busy cadence (IsBusy).
//
// The samples of a block are kept (only whether each is positive matters) and correlated in one
// pass when the block is complete; nothing outside can see the correlators between two block
// evaluations, so the results are those of correlating sample by sample.
//
// Threads: the line's sample thread feeds it; the dialler and the call script read and set its
// flags from the writer thread and the gap limit is set from the user-interface thread. Every
// value read or set from outside the feeding thread is a single atomic word. Reset() and the
// frequency setters change several values and must not overlap AddSample(): the line serialises
// them with its own guard.
#pragma once
#include <atomic>
#include <cstdint>

class CKpvDetector {
public:
    static constexpr int kBlockSamples = 252;    // 21 ms at 12000 samples a second
    static constexpr int kBlocksPerSecond = 48;  // about
    static constexpr int32_t kOnEnergy = 10000;  // block energy above which a tone is on
    static constexpr int kHistory = 10;          // on/off periods kept per tone
    static constexpr int kRunMax = 600;          // a run stops counting at 600 blocks (12.6 s)
    static constexpr int kLongToneBlocks = 25;   // first tone longer than this after dialling
    static constexpr int kShortPeriodBlocks = 25;  // busy: the last six periods are all this short
    static constexpr int kBurstBlocks = 20;      // shorter bursts do not end a ring-back pause
    static constexpr int kDialTone1Blocks = 60;  // continuous tone 1 longer than this: dial tone
    static constexpr int kDialTone2Blocks = 40;  // continuous tone 2 longer than this: dial tone
    static constexpr int kToneReport = 60;       // CheckTone()'s value for a long continuous tone
    static constexpr double kStepPerHertz = 5.46125;  // phase step = hertz * 5.46125 (about 65536 / 12000)

    CKpvDetector();

    // Frequencies of tone 1 and tone 2: step = hertz * 5.46125, truncated.
    void SetFreq1(double hertz);
    void SetFreq2(double hertz);
    // Clears the correlators, presences, histories, runs and flags of a new call; phases, the
    // sample tick, steps, m_nGapLimit and m_bUseFreq2 stay.
    void Reset();
    // Takes one sample: the high 8 bits of the line sample minus 127 (-127..128; taken as an int,
    // so that the full-scale 128 counts as positive rather than wrapping to -128).
    void AddSample(int x) {
        m_pending[m_pendingCount++] = x > 0 ? 1 : 0;
        if (++m_tick == kBlockSamples) EndBlock();
    }
    // 60 while a long continuous tone is present (tone 2, when it takes part, for more than
    // 40 blocks; tone 1 for more than 60 blocks), otherwise 0.
    int CheckTone() const;
    // CheckTone() counting only the blocks from block `since` (a value of Blocks()) on: a tone
    // must have sounded that long after it. So an exchange's tone that a digit sent at `since`
    // ended is not taken for the next dial tone while the feeding thread has not yet reached
    // its end. -1: every block counts (CheckTone()).
    int CheckToneSince(int64_t since) const;
    // Blocks evaluated since the detector was made (never reset).
    int64_t Blocks() const { return m_nBlocks.load(std::memory_order_acquire); }
    // A busy cadence has been seen on tone 1 or tone 2 since the last Reset().
    bool IsBusy() const;

    // Presence of tone 1 or 2 now and its blocks since the last change (atomic words, readable
    // from any thread); entry i (0..9, newest last) of its period history and its phase step (for
    // the feeding thread and the tests).
    bool IsPresent(int tone) const { return Tone(tone).present.load(std::memory_order_relaxed) != 0; }
    int GetRun(int tone) const { return Tone(tone).run.load(std::memory_order_relaxed); }
    int GetHistory(int tone, int i) const { return Tone(tone).history[i]; }
    uint16_t GetStep(int tone) const { return Tone(tone).step; }
    uint16_t GetPhase(int tone) const { return Tone(tone).phase; }

    std::atomic<int32_t> m_nGapLimit{0};   // blocks of silence after a long tone that mean answered
    std::atomic<int32_t> m_bArmed{0};      // set by the dialler: look for the first long tone
    std::atomic<int32_t> m_bAnswered{0};   // the ring-back has stayed away longer than the gap limit
    std::atomic<int32_t> m_bLongTone1{0};  // the first long tone after arming was tone 1
    std::atomic<int32_t> m_bLongTone2{0};  // the first long tone after arming was tone 2
    std::atomic<int32_t> m_bUseFreq2{0};   // tone 2 takes part

private:
    struct ToneState {
        uint16_t phase = 0;
        uint16_t step = 0;
        int32_t corrSine = 0;    // sign correlators of the current block
        int32_t corrCosine = 0;
        std::atomic<int32_t> present{0};
        int32_t previous = 1;    // presence at the last history update
        std::atomic<int32_t> busy{0};
        std::atomic<int32_t> run{1};  // blocks since the last presence change, at most kRunMax
        int32_t history[kHistory] = {};
        int32_t hysteresis = 0;
    };

    const ToneState& Tone(int tone) const { return tone == 2 ? m_tone2 : m_tone1; }
    static void ResetTone(ToneState& t);
    static bool BlockIsOn(const ToneState& t);
    // Correlates the kept samples with both oscillators.
    void Correlate();
    // The block's 252nd sample: evaluation, then a new block.
    void EndBlock();
    // Follows the presence changes of a tone in its history and sets its busy flag.
    void TrackCadence(ToneState& t, const std::atomic<int32_t>& longTone);
    void TrackCadence1();
    void TrackCadence2();
    void EvaluateBlock();

    ToneState m_tone1;
    ToneState m_tone2;
    int32_t m_tick = 0;  // samples of the current block so far
    std::atomic<int64_t> m_nBlocks{0};
    uint16_t m_pending[kBlockSamples];  // 1 for each kept sample above 0 (16-bit: see CDtmfDetector)
    int32_t m_pendingCount = 0;
};
