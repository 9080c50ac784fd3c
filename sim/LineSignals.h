// The simulator's own line signals: what callers, exchanges and telephone sets
// put on a line. Audio is 16-bit signed PCM at the line's 12000 samples a
// second; levels are in dBm0 (0 dBm0 is a sine of peak 22826). The recorder
// hears it as 10-bit samples (ToRecorder).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace simsig {

using Audio = std::vector<int16_t>;

constexpr int kRate = 12000;

int SamplesOf(int ms);
double PeakOf(double dbm0);

Audio Silence(int ms);
// A sine of `hertz`, or two sines added.
Audio Tone(double hertz, double dbm0, int ms);
Audio TonePair(double hertz1, double hertz2, double dbm0, int ms);
// DTMF keys, each `onMs` of its pair (low group -10, high group -8 dBm0) and `offMs` of silence.
Audio DtmfKeys(const std::string& keys, int onMs, int offMs);
// MF two-of-six symbols ("0".."9", "*" frame mark, "P" repeat mark) back to back, `ms` each.
Audio MfSymbols(const std::string& symbols, int ms);
// What an exchange sends for a caller's number: the number reversed, a digit
// equal to the one before it in the number sent as "P", `frames` frames
// separated by "*" ("7654321*7654321*7654321" for 1234567).
std::string MfSequenceFor(const std::string& number, int frames = 3);
// A 1200-baud FSK caller identification (Bell 202, or V.23 with `v23`): 300
// bits of channel seizure, 180 marks, the message bytes, 5 marks. A single data
// message (0x04: date "MMDDHHMM" and the number) or, with `multiple`, a multiple
// data message (0x80: date and number parameters).
std::vector<uint8_t> CallerIdMessage(const std::string& number, bool multiple, const std::string& date = "03151020");
Audio CallerIdSignal(const std::string& number, bool multiple = false, bool v23 = false);
// Speech-like audio: voiced syllables (a gliding pitch with its harmonics
// shaped by two formants) and short pauses, about -15 dBm0; the same seed gives
// the same audio.
Audio Speech(int ms, uint32_t seed);

// The same speech made one syllable at a time, so that a line playing a long
// speech does its work as the samples are needed and never stalls its frame
// path making minutes of audio at once. Speech(ms, seed) is this source run to
// its end.
class SpeechSource {
public:
    SpeechSource(int ms, uint32_t seed);
    size_t Total() const { return static_cast<size_t>(m_total); }
    bool Done() const { return m_pos >= m_total; }
    // Appends the next syllable and the pause after it (cut at the end).
    void AppendNext(Audio& a);

private:
    double Random();
    uint32_t m_state;
    int m_total;
    int m_pos = 0;
};

// The recorder's 10-bit sample of a 16-bit sample: floor(s / 64) + 512, clamped.
uint16_t ToRecorder(int s);

}  // namespace simsig
