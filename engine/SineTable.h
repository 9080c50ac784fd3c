// The line engine's sine table and its table oscillator.
//
// g_SineTable holds one period of a sine in 256 unsigned bytes:
// entry i = floor(128 + 127.5 * sin(2*pi*i/256)), so 0 -> 128, 64 -> 255, 128 -> 128, 192 -> 0.
// An oscillator is an unsigned 16-bit phase accumulator advanced by a fixed step every sample;
// its high byte indexes the table. The detectors correlate the line against such oscillators
// and the line output synthesises its tones with them, so both sides hear the same sine.
#pragma once
#include <cstdint>

extern const uint8_t g_SineTable[256];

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
    // The unsigned table entry (0..255) of the current phase, as the tone output writes it.
    uint8_t Byte() const { return g_SineTable[phase >> 8]; }
};

}  // namespace osc
