// Line audio for the benchmarks of the per-sample path: sine stretches with
// noise in 16-bit form, the recorder's 10-bit samples of them, and 20 s of a
// busy line that makes every detector's decision paths run.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

namespace bench {

constexpr int kRate = 12000;  // samples a second of a recorder's line
constexpr int kLines = 128;   // lines of 32 devices

// The share of one core, in percent, that kLines lines at kRate samples a
// second need at `nsPerSample` nanoseconds a sample.
inline double CoreShare(double nsPerSample) { return nsPerSample * kLines * kRate / 1e9 * 100.0; }

// A stretch of line audio in 16-bit form: sines of the given frequencies and peak plus uniform
// noise, appended to `out`. The noise goes on from stretch to stretch (one generator a program).
inline void AddStretch(std::vector<int>& out, double seconds, std::vector<double> hertz, double peak, double noise) {
    static uint32_t seed = 12345;
    const int n = static_cast<int>(seconds * kRate);
    for (int i = 0; i < n; ++i) {
        double v = 0;
        for (double f : hertz) v += peak * std::sin(2 * 3.14159265358979 * f * i / kRate);
        seed = seed * 1664525u + 1013904223u;
        v += noise * ((seed >> 8) / double(1 << 24) - 0.5);
        out.push_back(static_cast<int>(v));
    }
}

// The recorder's 10-bit sample of a 16-bit one.
inline uint16_t ToRecorder(int s) {
    const int v = static_cast<int>(std::floor(s / 64.0)) + 512;
    return static_cast<uint16_t>(v < 0 ? 0 : v > 1023 ? 1023 : v);
}

// 20 s of a busy line: noise, key pairs, MF pairs, call-progress cadences, an
// FSK-like alternation and speech-band noise, so that every decision path of
// the detectors runs.
inline std::vector<int> BusyLineAudio() {
    std::vector<int> audio;
    for (int round = 0; round < 4; ++round) {
        AddStretch(audio, 1.0, {}, 0, 6000);
        AddStretch(audio, 0.2, {697, 1209}, 7000, 500);
        AddStretch(audio, 0.1, {}, 0, 500);
        AddStretch(audio, 0.2, {852, 1477}, 7000, 500);
        AddStretch(audio, 0.3, {700, 900}, 7000, 500);
        AddStretch(audio, 0.3, {1100, 1700}, 7000, 500);
        AddStretch(audio, 1.0, {425}, 7000, 500);
        AddStretch(audio, 0.35, {}, 0, 300);
        AddStretch(audio, 0.35, {425}, 7000, 300);
        AddStretch(audio, 0.6, {1200, 2200}, 4000, 300);
        AddStretch(audio, 0.6, {300, 1000, 2500}, 5000, 3000);
    }
    return audio;
}

}  // namespace bench
