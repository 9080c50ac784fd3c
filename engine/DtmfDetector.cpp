/*
 * Detects DTMF symbols in a stream of signed 8-bit samples. AddSample advances eight phase
 * oscillators at the DTMF frequencies, mixes each sample with their sine and cosine into leaky
 * averages, and keeps a leaky average of the signal level. Detect counts its calls and judges only
 * on every kDecisionInterval-th one: it finds the tones with enough energy, votes them through one
 * counter set per four-tone group, and reports a symbol once both groups' leaders are full. A
 * latch reports a held key once. Reset clears the averages, the counters and the latch, but keeps
 * the oscillator phases.
 */
#include "engine/DtmfDetector.h"

#include <cstdlib>

namespace {

// Phase steps of the eight frequencies (frequency * 65536 / 12000), low group first.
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
    for (int k = 0; k < kTones; ++k) {
        m_phase[k] = 0;
        m_step[k] = kDtmfSteps[k];
        m_sine[k] = 0;
        m_cosine[k] = 0;
    }
    m_level = 0;
    Reset();
}

void CDtmfDetector::Reset() {
    for (int k = 0; k < kTones; ++k) {
        m_inphase[k] = 0;
        m_quadrature[k] = 0;
    }
    for (int k = 0; k < 4; ++k) {
        m_lowCounter[k] = 0;
        m_highCounter[k] = 0;
    }
    m_tick = 0;
    m_lastSymbol = -1;
}

void CDtmfDetector::StepOscillators() {
    for (int k = 0; k < kTones; ++k) {
        // The phase is 16 bits wide, so wrapping at 65536 is one full turn and needs no reduction.
        m_phase[k] = static_cast<uint16_t>(m_phase[k] + m_step[k]);
        m_sine[k] = osc::Sine(m_phase[k]);
        m_cosine[k] = osc::Cosine(m_phase[k]);
    }
}

void CDtmfDetector::AddSample(int8_t x) {
    StepOscillators();
    const int32_t s = x;
    const int32_t magnitude = s < 0 ? -s : s;
    // Each call moves m_level 1/kTimeConstant of the way towards magnitude*256. A steady magnitude
    // of 10 settles near 2560, since there the two terms cancel.
    m_level = m_level + (magnitude * 256) / kTimeConstant - m_level / kTimeConstant;
    for (int k = 0; k < kTones; ++k) {
        // The in-phase and quadrature averages grow only while the input holds that frequency.
        // Their squared sum in Detect does not depend on the tone's phase.
        m_inphase[k] = m_inphase[k] - m_inphase[k] / kTimeConstant + (m_sine[k] * s) / kTimeConstant;
        m_quadrature[k] = m_quadrature[k] - m_quadrature[k] / kTimeConstant + (m_cosine[k] * s) / kTimeConstant;
    }
}

int CDtmfDetector::UpdateGroup(const bool present[4], int32_t counters[4]) {
    int presentCount = 0;
    for (int k = 0; k < 4; ++k) presentCount += present[k] ? 1 : 0;
    for (int k = 0; k < 4; ++k) {
        // A tone counts up only when it is the sole tone present in its group. Two present
        // together count down, like absent ones, and counters stay within 0 to kCounterMax.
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

signed char CDtmfDetector::Detect() {
    ++m_tick;
    if (m_tick % kDecisionInterval != 0) return kNoSymbol;
    m_tick = 0;

    // The energies fit in 32 bits; 64-bit arithmetic keeps that true for any input.
    const int64_t floor = static_cast<int64_t>(m_level) * m_level / kLevelFloorDivisor;
    bool present[kTones];
    for (int k = 0; k < kTones; ++k) {
        const int64_t energy = static_cast<int64_t>(m_inphase[k]) * m_inphase[k] +
                               static_cast<int64_t>(m_quadrature[k]) * m_quadrature[k];
        // A tone must clear both a fixed energy floor and one that scales with the square of the
        // signal level, so loud broadband noise does not count as a tone.
        present[k] = energy >= kEnergyFloor && energy >= floor;
    }
    const int low = UpdateGroup(present, m_lowCounter);
    const int high = UpdateGroup(present + 4, m_highCounter);

    if (m_lowCounter[low] >= kCounterMax && m_highCounter[high] >= kCounterMax) {
        // The low group picks the row and the high group the column. For example, 770 Hz (low 1)
        // with 1477 Hz (high 2) gives index 6.
        const int index = 4 * low + high;
        // While the same key stays held, it is reported only once.
        if (index == m_lastSymbol) return kNoSymbol;
        m_lastSymbol = index;
        return kSymbols[index];
    }
    // The latch is released only when both leaders fall below kReleaseBelow. A key wavering
    // between that level and full is therefore not reported twice.
    if (m_lowCounter[low] < kReleaseBelow && m_highCounter[high] < kReleaseBelow) m_lastSymbol = -1;
    return kNoSymbol;
}
