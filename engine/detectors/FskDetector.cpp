#include "engine/detectors/FskDetector.h"

#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define LR_FSK_AVX2 1
#endif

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

// Each filter computes y[n] = b0*x[n] + b1*x[n-1] + b1*x[n-2] + b0*x[n-3] - a1*y[n-1] - a2*y[n-2]
// - a3*y[n-3]. The four steps of a sample are computed at once: each step's output is a fixed
// weighted sum of the filter's state before the sample and of the sample's inputs, the weights
// being those the recursion above gives. The steps of one sample then do not wait for each
// other (only the next sample waits for this one's last outputs) and run side by side.

constexpr int kSteps = CFskDetector::kStepsPerSample;

// Four doubles, one for each step of a sample, kept as two pairs (steps 0-1 and 2-3) so that
// every processor of the family works on them two at a time.
typedef double Pair __attribute__((vector_size(2 * sizeof(double))));
typedef int64_t PairMask __attribute__((vector_size(2 * sizeof(int64_t))));
struct Steps {
    Pair lo;  // steps 0 and 1
    Pair hi;  // steps 2 and 3
    double operator[](int step) const { return step < 2 ? lo[step] : hi[step - 2]; }
};
inline Steps operator+(const Steps& a, const Steps& b) { return {a.lo + b.lo, a.hi + b.hi}; }
inline Steps operator*(const Steps& a, const Steps& b) { return {a.lo * b.lo, a.hi * b.hi}; }
inline Steps operator*(const Steps& a, double s) { return {a.lo * s, a.hi * s}; }
// Bit j set when step j is above `threshold`.
inline int Above(const Steps& a, double threshold) {
    const PairMask lo = a.lo > threshold;
    const PairMask hi = a.hi > threshold;
    return static_cast<int>((lo[0] & 1) | (lo[1] & 2) | (hi[0] & 4) | (hi[1] & 8));
}

// Weights of each term in the outputs of step 0..3.
template <int kTerms>
struct Weights {
    alignas(32) double w[kTerms][kSteps];
    Steps Of(int term) const {
        Steps v;
        std::memcpy(&v.lo, &w[term][0], sizeof v.lo);
        std::memcpy(&v.hi, &w[term][2], sizeof v.hi);
        return v;
    }
};

// Input filter: its input is held for the four steps of a sample, so its state is its last three
// outputs and the previous sample. Terms: y[n-1], y[n-2], y[n-3] before the sample, the previous
// sample and this sample.
enum { kInY1, kInY2, kInY3, kInHeld, kInNew, kInTerms };
constexpr Weights<kInTerms> MakeInputWeights() {
    Weights<kInTerms> m{};
    // Each quantity as weights of the terms: the three outputs before the sample, then the steps'.
    double y[3 + kSteps][kInTerms] = {};
    y[2][kInY1] = 1;
    y[1][kInY2] = 1;
    y[0][kInY3] = 1;
    for (int j = 0; j < kSteps; ++j) {
        // Of the inputs x[n], x[n-1], x[n-2], x[n-3] of step j, the first j + 1 are this sample.
        const double newWeight = kInB0 + (j >= 1 ? kInB1 : 0) + (j >= 2 ? kInB1 : 0) + (j >= 3 ? kInB0 : 0);
        const double oldWeight = (kInB0 + 2 * kInB1 + kInB0) - newWeight;
        double* out = y[3 + j];
        for (int t = 0; t < kInTerms; ++t) out[t] = -kInA1 * y[2 + j][t] - kInA2 * y[1 + j][t] - kInA3 * y[j][t];
        out[kInNew] += newWeight;
        out[kInHeld] += oldWeight;
        for (int t = 0; t < kInTerms; ++t) m.w[t][j] = out[t];
    }
    return m;
}
constexpr Weights<kInTerms> kInputWeights = MakeInputWeights();

// Output filter: its state is its last three inputs and outputs. Terms: y[n-1], y[n-2], y[n-3],
// x[n-1], x[n-2], x[n-3] before the sample, and the inputs of step 0..3.
enum { kOutY1, kOutY2, kOutY3, kOutX1, kOutX2, kOutX3, kOutIn0, kOutTerms = kOutIn0 + kSteps };
constexpr Weights<kOutTerms> MakeOutputWeights() {
    Weights<kOutTerms> m{};
    double y[3 + kSteps][kOutTerms] = {};
    double x[3 + kSteps][kOutTerms] = {};
    y[2][kOutY1] = 1;
    y[1][kOutY2] = 1;
    y[0][kOutY3] = 1;
    x[2][kOutX1] = 1;
    x[1][kOutX2] = 1;
    x[0][kOutX3] = 1;
    for (int j = 0; j < kSteps; ++j) x[3 + j][kOutIn0 + j] = 1;
    for (int j = 0; j < kSteps; ++j) {
        double* out = y[3 + j];
        for (int t = 0; t < kOutTerms; ++t) {
            out[t] = kOutB0 * x[3 + j][t] + kOutB1 * x[2 + j][t] + kOutB1 * x[1 + j][t] + kOutB0 * x[j][t] -
                     kOutA1 * y[2 + j][t] - kOutA2 * y[1 + j][t] - kOutA3 * y[j][t];
        }
        for (int t = 0; t < kOutTerms; ++t) m.w[t][j] = out[t];
    }
    return m;
}
constexpr Weights<kOutTerms> kOutputWeights = MakeOutputWeights();

// Added to every input of the input filter: it changes no sample other than 0 (an integer of at
// least 1 absorbs it) and keeps the filters of a silent line from decaying into the very slow
// subnormal range of floating point; its outputs stay far below the mark threshold.
constexpr double kSilenceFloor = 1e-20;

}  // namespace

CFskDetector::CFskDetector() { Reset(); }

void CFskDetector::Reset() {
    Demodulate();  // the kept samples still move the filters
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

void CFskDetector::InputFilter(FilterState& f, const int* samples, int count, double* products) {
    const Steps wNew = kInputWeights.Of(kInNew), wHeld = kInputWeights.Of(kInHeld);
    const Steps wY1 = kInputWeights.Of(kInY1), wY2 = kInputWeights.Of(kInY2), wY3 = kInputWeights.Of(kInY3);
    double held = f.inHeld, y1 = f.inY1, y2 = f.inY2, y3 = f.inY3;
    Steps older = {{f.older[0], f.older[1]}, {f.older[2], f.older[3]}};
    double previous1 = f.previous[0], previous2 = f.previous[1], previous3 = f.previous[2];
    for (int n = 0; n < count; ++n) {
        const double in = samples[n] + kSilenceFloor;
        const Steps filtered = (wNew * in + wHeld * held + wY3 * y3) + (wY1 * y1 + wY2 * y2);
        held = in;
        y1 = filtered[3];
        y2 = filtered[2];
        y3 = filtered[1];
        // Each step's output times the output 7 steps older: steps 1..3 of the sample before
        // the previous one and step 0 of the previous one for this sample's steps 0..3.
        static_assert(kProductDelay == 2 * kSteps - 1, "the older outputs come from the two samples before");
        const Steps product = filtered * older;
        std::memcpy(products + kSteps * n, &product.lo, sizeof product.lo);
        std::memcpy(products + kSteps * n + 2, &product.hi, sizeof product.hi);
        older = Steps{{previous1, previous2}, {previous3, filtered[0]}};
        previous1 = filtered[1];
        previous2 = filtered[2];
        previous3 = filtered[3];
    }
    f.inHeld = held;
    f.inY1 = y1;
    f.inY2 = y2;
    f.inY3 = y3;
    for (int i = 0; i < kSteps; ++i) f.older[i] = older[i];
    f.previous[0] = previous1;
    f.previous[1] = previous2;
    f.previous[2] = previous3;
}

void CFskDetector::OutputFilter(FilterState& f, const double* products, int count, uint8_t* marks) {
    double x1 = f.outX1, x2 = f.outX2, x3 = f.outX3, y1 = f.outY1, y2 = f.outY2, y3 = f.outY3;
    for (int n = 0; n < count; ++n) {
        const double* p = products + kSteps * n;
        const Steps inputs = ((kOutputWeights.Of(kOutIn0) * p[0] + kOutputWeights.Of(kOutIn0 + 1) * p[1]) +
                              (kOutputWeights.Of(kOutIn0 + 2) * p[2] + kOutputWeights.Of(kOutIn0 + 3) * p[3])) +
                             (kOutputWeights.Of(kOutX1) * x1 + kOutputWeights.Of(kOutX2) * x2 +
                              kOutputWeights.Of(kOutX3) * x3);
        const Steps out = (inputs + kOutputWeights.Of(kOutY3) * y3) +
                          (kOutputWeights.Of(kOutY1) * y1 + kOutputWeights.Of(kOutY2) * y2);
        x1 = p[3];
        x2 = p[2];
        x3 = p[1];
        y1 = out[3];
        y2 = out[2];
        y3 = out[1];
        marks[n] = static_cast<uint8_t>(Above(out, kMarkThreshold));
    }
    f.outX1 = x1;
    f.outX2 = x2;
    f.outX3 = x3;
    f.outY1 = y1;
    f.outY2 = y2;
    f.outY3 = y3;
}

int CFskDetector::TrackRuns(const uint8_t* marks, int count) {
    // The marks of a sample that only goes on with the current level (none while there is no
    // level yet, which every sample changes).
    constexpr int kAllMarks = (1 << kSteps) - 1;
    int levelMarks = m_level == 1 ? kAllMarks : m_level == 0 ? 0 : -1;
    for (int n = 0; n < count; ++n) {
        if (marks[n] == levelMarks) {
            m_run += kSteps;  // most samples change nothing but the length of the run
        } else {
            for (int step = 0; step < kSteps; ++step) {
                const int bit = (marks[n] >> step) & 1;
                if (bit != m_level) {
                    JudgeRun();
                    m_run = 0;
                    m_level = bit;
                }
                ++m_run;
            }
            levelMarks = m_level ? kAllMarks : 0;
        }
        if (m_bDataPhase && IsMessageOver()) {
            m_bComplete = true;
            return n + 1;
        }
    }
    return count;
}

#ifdef LR_FSK_AVX2
// The same filters with the 32-byte vectors of AVX2: one vector holds the four steps of a sample,
// and input and output filter run in one loop. Each step's value comes from the same operations
// in the same order as above, so the results are the same to the bit.
__attribute__((target("avx2"))) void CFskDetector::FiltersWide(FilterState& f, const int* samples, int count,
                                                              uint8_t* marks) {
    const __m256d wNew = _mm256_load_pd(kInputWeights.w[kInNew]);
    const __m256d wHeld = _mm256_load_pd(kInputWeights.w[kInHeld]);
    const __m256d wY1 = _mm256_load_pd(kInputWeights.w[kInY1]);
    const __m256d wY2 = _mm256_load_pd(kInputWeights.w[kInY2]);
    const __m256d wY3 = _mm256_load_pd(kInputWeights.w[kInY3]);
    const __m256d threshold = _mm256_set1_pd(kMarkThreshold);
    // Steps as vectors: the last filtered sample, the last products; every value a broadcast.
    __m256d held = _mm256_set1_pd(f.inHeld);
    __m256d y1 = _mm256_set1_pd(f.inY1), y2 = _mm256_set1_pd(f.inY2), y3 = _mm256_set1_pd(f.inY3);
    __m256d older = _mm256_setr_pd(f.older[0], f.older[1], f.older[2], f.older[3]);
    __m256d previous = _mm256_setr_pd(0, f.previous[0], f.previous[1], f.previous[2]);  // steps 1..3
    __m256d x1 = _mm256_set1_pd(f.outX1), x2 = _mm256_set1_pd(f.outX2), x3 = _mm256_set1_pd(f.outX3);
    __m256d z1 = _mm256_set1_pd(f.outY1), z2 = _mm256_set1_pd(f.outY2), z3 = _mm256_set1_pd(f.outY3);
    __m256d filtered = previous;
    for (int n = 0; n < count; ++n) {
        const __m256d in = _mm256_set1_pd(samples[n] + kSilenceFloor);
        filtered = _mm256_add_pd(
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(wNew, in), _mm256_mul_pd(wHeld, held)), _mm256_mul_pd(wY3, y3)),
            _mm256_add_pd(_mm256_mul_pd(wY1, y1), _mm256_mul_pd(wY2, y2)));
        held = in;
        y1 = _mm256_permute4x64_pd(filtered, 0xFF);
        y2 = _mm256_permute4x64_pd(filtered, 0xAA);
        y3 = _mm256_permute4x64_pd(filtered, 0x55);
        const __m256d p = _mm256_mul_pd(filtered, older);
        // {previous 1, previous 2, previous 3, filtered 0}
        older = _mm256_shuffle_pd(previous, _mm256_permute2f128_pd(previous, filtered, 0x21), 0x5);
        previous = filtered;
        const __m256d inputs =
            _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_load_pd(kOutputWeights.w[kOutIn0]), _mm256_permute4x64_pd(p, 0x00)),
                                                      _mm256_mul_pd(_mm256_load_pd(kOutputWeights.w[kOutIn0 + 1]), _mm256_permute4x64_pd(p, 0x55))),
                                        _mm256_add_pd(_mm256_mul_pd(_mm256_load_pd(kOutputWeights.w[kOutIn0 + 2]), _mm256_permute4x64_pd(p, 0xAA)),
                                                      _mm256_mul_pd(_mm256_load_pd(kOutputWeights.w[kOutIn0 + 3]), _mm256_permute4x64_pd(p, 0xFF)))),
                          _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_load_pd(kOutputWeights.w[kOutX1]), x1), _mm256_mul_pd(_mm256_load_pd(kOutputWeights.w[kOutX2]), x2)),
                                        _mm256_mul_pd(_mm256_load_pd(kOutputWeights.w[kOutX3]), x3)));
        const __m256d demodulated =
            _mm256_add_pd(_mm256_add_pd(inputs, _mm256_mul_pd(_mm256_load_pd(kOutputWeights.w[kOutY3]), z3)),
                          _mm256_add_pd(_mm256_mul_pd(_mm256_load_pd(kOutputWeights.w[kOutY1]), z1), _mm256_mul_pd(_mm256_load_pd(kOutputWeights.w[kOutY2]), z2)));
        x1 = _mm256_permute4x64_pd(p, 0xFF);
        x2 = _mm256_permute4x64_pd(p, 0xAA);
        x3 = _mm256_permute4x64_pd(p, 0x55);
        z1 = _mm256_permute4x64_pd(demodulated, 0xFF);
        z2 = _mm256_permute4x64_pd(demodulated, 0xAA);
        z3 = _mm256_permute4x64_pd(demodulated, 0x55);
        marks[n] = static_cast<uint8_t>(_mm256_movemask_pd(_mm256_cmp_pd(demodulated, threshold, _CMP_GT_OQ)));
    }
    f.inHeld = _mm256_cvtsd_f64(held);
    f.inY1 = _mm256_cvtsd_f64(y1);
    f.inY2 = _mm256_cvtsd_f64(y2);
    f.inY3 = _mm256_cvtsd_f64(y3);
    alignas(32) double lanes[kSteps];
    _mm256_store_pd(lanes, older);
    for (int i = 0; i < kSteps; ++i) f.older[i] = lanes[i];
    _mm256_store_pd(lanes, previous);
    for (int i = 1; i < kSteps; ++i) f.previous[i - 1] = lanes[i];
    f.outX1 = _mm256_cvtsd_f64(x1);
    f.outX2 = _mm256_cvtsd_f64(x2);
    f.outX3 = _mm256_cvtsd_f64(x3);
    f.outY1 = _mm256_cvtsd_f64(z1);
    f.outY2 = _mm256_cvtsd_f64(z2);
    f.outY3 = _mm256_cvtsd_f64(z3);
}

namespace {
bool DetectWideVectors() {
    __builtin_cpu_init();  // this runs among the static initialisers
    return __builtin_cpu_supports("avx2");
}
}  // namespace
#else
void CFskDetector::FiltersWide(FilterState& f, const int* samples, int count, uint8_t* marks) {
    double products[kBlockSamples * kStepsPerSample];
    InputFilter(f, samples, count, products);
    OutputFilter(f, products, count, marks);
}

namespace {
bool DetectWideVectors() { return false; }
}  // namespace
#endif

namespace {
const bool g_wideAvailable = DetectWideVectors();
bool g_useWide = g_wideAvailable;
}  // namespace

bool CFskDetector::WideVectorsAvailable() { return g_wideAvailable; }

bool CFskDetector::UseWideVectors(bool use) {
    const bool previous = g_useWide;
    g_useWide = use && g_wideAvailable;
    return previous;
}

void CFskDetector::Filters(FilterState& f, const int* samples, int count, uint8_t* marks) {
    if (g_useWide) {
        FiltersWide(f, samples, count, marks);
        return;
    }
    double products[kBlockSamples * kStepsPerSample];
    InputFilter(f, samples, count, products);
    OutputFilter(f, products, count, marks);
}

void CFskDetector::Demodulate() {
    const int count = m_pendingCount;
    m_pendingCount = 0;
    if (count == 0 || m_bComplete) return;

    const FilterState start = m_filter;
    uint8_t marks[kBlockSamples];
    Filters(m_filter, m_pending, count, marks);
    const int used = TrackRuns(marks, count);
    if (used < count) {
        // The message ended inside the block: the samples after its end are ignored, so the
        // filters take only the samples up to it.
        m_filter = start;
        Filters(m_filter, m_pending, used, marks);
    }
}

bool CFskDetector::IsMessageOver() {
    if (m_run > kCarrierEnd) {
        // One level for 20 bits: the carrier has ended, or stays on mark after the message.
        // A steady mark may still hold the last data bits and the stop bit: count it.
        if (m_level == 1) AppendBits(1, m_run / kStepsPerBit);
        return true;
    }
    return m_bitCount >= kBufferBits || (m_bitsExpected > 0 && m_bitCount >= m_bitsExpected);
}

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
int CFskDetector::PackBytes(uint8_t bytes[kMaxBytes]) const {
    int count = 0;
    for (int first = 1; first + 8 <= m_bitCount && count < kMaxBytes; first += 10) {
        uint8_t b = 0;
        for (int i = 0; i < 8; ++i) b = static_cast<uint8_t>(b | (m_bits[first + i] << i));
        bytes[count++] = b;
    }
    return count;
}

void CFskDetector::GetMessage(std::string& text) {
    Demodulate();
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

std::string CFskDetector::GetMessage() {
    std::string text;
    GetMessage(text);
    return text;
}
