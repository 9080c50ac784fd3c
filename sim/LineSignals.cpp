/*
 * Builds the simulator's line signals as 16-bit sample vectors at kRate: tones, DTMF and MF symbol
 * runs, FSK caller identification and speech-like audio, plus the map to the recorder's 10-bit
 * samples. AddSine is the shared primitive: it grows the buffer and adds onto what is already
 * there, so two calls at one offset make a tone pair. The MF and DTMF lookups turn a symbol into
 * its two frequencies and report false for any other symbol. SpeechSource keeps its random state
 * and position between calls, so Speech and a line that pulls syllables one at a time produce the
 * same samples.
 */
#include "sim/LineSignals.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace simsig {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kDbm0Peak = 22826;

// Each call's sine starts at phase zero at `from`; sums beyond the 16-bit range are clamped rather
// than wrapped.
void AddSine(Audio& a, size_t from, int n, double hertz, double peak) {
    if (a.size() < from + n) a.resize(from + n, 0);
    for (int i = 0; i < n; ++i) {
        const double v = a[from + i] + peak * std::sin(2 * kPi * hertz * i / kRate);
        a[from + i] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
    }
}

bool MfPair(char symbol, double& f1, double& f2) {
    static const struct {
        char symbol;
        double f1, f2;
    } kPairs[] = {{'1', 700, 900},   {'2', 700, 1100},  {'3', 900, 1100},  {'4', 700, 1300},
                  {'5', 900, 1300},  {'6', 1100, 1300}, {'7', 700, 1500},  {'8', 900, 1500},
                  {'9', 1100, 1500}, {'0', 1300, 1500}, {'*', 1100, 1700}, {'P', 1300, 1700}};
    for (const auto& p : kPairs)
        if (p.symbol == symbol) {
            f1 = p.f1;
            f2 = p.f2;
            return true;
        }
    return false;
}

bool DtmfPair(char key, double& low, double& high) {
    static const char* kKeys = "123A456B789C*0#D";
    static const double kLow[4] = {697, 770, 852, 941};
    static const double kHigh[4] = {1209, 1336, 1477, 1633};
    // A zero key is rejected before strchr, which would otherwise match the string's terminator.
    const char* p = key ? std::strchr(kKeys, key) : nullptr;
    if (!p) return false;
    // The key's position picks row and column of the 4x4 grid: a key at index 5 takes kLow[1] and
    // kHigh[1].
    const int i = static_cast<int>(p - kKeys);
    low = kLow[i / 4];
    high = kHigh[i % 4];
    return true;
}
}  // namespace

// Integer arithmetic truncates: 25 ms gives 300 samples, and 1 ms gives 12.
int SamplesOf(int ms) { return ms * kRate / 1000; }
// For example, -10 dBm0 gives a peak of about 22826 * 0.316, roughly 7218.
double PeakOf(double dbm0) { return kDbm0Peak * std::pow(10.0, dbm0 / 20.0); }

Audio Silence(int ms) { return Audio(static_cast<size_t>(SamplesOf(ms)), 0); }

Audio Tone(double hertz, double dbm0, int ms) {
    Audio a;
    AddSine(a, 0, SamplesOf(ms), hertz, PeakOf(dbm0));
    return a;
}

Audio TonePair(double hertz1, double hertz2, double dbm0, int ms) {
    Audio a;
    AddSine(a, 0, SamplesOf(ms), hertz1, PeakOf(dbm0));
    // Both sines get the full peak of `dbm0`, so where they line up the sum reaches twice that
    // peak before clamping.
    AddSine(a, 0, SamplesOf(ms), hertz2, PeakOf(dbm0));
    return a;
}

Audio DtmfKeys(const std::string& keys, int onMs, int offMs) {
    Audio a;
    for (char k : keys) {
        double low, high;
        const size_t at = a.size();
        if (DtmfPair(k, low, high)) {
            AddSine(a, at, SamplesOf(onMs), low, PeakOf(-10));
            AddSine(a, at, SamplesOf(onMs), high, PeakOf(-8));
        } else {
            // An unknown key still takes its on-time as silence, so the keys after it keep their
            // timing.
            a.resize(at + SamplesOf(onMs), 0);
        }
        a.resize(a.size() + SamplesOf(offMs), 0);
    }
    return a;
}

Audio MfSymbols(const std::string& symbols, int ms) {
    Audio a;
    for (char s : symbols) {
        double f1, f2;
        const size_t at = a.size();
        if (MfPair(s, f1, f2)) {
            AddSine(a, at, SamplesOf(ms), f1, PeakOf(-10));
            AddSine(a, at, SamplesOf(ms), f2, PeakOf(-10));
        } else {
            a.resize(at + SamplesOf(ms), 0);
        }
    }
    return a;
}

std::string MfSequenceFor(const std::string& number, int frames) {
    std::string marked;
    // A digit equal to the one before it becomes 'P': "1123" is marked "1P23" and its frame is
    // "32P1".
    for (size_t i = 0; i < number.size(); ++i) marked += i > 0 && number[i] == number[i - 1] ? 'P' : number[i];
    const std::string frame(marked.rbegin(), marked.rend());
    std::string all;
    for (int f = 0; f < frames; ++f) all += (f ? "*" : "") + frame;
    return all;
}

std::vector<uint8_t> CallerIdMessage(const std::string& number, bool multiple, const std::string& date) {
    std::vector<uint8_t> body;
    uint8_t type = 0x04;
    if (multiple) {
        type = 0x80;
        body.push_back(1);
        body.push_back(static_cast<uint8_t>(date.size()));
        body.insert(body.end(), date.begin(), date.end());
        body.push_back(2);
        body.push_back(static_cast<uint8_t>(number.size()));
        body.insert(body.end(), number.begin(), number.end());
    } else {
        body.insert(body.end(), date.begin(), date.end());
        body.insert(body.end(), number.begin(), number.end());
    }
    std::vector<uint8_t> m;
    m.reserve(body.size() + 3);
    m.push_back(type);
    m.push_back(static_cast<uint8_t>(body.size()));
    for (uint8_t b : body) m.push_back(b);
    uint8_t sum = 0;
    // The last byte is minus the sum of all the others, so every byte of the message adds up to
    // zero modulo 256; a sum of 0x30 gives 0xD0.
    for (uint8_t b : m) sum = static_cast<uint8_t>(sum + b);
    m.push_back(static_cast<uint8_t>(-sum));
    return m;
}

Audio CallerIdSignal(const std::string& number, bool multiple, bool v23) {
    std::vector<uint8_t> bits;
    for (int i = 0; i < 300; ++i) bits.push_back(static_cast<uint8_t>(i & 1));
    bits.insert(bits.end(), 180, 1);
    for (uint8_t byte : CallerIdMessage(number, multiple)) {
        bits.push_back(0);
        // Each byte is framed by a 0 start bit and a 1 stop bit, with its data bits sent least
        // significant first.
        for (int b = 0; b < 8; ++b) bits.push_back((byte >> b) & 1);
        bits.push_back(1);
    }
    bits.insert(bits.end(), 5, 1);
    const double mark = v23 ? 1300 : 1200;
    const double space = v23 ? 2100 : 2200;
    const double peak = PeakOf(-14);
    Audio a;
    double phase = 0;
    for (uint8_t bit : bits) {
        const double step = 2 * kPi * (bit ? mark : space) / kRate;
        // At 12000 samples a second, each 1200-baud bit lasts 10 samples.
        for (int i = 0; i < kRate / 1200; ++i) {
            a.push_back(static_cast<int16_t>(peak * std::sin(phase)));
            // The phase carries over from bit to bit, so the signal has no jump where mark and
            // space meet.
            phase = std::fmod(phase + step, 2 * kPi);
        }
    }
    return a;
}

// A zero seed still yields a state of 1.
SpeechSource::SpeechSource(int ms, uint32_t seed) : m_state(seed * 2654435761u + 1), m_total(SamplesOf(ms)) {}

double SpeechSource::Random() {
    m_state = m_state * 1664525u + 1013904223u;
    // The upper 24 bits of the state, scaled into [0, 1).
    return (m_state >> 8) / double(1 << 24);
}

void SpeechSource::AppendNext(Audio& a) {
    if (Done()) return;
    const double peak = PeakOf(-15);
    // Syllables last 150 to 350 ms and pauses 40 to 160 ms, each drawn afresh.
    const int syllable = SamplesOf(150 + static_cast<int>(Random() * 200));
    const int pause = SamplesOf(40 + static_cast<int>(Random() * 120));
    const double f0a = 100 + Random() * 90;
    const double f0b = f0a * (0.85 + Random() * 0.3);
    const double formant1 = 400 + Random() * 450;
    const double formant2 = 1000 + Random() * 1200;
    // Harmonic gains by the two formants, for the syllable's mean pitch.
    const double f0mean = (f0a + f0b) / 2;
    // The count follows the higher of the two pitches, so no harmonic of the glide rises above
    // 3400 Hz.
    const int harmonics = static_cast<int>(3400 / std::max(f0a, f0b));
    std::vector<double> gain(static_cast<size_t>(harmonics) + 1, 0.0);
    for (int k = 1; k <= harmonics; ++k) {
        const double f = k * f0mean;
        gain[k] = 1.0 / (1 + std::pow((f - formant1) / 150, 2)) + 0.5 / (1 + std::pow((f - formant2) / 250, 2)) + 0.02;
    }
    double phase = 0;
    const int n = std::min(syllable, m_total - m_pos);
    for (int i = 0; i < n; ++i) {
        // t runs over the full syllable even when n cuts it short, so a syllable cut at the end
        // stops partway up its envelope.
        const double t = static_cast<double>(i) / syllable;
        const double f0 = f0a + (f0b - f0a) * t;
        phase += 2 * kPi * f0 / kRate;
        double v = 0;
        for (int k = 1; k <= harmonics; ++k) v += gain[k] * std::sin(k * phase);
        const double envelope = std::sin(kPi * t);
        v = v * envelope * peak / 2.5 + (Random() - 0.5) * peak * 0.05;
        a.push_back(static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0)));
    }
    m_pos += n;
    const int silent = std::min(pause, m_total - m_pos);
    a.insert(a.end(), static_cast<size_t>(silent), 0);
    m_pos += silent;
}

Audio Speech(int ms, uint32_t seed) {
    SpeechSource source(ms, seed);
    Audio a;
    a.reserve(source.Total());
    while (!source.Done()) source.AppendNext(a);
    return a;
}

uint16_t ToRecorder(int s) {
    // floor rounds towards minus infinity, so -1 maps to 511 and 100 to 513; int16 values land
    // between 0 and 1023, and the clamp only acts on inputs beyond that range.
    const int v = static_cast<int>(std::floor(s / 64.0)) + 512;
    return static_cast<uint16_t>(std::clamp(v, 0, 1023));
}

}  // namespace simsig
