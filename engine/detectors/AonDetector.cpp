#include "engine/detectors/AonDetector.h"

namespace {

// Phase steps (frequency * 65536 / 12000, rounded).
constexpr uint16_t kMfSteps[CAonDetector::kTones] = {
    3823,  // 700 Hz
    4915,  // 900 Hz
    6007,  // 1100 Hz
    7100,  // 1300 Hz
    8192,  // 1500 Hz
    9284,  // 1700 Hz
};

// Symbol of a pair of frequencies [lower][higher]; 0 for the pairs that carry none.
constexpr char kPairSymbol[CAonDetector::kTones][CAonDetector::kTones] = {
    //  700  900  1100 1300 1500 1700
    {0, '1', '2', '4', '7', 0},    // 700 Hz
    {0, 0, '3', '5', '8', 0},      // 900 Hz
    {0, 0, 0, '6', '9', '*'},      // 1100 Hz
    {0, 0, 0, 0, '0', 'P'},        // 1300 Hz
    {0, 0, 0, 0, 0, 0},            // 1500 Hz (1500 + 1700 carries none)
    {0, 0, 0, 0, 0, 0},            // 1700 Hz
};

constexpr char kFrameMark = '*';   // separates the repeated frames of a number
constexpr char kRepeatMark = 'P';  // stands for the digit next to it

}  // namespace

CAonDetector::CAonDetector() {
    for (int k = 0; k < kTones; ++k) m_bank.SetStep(k, kMfSteps[k]);
    m_bank.SetLevel(0);
    m_strSymbols.reserve(kMaxSymbols);
    Reset();
}

void CAonDetector::Reset() {
    Integrate();  // the kept samples still move the phases and the level
    m_bank.ClearIntegrators();
    m_tick = 0;
    m_strSymbols.clear();  // keeps the reserved room
}

void CAonDetector::Integrate() {
    if (m_pendingCount == 0) return;
    m_bank.Integrate(m_pending, m_pendingCount);
    m_pendingCount = 0;
}

char CAonDetector::Decide() {
    m_tick = 0;
    Integrate();

    const int64_t level = m_bank.Level();
    const int64_t floor = level * level / kLevelFloorDivisor;
    int present[2] = {0, 0};
    int count = 0;
    for (int k = 0; k < kTones; ++k) {
        const int64_t energy = m_bank.Energy(k);
        if (energy >= kEnergyFloor && energy >= floor) {
            if (count < 2) present[count] = k;
            ++count;
        }
    }
    if (count != 2) return 0;
    return kPairSymbol[present[0]][present[1]];
}

void CAonDetector::GetNumber(std::string& number) const {
    number.clear();
    const std::string& s = m_strSymbols;
    const size_t len = s.size() < kMaxSymbols ? s.size() : kMaxSymbols;

    // Runs of kMinRun or more equal symbols count once; shorter runs are dropped.
    char kept[kMaxSymbols / kMinRun + 1];
    int keptCount = 0;
    for (size_t i = 0; i < len;) {
        size_t j = i;
        while (j < len && s[j] == s[i]) ++j;
        if (j - i >= static_cast<size_t>(kMinRun)) kept[keptCount++] = s[i];
        i = j;
    }

    // The number is sent reversed: read the kept symbols backwards, from the last one, or from
    // the one before the first frame mark when there is one.
    int frameMark = -1;
    for (int i = 0; i < keptCount; ++i) {
        if (kept[i] == kFrameMark) {
            frameMark = i;
            break;
        }
    }
    char digits[kMaxSymbols / kMinRun + 1];
    int digitCount = 0;
    const int first = frameMark >= 0 ? frameMark - 1 : keptCount - 1;
    // The symbol that follows the one being read, as taken: a repeat mark stands for it.
    char next = frameMark >= 0 ? kFrameMark : 0;
    for (int i = first; i >= 0; --i) {
        char c = kept[i];
        if (c == kRepeatMark && i != keptCount - 1) c = next;
        if (frameMark >= 0 && c == kFrameMark) break;  // a repeat mark just before the frame mark
        digits[digitCount++] = c;
        next = c;
    }
    // Eight symbols before the frame mark make a seven-digit number: the symbol received first
    // (taken last) is dropped.
    if (frameMark >= 0 && digitCount == 8) digitCount = 7;

    int begin = 0;
    int end = digitCount;
    while (begin < end && digits[begin] == ' ') ++begin;
    while (end > begin && digits[end - 1] == ' ') --end;
    if (begin == end) {
        number = kNotDetermined;
        return;
    }
    number.assign(digits + begin, digits + end);
}

std::string CAonDetector::GetNumber() const {
    std::string number;
    GetNumber(number);
    return number;
}
