// Caller-number receiver for 1200-baud FSK caller identification sent between the first rings.
//
// The line's 12000 samples a second are each taken four times (48000 steps a second, 40 steps
// a bit). A delay-and-multiply demodulator (input low-pass at 2400 Hz, product with the output
// 7 steps older, output low-pass at 1200 Hz) gives mark (1) or space (0) each step. The receiver
// hunts for the channel seizure (alternating one-bit runs), waits for the mark that follows it
// and then turns the lengths of the runs of equal bits into bits. The message is complete when
// all the bits its length byte announces have arrived, or when the carrier ends (one level for
// 20 bits). GetMessage() packs the bits into bytes and reads the caller's number from a single
// data message (0x04) or a multiple data message (0x80).
//
// The samples are kept and demodulated in blocks of up to kBlockSamples, when the block is full
// or when a result is asked for (IsComplete(), GetMessage(), BitCount()); the results are those
// of demodulating sample by sample (the four steps of a sample are filtered together, which
// changes the filters' values only in the last bits of rounding). Nothing is allocated after
// construction. Fed by the line's
// sample thread; Reset() must not overlap AddSample().
#pragma once
#include <cstdint>
#include <string>

class CFskDetector {
public:
    static constexpr int kBufferBits = 1024;       // room for the bits of one message
    static constexpr int kBlockSamples = 50;       // samples kept before they are demodulated
    static constexpr int kMaxBytes = (kBufferBits - 9) / 10 + 1;  // bytes that fit in the bits
    static constexpr int kStepsPerSample = 4;      // 48000 steps a second
    static constexpr int kStepsPerBit = 40;        // 1200 baud
    static constexpr int kProductDelay = 7;        // demodulator delay, steps (7/48000 s)
    static constexpr double kMarkThreshold = 0.001;  // demodulated output above it: mark
    static constexpr uint32_t kSeizurePattern = 0x5555;  // 15 or 16 alternating one-bit runs
    static constexpr int kMarkBeforeData = 3000;   // steps of mark after the seizure (62.5 ms)
    static constexpr int kCarrierEnd = 800;        // steps of one level that end a message (20 bits)
    static constexpr uint8_t kSingleDataMessage = 0x04;
    static constexpr uint8_t kMultipleDataMessage = 0x80;
    static constexpr uint8_t kParamCallingNumber = 2;

    CFskDetector();

    // Empties the receiver: no bits, no level, hunting for the seizure, not complete, not active.
    // The filter states stay as they are.
    void Reset();
    // Takes one line sample as a signed 16-bit value ((10-bit sample << 6) - 32768).
    // Does nothing once the message is complete.
    void AddSample(int x) {
        if (m_bComplete) return;
        m_pending[m_pendingCount++] = x;
        if (m_pendingCount == kBlockSamples) Demodulate();
    }
    // The message has ended (all the bits its length announces have arrived, or the carrier has
    // ended); samples are ignored from then on until Reset().
    bool IsComplete() {
        Demodulate();
        return m_bComplete;
    }
    // The text of the received message: the calling number (printable characters only),
    // "E04 " and the number for a single data message with a bad checksum, "E08" for a multiple
    // data message with a bad checksum, empty otherwise. A message of which fewer bytes arrived
    // than its length byte announces has a bad checksum. Does not change the receiver; the
    // first form reuses the room of `text`.
    void GetMessage(std::string& text);
    std::string GetMessage();

    // Bits received since the last Reset(), and whether the channel seizure has been found.
    int BitCount() {
        Demodulate();
        return m_bitCount;
    }
    bool SeizureFound() {
        Demodulate();
        return m_bSeizureFound;
    }

    bool m_bActive = false;  // the line lets the receiver take samples (set and read by the line)

    // The filters use the processor's 32-byte vectors (AVX2) when it has them; the results are
    // the same to the bit. For the tests and the benchmark: whether they are there, and a switch
    // to keep to the 16-byte vectors every processor of the family has (returns the previous
    // setting; not to be changed while any receiver runs).
    static bool WideVectorsAvailable();
    static bool UseWideVectors(bool use);

private:
    // State of the demodulator: the input filter (low-pass at 2400 Hz), the product of its output
    // with its output 7 steps older, the output filter (low-pass at 1200 Hz). All zero at first.
    struct FilterState {
        double inHeld = 0;  // input filter: its input of the last sample (held for four steps)
        double inY1 = 0, inY2 = 0, inY3 = 0;  // its last three outputs
        double older[4] = {};     // its outputs 7 steps before each step of the coming sample
        double previous[3] = {};  // its outputs of steps 1..3 of the last sample
        double outX1 = 0, outX2 = 0, outX3 = 0;  // output filter: last three inputs
        double outY1 = 0, outY2 = 0, outY3 = 0;  // and outputs
    };

    // Demodulator stages over `count` samples of four steps each: the input filter with the
    // products of its outputs (four a sample), and the output filter, which writes for every
    // sample the steps that are mark (bit j for step j).
    static void InputFilter(FilterState& f, const int* samples, int count, double* products);
    static void OutputFilter(FilterState& f, const double* products, int count, uint8_t* marks);
    // Both, in the form the processor runs fastest; FiltersWide() with the 32-byte vectors.
    static void Filters(FilterState& f, const int* samples, int count, uint8_t* marks);
    static void FiltersWide(FilterState& f, const int* samples, int count, uint8_t* marks);
    // Demodulates the kept samples.
    void Demodulate();
    // Follows the runs of equal bits through the marks of `count` samples; returns the number of
    // samples taken, fewer than `count` when the message ended before the last one.
    int TrackRuns(const uint8_t* marks, int count);
    // The run of `m_level` that has just ended, `m_run` steps long.
    void JudgeRun();
    // In the data phase: whether the message has ended with the current run.
    bool IsMessageOver();
    void AppendBits(int bit, int count);
    // Bytes of the bit buffer: the first bit (a start bit) is skipped, then 8 data bits (least
    // significant first) a byte and 2 bits (stop and next start) between bytes.
    int PackBytes(uint8_t bytes[kMaxBytes]) const;

    bool m_bComplete = false;
    int m_pending[kBlockSamples];
    int m_pendingCount = 0;
    uint8_t m_bits[kBufferBits];
    int32_t m_bitCount = 0;
    int32_t m_bitsExpected = 0;  // bits the length byte announces; 0 while it has not arrived
    int32_t m_level = -1;        // current demodulated level: -1 none yet, 0 space, 1 mark
    int32_t m_run = 0;           // steps of the current level
    bool m_bDataPhase = false;
    bool m_bSeizureFound = false;
    uint32_t m_seizure = 0;      // shift register of one-bit runs (1 = mark)
    FilterState m_filter;
};
