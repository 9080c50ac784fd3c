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
    // As Truncated, but on a sample too small to move any integrator (|x| <= 1: every product
    // is below 256 in magnitude) the leak's magnitude is rounded up: every integrator that is not
    // zero leaks by at least one, so what a tone leaves behind drains away on a quiet line.
    DrainWhenQuiet,
};

// A bank of up to eight quadrature correlators, as the DTMF and MF detectors use them: for each
// tone k, per sample x (signed 8-bit), divisions of the inputs truncating towards zero:
//   phase[k] += step[k];
//   level    += (|x| * 256) / T - level / T;
//   inphase[k]    += (sine[k] * x) / T - leak(inphase[k]);
//   quadrature[k] += (cosine[k] * x) / T - leak(quadrature[k]);
// with the time constant T (a power of two, at least 64) and leak() as kLeak says. The products
// stay within 16 bits and every integrator within +-16448 (it settles where its leak equals the
// largest input, below 16384 + T), so the integrators are kept as signed 16-bit lanes of two
// small vectors and all tones are updated at once; the results are exactly those of the 32-bit
// arithmetic above.
template <int kTones, int kTimeConstant, Leak kLeak = Leak::Truncated>
class CQuadratureBank {
    static_assert(kTones >= 1 && kTones <= 8, "one or two vectors of four tones");
    static_assert(kTimeConstant >= 64 && kTimeConstant <= 256 && (kTimeConstant & (kTimeConstant - 1)) == 0,
                  "a power of two for which the integrators fit in 16 bits");

public:
    CQuadratureBank() {
        for (int k = 0; k < 8; ++k) {
            m_phase[k] = 0;
            m_step[k] = 0;
        }
        ClearIntegrators();
    }

    void SetStep(int k, uint16_t step) { m_step[k] = step; }
    uint16_t Step(int k) const { return m_step[k]; }
    uint16_t Phase(int k) const { return m_phase[k]; }
    int32_t Level() const { return m_level; }
    void SetLevel(int32_t level) { m_level = level; }
    void ClearIntegrators() {
        std::memset(m_acc, 0, sizeof m_acc);
    }
    int32_t InPhase(int k) const { return Lane(2 * k); }
    int32_t Quadrature(int k) const { return Lane(2 * k + 1); }
    // inphase^2 + quadrature^2 (below 2^30).
    int64_t Energy(int k) const {
        const int64_t i = InPhase(k);
        const int64_t q = Quadrature(k);
        return i * i + q * q;
    }

    // Takes `count` samples.
    void Integrate(const int8_t* x, int count);

private:
    typedef int16_t V8 __attribute__((vector_size(16)));
    typedef uint32_t V4 __attribute__((vector_size(16)));
    static constexpr int kShift = kTimeConstant == 64 ? 6 : kTimeConstant == 128 ? 7 : 8;

    // v / T for every lane, truncating towards zero like the integer division.
    static V8 Divide(V8 v) { return (v + ((v >> 15) & static_cast<int16_t>(kTimeConstant - 1))) >> kShift; }
    // The leak of the integrators: v / T truncated (quiet 0), or with its magnitude rounded up
    // (quiet -1 in every lane).
    static V8 LeakOf(V8 v, V8 quiet) {
        return (v + (((v >> 15) ^ quiet) & static_cast<int16_t>(kTimeConstant - 1))) >> kShift;
    }
    int32_t Lane(int i) const {
        int16_t lanes[16];
        std::memcpy(lanes, m_acc, sizeof lanes);
        return lanes[i];
    }

    uint16_t m_phase[8];
    uint16_t m_step[8];
    V8 m_acc[2];  // inphase and quadrature interleaved: tones 0..3, then tones 4..7
    int32_t m_level = 0;
};

template <int kTones, int kTimeConstant, Leak kLeak>
void CQuadratureBank<kTones, kTimeConstant, kLeak>::Integrate(const int8_t* x, int count) {
    typedef uint16_t U8 __attribute__((vector_size(16)));
    const uint32_t* table = g_SineCosine.entry;
    U8 phase;
    U8 step;
    std::memcpy(&phase, m_phase, sizeof phase);
    std::memcpy(&step, m_step, sizeof step);
    V8 acc0 = m_acc[0];
    V8 acc1 = m_acc[1];
    int32_t level = m_level;
    for (int n = 0; n < count; ++n) {
        const int16_t s = x[n];
        phase += step;  // modulo 65536 in every lane
        const U8 index = phase >> 8;
        const V4 ref0 = {table[index[0]], kTones > 1 ? table[index[1]] : 0u, kTones > 2 ? table[index[2]] : 0u,
                         kTones > 3 ? table[index[3]] : 0u};
        const V8 xv = {s, s, s, s, s, s, s, s};
        const int16_t q = kLeak == Leak::DrainWhenQuiet && s >= -1 && s <= 1 ? -1 : 0;
        const V8 quiet = {q, q, q, q, q, q, q, q};
        acc0 = acc0 - LeakOf(acc0, quiet) + Divide((V8)ref0 * xv);
        if (kTones > 4) {
            const V4 ref1 = {table[index[4]], kTones > 5 ? table[index[5]] : 0u, kTones > 6 ? table[index[6]] : 0u,
                             kTones > 7 ? table[index[7]] : 0u};
            acc1 = acc1 - LeakOf(acc1, quiet) + Divide((V8)ref1 * xv);
        }
        const int32_t magnitude = s < 0 ? -s : s;
        level = level + (magnitude * 256) / kTimeConstant - level / kTimeConstant;
    }
    std::memcpy(m_phase, &phase, sizeof phase);
    m_acc[0] = acc0;
    m_acc[1] = acc1;
    m_level = level;
}

}  // namespace osc
