// The simulator's telephone line on its own: the script, the voltages it
// shows, the signals it sends, and what it hears from the recorder.
#include <gtest/gtest.h>

#include "TestUtil.h"
#include "engine/detectors/AonDetector.h"
#include "engine/detectors/FskDetector.h"
#include "engine/lines/LineTones.h"
#include "engine/lines/PhoneLine.h"
#include "sim/TelephoneLineModel.h"

namespace {

// Input frames of a model: the voltage bytes, and the samples appended to `audio`.
std::vector<uint8_t> Frames(CTelephoneLineModel& model, int n, std::vector<uint16_t>* audio = nullptr) {
    std::vector<uint8_t> v;
    for (int i = 0; i < n; ++i) {
        uint16_t s[kInSampleGroups];
        v.push_back(model.OnInput(s));
        if (audio) audio->insert(audio->end(), s, s + kInSampleGroups);
    }
    return v;
}

// Output frames of constant samples and a control byte, with the input frames
// that come meanwhile (4 output frames take the time of about 5 input frames);
// the input samples are appended to `audio`.
void Out(CTelephoneLineModel& model, uint8_t control, int frames = 1, uint8_t sample = 127,
         std::vector<uint16_t>* audio = nullptr) {
    uint8_t s[kOutSampleTimes];
    std::fill(std::begin(s), std::end(s), sample);
    for (int i = 0; i < frames; ++i) {
        model.OnOutput(s, control);
        Frames(model, i % 4 == 0 ? 2 : 1, audio);
    }
}

TEST(LineScript, TextFormAndItsErrors) {
    CLineScript script;
    std::string error;
    ASSERT_TRUE(CLineScript::Parse("# an incoming call\n"
                                   "idle 55\noffhook 12\nnoise 0\n"
                                   "ring 2 on 800 off 3000 fsk 4957001 mdmf fskdelay 300\n"
                                   "wait 500   # then the answer\n"
                                   "lift\nspeak 2000\ntone 425 300 -20\ndtmf 12*# on 80 off 70\n"
                                   "pulse 905 break 50 make 50 pause 700\nflash 250\nflash\nbreak 2000\n"
                                   "fsk 123 v23\nmf 1234567\nmfanswer 7654321\nmfanswer off\nwaitrequest 3000\n"
                                   "hangup\nrepeat\n",
                                   script, &error))
        << error;
    ASSERT_EQ(script.steps.size(), 20u);
    const SimStep& ring = script.steps[3];
    EXPECT_EQ(ring.kind, SimStep::Ring);
    EXPECT_EQ(ring.a, 2);
    EXPECT_EQ(ring.b, 800);
    EXPECT_EQ(ring.c, 3000);
    EXPECT_EQ(ring.d, 300);
    EXPECT_EQ(ring.text, "4957001");
    EXPECT_TRUE(ring.multiple);
    EXPECT_EQ(script.steps[8].text, "12*#");  // "#" inside a word is a key, not a comment
    EXPECT_EQ(script.steps[9].d, 700);
    EXPECT_EQ(script.steps[11].a, 300);
    EXPECT_TRUE(script.steps[13].v23);
    EXPECT_EQ(script.steps[16].text, "");

    struct Bad {
        const char* text;
        const char* error;
    };
    for (const Bad& b : {Bad{"wait 10\nsing 3\n", "line 2: unknown step \"sing\""},
                         Bad{"ring\n", "line 1: missing ring count"},
                         Bad{"ring 2 loud\n", "line 1: unknown word \"loud\""},
                         Bad{"dtmf 12x\n", "line 1: missing keys"}, Bad{"wait -5\n", "line 1: negative value"},
                         Bad{"lift now\n", "line 1: too many words"}}) {
        SCOPED_TRACE(b.text);
        EXPECT_FALSE(CLineScript::Parse(b.text, script, &error));
        EXPECT_EQ(error, b.error);
    }
}

TEST(LineScript, TheDemoScriptOfTheSimulatorIsValid) {
    CLineScript script;
    std::string error;
    ASSERT_TRUE(CLineScript::LoadFile(testutil::SourceDir() + "/sim/scripts/incoming-calls.txt", script, &error))
        << error;
    EXPECT_EQ(script.steps.back().kind, SimStep::Repeat);
    EXPECT_FALSE(CLineScript::LoadFile(testutil::SourceDir() + "/sim/scripts/missing.txt", script, &error));
}

TEST(TelephoneLineModel, VoltagesOfIdleLiftedRingingAndBrokenLines) {
    CTelephoneLineModel model;
    model.Run(CLineScript().Wait(100).Lift().Wait(100).HangUp().Ring(1, 500, 1000).Wait(100).Break(200).Wait(100));
    auto v = Frames(model, 24 + 24 + 120 + 24 + 48 + 24);
    EXPECT_EQ(v[10], 187);
    EXPECT_EQ(v[30], 137);
    int low = 255, high = 0;
    for (int i = 48; i < 48 + 120; ++i) {
        low = std::min<int>(low, v[i]);
        high = std::max<int>(high, v[i]);
    }
    EXPECT_GT(high - low, 150);  // the ring swings well beyond any threshold
    EXPECT_EQ(v[48 + 120 + 10], 187);
    EXPECT_EQ(v[48 + 120 + 24 + 10], 127);
    EXPECT_EQ(v.back(), 187);
    Frames(model, 1);
    EXPECT_TRUE(model.Done());
}

TEST(TelephoneLineModel, LiftingTheHandsetTripsTheRing) {
    CTelephoneLineModel model;
    model.Run(CLineScript().Ring(5));
    Frames(model, 120);
    model.Run(CLineScript().Lift());
    auto v = Frames(model, 30);
    for (int i = 1; i < 30; ++i) EXPECT_EQ(v[i], 137);
}

// A speech of ten minutes is made as it plays, not all at its start (which
// held the recorder's frames back long enough for the program to give the
// recorder up), and sounds as the same speech made in one piece.
TEST(TelephoneLineModel, ALongSpeechPlaysAsTheSameSpeechMadeAtOnce) {
    CTelephoneLineModel model(7);
    model.Run(CLineScript().Noise(0).Speak(600000));
    std::vector<uint16_t> heard;
    Frames(model, 2 * simsig::kRate / kInSampleGroups, &heard);
    const simsig::Audio speech = simsig::Speech(2000, 7);
    ASSERT_EQ(heard.size(), speech.size());
    int differ = 0;
    for (size_t i = 0; i < speech.size(); ++i) differ += heard[i] != simsig::ToRecorder(speech[i]);
    EXPECT_EQ(differ, 0);
    EXPECT_FALSE(model.Done());
}

TEST(TelephoneLineModel, DialPulsesAndFlashBreakTheLoop) {
    CTelephoneLineModel model;
    model.Run(CLineScript().Lift().Pulse("2", 60, 40, 500).Flash(300));
    auto v = Frames(model, 240 * 2);
    // Frames of on-hook voltage, in runs.
    std::vector<int> runs;
    int run = 0;
    for (uint8_t b : v) {
        if (b == 187) {
            ++run;
        } else if (run) {
            runs.push_back(run);
            run = 0;
        }
    }
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_NEAR(runs[0], 14, 1);  // 60 ms
    EXPECT_NEAR(runs[1], 14, 1);
    EXPECT_NEAR(runs[2], 72, 1);  // 300 ms
}

TEST(TelephoneLineModel, SendsCallerNumbersTheRecorderDecodes) {
    CTelephoneLineModel model;
    model.Run(CLineScript().Noise(1).Fsk("2125551234", true).Wait(100).Mf("4955012"));
    std::vector<uint16_t> audio;
    Frames(model, 240 * 3, &audio);
    CFskDetector fsk;
    fsk.m_bActive = true;
    for (uint16_t v : audio) fsk.AddSample(((v >> 2) << 8 | (v & 3) << 6) - 32768);
    ASSERT_TRUE(fsk.IsComplete());
    EXPECT_EQ(fsk.GetMessage(), "2125551234");
    // The MF decoder listens from the MF on, as the line's request does.
    const int64_t mfStart = model.FindEvent("mf-sent 4955012");
    ASSERT_GT(mfStart, 0);
    CAonDetector mf;
    for (uint16_t v : std::vector<uint16_t>(audio.begin() + mfStart, audio.end())) {
        mf.AddSample(static_cast<int8_t>((v >> 2) - 128));
        mf.AppendSymbol(mf.Detect());
    }
    EXPECT_EQ(mf.GetNumber(), "4955012");
}

TEST(TelephoneLineModel, DecodesSeizurePulsesAndFlashFromControlBytes) {
    CTelephoneLineModel model;
    Out(model, 0xC0, 40);
    for (int pulse = 0; pulse < 3; ++pulse) {
        Out(model, 0x00, 12);  // 63 ms on-hook
        Out(model, 0xC0, 8);   // 42 ms off-hook
    }
    Out(model, 0xC0, 180);     // the pause after a digit
    Out(model, 0x00, 150);     // a flash
    Out(model, 0x80, 200);
    EXPECT_EQ(model.Dialled(), "3F");
    EXPECT_TRUE(model.EngineSeized());
    EXPECT_EQ(model.CountEvents("pulse-digit 3"), 1);
    EXPECT_EQ(model.CountEvents("flash"), 1);
}

TEST(TelephoneLineModel, AnswersTheNumberRequestWithTheMfNumber) {
    CTelephoneLineModel model;
    model.Run(CLineScript().Noise(0).MfAnswer("1234567").WaitRequest(5000).Wait(1500));
    Out(model, 0xC0, 10);
    // The recorder's 500-Hz request tone, as its writer makes it.
    uint16_t phase = 0;
    std::vector<uint16_t> audio;
    for (int f = 0; f < 26; ++f) {
        uint8_t s[kOutSampleTimes];
        for (uint8_t& x : s) {
            x = linetone::g_ToneTable[phase >> 8];
            phase = static_cast<uint16_t>(phase + linetone::kStep500Hz);
        }
        model.OnOutput(s, 0xC0);
        Frames(model, f % 4 == 0 ? 2 : 1, &audio);
    }
    EXPECT_EQ(model.CountEvents("request-start"), 1);
    // While it listens the recorder sends 0.
    for (int f = 0; f < 400 && !model.Done(); ++f) Out(model, 0xC0, 1, 0, &audio);
    EXPECT_EQ(model.CountEvents("request-end"), 1);
    EXPECT_EQ(model.CountEvents("mf-sent 1234567"), 1);
    CAonDetector mf;
    for (uint16_t v : audio) {
        mf.AddSample(static_cast<int8_t>((v >> 2) - 128));
        mf.AppendSymbol(mf.Detect());
    }
    EXPECT_EQ(mf.GetNumber(), "1234567");
}

TEST(TelephoneLineModel, HearsDtmfKeysOfTheRecordersGenerator) {
    CTelephoneLineModel model;
    CPhoneLine line;
    for (char key : std::string("59#")) {
        line.SetDtmfDigit(key);
        for (int f = 0; f < 20; ++f) {
            uint8_t s[kOutSampleTimes];
            for (uint8_t& x : s) x = line.GetPlaySample();
            model.OnOutput(s, 0x80);
            Frames(model, 1);
        }
        Out(model, 0x80, 20);
    }
    EXPECT_EQ(model.Dialled(), "59#");
}

}  // namespace
