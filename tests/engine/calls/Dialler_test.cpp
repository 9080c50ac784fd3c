// The dialler frame by frame, on a writer that builds its frames for the test
// (no device, no thread): the dial-string rules of pulse and tone dialling,
// the prefix rules, and the end of a call at "_" or without a dial tone.
#include "FrameRig.h"

#include <cmath>

namespace {
using calltest::Sent;

class DiallerTest : public calltest::FrameTest {
protected:
    void Configure(bool tone, int dialToneWait = 40, bool localExchange = false) {
        LinesRecord r;
        r.type = LINE_TYPE_NOTIFY;
        r.opovesh = true;
        r.nabtone = tone;
        r.gudoktime = dialToneWait;
        r.enmini = localExchange;
        line.Configure(MakeLineConfig(r));
    }
    // The line dials `dial` from the next frame (the dial tone already heard).
    void Dial(const std::string& dial, HWND window = 0, int cookie = 0) {
        std::lock_guard<std::mutex> lock(line.Mutex());
        line.m_strDial = dial;
        line.m_nDialPause = 1;
        line.m_bDialled = false;
        line.m_bDialToneWait = false;
        line.m_bOutputActive = true;
        line.m_nStatus = LINE_STATUS_NOTIFY;
        line.m_hResultWnd = window;
        line.m_nCookie = cookie;
        line.m_bNotifyCall = true;
    }
    // Builds frames until the dialling is over (or the call ended), at most `max`.
    std::vector<Sent> Run(int max = 20000) {
        return Build(max, [](const CPhoneLine& l) { return l.m_bDialled || !l.m_bOutputActive; });
    }

};

// Runs of equal values: (value, frames).
template <class F>
std::vector<std::pair<int, int>> Runs(const std::vector<Sent>& sent, F value) {
    std::vector<std::pair<int, int>> runs;
    for (const Sent& s : sent) {
        const int v = value(s);
        if (runs.empty() || runs.back().first != v)
            runs.emplace_back(v, 1);
        else
            ++runs.back().second;
    }
    return runs;
}

// What pulse dialling sent: the pulses of each digit ("1".."0"), "F" for a flash.
std::string PulseDigits(const std::vector<Sent>& sent, std::vector<int>* breaks = nullptr, std::vector<int>* makes = nullptr) {
    const auto runs = Runs(sent, [](const Sent& s) { return s.control == CONTROL_RELEASED ? 0 : 1; });
    std::string digits;
    int pulses = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        const auto [seized, frames] = runs[i];
        if (!seized) {
            if (frames >= 100) {
                if (pulses) digits += std::to_string(pulses % 10);
                pulses = 0;
                digits += "F";
            } else {
                ++pulses;
                if (breaks) breaks->push_back(frames);
            }
        } else if (frames >= 100 || i + 1 == runs.size()) {
            if (pulses) digits += std::to_string(pulses % 10);
            pulses = 0;
        } else if (pulses && makes) {
            makes->push_back(frames);
        }
    }
    if (pulses) digits += std::to_string(pulses % 10);
    return digits;
}

TEST_F(DiallerTest, PulsesOfTenAreTenAndADigitIsFollowedByItsPause) {
    Configure(false);
    Dial("10");
    const auto sent = Run();
    std::vector<int> breaks, makes;
    EXPECT_EQ(PulseDigits(sent, &breaks, &makes), "10");
    EXPECT_EQ(breaks, std::vector<int>(11, 12));  // 63 ms on-hook each
    EXPECT_EQ(makes, std::vector<int>(9, 8));     // 42 ms off-hook between the pulses of a digit
    const auto runs = Runs(sent, [](const Sent& s) { return s.control == CONTROL_RELEASED ? 0 : 1; });
    // Off-hook after the single pulse of "1": its pause of 180 frames (and the frame its break ended).
    ASSERT_GE(runs.size(), 4u);
    EXPECT_EQ(runs[2].second, 181);
    std::lock_guard<std::mutex> lock(line.Mutex());
    EXPECT_TRUE(line.m_bDialled);
    EXPECT_EQ(line.m_strText, "10");
    EXPECT_TRUE(line.m_bFirstRingBack);
    EXPECT_TRUE(line.m_Kpv.m_bArmed.load());
}

TEST_F(DiallerTest, DialStringSymbolsByPulsesAndByTones) {
    struct Case {
        const char* dial;
        bool tone;
        const char* pulses;    // what the line's loop sent (pulse lines)
        int toneDigits;        // DTMF digits sent (tone lines)
        const char* text;      // the line text
    };
    const Case cases[] = {
        // A pulse line sends digits only; "F", "E" and "W" as a tone line does, never a digit.
        {"2*3#4", false, "234", 0, "234"},
        {"2F3", false, "2F3", 0, "23"},
        {"2E3", false, "23", 0, "23"},
        {"2W3", false, "23", 0, "2W3"},
        {"2P3", false, "23", 0, "2P3"},
        {"2-3 4", false, "234", 0, "234"},
        {"2*3#4", true, "", 5, "2*3#4"},
        {"1P2E3F4", true, "F", 4, "1234"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dial);
        {
            std::lock_guard<std::mutex> lock(line.Mutex());
            line.m_strText.clear();
        }
        Configure(c.tone);
        Dial(c.dial);
        const auto sent = Run();
        if (c.tone) {
            const auto tones = Runs(sent, [](const Sent& s) { return s.sound ? 1 : 0; });
            int digits = 0;
            for (auto [sound, frames] : tones)
                if (sound) {
                    ++digits;
                    EXPECT_EQ(frames, 20);  // 105 ms a digit
                }
            EXPECT_EQ(digits, c.toneDigits);
        }
        EXPECT_EQ(PulseDigits(sent), c.pulses);
        std::lock_guard<std::mutex> lock(line.Mutex());
        EXPECT_TRUE(line.m_bDialled);
        EXPECT_TRUE(line.m_bOutputActive);
        EXPECT_EQ(line.m_strText, c.text);
    }
}

TEST_F(DiallerTest, TonePausesLastTheirFrames) {
    Configure(true);
    Dial("1P2E3");
    const auto runs = Runs(Run(), [](const Sent& s) { return s.sound ? 1 : 0; });
    // tone, silence, tone, silence, tone: 20 frames of silence after a digit, then the pause's own.
    ASSERT_EQ(runs.size(), 6u);
    EXPECT_EQ(runs[2].second, 20 + 300);
    EXPECT_EQ(runs[4].second, 20 + 5);
}

TEST_F(DiallerTest, UnderscoreEndsTheCallWithMinusOneOnBothKindsOfLine) {
    CMsgCollector window;
    for (bool tone : {false, true}) {
        SCOPED_TRACE(tone ? "tone" : "pulse");
        window.Clear();
        {
            std::lock_guard<std::mutex> lock(line.Mutex());
            line.m_strText.clear();
        }
        Configure(tone);
        Dial("12_3", window.Handle(), 44);
        Run();
        std::lock_guard<std::mutex> lock(line.Mutex());
        EXPECT_FALSE(line.m_bOutputActive);
        EXPECT_EQ(line.m_nStatus, LINE_STATUS_STOP);
        EXPECT_EQ(line.m_strText, "12 end=-1");
        EXPECT_EQ(line.m_strDial, "_3");  // the symbol stays
        auto results = window.Messages(WM_CALL_RESULT);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(static_cast<int>(static_cast<LPARAM>(results[0].wParam)), CALL_RESULT_END_OF_DIAL);
        EXPECT_EQ(results[0].lParam, 44);
    }
}

TEST_F(DiallerTest, NoDialToneEndsTheCallAfterTheWaitWithTheLongHoldOff) {
    struct Case {
        bool localExchange;
        int code;
        int holdOff;
        const char* text;
    };
    const Case cases[] = {{true, CALL_RESULT_NO_DIAL_TONE, 3600, " Нет гудка"},
                          {false, CALL_RESULT_NO_EXCHANGE, 14400, " Нет города"}};
    CMsgCollector window;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        window.Clear();
        Configure(true, 10, c.localExchange);
        {
            std::lock_guard<std::mutex> lock(line.Mutex());
            line.m_strText.clear();
        }
        Dial("123", window.Handle(), 5);
        {
            std::lock_guard<std::mutex> lock(line.Mutex());
            line.m_bDialToneWait = true;
            line.m_nDialToneCount = 10 * 19;
        }
        const auto sent = Run();
        EXPECT_EQ(sent.size(), 190u);  // 1 s: the wait of `gudoktime` 10
        std::lock_guard<std::mutex> lock(line.Mutex());
        EXPECT_EQ(line.m_strText, c.text);
        EXPECT_EQ(line.m_nHoldOff, c.holdOff);
        ASSERT_EQ(window.Count(WM_CALL_RESULT), 1u);
        EXPECT_EQ(static_cast<int>(window.Messages()[0].wParam), c.code);
    }
}

TEST_F(DiallerTest, WOnAToneLineWaitsForTheNextDialTone) {
    Configure(true, 1);
    Dial("9W2");
    const auto sent = Run();
    std::lock_guard<std::mutex> lock(line.Mutex());
    // No second dial tone came: the call ended after `gudoktime` * 19 + 300 frames, having dialled only the 9.
    EXPECT_EQ(line.m_strText, "9 Нет города");
    EXPECT_FALSE(line.m_bOutputActive);
    const auto tones = Runs(sent, [](const Sent& s) { return s.sound ? 1 : 0; });
    ASSERT_EQ(tones.size(), 3u);
    EXPECT_EQ(tones[1].second, 20);
    EXPECT_EQ(tones[2].second, 20 + 19 + 300);
}

// The line's tone detector fed `blocks` blocks of the exchange's 425 Hz tone, as the
// splitter feeds it from the line's input.
void FeedTone(CKpvDetector& kpv, int blocks) {
    for (int i = 0; i < blocks * CKpvDetector::kBlockSamples; ++i)
        kpv.AddSample(static_cast<int>(std::lround(100 * std::sin(2 * M_PI * 425 * i / 12000.0))));
}

// The splitter may read the line's input some way behind the writer: when the wait after "W"
// begins, the detector may still show the tone the "9" ended. Only tone heard after the digit
// is the city's dial tone.
TEST_F(DiallerTest, WTakesOnlyAToneHeardAfterTheDigitBeforeIt) {
    struct Case {
        const char* what;
        int blocksAfter;  // blocks of tone the splitter feeds once the wait has begun
        const char* text;
    };
    const Case cases[] = {
        {"the tone before the digit, not yet seen to end", 0, "9 Нет города"},
        {"the tone going on for the dial tone's length after the digit", 70, "92"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Configure(true, 10);
        {
            std::lock_guard<std::mutex> lock(line.Mutex());
            line.m_strText.clear();
            line.m_Kpv.Reset();
            FeedTone(line.m_Kpv, 200);  // the private exchange's tone, long before the digit
            ASSERT_EQ(line.m_Kpv.CheckTone(), CKpvDetector::kToneReport);
        }
        Dial("9W2");
        Build(2000, [](const CPhoneLine& l) { return l.m_bDialToneWait || l.m_bDialled || !l.m_bOutputActive; });
        {
            std::lock_guard<std::mutex> lock(line.Mutex());
            ASSERT_TRUE(line.m_bDialToneWait) << "the wait after W did not begin";
            FeedTone(line.m_Kpv, c.blocksAfter);
        }
        Run();
        std::lock_guard<std::mutex> lock(line.Mutex());
        EXPECT_EQ(line.m_strText, c.text);
    }
}

TEST_F(DiallerTest, FlashHoldsTheLineOnHookAndPausesAfterIt) {
    Configure(true);
    Dial("F1");
    const auto sent = Run();
    const auto controls = Runs(sent, [](const Sent& s) { return s.control; });
    ASSERT_GE(controls.size(), 2u);
    EXPECT_EQ(controls[0], std::make_pair(static_cast<int>(CONTROL_RELEASED), 150));  // 0.79 s
    const auto tones = Runs(sent, [](const Sent& s) { return s.sound ? 1 : 0; });
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_EQ(tones[0].second, 150 + 1 + 190);  // the pause of 190 frames after the flash
}

TEST_F(DiallerTest, TheLineTestsEndlessPulseTrainAndItsSingleDtmfSymbol) {
    Configure(true);
    {
        // "Импульсы набора номера": pulses without end, even on a tone line.
        std::lock_guard<std::mutex> lock(line.Mutex());
        line.m_bOutputActive = true;
        line.m_bDialled = false;
        line.m_nDialPause = 40;
        line.m_nPulseBreak = 0;
        line.m_nPulsesLeft = -1;
        line.m_bForcePulse = true;
    }
    std::vector<int> breaks;
    const auto sent = Build(2000);
    PulseDigits(sent, &breaks);
    EXPECT_EQ(breaks.size(), (2000u - 40) / 20 + 1);  // after the first pause, one pulse every 20 frames
    for (size_t i = 0; i + 1 < breaks.size(); ++i) EXPECT_EQ(breaks[i], 12);
    {
        std::lock_guard<std::mutex> lock(line.Mutex());
        EXPECT_FALSE(line.m_bDialled);
        // The check cleared: the train stops.
        line.m_bDialled = true;
        line.m_bForcePulse = false;
        line.m_nPulsesLeft = 0;
        line.m_nDialPause = 40;
        line.m_nPulseBreak = 0;
    }
    Build(30);
    for (const Sent& s : Build(100)) EXPECT_EQ(s.control, CONTROL_SEIZED_ATTENUATED);
    {
        // "1": the chosen symbol once, by tones.
        std::lock_guard<std::mutex> lock(line.Mutex());
        line.SetDtmfDigit('5');
        line.m_nPulseBreak = 20;
        line.m_bDialled = false;
    }
    const auto tone = Run();
    const auto tones = Runs(tone, [](const Sent& s) { return s.sound ? 1 : 0; });
    EXPECT_EQ(tones, (std::vector<std::pair<int, int>>{{1, 20}}));
}

TEST(DialString, TheExitPrefixRules) {
    struct Case {
        bool localExchange;
        const char* prefix;
        bool noPrefixFor8;
        const char* number;
        const char* dial;
    };
    const Case cases[] = {
        {true, "9", false, "2345", "2345"},                  // 4 characters: an internal number
        {true, "9", false, "23456", "9W23456"},
        {true, "9", false, "84951234567", "9W84951234567"},
        {true, "9", true, "84951234567", "84951234567"},     // "8" numbers without the prefix
        {true, "9", true, "74951234567", "9W74951234567"},
        {true, "", false, "23456", "23456"},                 // no prefix set
        {false, "9", false, "23456", "23456"},               // not behind a local exchange
        {true, "0,", false, "2345678", "0,W2345678"},
    };
    for (const Case& c : cases) {
        LineConfig config;
        config.localExchange = c.localExchange;
        config.localPrefix = c.prefix;
        config.noPrefixFor8 = c.noPrefixFor8;
        EXPECT_EQ(CPhoneLine::DialStringFor(config, c.number), c.dial) << c.number;
    }
}

}  // namespace
