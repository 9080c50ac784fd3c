// Caller-number decoder for numbers sent by the exchange as multi-frequency symbols (two of six).
//
// Six quadrature correlators (700 to 1700 Hz in steps of 200 Hz), leaky integrators with a time
// constant of 64 samples against table oscillators. Every 50 samples (4 1/6 ms) a decision
// returns the symbol of the pair when exactly two frequencies are present. The line collects
// the returned symbols in m_strSymbols; GetNumber() turns them into the caller's number: runs of
// at least 4 equal symbols count once, the number is sent reversed, "P" repeats the digit next to
// it and "*" separates repeated frames.
//
// The samples of a decision interval are kept and integrated in one pass when the decision is
// due; the results are those of integrating sample by sample. Integer arithmetic only; nothing
// is allocated after construction. Fed by the line's sample thread; Reset() must not overlap
// AddSample().
#pragma once
#include <cstdint>
#include <string>

#include "engine/detectors/SineTable.h"

class CAonDetector {
public:
    static constexpr int kTones = 6;               // 700, 900, 1100, 1300, 1500, 1700 Hz
    static constexpr int kDecisionInterval = 50;   // samples between decisions (4 1/6 ms)
    static constexpr int64_t kEnergyFloor = 10000; // absolute energy floor of a present frequency
    static constexpr int64_t kLevelFloorDivisor = 30;  // relative floor = level^2 / 30
    static constexpr int kTimeConstant = 64;       // integrator time constant, samples
    static constexpr int kMinRun = 4;              // decisions a symbol must last to count
    // Symbols kept for one number; a request collects a few hundred at most (one a decision).
    static constexpr size_t kMaxSymbols = 2048;
    static constexpr const char* kNotDetermined = "не определён";

    CAonDetector();

    // Takes one sample: the high 8 bits of the line sample minus 128.
    void AddSample(int8_t x) {
        m_pending[m_pendingCount++] = x;
        if (m_pendingCount == kDecisionInterval) Integrate();
    }
    // Called after every AddSample(): an MF symbol ("0".."9", "*", "P") on a decision with
    // exactly two present frequencies that form a symbol, otherwise 0.
    char Detect() {
        if (++m_tick < kDecisionInterval) return 0;
        return Decide();
    }
    // Appends a decoded symbol to m_strSymbols (symbols <= 0 and symbols past kMaxSymbols are
    // dropped, so the string never grows beyond the room reserved at construction).
    void AppendSymbol(char symbol) {
        if (symbol > 0 && m_strSymbols.size() < kMaxSymbols) m_strSymbols.push_back(symbol);
    }
    // The caller's number from the collected symbols, "не определён" when nothing usable came.
    // Does not change the detector. The first form reuses the room of `number`.
    void GetNumber(std::string& number) const;
    std::string GetNumber() const;
    // Clears the integrators, the decision tick and the collected symbols.
    void Reset();

    // The symbols collected since the last Reset(), in the order received.
    std::string m_strSymbols;

    // Energy of tone k (0..5) at the last decision's integrators.
    int64_t Energy(int k) const { return m_bank.Energy(k); }
    uint16_t Step(int k) const { return m_bank.Step(k); }

private:
    // Integrates the kept samples.
    void Integrate();
    // The decision of every 50th Detect().
    char Decide();

    osc::CQuadratureBank<kTones, kTimeConstant> m_bank;
    int16_t m_pending[kDecisionInterval];  // 16-bit: stores of bytes would make the compiler reload every member
    int32_t m_pendingCount = 0;
    int32_t m_tick;  // Detect() calls since the last decision
};
