// The call script frame by frame for the statuses the end-to-end calls do not
// reach: the external request handler's countdowns, a request not completed in
// time, the closing prompt, the answering machine's and the hot line's endings,
// and a busy siren unit.
#include <cmath>
#include <functional>

#include "FrameRig.h"
#include "signalkit/SignalKit.h"

namespace {
using calltest::FrameTest;
using calltest::Sent;

constexpr double kPi = 3.14159265358979323846;

class CallScriptTest : public FrameTest {
protected:
    void Configure(const LinesRecord& r) { line.Configure(MakeLineConfig(r)); }
    void Prompt(const std::string& relPath, int bytes) { testutil::WriteFile(root / relPath, std::string(bytes, 'x')); }
    // A busy tone as the line hears it, into its call-progress detector.
    void HearBusy() {
        std::lock_guard<std::mutex> lock(line.Mutex());
        for (int i = 0; i < 12000 * 4; ++i) {
            const bool on = (i / 4200) % 2 == 0;  // 0.35 s on, 0.35 s off
            const double v = on ? 60 * std::sin(2 * kPi * 425 * i / 12000.0) : 0;
            line.m_Kpv.AddSample(static_cast<int>(std::lround(v)));
        }
        ASSERT_TRUE(line.m_Kpv.IsBusy());
    }
    template <class F>
    void With(F f) {
        std::lock_guard<std::mutex> lock(line.Mutex());
        f(line);
    }
};

LinesRecord Notify() {
    LinesRecord r;
    r.type = LINE_TYPE_NOTIFY;
    r.opovesh = true;
    r.nabtone = true;
    return r;
}

TEST_F(CallScriptTest, TheRequestHandlersCountdownsEndInTheirPrompt) {
    Configure(Notify());
    Prompt("EXT_DBF/wave/spr_2.wav", 100);
    for (int status : {LINE_STATUS_WAIT_RESULT, LINE_STATUS_REQUEST_READY}) {
        SCOPED_TRACE(status);
        With([&](CPhoneLine& l) {
            l.m_nStatus = status;
            l.m_nScriptCountdown = 3;
        });
        Build(2);
        With([&](CPhoneLine& l) { EXPECT_EQ(l.m_nStatus, status); });
        Build(1);
        With([&](CPhoneLine& l) {
            EXPECT_EQ(l.m_nStatus, LINE_STATUS_ANSWER);
            EXPECT_EQ(l.m_nPlayLen, 100 + 6000);
            EXPECT_TRUE(l.m_bOutputActive);
        });
    }
}

TEST_F(CallScriptTest, ARequestNotCompletedInTimeGetsItsPromptAndAMissingPromptEndsTheOutput) {
    Configure(Notify());
    With([](CPhoneLine& l) {
        l.m_nStatus = LINE_STATUS_WAIT_DIGITS;
        l.m_bCodeExpected = false;
        l.m_nScriptCountdown = 2;
    });
    Build(2);
    With([](CPhoneLine& l) { EXPECT_EQ(l.m_nStatus, LINE_STATUS_STOP); });  // no "spr_6.wav"
    Prompt("EXT_DBF/wave/spr_6.wav", 50);
    With([](CPhoneLine& l) {
        l.m_nStatus = LINE_STATUS_WAIT_DIGITS;
        l.m_nScriptCountdown = 1;
    });
    Build(1);
    With([](CPhoneLine& l) {
        EXPECT_EQ(l.m_nStatus, LINE_STATUS_ANSWER);
        EXPECT_EQ(l.m_nPlayLen, 50 + 6000);
    });
}

TEST_F(CallScriptTest, AJudgedCodeKeepsTheLineForItsPromptAndEndsItQuietly) {
    Configure(Notify());
    Prompt("opovwave/spasibo.wav", 300);
    CMsgCollector window;
    With([&](CPhoneLine& l) {
        l.m_nStatus = LINE_STATUS_WAIT_DIGITS;
        l.m_bOutputActive = true;
        l.m_bDialled = true;
        l.m_bCodeExpected = true;
        l.m_strExpectedCode = "12";
        l.m_strDigits = "12";
        l.m_nScriptCountdown = 2;
        l.m_hResultWnd = window.Handle();
        l.m_nCookie = 31;
        l.m_bNotifyCall = true;
        l.m_strText = "123";
        l.m_nNoAnswer = 100;
    });
    const auto sent = Build(20000, [](const CPhoneLine& l) { return l.m_nStatus == LINE_STATUS_STOP; });
    // From the judgement to the prompt's end the line stays seized: no break the exchange could take for a pulse.
    for (size_t i = 0; i + 1 < sent.size(); ++i) ASSERT_NE(sent[i].control, CONTROL_RELEASED) << i;
    EXPECT_EQ(sent.back().control, CONTROL_RELEASED);
    EXPECT_EQ(sent.size(), 2u + (300 + 6000 + 62) / 63);
    With([](CPhoneLine& l) {
        EXPECT_EQ(l.m_strText, "123 Оповещен");
        EXPECT_FALSE(l.m_bOutputActive);
        EXPECT_FALSE(l.m_bClosingPrompt);
    });
    EXPECT_EQ(window.Count(WM_CALL_RESULT), 1u);
}

TEST_F(CallScriptTest, AnAnsweringMachineRecordsTheCallersMessageForItsTime) {
    LinesRecord r = Notify();
    r.type = LINE_TYPE_ANSWERER;
    Configure(r);
    static const uint8_t kGreeting[100] = {};
    With([](CPhoneLine& l) {
        l.m_nStatus = LINE_STATUS_ANSWER;
        l.m_bAnswering = true;
        l.m_bDialled = true;
        l.m_bOutputActive = true;
        l.m_bAttenuate = true;
        l.m_pPlay = kGreeting;
        l.m_nPlayLen = 100;
        l.m_nPlayPos = 100;  // the greeting has played
        l.m_nScriptCountdown = 3;
        l.m_strText = "4957001";
    });
    Build(1);
    With([](CPhoneLine& l) {
        EXPECT_TRUE(l.IsRecording());
        EXPECT_FALSE(l.RecordFileName().empty());
        EXPECT_FALSE(l.m_bAttenuate);
        EXPECT_EQ(l.m_nScriptCountdown, 2);
    });
    Build(2);
    With([](CPhoneLine& l) {
        EXPECT_EQ(l.m_nStatus, LINE_STATUS_STOP);
        EXPECT_FALSE(l.m_bAnswering);
        EXPECT_EQ(l.m_strText, "4957001");  // an answering call's end adds no text
    });
}

TEST_F(CallScriptTest, AHotLineSendsTheCallerToItsDefaultNumberOnceAndThenLetsGo) {
    LinesRecord r = Notify();
    r.type = LINE_TYPE_ALL;
    r.hot_enable = true;
    r.hot_endefa = true;
    r.hot_defa = "F45";
    Configure(r);
    static const uint8_t kGreeting[100] = {};
    With([](CPhoneLine& l) {
        l.m_nStatus = LINE_STATUS_ANSWER;
        l.m_bAnswering = true;
        l.m_bDialled = true;
        l.m_bOutputActive = true;
        l.m_pPlay = kGreeting;
        l.m_nPlayLen = 100;
        l.m_nPlayPos = 100;
    });
    Build(1);
    With([](CPhoneLine& l) {
        EXPECT_EQ(l.m_strDial, "F45");
        EXPECT_FALSE(l.m_bDialled);
    });
    // The flash and the two digits; then the line lets go instead of dialling the number again.
    const auto sent = Build(5000, [](const CPhoneLine& l) { return l.m_nStatus == LINE_STATUS_STOP; });
    With([](CPhoneLine& l) {
        EXPECT_EQ(l.m_nStatus, LINE_STATUS_STOP);
        EXPECT_FALSE(l.m_bAnswering);
        EXPECT_EQ(l.m_strText, "45");
    });
    EXPECT_LT(sent.size(), 1000u);
}

TEST_F(CallScriptTest, ABusyToneOnAnAnsweringLineDialsTheBusyNumberOrEndsTheCall) {
    LinesRecord r = Notify();
    r.type = LINE_TYPE_ALL;
    r.hot_enable = true;
    r.hot_inplin = "77";
    Configure(r);
    for (bool withNumber : {true, false}) {
        SCOPED_TRACE(withNumber);
        if (!withNumber) {
            r.hot_inplin = "";
            Configure(r);
        }
        With([](CPhoneLine& l) {
            l.m_nStatus = LINE_STATUS_ANSWER;
            l.m_bAnswering = true;
            l.m_bDialled = true;
            l.m_bOutputActive = true;
            l.m_nPlayLen = 0;
            l.m_nPlayPos = 0;
            l.m_strDial.clear();
        });
        HearBusy();
        Build(1);
        With([&](CPhoneLine& l) {
            if (withNumber) {
                EXPECT_EQ(l.m_strDial, "77");
                EXPECT_EQ(l.m_nStatus, LINE_STATUS_ANSWER);
                EXPECT_FALSE(l.m_Kpv.IsBusy());
            } else {
                EXPECT_EQ(l.m_nStatus, LINE_STATUS_STOP);
                EXPECT_FALSE(l.m_bAnswering);
            }
        });
    }
}

TEST_F(CallScriptTest, ABusySirenUnitFailsTheCallForARetry) {
    Configure(Notify());
    With([](CPhoneLine& l) {
        l.m_nStatus = LINE_STATUS_WAIT_DIGITS;
        l.m_bOutputActive = true;
        l.m_bDialled = true;
        l.m_bCodeExpected = true;
        l.m_strExpectedCode = "2222";
        l.m_nSirenMode = SIREN_WAIT_CHALLENGE;
        l.m_nScriptCountdown = 1910;
        l.m_strText = "5551";
    });
    HearBusy();
    const auto sent = Build(1);
    // The device gets the frame that lets the line go at once, not at the idle writer's next frame.
    EXPECT_EQ(sent[0].control, CONTROL_RELEASED);
    EXPECT_TRUE(writer.FrameChanged());
    With([](CPhoneLine& l) {
        EXPECT_EQ(l.m_strText, "5551  Занято...");
        EXPECT_EQ(l.m_nSirenMode, SIREN_FAILED);
        EXPECT_EQ(l.m_nStatus, LINE_STATUS_STOP);
        EXPECT_EQ(l.m_nHoldOff, 12 * 24);
        EXPECT_FALSE(l.m_bOutputActive);
    });
}

TEST_F(CallScriptTest, AStoppedRecordingEndsANotificationCallWithOneResultThatQueuesItAgain) {
    Configure(Notify());
    CMsgCollector window;
    const std::vector<uint8_t> message(1000, 140);
    ASSERT_TRUE(app.StartOpovCall(&line, "123", window.Handle(), 3, message.data(), 1000, false, ""));
    With([](CPhoneLine& l) {
        l.m_bDialled = true;
        l.m_Kpv.m_bAnswered = 1;
        l.StopRecord();
    });
    const auto sent = Build(300);
    for (const Sent& s : sent) {
        ASSERT_EQ(s.control, CONTROL_RELEASED);
        ASSERT_FALSE(s.sound);
    }
    // Its caller waits for exactly one result: the one that puts the call back in the queue.
    const auto results = window.Messages(WM_CALL_RESULT);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(static_cast<LPARAM>(results[0].wParam), CALL_RESULT_REQUEUE);
    EXPECT_EQ(results[0].lParam, 3);
    // A second stop gives nothing more.
    With([](CPhoneLine& l) { l.StopRecord(); });
    EXPECT_EQ(window.Count(WM_CALL_RESULT), 1u);
}

// A line that notifies and also serves as a hot line: a code its notification
// call expected is not carried into a later caller's request.
TEST_F(CallScriptTest, ACodeOfAnEndedCallIsNotExpectedOfALaterHotLineRequest) {
    LinesRecord r = Notify();
    r.type = LINE_TYPE_ALL;
    r.hot_enable = true;
    r.hot_num[0] = "##";
    r.hot_sym[0] = "1";
    Configure(r);
    CMsgCollector window;
    const std::vector<uint8_t> message(1000, 140);
    struct Ending {
        const char* name;
        std::function<void(CPhoneLine&)> end;
    };
    const Ending endings[] = {
        {"a result", [&](CPhoneLine& l) { writer.SetCallResult(&l, CALL_RESULT_BUSY); }},
        {"a stopped output", [](CPhoneLine& l) { l.StopOutput(); }},
        {"a stopped recording", [](CPhoneLine& l) { l.StopRecord(); }},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        With([](CPhoneLine& l) {
            // The hot-line call of the case before is over: the line is free.
            l.m_nStatus = LINE_STATUS_IDLE;
            l.m_bAnswering = false;
            l.m_bOutputActive = false;
        });
        ASSERT_TRUE(app.StartOpovCall(&line, "123", window.Handle(), 5, message.data(), 1000, false, "42"));
        With([&](CPhoneLine& l) {
            EXPECT_TRUE(l.m_bCodeExpected);
            e.end(l);
            EXPECT_FALSE(l.m_bCodeExpected);
            // Later a caller of the hot line keys "1": a request of two groups.
            l.m_nStatus = LINE_STATUS_ANSWER;
            l.m_bAnswering = true;
            l.m_bDialled = true;
            l.m_bOutputActive = true;
            l.m_bHotDigits = true;
            l.m_nPlayLen = 0;
            l.m_nPlayPos = 0;
        });
        const sigkit::Audio keys = sigkit::Concat({sigkit::DtmfKeys("1", 150, 100), sigkit::DtmfKeys("5#6#", 150, 100)});
        With([&](CPhoneLine& l) {
            for (uint16_t v : sigkit::ToRecorder(keys)) l.OnSample(static_cast<uint8_t>(v >> 2), v & 3);
            EXPECT_EQ(l.m_nStatus, LINE_STATUS_REQUEST_READY);
            EXPECT_EQ(l.m_strDigits, "15#6#");
        });
        // The request waits for its handler; it is not judged as a wrong code.
        Build(5);
        With([](CPhoneLine& l) { EXPECT_EQ(l.m_nStatus, LINE_STATUS_REQUEST_READY); });
    }
}

// A default number without a flash is a transfer within the call: the caller
// stays with the line until a busy tone (or the time limit) ends the call.
TEST_F(CallScriptTest, AHotLineDefaultNumberWithoutAFlashKeepsTheCallerConnected) {
    LinesRecord r = Notify();
    r.type = LINE_TYPE_ALL;
    r.hot_enable = true;
    r.hot_endefa = true;
    r.hot_defa = "45";
    Configure(r);
    static const uint8_t kGreeting[100] = {};
    With([](CPhoneLine& l) {
        l.m_nStatus = LINE_STATUS_ANSWER;
        l.m_bAnswering = true;
        l.m_bDialled = true;
        l.m_bOutputActive = true;
        l.SetSeized(true);
        l.m_pPlay = kGreeting;
        l.m_nPlayLen = 100;
        l.m_nPlayPos = 100;
        l.m_nScriptCountdown = 100000;
    });
    Build(1);
    With([](CPhoneLine& l) { EXPECT_EQ(l.m_strDial, "45"); });
    // The two digits, then a long time on the line: nothing ends the call.
    const auto sent = Build(3000, [](const CPhoneLine& l) { return l.m_nStatus != LINE_STATUS_ANSWER; });
    EXPECT_EQ(sent.size(), 3000u);
    EXPECT_NE(sent.back().control, CONTROL_RELEASED);
    With([](CPhoneLine& l) {
        EXPECT_EQ(l.m_strText, "45");
        EXPECT_TRUE(l.m_bAnswering);
        EXPECT_TRUE(l.m_bDialled);
        EXPECT_TRUE(l.m_strDial.empty());  // dialled once
    });
    // The caller hangs up: the exchange's busy tone ends the call.
    HearBusy();
    Build(1);
    With([](CPhoneLine& l) {
        EXPECT_EQ(l.m_nStatus, LINE_STATUS_STOP);
        EXPECT_FALSE(l.m_bAnswering);
    });
}

}  // namespace
