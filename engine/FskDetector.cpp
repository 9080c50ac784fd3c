#include "engine/FskDetector.h"

#include <cstring>

namespace {

// Third-order Chebyshev type I low-pass filters, 1 dB ripple, at 48000 steps a second.
// Input filter: pass band up to 2400 Hz.
constexpr double kInB0 = 0.00164102958218;  // = b3
constexpr double kInB1 = 0.00492308874653;  // = b2
constexpr double kInA1 = -2.62250364942;
constexpr double kInA2 = 2.36916256271;
constexpr double kInA3 = -0.733531013931;
// Output filter: pass band up to 1200 Hz.
constexpr double kOutB0 = 0.000220601066332;  // = b3
constexpr double kOutB1 = 0.000661803198995;  // = b2
constexpr double kOutA1 = -2.8271263829;
constexpr double kOutA2 = 2.68516074646;
constexpr double kOutA3 = -0.856269595825;

// Bits of a message of length byte L: the first start bit, then L + 3 bytes of 10 bits each
// (type, length, L bytes, checksum; each with its stop bit and the next start bit).
int MessageBits(int length) { return (length + 3) * 10 + 1; }

// Position of the length byte's data bits in the bit buffer (after the first start bit and the
// 10 bits of the type byte).
constexpr int kLengthBitsFirst = 11;

bool IsPrintable(uint8_t c) { return c >= 0x20 && c < 0x7F; }

void AppendPrintable(std::string& text, const uint8_t* bytes, int count) {
    for (int i = 0; i < count; ++i) {
        if (IsPrintable(bytes[i])) text.push_back(static_cast<char>(bytes[i]));
    }
}

}  // namespace

double CFskDetector::Filter::Step(double x) {
    const double y = b0 * x + b1 * x1 + b1 * x2 + b0 * x3 - a1 * y1 - a2 * y2 - a3 * y3;
    x3 = x2;
    x2 = x1;
    x1 = x;
    y3 = y2;
    y2 = y1;
    y1 = y;
    return y;
}

CFskDetector::CFskDetector() {
    m_input = Filter{kInB0, kInB1, kInA1, kInA2, kInA3, 0, 0, 0, 0, 0, 0};
    m_output = Filter{kOutB0, kOutB1, kOutA1, kOutA2, kOutA3, 0, 0, 0, 0, 0, 0};
    for (double& d : m_delay) d = 0;
    Reset();
}

void CFskDetector::Reset() {
    // The bytes of an earlier message are cleared too, so that nothing of an earlier caller can
    // be read as part of the next message.
    std::memset(m_bits, 0, sizeof m_bits);
    m_bitCount = 0;
    m_bitsExpected = 0;
    m_level = -1;
    m_run = 0;
    m_bDataPhase = false;
    m_bSeizureFound = false;
    m_seizure = 0;
    m_bComplete = false;
    m_bActive = false;
}

double CFskDetector::InputFilter(double x) { return m_input.Step(x); }

double CFskDetector::OutputFilter(double x) { return m_output.Step(x); }

void CFskDetector::AppendBits(int bit, int count) {
    while (count-- > 0 && m_bitCount < kBufferBits) m_bits[m_bitCount++] = static_cast<uint8_t>(bit);
    if (m_bitsExpected == 0 && m_bitCount >= kLengthBitsFirst + 8) {
        int length = 0;
        for (int i = 0; i < 8; ++i) length |= m_bits[kLengthBitsFirst + i] << i;
        m_bitsExpected = MessageBits(length);
    }
}

void CFskDetector::JudgeRun() {
    if (m_bDataPhase) {
        // Whole bits of the run; a rest of more than 22 steps counts as one more bit.
        const int bits = m_run / kStepsPerBit + (m_run % kStepsPerBit > 22 ? 1 : 0);
        AppendBits(m_level, bits);
    } else if (m_bSeizureFound) {
        // The mark after the seizure starts the data.
        if (m_level == 1 && m_run > kMarkBeforeData) m_bDataPhase = true;
    } else {
        const int bits = m_run / kStepsPerBit + (m_run % kStepsPerBit >= 30 ? 1 : 0);
        if (bits == 1) {
            m_seizure = (m_seizure << 1) | (m_level != 0 ? 1u : 0u);
            if (m_seizure == kSeizurePattern) m_bSeizureFound = true;
        } else {
            m_seizure = 0;
        }
    }
}

void CFskDetector::AddSample(int x) {
    if (m_bComplete) return;
    const double in = x;
    for (int step = 0; step < kStepsPerSample; ++step) {
        m_delayPos = (m_delayPos + 1) & 7;
        const double newest = InputFilter(in);
        m_delay[m_delayPos] = newest;
        const double older = m_delay[(m_delayPos + 8 - kProductDelay) & 7];
        const int bit = OutputFilter(newest * older) > kMarkThreshold ? 1 : 0;
        if (bit != m_level) {
            JudgeRun();
            m_run = 0;
            m_level = bit;
        }
        ++m_run;
    }
    if (!m_bDataPhase) return;
    if (m_run > kCarrierEnd) {
        // One level for 20 bits: the carrier has ended, or stays on mark after the message.
        // A steady mark may still hold the last data bits and the stop bit: count it.
        if (m_level == 1) AppendBits(1, m_run / kStepsPerBit);
        m_bComplete = true;
    } else if (m_bitCount >= kBufferBits || (m_bitsExpected > 0 && m_bitCount >= m_bitsExpected)) {
        m_bComplete = true;
    }
}

int CFskDetector::PackBytes(uint8_t bytes[kMaxBytes]) const {
    int count = 0;
    for (int first = 1; first + 8 <= m_bitCount && count < kMaxBytes; first += 10) {
        uint8_t b = 0;
        for (int i = 0; i < 8; ++i) b = static_cast<uint8_t>(b | (m_bits[first + i] << i));
        bytes[count++] = b;
    }
    return count;
}

void CFskDetector::GetMessage(std::string& text) const {
    text.clear();
    uint8_t bytes[kMaxBytes];
    const int count = PackBytes(bytes);
    if (count < 1) return;
    const uint8_t type = bytes[0];
    const int length = count >= 2 ? bytes[1] : -1;
    // Bytes 0 to length + 2 (type, length, body, checksum) must all have arrived.
    const bool whole = length >= 0 && count >= length + 3;
    bool checksumOk = false;
    if (whole) {
        unsigned sum = 0;
        for (int i = 0; i <= length + 2; ++i) sum += bytes[i];
        checksumOk = (sum & 0xFF) == 0;
    }
    const int bodyEnd = whole ? length + 2 : count;  // one past the last body byte

    if (type == kMultipleDataMessage) {
        if (!checksumOk) {
            text = "E08";
            return;
        }
        // Parameters: type, length m, m bytes.
        for (int pos = 2; pos < bodyEnd;) {
            const uint8_t paramType = bytes[pos];
            const int paramLength = bytes[pos + 1];
            if (paramType == kParamCallingNumber) {
                const int first = pos + 2;
                const int available = bodyEnd - first;
                AppendPrintable(text, bytes + first, paramLength < available ? paramLength : available);
                return;
            }
            pos += paramLength + 2;
        }
        return;
    }
    if (type == kSingleDataMessage) {
        // Bytes 2 to 9 are the date and time; the number follows up to the end of the body.
        if (!checksumOk) text = "E04 ";
        constexpr int kNumberFirst = 10;
        if (bodyEnd > kNumberFirst) AppendPrintable(text, bytes + kNumberFirst, bodyEnd - kNumberFirst);
    }
}

std::string CFskDetector::GetMessage() const {
    std::string text;
    GetMessage(text);
    return text;
}
