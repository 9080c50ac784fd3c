// DTMF digit detector of one telephone line.
//
// Eight quadrature correlators, one for each DTMF frequency, each a pair of leaky integrators
// (time constant 256 samples) of the input multiplied by a table oscillator's sine and cosine.
// Every 100 samples (8 1/3 ms) a decision looks at the eight energies: a frequency is present
// when its energy reaches both an absolute floor and a floor relative to the input level, and a
// persistence counter per frequency (0..11) follows whether it is the only present frequency of
// its group. A symbol is reported once when both groups' leading counters reach 11 and stays
// held until both fall below 8 (the key is released) or another pair takes over.
//
// Once the line has been quiet for 32 samples in a row (|x| <= 1, too small to move any
// integrator) every integrator that is not zero leaks by at least one unit a sample: with the
// leak truncated towards zero an integrator stops draining below 256, and what a key leaves
// behind on a quiet line would keep its frequencies present, so that at levels below about
// -15 dBm0 no key after the first would be recognised. The drain waits for a run of quiet
// samples because a weak key's own tones cancel now and then for a few samples (up to 13 at
// -30 dBm0); draining there would wear a lone key at -30 dBm0 down below the floors.
//
// The samples of a decision interval are kept and integrated in one pass when the decision is
// due (nothing between two decisions can see the integrators), which lets the correlators run
// with their state in registers; the results are those of integrating sample by sample.
// Integer arithmetic only; nothing is allocated. Fed by the line's sample thread; Reset() must
// not overlap AddSample().
#pragma once
#include <cstdint>

#include "engine/detectors/SineTable.h"

class CDtmfDetector {
public:
    static constexpr int kTones = 8;               // 4 low-group + 4 high-group frequencies
    static constexpr int kDecisionInterval = 100;  // samples between decisions (8 1/3 ms)
    static constexpr int kCounterMax = 11;         // persistence counter ceiling: a key needs 11 decisions
    static constexpr int kReleaseBelow = 8;        // both leading counters below this: key released
    static constexpr int64_t kEnergyFloor = 500;   // absolute energy floor of a present frequency
    static constexpr int64_t kLevelFloorDivisor = 100;  // relative floor = level^2 / 100
    static constexpr int kTimeConstant = 256;      // integrator time constant, samples
    static constexpr signed char kNoSymbol = -1;
    // Symbols by index 4 * low + high (low 697..941 Hz, high 1209..1633 Hz).
    static constexpr const char* kSymbols = "123A456B789C*0#D";

    CDtmfDetector();

    // Takes one sample: the high 8 bits of the line sample minus 128.
    void AddSample(int8_t x) {
        m_pending[m_pendingCount++] = x;
        if (m_pendingCount == kDecisionInterval) Integrate();
    }
    // Called once after every AddSample(): the symbol when a new key press is recognised,
    // otherwise -1 (every value below 1 means no symbol).
    signed char Detect() {
        if (++m_tick < kDecisionInterval) return kNoSymbol;
        return Decide();
    }
    // Clears the integrators, the decision tick, the counters and the held symbol.
    // Phases and the level stay as they are.
    void Reset();

    // The index (0..15) of the symbol held since its report, -1 when none is held.
    int HeldSymbol() const { return m_lastSymbol; }
    // Energy of tone k (0..7) at the last decision's integrators (after Integrate()).
    int64_t Energy(int k) const { return m_bank.Energy(k); }
    int32_t Level() const { return m_bank.Level(); }
    uint16_t Step(int k) const { return m_bank.Step(k); }
    uint16_t Phase(int k) const { return m_bank.Phase(k); }

private:
    // Integrates the kept samples.
    void Integrate();
    // The decision of every 100th Detect().
    signed char Decide();
    // Persistence of one group of four frequencies: each counter rises while its frequency is
    // the group's only present one and falls otherwise. Returns the index of the leading one.
    static int UpdateGroup(const bool present[4], int32_t counters[4]);

    osc::CQuadratureBank<kTones, kTimeConstant, osc::Leak::DrainWhenQuiet> m_bank;
    int16_t m_pending[kDecisionInterval];  // 16-bit: stores of bytes would make the compiler reload every member
    int32_t m_pendingCount = 0;
    int32_t m_lowCounter[4];
    int32_t m_highCounter[4];
    int32_t m_lastSymbol;  // index of the symbol held, -1 when none
    int32_t m_tick;        // Detect() calls since the last decision
};
