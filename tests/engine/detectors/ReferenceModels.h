// Plain sample-by-sample transcriptions of the detectors' arithmetic, written for reading, not
// for speed. The detectors keep samples and process them in blocks with 16-bit vector lanes and
// four filter steps at once; the tests feed both the same signals and require the same results.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/detectors/SineTable.h"

namespace ref {

// The top eight phase bits index the 256-entry table, whose entries are offset by 128; subtracting
// 128 gives a signed value.
inline int8_t Sin(uint16_t phase) { return static_cast<int8_t>(g_SineTable[phase >> 8] - 128); }
// A quarter turn is 64 entries, so the cosine reads 64 entries ahead and wraps at 256.
inline int8_t Cos(uint16_t phase) { return static_cast<int8_t>(g_SineTable[((phase >> 8) + 64) % 256] - 128); }

// Quadrature correlators with 32-bit leaky integrators, time constant T. The leak is
// integrator / T truncated, or (kDrain, from the osc::kQuietRunBeforeDrain-th sample in a row of
// magnitude 1 or 0) with its magnitude rounded up.
template <int N, int T, bool kDrain = false>
struct Correlators {
    // Counts consecutive samples of magnitude 0 or 1; any larger sample resets it to 0.
    int32_t quietRun = 0;
    int32_t Leak(int32_t v) const {
        // Truncation toward zero stalls small values: with T 256, v = -100 leaks 0 and never
        // decays, while the drained form leaks -1 and reaches zero.
        if (!kDrain || quietRun < osc::kQuietRunBeforeDrain) return v / T;
        return v > 0 ? (v + T - 1) / T : -((-v + T - 1) / T);
    }
    uint16_t phase[N] = {};
    uint16_t step[N] = {};
    int32_t inphase[N] = {};
    int32_t quadrature[N] = {};
    // A leaky mean of 256 times the magnitude; a steady magnitude of 10 with T 256 settles near
    // 2560.
    int32_t level = 0;

    void Add(int8_t x) {
        for (int k = 0; k < N; ++k) phase[k] = static_cast<uint16_t>(phase[k] + step[k]);
        const int32_t s = x;
        level = level + ((s < 0 ? -s : s) * 256) / T - level / T;
        // Updated before the integrators, so the sample that completes the quiet run already
        // drains.
        quietRun = s >= -1 && s <= 1 ? quietRun + 1 : 0;
        for (int k = 0; k < N; ++k) {
            // The leak is taken from the old value; with T 256, a product below 256 in magnitude
            // adds nothing after truncation.
            inphase[k] = inphase[k] - Leak(inphase[k]) + (Sin(phase[k]) * s) / T;
            quadrature[k] = quadrature[k] - Leak(quadrature[k]) + (Cos(phase[k]) * s) / T;
        }
    }
    int64_t Energy(int k) const {
        return int64_t(inphase[k]) * inphase[k] + int64_t(quadrature[k]) * quadrature[k];
    }
    void Clear() {
        for (int k = 0; k < N; ++k) inphase[k] = quadrature[k] = 0;
    }
};

struct Dtmf {
    Correlators<8, 256, true> c;
    int32_t low[4] = {}, high[4] = {};
    int32_t last = -1, tick = 0;

    Dtmf() {
        const uint16_t steps[8] = {3806, 4205, 4653, 5139, 6603, 7296, 8066, 8918};
        std::memcpy(c.step, steps, sizeof steps);
    }
    void Reset() {
        // Only the integrators are zeroed; phases, steps, level and quietRun carry over.
        c.Clear();
        for (int k = 0; k < 4; ++k) low[k] = high[k] = 0;
        tick = 0;
        last = -1;
    }
    // A counter rises only while its frequency is the only one present in its group, and falls
    // otherwise; the lead is the largest counter, the lowest index winning ties.
    static int Group(const bool* present, int32_t* counter) {
        const int count = present[0] + present[1] + present[2] + present[3];
        for (int k = 0; k < 4; ++k) {
            if (present[k] && count == 1) {
                if (counter[k] != 11) ++counter[k];
            } else if (counter[k] != 0) {
                --counter[k];
            }
        }
        int lead = 0;
        for (int k = 1; k < 4; ++k)
            if (counter[k] > counter[lead]) lead = k;
        return lead;
    }
    signed char Detect() {
        ++tick;
        if (tick % 100 != 0) return -1;
        tick = 0;
        // Energy must reach both the absolute 500 and a floor of level squared over 100, so louder
        // input needs stronger tones.
        const int64_t floor = int64_t(c.level) * c.level / 100;
        bool present[8];
        for (int k = 0; k < 8; ++k) present[k] = c.Energy(k) >= 500 && c.Energy(k) >= floor;
        const int l = Group(present, low), h = Group(present + 4, high);
        // Counters stop at 11, so > 10 means both leaders are saturated, at least 11 evaluations
        // after they began to rise.
        if (low[l] > 10 && high[h] > 10) {
            const int index = 4 * l + h;
            // A held key reports once. The same index reports again only after both leaders fall
            // below 8 and last is cleared, while a different index reports at once.
            if (index == last) return -1;
            last = index;
            return "123A456B789C*0#D"[index];
        }
        if (low[l] < 8 && high[h] < 8) last = -1;
        return -1;
    }
};

struct Mf {
    Correlators<6, 64> c;
    int32_t tick = 0;

    Mf() {
        const uint16_t steps[6] = {3823, 4915, 6007, 7100, 8192, 9284};
        std::memcpy(c.step, steps, sizeof steps);
    }
    void Reset() {
        c.Clear();
        tick = 0;
    }
    char Detect() {
        ++tick;
        if (tick % 50 != 0) return 0;
        tick = 0;
        const int64_t floor = int64_t(c.level) * c.level / 30;
        int present[6], count = 0;
        for (int k = 0; k < 6; ++k)
            if (c.Energy(k) >= 10000 && c.Energy(k) >= floor) present[count++] = k;
        // Exactly two frequencies must pass both the absolute 10000 and the floor of level squared
        // over 30.
        if (count != 2) return 0;
        static const char* const kPairs[6] = {" 1247 ", "  358 ", "   69*", "    0P", "      ", "      "};
        // present holds indices in ascending order, so the row is always below the column; a blank
        // entry means no symbol.
        const char sym = kPairs[present[0]][present[1]];
        return sym == ' ' ? 0 : sym;
    }
};

struct Kpv {
    uint16_t phase[2] = {}, step[2] = {2321, 1774};
    int32_t corr[4] = {};  // tone 1 sine, tone 1 cosine, tone 2 sine, tone 2 cosine
    int32_t tick = 0;
    int32_t armed = 0, answered = 0, long1 = 0, long2 = 0, useFreq2 = 0, gapLimit = 0;
    // hyst is each tone's on/off counter, run counts the blocks since present last changed, and
    // history holds the last ten period lengths, newest in entry 9.
    int32_t present[2] = {}, previous[2] = {}, busy[2] = {}, run[2] = {}, hyst[2] = {};
    int32_t history[2][10] = {};

    // A new model starts its hysteresis at 0 and a reset one at 1, so after Reset tone 1 becomes
    // present one on-block sooner.
    Kpv() { Reset(); hyst[0] = hyst[1] = 0; }
    void Reset() {
        hyst[0] = hyst[1] = 1;
        for (int t = 0; t < 2; ++t) {
            for (int i = 0; i < 10; ++i) history[t][i] = 0;
            // The start value 30 exceeds the busy limit of 25, so busy cannot be set until six
            // changes have shifted it out of entries 4 to 9.
            history[t][9] = 30;
            busy[t] = present[t] = 0;
            previous[t] = run[t] = 1;
        }
        for (int32_t& c : corr) c = 0;
        armed = answered = long1 = long2 = 0;
    }
    void Add(int x) {
        for (int t = 0; t < 2; ++t) phase[t] = static_cast<uint16_t>(phase[t] + step[t]);
        const int8_t r[4] = {Sin(phase[0]), Cos(phase[0]), Sin(phase[1]), Cos(phase[1])};
        // Only signs are correlated: each sample adds +1 or -1, and a zero input counts as
        // negative, so a counter stays within ±252 per block.
        for (int i = 0; i < 4; ++i) corr[i] += (r[i] > 0) == (x > 0) ? 1 : -1;
        // Samples with tick 0 to 250 only count; the 252nd sample since the last evaluation also
        // evaluates, which makes a block of 252 samples. Reset leaves tick and the phases alone.
        if (tick <= 250) {
            ++tick;
            return;
        }
        Evaluate();
        tick = 0;
        for (int32_t& c : corr) c = 0;
    }
    void Track(int t, int32_t longTone) {
        int32_t* h = history[t];
        // An unchanged state lengthens the run, capped at 600, so a gapLimit of 600 or more never
        // answers.
        if (present[t] == previous[t]) {
            if (run[t] < 600) ++run[t];  // at most 600
            return;
        }
        // A burst under 20 blocks during a ring-back pause is folded into the pause: the run
        // becomes the pause length in h[9] plus the burst, so the pause keeps counting from its
        // start.
        if (longTone && !answered && !present[t] && run[t] < 20) {
            run[t] += h[9];
            for (int i = 8; i >= 1; --i) h[i] = h[i - 1];
            h[0] = 0;
        } else {
            for (int i = 0; i < 9; ++i) h[i] = h[i + 1];
            h[9] = run[t];
            run[t] = 0;
        }
        previous[t] = present[t];
        bool allShort = true, allZero = true;
        for (int i = 4; i < 10; ++i) {
            if (h[i] > 25) allShort = false;
            if (h[i] != 0) allZero = false;
        }
        // Busy latches when the last six periods are each at most 25 blocks; only Reset clears it.
        if (allShort && !allZero) busy[t] = 1;
    }
    void Evaluate() {
        // Threshold on a block's squared counters; for example, 71 in both counters gives 10082
        // and counts as on.
        const bool on1 = corr[1] * corr[1] + corr[0] * corr[0] > 10000;
        const bool on2 = corr[3] * corr[3] + corr[2] * corr[2] > 10000;
        // Tone 1: counting from 0, the fifth on-block sets it present and jumps to 7; four
        // off-blocks (6, 5, 4, 3) clear it.
        if (present[0]) {
            if (on1) {
                if (hyst[0] != 7) ++hyst[0];
            } else {
                if (hyst[0] != 0) --hyst[0];
                if (hyst[0] < 4) hyst[0] = 0, present[0] = 0;
            }
        } else if (on1) {
            if (hyst[0] != 7) ++hyst[0];
            if (hyst[0] == 5) hyst[0] = 7, present[0] = 1;
        } else if (hyst[0] != 0) {
            --hyst[0];
        }
        // Tone 2 is present from count 4, capped at 6, and cleared at 2 or below, again four
        // off-blocks after 6.
        if (on2) {
            if (hyst[1] != 6) ++hyst[1];
            if (hyst[1] >= 4) hyst[1] = 6, present[1] = 1;
        } else {
            if (hyst[1] != 0) --hyst[1];
            if (hyst[1] <= 2) hyst[1] = 0, present[1] = 0;
        }
        Track(0, long1);
        // Without useFreq2, tone 2's run stays at its reset value 1, so neither the arming nor the
        // answer below can come from it.
        if (useFreq2) Track(1, long2);
        if (armed) {
            // While armed, the first tone present for more than 25 blocks disarms the model and
            // marks that tone as long.
            if (present[0] && run[0] > 25) armed = 0, long1 = 1;
            if (present[1] && run[1] > 25) armed = 0, long2 = 1;
        }
        if (long2 && !answered && !present[1] && run[1] > gapLimit) answered = 1;
        if (long1 && !answered && !present[0] && run[0] > gapLimit) answered = 1;
    }
};

}  // namespace ref

namespace ref {

// The FSK receiver step by step: each filter's recursion evaluated as written, one step at a
// time, with the receiver's rules for runs, the seizure, the data and the end of a message.
struct Fsk {
    double in[3] = {}, inY[3] = {}, out[3] = {}, outY[3] = {};
    double delay[8] = {};
    int pos = 0;
    uint8_t bits[1024] = {};
    // expected holds the total bit count once the length byte is read, and 0 before that; level is
    // -1 until the first step; run counts filter steps at the current level.
    int bitCount = 0, expected = 0, level = -1, run = 0;
    bool data = false, seizure = false, complete = false;
    uint32_t pattern = 0;

    static double Filter(double x, double* xs, double* ys, double b0, double b1, double a1, double a2, double a3) {
        const double y = b0 * x + b1 * xs[0] + b1 * xs[1] + b0 * xs[2] - a1 * ys[0] - a2 * ys[1] - a3 * ys[2];
        xs[2] = xs[1], xs[1] = xs[0], xs[0] = x;
        ys[2] = ys[1], ys[1] = ys[0], ys[0] = y;
        return y;
    }
    void Append(int bit, int n) {
        while (n-- > 0 && bitCount < 1024) bits[bitCount++] = static_cast<uint8_t>(bit);
        // Bits 0 to 9 are the first byte with its start and stop bits; bits 11 to 18 are the
        // second byte's data, least significant bit first, read as the length. For example, length
        // 17 gives 201.
        if (expected == 0 && bitCount >= 19) {
            int length = 0;
            for (int i = 0; i < 8; ++i) length |= bits[11 + i] << i;
            expected = (length + 3) * 10 + 1;
        }
    }
    void Judge() {
        // Called at each change of level with the run that just ended. In data, a run becomes
        // whole bits rounded at 22 of 40 steps: 62 steps give 1 bit and 63 give 2.
        if (data) {
            Append(level, run / 40 + (run % 40 > 22));
        } else if (seizure) {
            // Data starts when a mark longer than 3000 steps (75 bits) ends after the seizure.
            if (level == 1 && run > 3000) data = true;
        } else if (run / 40 + (run % 40 >= 30) == 1) {
            pattern = (pattern << 1) | (level != 0);
            if (pattern == 0x5555) seizure = true;
        } else {
            pattern = 0;
        }
    }
    void Add(int x) {
        if (complete) return;
        for (int step = 0; step < 4; ++step) {
            pos = (pos + 1) & 7;
            delay[pos] = Filter(x + 1e-20, in, inY, 0.00164102958218, 0.00492308874653, -2.62250364942,
                                2.36916256271, -0.733531013931);
            const double p = delay[pos] * delay[(pos + 1) & 7];  // 7 steps older
            // The delayed product is low-passed and thresholded at 0.001 to give the bit.
            const int bit = Filter(p, out, outY, 0.000220601066332, 0.000661803198995, -2.8271263829,
                                   2.68516074646, -0.856269595825) > 0.001;
            if (bit != level) {
                Judge();
                run = 0;
                level = bit;
            }
            ++run;
        }
        if (!data) return;
        // A run over 800 steps (20 bits) ends the message. A trailing mark is still unjudged, so
        // its whole bits are appended here, while a long space adds nothing.
        if (run > 800) {
            if (level == 1) Append(1, run / 40);
            complete = true;
        } else if (bitCount >= 1024 || (expected && bitCount >= expected)) {
            complete = true;
        }
    }
};

}  // namespace ref
