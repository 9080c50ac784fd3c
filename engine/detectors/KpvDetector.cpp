#include "engine/detectors/KpvDetector.h"

#include "engine/detectors/SineTable.h"

#include <algorithm>

namespace {

constexpr double kDefaultFreq1 = 425;  // Hz, the exchange's tone
constexpr double kDefaultFreq2 = 325;  // Hz, until the line's configuration sets tone 2
constexpr int kStartPeriod = 30;       // last history entry after Reset(): no busy before real periods

// Tone 1 hysteresis: 5 on-blocks from 0 make it present (the counter jumps to 7), and it ends
// once 4 off-blocks in a row bring the counter below 4.
constexpr int kHyst1Max = 7;
constexpr int kHyst1On = 5;
constexpr int kHyst1Off = 4;
// Tone 2 hysteresis: 4 on-blocks make it present (the counter jumps to 6), 4 off-blocks from
// full bring it to 2 or less and end it.
constexpr int kHyst2Max = 6;
constexpr int kHyst2On = 4;
constexpr int kHyst2Off = 2;

// For each table index: bit 0 set when the sine reference is above 0, bit 1 when the cosine is.
struct SignTable {
    uint8_t bits[256];
};
constexpr SignTable MakeSignTable() {
    SignTable t{};
    for (int i = 0; i < 256; ++i) {
        const bool sine = g_SineTable[i] > 128;
        const bool cosine = g_SineTable[(i + 64) & 0xFF] > 128;
        t.bits[i] = static_cast<uint8_t>((sine ? 1 : 0) | (cosine ? 2 : 0));
    }
    return t;
}
constexpr SignTable kSigns = MakeSignTable();

uint16_t StepFor(double hertz) {
    double step = hertz * CKpvDetector::kStepPerHertz;
    if (!(step > 0)) return 0;  // also NaN
    if (step > 65535) return 65535;
    return static_cast<uint16_t>(step);
}

}  // namespace

CKpvDetector::CKpvDetector() {
    Reset();
    SetFreq1(kDefaultFreq1);
    SetFreq2(kDefaultFreq2);
    m_tone1.hysteresis = 0;
    m_tone2.hysteresis = 0;
    m_tick = 0;
}

void CKpvDetector::SetFreq1(double hertz) {
    Correlate();  // the kept samples belong to the old frequency
    m_tone1.step = StepFor(hertz);
}

void CKpvDetector::SetFreq2(double hertz) {
    Correlate();
    m_tone2.step = StepFor(hertz);
}

void CKpvDetector::ResetTone(ToneState& t) {
    t.hysteresis = 1;
    for (int i = 0; i < kHistory; ++i) t.history[i] = 0;
    t.history[kHistory - 1] = kStartPeriod;
    t.busy.store(0, std::memory_order_relaxed);
    t.present.store(0, std::memory_order_relaxed);
    t.previous = 1;
    t.run.store(1, std::memory_order_relaxed);
    t.corrSine = 0;
    t.corrCosine = 0;
}

void CKpvDetector::Reset() {
    Correlate();  // the kept samples still move the phases; their correlation is cleared below
    ResetTone(m_tone1);
    ResetTone(m_tone2);
    m_bArmed = 0;
    m_bAnswered = 0;
    m_bLongTone1 = 0;
    m_bLongTone2 = 0;
}

int CKpvDetector::CheckTone() const {
    const bool tone2 = m_bUseFreq2.load(std::memory_order_relaxed) && IsPresent(2) && GetRun(2) > kDialTone2Blocks;
    const bool tone1 = IsPresent(1) && GetRun(1) > kDialTone1Blocks;
    return tone2 || tone1 ? kToneReport : 0;
}

int CKpvDetector::CheckToneSince(int64_t since) const {
    if (since < 0) return CheckTone();
    // The run is read before the block count: a block evaluated between the two reads adds
    // at most one block to the blocks counted since.
    const auto sounds = [&](int tone, int32_t blocks) {
        if (!IsPresent(tone)) return false;
        const int64_t run = GetRun(tone);
        return std::min(run, Blocks() - since) > blocks;
    };
    const bool tone2 = m_bUseFreq2.load(std::memory_order_relaxed) && sounds(2, kDialTone2Blocks);
    const bool tone1 = sounds(1, kDialTone1Blocks);
    return tone2 || tone1 ? kToneReport : 0;
}

bool CKpvDetector::IsBusy() const {
    return m_tone1.busy.load(std::memory_order_relaxed) || m_tone2.busy.load(std::memory_order_relaxed);
}

void CKpvDetector::Correlate() {
    const int count = m_pendingCount;
    if (count == 0) return;
    // Sign correlation: +1 when the reference and the sample are on the same side of zero
    // (zero counts as not positive on both sides), -1 otherwise; counted as disagreements.
    uint32_t phase1 = m_tone1.phase;
    uint32_t phase2 = m_tone2.phase;
    const uint32_t step1 = m_tone1.step;
    const uint32_t step2 = m_tone2.step;
    int32_t differ1Sine = 0, differ1Cosine = 0, differ2Sine = 0, differ2Cosine = 0;
    for (int n = 0; n < count; ++n) {
        const uint32_t sample = m_pending[n] ? 3u : 0u;  // the sample's sign in both bits
        phase1 = (phase1 + step1) & 0xFFFF;
        phase2 = (phase2 + step2) & 0xFFFF;
        const uint32_t d1 = kSigns.bits[phase1 >> 8] ^ sample;
        const uint32_t d2 = kSigns.bits[phase2 >> 8] ^ sample;
        differ1Sine += d1 & 1;
        differ1Cosine += d1 >> 1;
        differ2Sine += d2 & 1;
        differ2Cosine += d2 >> 1;
    }
    m_tone1.phase = static_cast<uint16_t>(phase1);
    m_tone2.phase = static_cast<uint16_t>(phase2);
    m_tone1.corrSine += count - 2 * differ1Sine;
    m_tone1.corrCosine += count - 2 * differ1Cosine;
    m_tone2.corrSine += count - 2 * differ2Sine;
    m_tone2.corrCosine += count - 2 * differ2Cosine;
    m_pendingCount = 0;
}

void CKpvDetector::EndBlock() {
    Correlate();
    EvaluateBlock();
    m_nBlocks.store(m_nBlocks.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    m_tick = 0;
    m_tone1.corrSine = m_tone1.corrCosine = 0;
    m_tone2.corrSine = m_tone2.corrCosine = 0;
}

bool CKpvDetector::BlockIsOn(const ToneState& t) {
    return t.corrCosine * t.corrCosine + t.corrSine * t.corrSine > kOnEnergy;
}

void CKpvDetector::EvaluateBlock() {
    const bool on1 = BlockIsOn(m_tone1);
    const bool on2 = BlockIsOn(m_tone2);

    int32_t& h1 = m_tone1.hysteresis;
    if (m_tone1.present.load(std::memory_order_relaxed)) {
        if (on1) {
            if (h1 < kHyst1Max) ++h1;
        } else {
            if (h1 > 0) --h1;
            if (h1 < kHyst1Off) {
                h1 = 0;
                m_tone1.present.store(0, std::memory_order_relaxed);
            }
        }
    } else {
        if (on1) {
            if (h1 < kHyst1Max) ++h1;
            if (h1 == kHyst1On) {
                h1 = kHyst1Max;
                m_tone1.present.store(1, std::memory_order_relaxed);
            }
        } else if (h1 > 0) {
            --h1;
        }
    }

    int32_t& h2 = m_tone2.hysteresis;
    if (on2) {
        if (h2 < kHyst2Max) ++h2;
        if (h2 >= kHyst2On) {
            h2 = kHyst2Max;
            m_tone2.present.store(1, std::memory_order_relaxed);
        }
    } else {
        if (h2 > 0) --h2;
        if (h2 <= kHyst2Off) {
            h2 = 0;
            m_tone2.present.store(0, std::memory_order_relaxed);
        }
    }

    TrackCadence1();
    TrackCadence2();

    // The first long tone after dialling (the ring-back): tone 1 first, then tone 2 in the same
    // block without looking at the armed flag again.
    if (m_bArmed.load(std::memory_order_relaxed)) {
        if (IsPresent(1) && GetRun(1) > kLongToneBlocks) {
            m_bArmed = 0;
            m_bLongTone1 = 1;
        }
        if (IsPresent(2) && GetRun(2) > kLongToneBlocks) {
            m_bArmed = 0;
            m_bLongTone2 = 1;
        }
    }

    // Answered: the long tone has stayed away longer than the gap limit.
    const int32_t gapLimit = m_nGapLimit.load(std::memory_order_relaxed);
    if (m_bLongTone2.load(std::memory_order_relaxed) && !m_bAnswered.load(std::memory_order_relaxed) &&
        !IsPresent(2) && GetRun(2) > gapLimit) {
        m_bAnswered = 1;
    }
    if (m_bLongTone1.load(std::memory_order_relaxed) && !m_bAnswered.load(std::memory_order_relaxed) &&
        !IsPresent(1) && GetRun(1) > gapLimit) {
        m_bAnswered = 1;
    }
}

void CKpvDetector::TrackCadence(ToneState& t, const std::atomic<int32_t>& longTone) {
    const int32_t present = t.present.load(std::memory_order_relaxed);
    int32_t run = t.run.load(std::memory_order_relaxed);
    if (present == t.previous) {
        if (run < kRunMax) t.run.store(run + 1, std::memory_order_relaxed);
        return;
    }
    int32_t* h = t.history;
    auto push = [h](int32_t period) {
        for (int i = 0; i < kHistory - 1; ++i) h[i] = h[i + 1];
        h[kHistory - 1] = period;
    };
    if (longTone.load(std::memory_order_relaxed) && !m_bAnswered.load(std::memory_order_relaxed) && !present &&
        run < kBurstBlocks) {
        // A short burst inside a ring-back pause: the pause goes on as if the burst had not been.
        run += h[kHistory - 1];
        for (int i = kHistory - 2; i >= 1; --i) h[i] = h[i - 1];
        h[0] = 0;
    } else {
        push(run);
        run = 0;
    }
    t.run.store(run, std::memory_order_relaxed);
    t.previous = present;

    // Busy: the last six periods are all short (and not all empty).
    bool allShort = true;
    bool allZero = true;
    for (int i = kHistory - 6; i < kHistory; ++i) {
        if (h[i] > kShortPeriodBlocks) allShort = false;
        if (h[i] != 0) allZero = false;
    }
    if (allShort && !allZero) t.busy.store(1, std::memory_order_relaxed);
}

void CKpvDetector::TrackCadence1() { TrackCadence(m_tone1, m_bLongTone1); }

void CKpvDetector::TrackCadence2() {
    if (!m_bUseFreq2.load(std::memory_order_relaxed)) return;
    TrackCadence(m_tone2, m_bLongTone2);
}
