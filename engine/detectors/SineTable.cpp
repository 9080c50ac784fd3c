#include "engine/detectors/SineTable.h"

namespace osc {

// Vectors of 16 bytes, which every processor of the family has (the compiler maps them to its
// vector unit, or to plain code): two vectors of 8 lanes for the 16 integrators. The
// integrators' recurrence, not the width, sets the pace, so wider vectors gain nothing here.
// kTones (6 or 8) table reads a sample; the lanes of tones beyond them take zero references.
template <int kTones, int kShift, bool kDrain>
void IntegrateQuadrature(QuadratureState& st, const int16_t* x, int count) {
    typedef int16_t V8 __attribute__((vector_size(16)));
    typedef uint16_t U8 __attribute__((vector_size(16)));
    typedef uint32_t V4 __attribute__((vector_size(16)));
    const uint32_t* table = g_SineCosine.entry;
    constexpr int16_t kMask = (1 << kShift) - 1;
    U8 phase, step;
    V8 acc0, acc1;
    std::memcpy(&phase, st.phase, sizeof phase);
    std::memcpy(&step, st.step, sizeof step);
    std::memcpy(&acc0, st.acc, sizeof acc0);
    std::memcpy(&acc1, st.acc + 8, sizeof acc1);
    int32_t level = st.level;
    int32_t quietRun = st.quietRun;
    for (int n = 0; n < count; ++n) {
        const int16_t s = x[n];
        if (kDrain) quietRun = s >= -1 && s <= 1 ? (quietRun < kQuietRunBeforeDrain ? quietRun + 1 : quietRun) : 0;
        phase += step;  // modulo 65536 in every lane
        const U8 index = phase >> 8;
        const V4 ref0 = {table[index[0]], table[index[1]], table[index[2]], table[index[3]]};
        const V4 ref1 = {table[index[4]], table[index[5]], kTones > 6 ? table[index[6]] : 0u,
                         kTones > 6 ? table[index[7]] : 0u};
        const V8 xv = {s, s, s, s, s, s, s, s};
        const int16_t q = kDrain && quietRun >= kQuietRunBeforeDrain ? -1 : 0;
        const V8 quiet = {q, q, q, q, q, q, q, q};
        // input / T truncated: T - 1 is added to negative values before the shift; the leak adds
        // it to positive values instead when the sample is quiet (rounding the magnitude up).
        // The input is added first: it does not wait for the integrator.
        const V8 p0 = (V8)ref0 * xv;
        const V8 p1 = (V8)ref1 * xv;
        acc0 = (acc0 + ((p0 + ((p0 >> 15) & kMask)) >> kShift)) - ((acc0 + (((acc0 >> 15) ^ quiet) & kMask)) >> kShift);
        acc1 = (acc1 + ((p1 + ((p1 >> 15) & kMask)) >> kShift)) - ((acc1 + (((acc1 >> 15) ^ quiet) & kMask)) >> kShift);
        const int32_t magnitude = s < 0 ? -s : s;
        level = level + ((magnitude << 8) >> kShift) - (level >> kShift);  // the level is never negative
    }
    std::memcpy(st.phase, &phase, sizeof phase);
    std::memcpy(st.acc, &acc0, sizeof acc0);
    std::memcpy(st.acc + 8, &acc1, sizeof acc1);
    st.level = level;
    st.quietRun = quietRun;
}

#define LR_QUADRATURE(tones, shift)                                                                 \
    template void IntegrateQuadrature<tones, shift, false>(QuadratureState&, const int16_t*, int); \
    template void IntegrateQuadrature<tones, shift, true>(QuadratureState&, const int16_t*, int);
LR_QUADRATURE(6, 6)
LR_QUADRATURE(6, 7)
LR_QUADRATURE(6, 8)
LR_QUADRATURE(8, 6)
LR_QUADRATURE(8, 7)
LR_QUADRATURE(8, 8)
#undef LR_QUADRATURE

}  // namespace osc
