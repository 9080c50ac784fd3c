/*
 * Turns the energies of eight correlators into DTMF key presses. AddSample keeps the samples, and
 * every 100th Detect calls Decide. Decide integrates them in one pass and marks each frequency
 * present or not. It updates the counters of both groups and reports a symbol when a new pair has
 * lasted.
 */
#include "engine/detectors/DtmfDetector.h"

namespace {

// Phase steps of the eight frequencies (about frequency * 65536 / 12000), low group first.
constexpr uint16_t kDtmfSteps[CDtmfDetector::kTones] = {
    3806,  // 697 Hz
    4205,  // 770 Hz
    4653,  // 852 Hz
    5139,  // 941 Hz
    6603,  // 1209 Hz
    7296,  // 1336 Hz
    8066,  // 1477 Hz
    8918,  // 1633 Hz
};

}  // namespace

CDtmfDetector::CDtmfDetector() {
    for (int k = 0; k < kTones; ++k) m_bank.SetStep(k, kDtmfSteps[k]);
    m_bank.SetLevel(0);
    Reset();
}

void CDtmfDetector::Reset() {
    Integrate();  // the kept samples still move the phases and the level
    m_bank.ClearIntegrators();
    for (int k = 0; k < 4; ++k) {
        m_lowCounter[k] = 0;
        m_highCounter[k] = 0;
    }
    m_tick = 0;
    // With no symbol held, the next pair that lasts is reported, even if it is the key pressed
    // just before.
    m_lastSymbol = -1;
}

void CDtmfDetector::Integrate() {
    if (m_pendingCount == 0) return;
    m_bank.Integrate(m_pending, m_pendingCount);
    m_pendingCount = 0;
}

int CDtmfDetector::UpdateGroup(const bool present[4], int32_t counters[4]) {
    int presentCount = 0;
    for (int k = 0; k < 4; ++k) presentCount += present[k] ? 1 : 0;
    for (int k = 0; k < 4; ++k) {
        // Two present frequencies in one group lower both counters, so a group counts only while
        // exactly one of its tones is heard.
        if (present[k] && presentCount == 1) {
            if (counters[k] < kCounterMax) ++counters[k];
        } else if (counters[k] > 0) {
            --counters[k];
        }
    }
    int lead = 0;
    for (int k = 1; k < 4; ++k) {
        if (counters[k] > counters[lead]) lead = k;  // equal counters: the lower frequency leads
    }
    return lead;
}

signed char CDtmfDetector::Decide() {
    m_tick = 0;
    Integrate();

    const int64_t level = m_bank.Level();
    // The relative floor grows with the input. At level 1000 it is 10000, so there a tone needs an
    // energy of 10000 rather than 500.
    const int64_t floor = level * level / kLevelFloorDivisor;
    bool present[kTones];
    for (int k = 0; k < kTones; ++k) {
        const int64_t energy = m_bank.Energy(k);
        present[k] = energy >= kEnergyFloor && energy >= floor;
    }
    const int low = UpdateGroup(present, m_lowCounter);
    const int high = UpdateGroup(present + 4, m_highCounter);

    if (m_lowCounter[low] >= kCounterMax && m_highCounter[high] >= kCounterMax) {
        // Low 852 Hz (2) with high 1336 Hz (1) gives index 9, which is '8' in kSymbols.
        const int index = 4 * low + high;
        // A pair already held returns no symbol, so a held key is reported once.
        if (index == m_lastSymbol) return kNoSymbol;
        m_lastSymbol = index;
        return kSymbols[index];
    }
    // Leading counters between 8 and 10 keep the symbol held, so a short dip does not report the
    // key again.
    if (m_lowCounter[low] < kReleaseBelow && m_highCounter[high] < kReleaseBelow) m_lastSymbol = -1;
    return kNoSymbol;
}
