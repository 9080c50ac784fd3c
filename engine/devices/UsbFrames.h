// The two 256-byte frames a line recorder exchanges with the PC.
//
// Input frame (device -> PC), 240 a second: 50 sample groups of 5 bytes, one
// sample of each of the four lines per group, then the four line-voltage bytes.
//   byte 5g+n-1 (n = 1..4): high 8 bits of sample g of line n
//   byte 5g+4            : low 2 bits of sample g of the four lines,
//                          bits 7-6 line 1, 5-4 line 2, 3-2 line 3, 1-0 line 4
//   bytes 250..253       : line-voltage byte of lines 1..4 (127 = 0 V)
//   bytes 254..255       : not used by the PC and never handed on
// Samples are unsigned 10-bit values (high << 2 | low), mid-scale 512.
//
// Output frame (PC -> device), consumed at 12000/63 a second: 63 sample times of
// four bytes, one 8-bit sample per line (127 = silence), then one control byte a line.
//   byte 4t+n-1 (t = 0..62): output sample t of line n
//   bytes 252..255         : control byte of lines 1..4
#pragma once
#include <cstdint>
#include <cstring>

constexpr int kFrameBytes = 256;
constexpr int kLinesPerDevice = 4;
constexpr int kInSampleGroups = 50;   // samples a line in one input frame
constexpr int kOutSampleTimes = 63;   // samples a line in one output frame
constexpr int kInFramesPerSecond = 240;
constexpr int kOutSampleBytes = kOutSampleTimes * kLinesPerDevice;  // 252
constexpr uint8_t kSilenceSample = 127;
constexpr uint8_t kZeroVoltage = 127;

// Control byte values of an output frame.
constexpr uint8_t CONTROL_RELEASED = 0x00;            // on-hook; also the break of a pulse or flash
constexpr uint8_t CONTROL_SEIZED = 0xC0;              // off-hook, output not attenuated
constexpr uint8_t CONTROL_SEIZED_ATTENUATED = 0x80;   // off-hook, output attenuated
constexpr uint8_t CONTROL_MICROPHONE = 0x20;          // microphone mode of a device's fourth line

struct UsbInFrame {
    uint8_t bytes[kFrameBytes];

    // line: 1..4
    uint8_t High(int group, int line) const { return bytes[5 * group + line - 1]; }
    uint8_t Low(int group, int line) const { return (bytes[5 * group + 4] >> (8 - 2 * line)) & 3; }
    int Sample10(int group, int line) const { return (High(group, line) << 2) | Low(group, line); }
    uint8_t Voltage(int line) const { return bytes[249 + line]; }

    // Builders (the simulator and tests): a 10-bit sample and a voltage byte.
    void SetSample10(int group, int line, int value) {
        bytes[5 * group + line - 1] = static_cast<uint8_t>((value >> 2) & 0xFF);
        const int shift = 8 - 2 * line;
        uint8_t& low = bytes[5 * group + 4];
        low = static_cast<uint8_t>((low & ~(3 << shift)) | ((value & 3) << shift));
    }
    void SetVoltage(int line, uint8_t v) { bytes[249 + line] = v; }
    void Clear() { std::memset(bytes, 0, sizeof bytes); }
};

struct UsbOutFrame {
    uint8_t bytes[kFrameBytes];

    uint8_t& Sample(int t, int line) { return bytes[4 * t + line - 1]; }
    uint8_t Sample(int t, int line) const { return bytes[4 * t + line - 1]; }
    uint8_t& Control(int line) { return bytes[251 + line]; }
    uint8_t Control(int line) const { return bytes[251 + line]; }
    void FillSamples(uint8_t value) { std::memset(bytes, value, kOutSampleBytes); }
};

static_assert(sizeof(UsbInFrame) == kFrameBytes, "input frame is 256 bytes");
static_assert(sizeof(UsbOutFrame) == kFrameBytes, "output frame is 256 bytes");
