/*
 * Tests the MF caller-number detector: how collected symbol runs become a number (short runs
 * dropped, P standing for the digit that follows it, frame marks, reversal), that reading the
 * number changes nothing while Reset clears it, that the symbol store is bounded, and that tone
 * pairs fed through feed::MfSymbols give their symbols and whole numbers. Symbols go in through
 * AppendSymbol and the number comes out of GetNumber.
 */
#include <gtest/gtest.h>

#include "DetectorFeed.h"

namespace {

using namespace sigkit;

// Each symbol of `kept` repeated `times` times, as the decisions deliver a steady symbol.
std::string Runs(const std::string& kept, int times = 6) {
    // For example, Runs("12", 3) gives "111222".
    std::string s;
    for (char c : kept) s.append(times, c);
    return s;
}

std::string NumberOf(const std::string& symbols) {
    // A fresh detector for each call, so no symbols carry over between cases.
    CAonDetector aon;
    for (char c : symbols) aon.AppendSymbol(c);
    return aon.GetNumber();
}

struct NumberCase {
    const char* name;
    std::string symbols;
    std::string expected;
};

TEST(AonDetector, NumberFromCollectedSymbols) {
    const std::string kNone = CAonDetector::kNotDetermined;
    // Worked example: in "2222" "111" "3333" the run of three 1s is dropped, and the runs 2 and 3
    // that remain, reversed, give "32".
    const NumberCase cases[] = {
        {"nothing received", "", kNone},
        {"P takes the digit that follows it",
         std::string(8, '5') + std::string(4, 'P') + std::string(4, '2') + std::string(4, '1'), "1225"},
        {"a run of 3 is dropped in the middle", "2222" "111" "3333", "32"},
        {"a run of 3 is dropped at the end", "2222" "3333" "111", "32"},
        {"a run of 4 counts at the end", "2222" "3333" "1111", "132"},
        {"only short runs", "111222333", kNone},
        {"no frame mark: all reversed", Runs("7654321"), "1234567"},
        {"frame marks: the first frame", Runs("7654321*7654321*765"), "1234567"},
        {"repeat marks in frames", Runs("210P594*210P594*210P594"), "4955012"},
        {"a digit three times", Runs("15P5*15P5"), "5551"},
        {"eight digits before the mark: the first received is dropped", Runs("12345678*"), "8765432"},
        {"seven digits before the mark", Runs("1234567*"), "7654321"},
        {"nine digits before the mark", Runs("123456789*"), "987654321"},
        {"a P just before the first mark ends the number", Runs("123P*123"), kNone},
        {"a P at the very end stays P", Runs("12P"), "P21"},
        {"a frame mark first", Runs("*123"), kNone},
    };
    // Each failure names its case.
    for (const NumberCase& c : cases) EXPECT_EQ(NumberOf(c.symbols), c.expected) << c.name;
}

TEST(AonDetector, GetNumberChangesNothingAndResetClears) {
    CAonDetector aon;
    for (char c : Runs("321")) aon.AppendSymbol(c);
    EXPECT_EQ(aon.GetNumber(), "123");
    EXPECT_EQ(aon.GetNumber(), "123");
    aon.Reset();
    EXPECT_TRUE(aon.m_strSymbols.empty());
    EXPECT_EQ(aon.GetNumber(), CAonDetector::kNotDetermined);
}

TEST(AonDetector, SymbolsBeyondTheRoomAndNonSymbolsAreDropped) {
    CAonDetector aon;
    // The capacity is taken before any append, so the later check shows that kMaxSymbols symbols
    // fit without the string growing.
    const size_t room = aon.m_strSymbols.capacity();
    // Values that are not positive are not symbols and store nothing.
    aon.AppendSymbol(0);
    aon.AppendSymbol(-1);
    EXPECT_TRUE(aon.m_strSymbols.empty());
    for (size_t i = 0; i < CAonDetector::kMaxSymbols + 100; ++i) aon.AppendSymbol('5');
    EXPECT_EQ(aon.m_strSymbols.size(), CAonDetector::kMaxSymbols);
    EXPECT_EQ(aon.m_strSymbols.capacity(), room);  // no reallocation
    // All the stored fives form one run, so the number is the single digit.
    EXPECT_EQ(aon.GetNumber(), "5");
}

TEST(AonDetector, EachPairGivesItsSymbol) {
    for (char symbol : std::string("1234567890*P")) {
        CAonDetector aon;
        // The decisions hold only the positive results of Detect, over 100 ms of the pair and 50
        // ms of silence.
        const std::string decisions = feed::MfSymbols(aon, Concat({MfSymbols(std::string(1, symbol), 100), Silence(50)}));
        // 100 ms are 24 decisions; the first few see the integrators rise.
        EXPECT_GE(std::count(decisions.begin(), decisions.end(), symbol), 18) << symbol;
        // No other symbol appears at all, neither while the integrators rise nor while the silence
        // drains them.
        EXPECT_EQ(decisions.find_first_not_of(symbol), std::string::npos) << symbol << ": " << decisions;
    }
}

TEST(AonDetector, NoSymbolWithoutExactlyTwoFrequencies) {
    const struct {
        const char* name;
        Audio signal;
    } cases[] = {
        {"one frequency", Tone(900, -10, 200)},
        {"three frequencies", Tones({700, 900, 1100}, -10, 200)},
        {"700 + 1700", Tones({700, 1700}, -10, 200)},
        {"900 + 1700", Tones({900, 1700}, -10, 200)},
        {"1500 + 1700", Tones({1500, 1700}, -10, 200)},
        {"silence", Silence(200)},
        {"noise", Noise(-20, 500, 9)},
    };
    for (const auto& c : cases) {
        // A fresh detector for each case, so one signal's state cannot reach the next.
        CAonDetector aon;
        EXPECT_EQ(feed::MfSymbols(aon, c.signal), "") << c.name;
    }
}

TEST(AonDetector, NumbersSentByTheExchange) {
    for (const char* number : {"1234567", "4955012", "5551234", "9000000"}) {
        CAonDetector aon;
        // Silence on both sides of the sequence, so the symbols start from quiet integrators and
        // the last one ends before the number is read.
        feed::MfSymbols(aon, Concat({Silence(100), MfSymbols(MfSequenceFor(number), 50), Silence(200)}));
        EXPECT_EQ(aon.GetNumber(), number) << MfSequenceFor(number);
    }
}

TEST(AonDetector, ConstructionSetsTheStepsOfTheSixFrequencies) {
    CAonDetector aon;
    const uint16_t expected[6] = {3823, 4915, 6007, 7100, 8192, 9284};
    // Each step is checked by its index, so a failure names the frequency.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(aon.Step(k), expected[k]) << k;
}

}  // namespace
