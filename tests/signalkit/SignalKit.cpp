/*
 * Builds test audio as vectors of 16-bit samples at kRate: single tones, tone pairs, cadences,
 * seeded Gaussian noise, DTMF and MF digit sequences, and FSK caller-ID signals made from messages
 * framed with type, length and checksum. Levels are given in dBm0 and turned into sine peaks by
 * PeakOf; durations in ms become sample counts through SamplesOf. Every sample passes through
 * Clamp16, so sums saturate instead of wrapping. Concat, Append and Mix join generator outputs,
 * ToRecorder maps samples to codes 0..1023, and ReadWav loads 16-bit mono PCM files for
 * comparison.
 */
#include "signalkit/SignalKit.h"

#include <cmath>
#include <cstring>
#include <fstream>

namespace sigkit {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Rounds to the nearest integer, with halves going away from zero, and only then saturates. So
// 40000.2 gives 32767, -0.5 gives -1, and 1.4 gives 1.
int16_t Clamp16(double v) {
    const double r = std::lround(v);
    if (r > 32767) return 32767;
    if (r < -32768) return -32768;
    return static_cast<int16_t>(r);
}

// A small portable generator (xorshift32) so that seeded noise is the same with every library.
struct XorShift {
    uint32_t state;
    // A zero seed is replaced by a fixed nonzero constant, because a xorshift state of 0 stays 0
    // forever and would give constant output.
    explicit XorShift(uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {}
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Uniform in (0, 1].
    double Uniform() { return (static_cast<double>(Next()) + 1.0) / 4294967296.0; }
};

}  // namespace

// Amplitude scales by 20 dB per decade: 0 dBm0 gives kDbm0Peak, -20 dBm0 gives a tenth of it, and
// -6 dBm0 gives about 0.501 of it.
double PeakOf(double dbm0) { return kDbm0Peak * std::pow(10.0, dbm0 / 20.0); }

// The count is rounded rather than truncated, so a duration that lands within half a sample of the
// next count gets that sample.
int SamplesOf(double ms) { return static_cast<int>(std::lround(ms * kRate / 1000.0)); }

Audio Silence(double ms) { return Audio(SamplesOf(ms), 0); }

// The phase is in radians and is added to every sample. With phase 0 the tone starts at sample
// value 0, and each call starts again at i = 0.
Audio Tone(double hertz, double dbm0, double ms, double phase) {
    const int n = SamplesOf(ms);
    const double peak = PeakOf(dbm0);
    Audio out(n);
    for (int i = 0; i < n; ++i) out[i] = Clamp16(peak * std::sin(2 * kPi * hertz * i / kRate + phase));
    return out;
}

// Both sines are summed in double before one clamp, so two high levels saturate together instead
// of overflowing.
Audio TonePair(double hertz1, double dbm1, double hertz2, double dbm2, double ms) {
    const int n = SamplesOf(ms);
    const double p1 = PeakOf(dbm1);
    const double p2 = PeakOf(dbm2);
    Audio out(n);
    for (int i = 0; i < n; ++i) {
        out[i] = Clamp16(p1 * std::sin(2 * kPi * hertz1 * i / kRate) + p2 * std::sin(2 * kPi * hertz2 * i / kRate));
    }
    return out;
}

// Every frequency gets the same peak, so n frequencies can reach n times that peak before
// clamping. An empty list gives n zero samples.
Audio Tones(std::initializer_list<double> hertz, double dbm0, double ms) {
    const int n = SamplesOf(ms);
    const double peak = PeakOf(dbm0);
    Audio out(n);
    for (int i = 0; i < n; ++i) {
        double v = 0;
        for (double f : hertz) v += peak * std::sin(2 * kPi * f * i / kRate);
        out[i] = Clamp16(v);
    }
    return out;
}

// Each cycle is the tone followed by its silence, so the result ends in silence, and each tone
// restarts at phase 0. Zero cycles give an empty vector.
Audio Cadence(double hertz, double dbm0, double onMs, double offMs, int cycles) {
    Audio out;
    for (int c = 0; c < cycles; ++c) {
        Append(out, Tone(hertz, dbm0, onMs));
        Append(out, Silence(offMs));
    }
    return out;
}

// A sine of peak P has power P^2/2, so sigma = P/sqrt(2) gives noise with the same RMS as a sine
// of the same dBm0. The loop makes two samples per step; for an odd n the last sample takes only
// the cosine value.
Audio Noise(double dbm0, double ms, uint32_t seed) {
    const int n = SamplesOf(ms);
    // Power of a 0 dBm0 sine is peak^2 / 2; the noise's standard deviation gives the same power.
    const double sigma = PeakOf(dbm0) / std::sqrt(2.0);
    XorShift rng(seed);
    Audio out(n);
    for (int i = 0; i < n; i += 2) {
        // Box-Muller: two independent normal values from two uniform ones.
        const double r = std::sqrt(-2.0 * std::log(rng.Uniform()));
        const double a = 2 * kPi * rng.Uniform();
        out[i] = Clamp16(sigma * r * std::cos(a));
        if (i + 1 < n) out[i + 1] = Clamp16(sigma * r * std::sin(a));
    }
    return out;
}

Audio Concat(std::initializer_list<Audio> parts) {
    Audio out;
    for (const Audio& p : parts) Append(out, p);
    return out;
}

void Append(Audio& to, const Audio& more) { to.insert(to.end(), more.begin(), more.end()); }

// The shorter input counts as zeros beyond its end, so the result has the longer length; each sum
// is clamped.
Audio Mix(const Audio& a, const Audio& b) {
    Audio out(a.size() > b.size() ? a.size() : b.size(), 0);
    for (size_t i = 0; i < out.size(); ++i) {
        const double v = (i < a.size() ? a[i] : 0) + (i < b.size() ? b[i] : 0);
        out[i] = Clamp16(v);
    }
    return out;
}

// kKeys lists the 4x4 keypad row by row, so index / 4 picks the low frequency and index % 4 the
// high one. For example, '5' is index 5, giving row 1 (770) and column 1 (1336). The !key test is
// needed because strchr also finds the terminating NUL. An unknown key gives {0, 0}, which
// produces silence in DtmfKey.
std::pair<double, double> DtmfFrequencies(char key) {
    static const char* const kKeys = "123A456B789C*0#D";
    static const double kRows[4] = {697, 770, 852, 941};
    static const double kColumns[4] = {1209, 1336, 1477, 1633};
    const char* p = std::strchr(kKeys, key);
    if (!key || !p) return {0, 0};
    const int index = static_cast<int>(p - kKeys);
    return {kRows[index / 4], kColumns[index % 4]};
}

Audio DtmfKey(char key, double ms, double lowDbm0, double highDbm0) {
    const auto f = DtmfFrequencies(key);
    return TonePair(f.first, lowDbm0, f.second, highDbm0, ms);
}

// Each key is followed by its gap, the last one included.
Audio DtmfKeys(const std::string& keys, double toneMs, double gapMs, double lowDbm0, double highDbm0) {
    Audio out;
    for (char k : keys) {
        Append(out, DtmfKey(k, toneMs, lowDbm0, highDbm0));
        Append(out, Silence(gapMs));
    }
    return out;
}

// Each symbol maps to two frequencies. Any other character gives {0, 0}, and MfSymbols then emits
// silence for it.
std::pair<double, double> MfFrequencies(char symbol) {
    switch (symbol) {
        case '1': return {700, 900};
        case '2': return {700, 1100};
        case '3': return {900, 1100};
        case '4': return {700, 1300};
        case '5': return {900, 1300};
        case '6': return {1100, 1300};
        case '7': return {700, 1500};
        case '8': return {900, 1500};
        case '9': return {1100, 1500};
        case '0': return {1300, 1500};
        case '*': return {1100, 1700};
        case 'P': return {1300, 1700};
        default: return {0, 0};
    }
}

// t runs on across symbols, so each frequency's phase continues instead of restarting at every
// symbol. Each symbol takes the same per samples.
Audio MfSymbols(const std::string& symbols, double ms, double dbm0) {
    // Each symbol keeps the phase of its frequencies running from the start of the sequence, as
    // a generator that switches frequencies does.
    Audio out;
    const int per = SamplesOf(ms);
    const double peak = PeakOf(dbm0);
    int t = 0;
    for (char s : symbols) {
        const auto f = MfFrequencies(s);
        for (int i = 0; i < per; ++i, ++t) {
            out.push_back(Clamp16(peak * std::sin(2 * kPi * f.first * t / kRate) +
                                  peak * std::sin(2 * kPi * f.second * t / kRate)));
        }
    }
    return out;
}

// For example, "555" becomes "5P5", because the third 5 follows a 'P', not a '5'. The frame is
// then reversed, so "123" gives "321". Frames are joined by '*': frames = 2 gives "321*321", and
// frames = 0 gives an empty string.
std::string MfSequenceFor(const std::string& number, int frames) {
    // In the number's order, a digit equal to the symbol before it becomes P (so 555 is 5P5).
    std::string symbols;
    for (char d : number) symbols.push_back(!symbols.empty() && symbols.back() == d ? 'P' : d);
    const std::string frame(symbols.rbegin(), symbols.rend());
    std::string out;
    for (int f = 0; f < frames; ++f) {
        if (f) out.push_back('*');
        out += frame;
    }
    return out;
}

// The phase accumulates across bits, so switching between markHz (for bit 1) and spaceHz (for bit
// 0) leaves no jump in the waveform. Wrapping the phase past 2π keeps its magnitude small.
// kSamplesPerBit is kRate / 1200 in integer division.
Audio FskBits(const std::vector<uint8_t>& bits, FskModem modem, double dbm0) {
    constexpr int kSamplesPerBit = kRate / 1200;
    const double peak = PeakOf(dbm0);
    Audio out;
    out.reserve(bits.size() * kSamplesPerBit);
    double phase = 0;
    for (uint8_t b : bits) {
        const double f = b ? modem.markHz : modem.spaceHz;
        for (int i = 0; i < kSamplesPerBit; ++i) {
            out.push_back(Clamp16(peak * std::sin(phase)));
            phase += 2 * kPi * f / kRate;
            if (phase > 2 * kPi) phase -= 2 * kPi;
        }
    }
    return out;
}

// The last byte is the two's complement of the low byte of the sum of type, length and body, so
// all bytes including it sum to 0 mod 256. For example, type 0x04 with an empty body sums to 4,
// giving 0xFC. The length byte truncates bodies longer than 255 bytes.
std::vector<uint8_t> CallerIdMessage(uint8_t type, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> m;
    m.push_back(type);
    m.push_back(static_cast<uint8_t>(body.size()));
    m.insert(m.end(), body.begin(), body.end());
    unsigned sum = 0;
    for (uint8_t b : m) sum += b;
    m.push_back(static_cast<uint8_t>(-sum & 0xFF));
    return m;
}

// The date-time characters and the number are joined with no separator or parameter headers.
std::vector<uint8_t> SingleDataMessage(const std::string& dateTime, const std::string& number) {
    std::vector<uint8_t> body(dateTime.begin(), dateTime.end());
    body.insert(body.end(), number.begin(), number.end());
    return CallerIdMessage(0x04, body);
}

// Each parameter becomes a type byte, a length byte (truncated above 255) and its bytes.
std::vector<uint8_t> MultipleDataMessage(const std::vector<std::pair<uint8_t, std::string>>& params) {
    std::vector<uint8_t> body;
    for (const auto& p : params) {
        body.push_back(p.first);
        body.push_back(static_cast<uint8_t>(p.second.size()));
        body.insert(body.end(), p.second.begin(), p.second.end());
    }
    return CallerIdMessage(0x80, body);
}

// Seizure bits alternate 0,1,0,1 starting from 0; then come markBits ones. Each byte is framed as
// a start 0, eight data bits least significant first, and a stop 1, so 0x04 becomes 0 0 0 1 0 0 0
// 0 0 1. trailMarks ones close the sequence.
std::vector<uint8_t> CallerIdBits(const std::vector<uint8_t>& message, int seizureBits, int markBits,
                                  int trailMarks) {
    std::vector<uint8_t> bits;
    for (int i = 0; i < seizureBits; ++i) bits.push_back(static_cast<uint8_t>(i & 1));
    bits.insert(bits.end(), markBits, 1);
    for (uint8_t byte : message) {
        bits.push_back(0);
        for (int i = 0; i < 8; ++i) bits.push_back((byte >> i) & 1);
        bits.push_back(1);
    }
    bits.insert(bits.end(), trailMarks, 1);
    return bits;
}

Audio CallerIdSignal(const std::vector<uint8_t>& message, FskModem modem, double dbm0, double leadMs, double tailMs) {
    return Concat({Silence(leadMs), FskBits(CallerIdBits(message), modem, dbm0), Silence(tailMs)});
}

// The value is floor(s / 64) offset by 512 and clamped to 0..1023. So -32768 gives 0, 32767 gives
// 1023, and -1 and -64 both give 511, while -65 gives 510.
uint16_t ToRecorder(int16_t s) {
    // floor(s / 64) without relying on the shift of a negative value.
    const int q = s >= 0 ? s / 64 : -((-s + 63) / 64);
    int v = q + 512;
    if (v < 0) v = 0;
    if (v > 1023) v = 1023;
    return static_cast<uint16_t>(v);
}

std::vector<uint16_t> ToRecorder(const Audio& audio) {
    std::vector<uint16_t> out(audio.size());
    for (size_t i = 0; i < audio.size(); ++i) out[i] = ToRecorder(audio[i]);
    return out;
}

namespace {

// The top byte is widened to uint32_t before the shift by 24, so the shift cannot overflow int.
uint32_t Le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

// Reads the whole file, checks the 12-byte RIFF/WAVE header, then walks the chunks. fmt must be at
// least 16 bytes and describe format 1, mono, 16-bit; the rate is taken from offset 4. data must
// follow fmt, and its first occurrence ends the walk with chunkSize / 2 samples, dropping an odd
// trailing byte. Each error text starts with the path, and wav.rate may already be set when a
// later check fails.
bool ReadWav(const std::string& path, Wav& wav, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const size_t size = data.size();
    if (size < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) {
        error = path + ": not a RIFF/WAVE file";
        return false;
    }
    bool haveFormat = false;
    for (size_t pos = 12; pos + 8 <= size;) {
        const uint32_t chunkSize = Le32(p + pos + 4);
        const size_t body = pos + 8;
        // Written as a subtraction so that a huge chunkSize cannot overflow; body <= size follows
        // from the loop condition.
        if (chunkSize > size - body) {
            error = path + ": chunk runs past the end of the file";
            return false;
        }
        if (std::memcmp(p + pos, "fmt ", 4) == 0) {
            if (chunkSize < 16) {
                error = path + ": short fmt chunk";
                return false;
            }
            const uint16_t format = Le16(p + body);
            const uint16_t channels = Le16(p + body + 2);
            const uint16_t bits = Le16(p + body + 14);
            if (format != 1 || channels != 1 || bits != 16) {
                error = path + ": not 16-bit PCM mono";
                return false;
            }
            wav.rate = static_cast<int>(Le32(p + body + 4));
            haveFormat = true;
        } else if (std::memcmp(p + pos, "data", 4) == 0) {
            if (!haveFormat) {
                error = path + ": data before fmt";
                return false;
            }
            wav.samples.resize(chunkSize / 2);
            for (size_t i = 0; i < wav.samples.size(); ++i) {
                wav.samples[i] = static_cast<int16_t>(Le16(p + body + 2 * i));
            }
            return true;
        }
        // An odd chunk is followed by one pad byte, which is skipped.
        pos = body + chunkSize + (chunkSize & 1);  // chunks are padded to even sizes
    }
    error = path + ": no data chunk";
    return false;
}

}  // namespace sigkit
