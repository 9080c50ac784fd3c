// Test signals for everything that listens to a telephone line.
//
// Audio is 16-bit signed PCM at the line's 12000 samples a second. Levels are in dBm0, where
// 0 dBm0 is a sine of peak 22826 (3.14 dB below a full-scale sine); a noise level is its total
// power. The kit makes tones, tone pairs, cadences, silence, seeded Gaussian noise, DTMF keys,
// two-of-six MF symbols and 1200-baud FSK caller-identification messages, turns 16-bit audio
// into the recorder's 10-bit samples and those into the forms the detectors take, and reads the
// WAV files of the reference signals.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace sigkit {

using Audio = std::vector<int16_t>;

constexpr int kRate = 12000;          // samples a second
constexpr double kDbm0Peak = 22826;   // peak of a 0 dBm0 sine

// Peak amplitude of a sine of `dbm0`.
double PeakOf(double dbm0);
// Number of samples of `ms` milliseconds (rounded).
int SamplesOf(double ms);

Audio Silence(double ms);
// A sine of `hertz` at `dbm0` lasting `ms`, starting at `phase` radians.
Audio Tone(double hertz, double dbm0, double ms, double phase = 0);
// Two sines added, each at its own level.
Audio TonePair(double hertz1, double dbm1, double hertz2, double dbm2, double ms);
// Any number of sines added, each at `dbm0`.
Audio Tones(std::initializer_list<double> hertz, double dbm0, double ms);
// `cycles` times: `onMs` of the tone, then `offMs` of silence.
Audio Cadence(double hertz, double dbm0, double onMs, double offMs, int cycles);
// White Gaussian noise of total power `dbm0`; the same seed gives the same noise everywhere.
Audio Noise(double dbm0, double ms, uint32_t seed);

// Concatenation and mixing (sums are clamped to 16 bits).
Audio Concat(std::initializer_list<Audio> parts);
void Append(Audio& to, const Audio& more);
Audio Mix(const Audio& a, const Audio& b);

// DTMF key ("0".."9", "*", "#", "A".."D") with the standard row and column frequencies.
std::pair<double, double> DtmfFrequencies(char key);
Audio DtmfKey(char key, double ms, double lowDbm0 = -10, double highDbm0 = -8);
// Keys one after another, each `toneMs` of tone and `gapMs` of silence.
Audio DtmfKeys(const std::string& keys, double toneMs, double gapMs, double lowDbm0 = -10, double highDbm0 = -8);

// MF two-of-six symbol ("0".."9", "*" frame mark, "P" repeat mark): its two frequencies.
std::pair<double, double> MfFrequencies(char symbol);
// Symbols back to back, `ms` each, every frequency at `dbm0`.
Audio MfSymbols(const std::string& symbols, double ms, double dbm0 = -10);
// What the exchange sends for `number`: in the number's order a digit equal to the symbol before
// it is replaced by "P" (5P5 for 555), the frame is sent reversed, `frames` frames separated by
// "*" ("7654321*7654321*..." for 1234567, "210P594*..." for 4955012).
std::string MfSequenceFor(const std::string& number, int frames = 3);

// FSK caller identification (1200 baud, 10 samples a bit).
struct FskModem {
    double markHz;
    double spaceHz;
};
constexpr FskModem kBell202{1200, 2200};
constexpr FskModem kV23{1300, 2100};
// Continuous-phase FSK of a bit sequence (1 = mark).
Audio FskBits(const std::vector<uint8_t>& bits, FskModem modem, double dbm0 = -14);
// A message: type, length byte, body, checksum (two's complement of the byte sum).
std::vector<uint8_t> CallerIdMessage(uint8_t type, const std::vector<uint8_t>& body);
// Single data message (0x04): date and time ("MMDDHHMM") then the number.
std::vector<uint8_t> SingleDataMessage(const std::string& dateTime, const std::string& number);
// Multiple data message (0x80) of parameters (type, contents) in the order given.
std::vector<uint8_t> MultipleDataMessage(const std::vector<std::pair<uint8_t, std::string>>& params);
// The bits on the line: `seizureBits` alternating bits starting with 0, `markBits` marks, each
// byte as a start bit, 8 data bits (least significant first) and a stop bit, then `trailMarks` marks.
std::vector<uint8_t> CallerIdBits(const std::vector<uint8_t>& message, int seizureBits = 300, int markBits = 180,
                                  int trailMarks = 5);
// The whole signal: bits of CallerIdBits() as FSK, with silence before and after.
Audio CallerIdSignal(const std::vector<uint8_t>& message, FskModem modem = kBell202, double dbm0 = -14,
                     double leadMs = 300, double tailMs = 500);

// The recorder's 10-bit sample of a 16-bit sample: floor(s / 64) + 512, clamped to 0..1023.
uint16_t ToRecorder(int16_t s);
std::vector<uint16_t> ToRecorder(const Audio& audio);
inline int HighByte(uint16_t v) { return v >> 2; }
inline int LowBits(uint16_t v) { return v & 3; }
// The forms the detectors take of a recorder sample:
// DTMF and MF decoders: the high byte minus 128.
inline int8_t ToneForm(uint16_t v) { return static_cast<int8_t>(HighByte(v) - 128); }
// Call-progress detector: the high byte minus 127.
inline int ProgressForm(uint16_t v) { return HighByte(v) - 127; }
// FSK receiver: the high byte shifted left by 8, or-ed with the low bits shifted left by 6, minus 32768.
inline int FskForm(uint16_t v) { return ((HighByte(v) << 8) | (LowBits(v) << 6)) - 32768; }

// A mono 16-bit PCM WAV file.
struct Wav {
    int rate = 0;
    Audio samples;
};
// Reads a RIFF/WAVE file of 16-bit PCM, mono. False with `error` set when the file is missing or
// of another form.
bool ReadWav(const std::string& path, Wav& wav, std::string& error);

}  // namespace sigkit
