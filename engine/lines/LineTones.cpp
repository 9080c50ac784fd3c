/*
 * Builds the line output's sound sources: four 256-entry one-period sine tables made at static
 * initialisation, 16-bit phase steps for 12000 samples a second, DTMF row and column steps, and
 * the three-beep warning sound. The warning sound is built on the first call.
 */
#include "engine/lines/LineTones.h"

#include <cmath>
#include <cstring>

#include "engine/detectors/SineTable.h"

namespace linetone {

namespace {
constexpr double kPi = 3.14159265358979323846;

// Centres the sine on top/2 and adds 0.5 before floor to round. For top 211, entry 64 is
// floor(105.5+0.5+105.5) = 211 and entry 192 is floor(0.5) = 0.
Table MakeTable(int top) {
    Table t{};
    const double half = top / 2.0;
    for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(std::floor(half + 0.5 + half * std::sin(2 * kPi * i / 256)));
    return t;
}

Table CopySineTable() {
    Table t{};
    std::memcpy(t.data(), g_SineTable, t.size());
    return t;
}

struct WarningSoundData {
    uint8_t samples[kWarningSoundSamples];
    WarningSoundData() {
        // Three beeps of 0.25 s, 0.17 s apart; the rest silence.
        constexpr int kBeep = 3000;
        constexpr int kGap = 2000;
        constexpr int kAmplitude = 40;  // about the level of a played message
        std::memset(samples, 127, sizeof samples);
        uint16_t phase = 0;
        // Beeps start at samples 0, 5000 and 10000, so the last ends at 13000 and the rest stays
        // at 127.
        for (int beep = 0; beep < 3; ++beep) {
            const int start = beep * (kBeep + kGap);
            for (int i = 0; i < kBeep; ++i) {
                phase = static_cast<uint16_t>(phase + kStep1400Hz);
                // Scales the table's deviation of -128..127 to about ±40 around 127.
                const int s = (static_cast<int>(g_SineTable[phase >> 8]) - 128) * kAmplitude / 128;
                samples[start + i] = static_cast<uint8_t>(127 + s);
            }
        }
    }
};
}  // namespace

const Table g_ToneTable = MakeTable(211);
const Table g_RowTable = MakeTable(106);
const Table g_ColumnTable = MakeTable(149);
const Table g_FullTable = CopySineTable();

// The int64 product avoids overflow. For example, 1000 Hz gives 65536000/12000 = 5461. Zero or
// negative frequencies give step 0, which is silence.
uint16_t StepOf(int hertz) {
    if (hertz <= 0) return 0;
    return static_cast<uint16_t>(static_cast<int64_t>(hertz) * 65536 / 12000);
}

bool DtmfSteps(char symbol, uint16_t& rowStep, uint16_t& columnStep) {
    static constexpr uint16_t kRows[4] = {3806, 4205, 4653, 5139};     // 697, 770, 852, 941 Hz
    static constexpr uint16_t kColumns[4] = {6603, 7296, 8066, 8918};  // 1209, 1336, 1477, 1633 Hz
    static constexpr const char* kKeys = "123A456B789C*0#D";           // row-major
    rowStep = columnStep = 0;
    // Without this check, strchr would find the terminator for symbol 0.
    if (symbol == 0) return false;
    const char* p = std::strchr(kKeys, symbol);
    if (!p) return false;
    // '5' sits at index 5, giving row 1 (4205) and column 1 (7296).
    const int index = static_cast<int>(p - kKeys);
    rowStep = kRows[index / 4];
    columnStep = kColumns[index % 4];
    return true;
}

const uint8_t* WarningSound() {
    // A function-local static is built once, on the first call, with thread-safe initialisation.
    static const WarningSoundData data;
    return data.samples;
}

}  // namespace linetone
