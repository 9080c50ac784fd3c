// The writer against the simulated recorder: idle frames, control bytes,
// playback samples, and how a call is ended.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "DeviceFixture.h"
#include "engine/calls/CallResult.h"
#include "platform/Text.h"

namespace {

using devtest::WaitUntil;

// Adds nothing to DeviceFixture; the tests use its sim, app, window, StartSim, StartAll and Line
// helpers.
class WriterTest : public devtest::DeviceFixture {};

// Keeps every output sample and control byte the device took for its line.
class CRecordingModel : public CRampLineModel {
public:
    // Runs on the simulator's side for each output frame of this line and appends under the mutex,
    // because the test reads the samples at the same time through Out().
    void OnOutput(const uint8_t (&samples)[kOutSampleTimes], uint8_t control) override {
        std::lock_guard<std::mutex> lock(mutex);
        out.insert(out.end(), samples, samples + kOutSampleTimes);
        controls.push_back(control);
    }
    // Returns a copy taken under the lock, so the caller can scan it while the device goes on
    // appending.
    std::vector<uint8_t> Out() {
        std::lock_guard<std::mutex> lock(mutex);
        return out;
    }
    std::mutex mutex;
    std::vector<uint8_t> out;
    std::vector<uint8_t> controls;
};

// Waits for at least three output frames so the writer is running steadily, then checks the last
// frame: every sample byte is 127 (silence) and every byte after the samples is 0.
TEST_F(WriterTest, AnIdleDeviceGetsSilenceAndFourReleasedLines) {
    StartSim(1, 10.0);
    StartAll();
    ASSERT_TRUE(sim->WaitFor([&] { return sim->Stats(0).outputFrames >= 3; }, 10000));
    const UsbOutFrame frame = sim->LastOutputFrame(0);
    for (int i = 0; i < kOutSampleBytes; ++i) ASSERT_EQ(frame.bytes[i], 127) << "byte " << i;
    for (int i = kOutSampleBytes; i < kFrameBytes; ++i) EXPECT_EQ(frame.bytes[i], 0) << "byte " << i;
    EXPECT_GE(app.Registrator(0)->WriteThread()->FramesWritten(), 3u);
}

TEST_F(WriterTest, ControlBytesFollowTheLinesAndAChangeIsSentAtOnce) {
    DeviceTiming timing = devtest::TestTiming();
    timing.idleWaitMs = 60000;  // only a line's change can bring a frame now
    app.SetDeviceTiming(timing);
    StartSim(1, 10.0);
    StartAll([](CPhoneLine& line) {
        if (line.LineNumber() == 4) line.m_nType = LINE_TYPE_MIC;
    });
    ASSERT_TRUE(sim->WaitFor([&] { return sim->Stats(0).outputFrames >= 1; }, 10000));
    EXPECT_EQ(sim->LastControl(0, 4), CONTROL_MICROPHONE);  // also while not seized
    EXPECT_EQ(sim->LastControl(0, 1), CONTROL_RELEASED);

    struct Step {
        int line;
        bool seized;
        bool attenuate;
        uint8_t control;
    };
    const Step steps[] = {
        {1, true, false, CONTROL_SEIZED},
        {2, true, true, CONTROL_SEIZED_ATTENUATED},
        {4, true, false, CONTROL_MICROPHONE},
        {1, false, false, CONTROL_RELEASED},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "line " << s.line);
        CPhoneLine* line = Line(0, s.line);
        {
            std::lock_guard<std::mutex> lock(line->Mutex());
            line->m_bAttenuate = s.attenuate;
            line->SetSeized(s.seized);
        }
        EXPECT_TRUE(sim->WaitFor([&] { return sim->LastControl(0, s.line) == s.control; }, 10000));
    }
    EXPECT_EQ(sim->LastControl(0, 2), CONTROL_SEIZED_ATTENUATED);
    EXPECT_EQ(sim->LastControl(0, 3), CONTROL_RELEASED);
}

TEST_F(WriterTest, PlaybackSamplesReachTheirLineWholeAndInOrder) {
    auto model = std::make_shared<CRecordingModel>();
    auto other = std::make_shared<CRecordingModel>();
    StartSim(1, 10.0, [&] {
        sim->SetLineModel(0, 2, model);
        sim->SetLineModel(0, 3, other);
    });
    StartAll();
    std::vector<uint8_t> message(1000);
    // Values cycle through 1 to 120 (i=0 gives 1, i=119 gives 120, i=120 gives 1 again), so no
    // sample is 127. Counting the non-127 samples therefore counts the message samples that were
    // delivered.
    for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<uint8_t>(1 + i % 120);
    CPhoneLine* line = Line(0, 2);
    {
        // The whole playback state is set under the line's mutex so the writer never sees it half
        // set, and the lines event is raised only after the lock is released.
        std::lock_guard<std::mutex> lock(line->Mutex());
        line->m_pPlay = message.data();
        line->m_nPlayPos = 0;
        line->m_nPlayLen = static_cast<int>(message.size());
        line->m_Kpv.m_bAnswered = 1;
        line->m_bOutputActive = true;
        // As a call has it once its number is dialled and the called party is on the line.
        line->m_bDialled = true;
        line->m_nNoAnswer = 100000;
    }
    app.Registrator(0)->LinesEvent().Set();
    // Every sample of the message reaches the device (none of them is silence).
    ASSERT_TRUE(sim->WaitFor([&] {
        size_t sounding = 0;
        for (uint8_t s : model->Out()) sounding += s != 127;
        return sounding >= message.size();
    }, 10000));
    // Two more frames after the last message sample give trailing output that must be silence.
    // Stopping the devices then freezes what the models hold.
    const uint64_t taken = sim->Stats(0).outputFrames;
    ASSERT_TRUE(sim->WaitFor([&] { return sim->Stats(0).outputFrames >= taken + 2; }, 10000));
    app.StopAllDevices();

    std::vector<uint8_t> got = model->Out();
    // The leading 127s are the silence sent before playback began; the message must follow without
    // a gap, then only silence.
    size_t start = 0;
    while (start < got.size() && got[start] == 127) ++start;
    ASSERT_LE(start + message.size(), got.size());
    for (size_t i = 0; i < message.size(); ++i) ASSERT_EQ(got[start + i], message[i]) << "sample " << i;
    for (size_t i = start + message.size(); i < got.size(); ++i) ASSERT_EQ(got[i], 127);
    for (uint8_t s : other->Out()) ASSERT_EQ(s, 127);
}

TEST_F(WriterTest, EndingACallPostsItsResultOnceAndOnlyWithWindowAndCookie) {
    // The writer is constructed directly, and SetCallResult is called on stand-alone CPhoneLine
    // objects with no device running.
    CWriteThread writer(nullptr, app, 0, 0, devtest::TestTiming());
    app.SetLineHangupTime(20);
    struct Case {
        const char* name;
        HWND window;
        int cookie;
        bool answering;
        int code;
        const char* text;
        int holdOff;
        bool posted;
    };
    const HWND w = window.Handle();
    // A result is posted only when the window is nonzero, the cookie is nonzero and the line was
    // not answering. The expected text is the number with the result appended, except when
    // answering, where it stays "123". No dial tone and no exchange expect larger hold-offs than
    // 480.
    const Case cases[] = {
        {"call with window and cookie", w, 77, false, CALL_RESULT_INTERRUPTED, "123  Прервано", 480, true},
        {"cookie 0", w, 0, false, CALL_RESULT_INTERRUPTED, "123  Прервано", 480, false},
        {"no window", 0, 5, false, CALL_RESULT_BUSY, "123 Занято", 480, false},
        {"answering: only its flag is cleared", w, 8, true, CALL_RESULT_INTERRUPTED, "123", 480, false},
        {"no dial tone", w, 9, false, CALL_RESULT_NO_DIAL_TONE, "123 Нет гудка", 3600, true},
        {"no exchange", w, 10, false, CALL_RESULT_NO_EXCHANGE, "123 Нет города", 14400, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.Clear();
        CPhoneLine line(3);
        line.m_strText = "123";
        line.m_nStatus = LINE_STATUS_NOTIFY;
        line.m_bOutputActive = true;
        line.m_bAnswering = c.answering;
        line.m_nSeized = kLineSeized;
        line.m_nPlayLen = 100;
        line.m_hResultWnd = c.window;
        line.m_nCookie = c.cookie;
        {
            std::lock_guard<std::mutex> lock(line.Mutex());
            // Called under the line's mutex, as the writer calls it.
            writer.SetCallResult(&line, c.code);
            if (!c.answering) writer.SetCallResult(&line, c.code);  // a second end of the call posts nothing
        }
        // Whatever the case, the line ends stopped, unseized, with output and answering off and
        // nothing left to play.
        EXPECT_EQ(line.m_nStatus, LINE_STATUS_STOP);
        EXPECT_EQ(line.m_nSeized, 0);
        EXPECT_FALSE(line.m_bOutputActive);
        EXPECT_FALSE(line.m_bAnswering);
        EXPECT_EQ(line.m_nPlayLen, 0);
        EXPECT_EQ(line.m_nHoldOff, c.holdOff);
        // Only a prefix as long as the expected text is compared, so anything after it in
        // m_strText is not checked.
        EXPECT_EQ(txt::Left(line.m_strText, txt::Length(c.text)), c.text);
        auto results = window.Messages(WM_CALL_RESULT);
        ASSERT_EQ(results.size(), c.posted ? 1u : 0u);
        if (c.posted) {
            EXPECT_EQ(static_cast<int>(results[0].wParam), c.code);
            EXPECT_EQ(results[0].lParam, c.cookie);
            // The first call clears the window and the cookie after posting, so the second
            // SetCallResult finds them zero.
            EXPECT_EQ(line.m_hResultWnd, 0u);
            EXPECT_EQ(line.m_nCookie, 0);
        }
    }
}

}  // namespace
