// What the line output synthesises its sounds from: four sine tables of one
// period in 256 unsigned entries each, the phase steps of its tones, and the
// built-in warning sound of the recording greeting.
//
// Each table entry i is floor(M/2 + 0.5 + (M/2) * sin(2*pi*i/256)) for the
// table's top value M, so entry 0 is the middle, 64 the top and 192 zero:
//   tone table   0..211 (106, 211, 106, 0): the 500-Hz tone and the warning beep;
//   row table    0..106 (53, 106, 0):       the low tone of the dual-tone generator;
//   column table 0..149 (75, 149, 0):       its high tone;
//   full table   0..255 (128, 255, 0):      the answering beep (equal to g_SineTable).
// A 16-bit phase indexes a table by its high byte.
#pragma once
#include <array>
#include <cstdint>

namespace linetone {

using Table = std::array<uint8_t, 256>;
extern const Table g_ToneTable;
extern const Table g_RowTable;
extern const Table g_ColumnTable;
extern const Table g_FullTable;

// Phase step of a frequency at 12000 samples a second: hertz * 65536 / 12000, truncated.
uint16_t StepOf(int hertz);

constexpr uint16_t kStep500Hz = 2731;   // the number request and the line test tone
constexpr uint16_t kStep1400Hz = 7645;  // the warning beep
constexpr uint16_t kStep1000Hz = 5461;  // the answering beep

// Row and column steps of a DTMF symbol ("0".."9", "*", "#", "A".."D"); false
// (both 0) for any other symbol.
bool DtmfSteps(char symbol, uint16_t& rowStep, uint16_t& columnStep);

// The built-in warning sound played after the greeting file: 16714 output
// samples (127 = silence), three short 1400-Hz beeps in the level of the line's
// other signals.
constexpr int kWarningSoundSamples = 16714;
const uint8_t* WarningSound();

}  // namespace linetone
