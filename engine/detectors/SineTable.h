// The line engine's sine table, its table oscillator and the quadrature correlators built on it.
//
// g_SineTable holds one period of a sine in 256 unsigned bytes:
// entry i = floor(128 + 127.5 * sin(2*pi*i/256)), so 0 -> 128, 64 -> 255, 128 -> 128, 192 -> 0.
// An oscillator is an unsigned 16-bit phase accumulator advanced by a fixed step every sample;
// its high byte indexes the table: sine = entry[phase >> 8] - 128, cosine = entry[((phase >> 8)
// + 64) mod 256] - 128, both signed 8-bit. The detectors correlate the line against such
// oscillators and the line output synthesises its tones with them, so both sides hear one sine.
#pragma once
#include <cstdint>
#include <cstring>

inline constexpr uint8_t g_SineTable[256] = {
    128, 131, 134, 137, 140, 143, 146, 149, 152, 155, 158, 162, 165, 167, 170, 173,
    176, 179, 182, 185, 188, 190, 193, 196, 198, 201, 203, 206, 208, 211, 213, 215,
    218, 220, 222, 224, 226, 228, 230, 232, 234, 235, 237, 238, 240, 241, 243, 244,
    245, 246, 248, 249, 250, 250, 251, 252, 253, 253, 254, 254, 254, 255, 255, 255,
    255, 255, 255, 255, 254, 254, 254, 253, 253, 252, 251, 250, 250, 249, 248, 246,
    245, 244, 243, 241, 240, 238, 237, 235, 234, 232, 230, 228, 226, 224, 222, 220,
    218, 215, 213, 211, 208, 206, 203, 201, 198, 196, 193, 190, 188, 185, 182, 179,
    176, 173, 170, 167, 165, 162, 158, 155, 152, 149, 146, 143, 140, 137, 134, 131,
    128, 124, 121, 118, 115, 112, 109, 106, 103, 100, 97, 93, 90, 88, 85, 82,
    79, 76, 73, 70, 67, 65, 62, 59, 57, 54, 52, 49, 47, 44, 42, 40,
    37, 35, 33, 31, 29, 27, 25, 23, 21, 20, 18, 17, 15, 14, 12, 11,
    10, 9, 7, 6, 5, 5, 4, 3, 2, 2, 1, 1, 1, 0, 0, 0,
    0, 0, 0, 0, 1, 1, 1, 2, 2, 3, 4, 5, 5, 6, 7, 9,
    10, 11, 12, 14, 15, 17, 18, 20, 21, 23, 25, 27, 29, 31, 33, 35,
    37, 40, 42, 44, 47, 49, 52, 54, 57, 59, 62, 65, 67, 70, 73, 76,
    79, 82, 85, 88, 90, 93, 97, 100, 103, 106, 109, 112, 115, 118, 121, 124,
};

namespace osc {

// Line audio runs at 12000 samples a second.
constexpr int kSampleRate = 12000;

// Signed sine of a phase: the table entry at the phase's high byte, minus 128 (-128..127).
inline int8_t Sine(uint16_t phase) { return static_cast<int8_t>(g_SineTable[phase >> 8] - 128); }

// Signed cosine of a phase: a quarter period (64 entries) further on, wrapping inside the table.
inline int8_t Cosine(uint16_t phase) {
    return static_cast<int8_t>(g_SineTable[((phase >> 8) + 64) & 0xFF] - 128);
}

// One table oscillator: a phase that advances by `step` (modulo 65536) at each Advance().
struct COscillator {
    uint16_t phase = 0;
    uint16_t step = 0;

    void Advance() { phase = static_cast<uint16_t>(phase + step); }
    int8_t Sin() const { return Sine(phase); }
    int8_t Cos() const { return Cosine(phase); }
    // The unsigned table entry (0..255) of the current phase.
    uint8_t Byte() const { return g_SineTable[phase >> 8]; }
};

// Sine and cosine of every table index as one word: signed 16-bit sine in the low half, signed
// 16-bit cosine in the high half, so that a correlator fetches both references with one read.
struct SineCosineTable {
    uint32_t entry[256];
};
constexpr SineCosineTable MakeSineCosineTable() {
    SineCosineTable t{};
    for (int i = 0; i < 256; ++i) {
        const int s = g_SineTable[i] - 128;
        const int c = g_SineTable[(i + 64) & 0xFF] - 128;
        t.entry[i] = static_cast<uint16_t>(s) | (static_cast<uint32_t>(static_cast<uint16_t>(c)) << 16);
    }
    return t;
}
inline constexpr SineCosineTable g_SineCosine = MakeSineCosineTable();

// How an integrator of a CQuadratureBank leaks.
enum class Leak {
    // integrator / T truncated towards zero: an integrator below T in magnitude no longer leaks,
    // so what a tone leaves behind stays when the line falls quiet.
    Truncated,
    // As Truncated, but once the line has been quiet for a while the leak's magnitude is rounded
    // up: every integrator that is not zero leaks by at least one a sample, so what a tone leaves
    // behind drains away on a quiet line. A sample is quiet when it is too small to move any
    // integrator (|x| <= 1: every product is below 256 in magnitude); the drain starts with the
    // kQuietRunBeforeDrain-th quiet sample in a row. A weak tone has short runs of quiet samples
    // of its own where its components cancel (at most 13 samples for a key at -30 dBm0, 24 at
    // -35 dBm0): draining on them would wear down the tone's own integrators.
    DrainWhenQuiet,
};

// Quiet samples in a row after which DrainWhenQuiet drains (2.7 ms).
constexpr int kQuietRunBeforeDrain = 32;

// The state of a bank of eight quadrature correlators (see CQuadratureBank).
struct QuadratureState {
    uint16_t phase[8];
    uint16_t step[8];
    alignas(32) int16_t acc[16];  // inphase and quadrature of tone 0, of tone 1, ...
    int32_t level;                // about 256 times the mean magnitude of the input
    int32_t quietRun;             // quiet samples in a row up to the last one (DrainWhenQuiet)
};

// Takes `count` samples (signed 8-bit values) into the bank: kTones tones (6 or 8), time
// constant 1 << kShift (6 to 8), the leak as kDrain says (true: DrainWhenQuiet). Instantiated in
// SineTable.cpp.
template <int kTones, int kShift, bool kDrain>
void IntegrateQuadrature(QuadratureState& state, const int16_t* x, int count);

// A bank of up to eight quadrature correlators, as the DTMF and MF detectors use them: for each
// tone k, per sample x (signed 8-bit), divisions of the inputs truncating towards zero:
//   phase[k] += step[k];
//   level    += (|x| * 256) / T - level / T;
//   inphase[k]    += (sine[k] * x) / T - leak(inphase[k]);
//   quadrature[k] += (cosine[k] * x) / T - leak(quadrature[k]);
// with the time constant T (a power of two, 64 to 256) and leak() as kLeak says. The products
// stay within 16 bits and every integrator within +-16448 (it settles where its leak equals the
// largest input, below 16384 + T), so the integrators are kept as signed 16-bit lanes and all
// tones are updated at once; the results are exactly those of the 32-bit arithmetic above.
template <int kTones, int kTimeConstant, Leak kLeak = Leak::Truncated>
class CQuadratureBank {
    static_assert(kTones >= 1 && kTones <= 8, "up to eight tones");
    static_assert(kTimeConstant >= 64 && kTimeConstant <= 256 && (kTimeConstant & (kTimeConstant - 1)) == 0,
                  "a power of two for which the integrators fit in 16 bits");

public:
    CQuadratureBank() {
        std::memset(&m_state, 0, sizeof m_state);
    }

    void SetStep(int k, uint16_t step) { m_state.step[k] = step; }
    uint16_t Step(int k) const { return m_state.step[k]; }
    uint16_t Phase(int k) const { return m_state.phase[k]; }
    int32_t Level() const { return m_state.level; }
    void SetLevel(int32_t level) { m_state.level = level; }
    void ClearIntegrators() { std::memset(m_state.acc, 0, sizeof m_state.acc); }
    int32_t InPhase(int k) const { return m_state.acc[2 * k]; }
    int32_t Quadrature(int k) const { return m_state.acc[2 * k + 1]; }
    // inphase^2 + quadrature^2 (below 2^30).
    int64_t Energy(int k) const {
        const int64_t i = InPhase(k);
        const int64_t q = Quadrature(k);
        return i * i + q * q;
    }

    // Takes `count` samples.
    void Integrate(const int16_t* x, int count) {
        IntegrateQuadrature<kTones <= 6 ? 6 : 8, kShift, kLeak == Leak::DrainWhenQuiet>(m_state, x, count);
    }

private:
    static constexpr int kShift = kTimeConstant == 64 ? 6 : kTimeConstant == 128 ? 7 : 8;

    QuadratureState m_state;  // tones beyond kTones keep step 0 and are not read
};

}  // namespace osc
