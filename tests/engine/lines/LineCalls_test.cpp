// Calls from start to end through the real device threads and the simulated
// recorder, faster than real time: the telephone-line model rings, sends the
// caller's number, answers, speaks and hangs up; the line records; the
// recording file and its record are checked against what the model sent.
//
// The clock is fake and moves with the input frames the engine takes (1/240 s
// each, on line 1), so the times of a recording follow from the frames of the
// script exactly, however fast the threads run.
#include "ClockedLine.h"
#include "TestUtil.h"
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "LineRig.h"
#include "engine/devices/ReadThread.h"
#include "engine/devices/Registrator.h"
#include "engine/devices/UsbIF.h"
#include "platform/CodePage.h"
#include "platform/DayLog.h"
#include "platform/Text.h"
#include "sim/RecorderSim.h"
#include "sim/TelephoneLineModel.h"

namespace {

using linetest::ReadPuk;

constexpr double kSpeed = 20.0;

// Waits for a condition that depends on other threads; false on time-out.
template <class Pred>
bool WaitUntil(Pred pred, int timeoutMs = 20000) {
    return testutil::WaitUntil(pred, timeoutMs);
}

using testutil::CClockedLine;

// Milliseconds of the clock while the engine handles input frame `frame` (0-based).
int64_t ClockMsAt(long frame) { return static_cast<int64_t>(frame + 1) * 1000 / 240; }

class LineCallsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"LOG", "zvuk", "opovwave"}) std::filesystem::create_directories(root / d);
        SetDataRoot(root.Root());
        m_prevProfile = SetProfileStore(&settings);
        m_prevWinIni = SetWinIniStore(&winIni);
        SetSiteName("Пункт связи");
        Clock::SetFakeLocal(linetest::TestStart());
        start = Clock::Now();
        DeviceTiming timing;
        timing.idleWaitMs = 20;
        timing.startDelayMs = 0;
        app.SetDeviceTiming(timing);
        usb.SetFolder(root / "usbrec");
    }
    void TearDown() override {
        app.StopAllDevices();
        if (sim) sim->Stop();
        Clock::UseReal();
        SetProfileStore(m_prevProfile);
        SetWinIniStore(m_prevWinIni);
        SetDataRoot("");
    }

    // Starts the simulated recorder with the telephone line behind line 1 and
    // the device with line 1 configured from `record` (the others off).
    // With `second`, line 2 is configured from it, with a telephone line of its own (model2).
    void Start(const LinesRecord& record, bool driveClock = true, double speed = kSpeed,
               const LinesRecord* second = nullptr) {
        CRecorderSim::Options options;
        options.folder = root / "usbrec";
        options.speed = speed;
        sim = std::make_unique<CRecorderSim>(options);
        model = std::make_shared<CTelephoneLineModel>(7);
        model->KeepSamples(true);
        sim->SetLineModel(0, 1, model);
        if (second) {
            model2 = std::make_shared<CTelephoneLineModel>(8);
            sim->SetLineModel(0, 2, model2);
        }
        // The device runs no further ahead of line 1 than the engine's buffers hold.
        testutil::PaceByLine(*sim, 0, taken);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
        app.SetLineFactory([this, driveClock](int number) -> std::unique_ptr<CPhoneLine> {
            if (number != 1) return std::make_unique<CPhoneLine>(number);
            auto line = std::make_unique<CClockedLine>(number, driveClock, &taken);
            line1 = line.get();
            return line;
        });
        ASSERT_NE(usb.FindDevices(), 0);
        PipeHandle in = usb.OpenPipe(kReadPipeName, 0);
        PipeHandle out = usb.OpenPipe(kWritePipeName, 0);
        ASSERT_NE(in, kInvalidPipe);
        ASSERT_NE(out, kInvalidPipe);
        const LineConfig config = MakeLineConfig(record);
        const LineConfig config2 = MakeLineConfig(second ? *second : LinesRecord{});
        ASSERT_NE(app.StartDevice(0, 0, in, out,
                                  [&](CPhoneLine& line) {
                                      if (line.LineNumber() == 1) line.Configure(config);
                                      if (line.LineNumber() == 2 && second) line.Configure(config2);
                                  }),
                  nullptr);
    }

    // Runs the script and waits until it is over and the engine has taken every frame of it.
    void RunScript(const CLineScript& script, int extraFrames = 10) {
        model->Run(script);
        ASSERT_TRUE(WaitUntil([&] { return model->Done(); }));
        const long due = static_cast<long>(model->Samples() / 50) + extraFrames;
        ASSERT_TRUE(WaitUntil([&] { return line1->frames.load() >= due; }));
        // Neither the device nor the engine's frame ring lost a frame: the times follow the frames.
        EXPECT_EQ(sim->Stats(0).inputLost, 0u);
        EXPECT_EQ(app.Registrator(0)->ReadThread()->Ring().Dropped(), 0u);
    }

    // The rows of the recordings finished so far: the recording writer hands a
    // row on from its own thread once the file is complete, so it is waited for.
    std::vector<CBaseRec> Records() {
        app.RecordWriter().Flush();
        return app.m_arrBaseRec.Snapshot();
    }
    std::string Text() {
        std::lock_guard<std::mutex> lock(line1->Mutex());
        return line1->m_strText;
    }
    std::vector<std::string> DayFiles() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (auto& e : std::filesystem::directory_iterator(root / "zvuk/20240315", ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string ZvukPath(const std::string& rel) const {
        std::string p = rel;
        std::replace(p.begin(), p.end(), '\\', '/');
        return root / ("zvuk/" + p);
    }
    // The input frame (0-based) in which the model's event `what` happened.
    long FrameOf(const std::string& what) {
        const int64_t sample = model->FindEvent(what);
        EXPECT_GE(sample, 0) << what;
        return static_cast<long>(sample / 50);
    }

    // Checks an answered call of the script: lifted in frame `lifted`, hung up in
    // frame `hungUp`, release time 96 frames; one recording with the number.
    void ExpectAnsweredCall(const CBaseRec& rec, const std::string& number, int callType) {
        const long lifted = FrameOf("lift");
        const long hungUp = FrameOf("hangup");
        const long armed = lifted + 20;      // the 21st off-hook frame answers
        const long stopped = hungUp + 96;    // the 97th on-hook frame ends the call
        const std::time_t begin = start + ClockMsAt(armed) / 1000;
        const std::time_t end = start + ClockMsAt(stopped) / 1000;
        const int duration = static_cast<int>((ClockMsAt(stopped) - ClockMsAt(armed)) / 1000);
        const std::string name = Clock::Format("%H%M%S", begin) + "01.puk";

        EXPECT_EQ(rec.fileName, "20240315\\" + name);
        EXPECT_EQ(rec.startTime, begin);
        EXPECT_EQ(rec.endTime, end);
        EXPECT_EQ(rec.duration, duration);
        EXPECT_EQ(rec.lineNumber, 1);
        EXPECT_EQ(rec.callType, callType);
        EXPECT_EQ(rec.number, number);
        EXPECT_EQ(rec.channelName, "Канал тест");
        EXPECT_EQ(rec.siteName, "Пункт связи");
        EXPECT_EQ(DayFiles(), std::vector<std::string>{name});

        auto file = ReadPuk(ZvukPath(rec.fileName));
        ASSERT_TRUE(file.ok);
        const PukHeader& h = file.header;
        EXPECT_TRUE(h.HasMagic());
        EXPECT_EQ(h.startTime, begin);
        EXPECT_EQ(h.duration, duration);
        EXPECT_EQ(h.line, 1);
        EXPECT_EQ(h.callType, callType);
        EXPECT_EQ(h.Number(), number);
        EXPECT_EQ(h.SiteName(), "Пункт связи");
        EXPECT_EQ(h.ChannelName(), "Канал тест");
        EXPECT_TRUE(h.IsClosed());

        // From the first sample after the answering frame to the first sample after the ending frame.
        const size_t first = static_cast<size_t>(armed + 1) * 50;
        const size_t count = static_cast<size_t>(stopped - armed) * 50 + 1;
        EXPECT_EQ(file.bytes.size(), kPukHeaderSize + PukPackedSize(count));
        const auto sent = model->SentSamples();
        ASSERT_GE(sent.size(), first + count);
        ASSERT_EQ(file.samples.size(), count / 4 * 4);
        for (size_t i = 0; i < file.samples.size(); ++i)
            ASSERT_EQ(file.samples[i], sent[first + i]) << "sample " << i;
    }

    testutil::TempDir root;
    CMemorySettingsStore settings;
    CMemorySettingsStore winIni;
    CEngineApp app;
    CEngineAppScope scope{app};
    CUsbIF usb;
    std::atomic<uint64_t> taken{0};  // frames line 1 took, which pace the device
    std::unique_ptr<CRecorderSim> sim;
    std::shared_ptr<CTelephoneLineModel> model;
    std::shared_ptr<CTelephoneLineModel> model2;
    CClockedLine* line1 = nullptr;
    std::time_t start = 0;

private:
    ISettingsStore* m_prevProfile = nullptr;
    ISettingsStore* m_prevWinIni = nullptr;
};

LinesRecord Record(int type) {
    LinesRecord r = linetest::TestRecord(type);
    r.mintime = 0;
    return r;
}

TEST_F(LineCallsTest, IncomingCallWithAnFskNumberIsRecordedWhole) {
    LinesRecord r = Record(LINE_TYPE_IN);
    r.aon = true;
    r.aontype = 1;
    Start(r);
    RunScript(CLineScript().Wait(1000).RingWithFsk(2, "4957001").Wait(1000).Lift().Speak(4000).HangUp().Wait(1000));
    auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    ExpectAnsweredCall(records[0], "4957001", CALL_TYPE_INCOMING);
}

TEST_F(LineCallsTest, IncomingCallWithAnMfNumberAfterTheRequest) {
    LinesRecord r = Record(LINE_TYPE_IN);
    r.aon = true;
    r.aontype = 0;
    r.aoncnt = 3;
    // The request tone is timed by the writer and the listening by the splitter:
    // the exchange's answer must fall into the recorder's listening window of
    // 92 ms whatever the threads' delays, which the speed multiplies. At twice
    // real time a delay of up to 20 ms of a thread still leaves it inside.
    Start(r, true, 2.0);
    RunScript(CLineScript().Wait(300).MfAnswer("3051986").Ring(1).Wait(500).Lift().Speak(2000).HangUp().Wait(600));
    EXPECT_GE(model->CountEvents("request-end"), 1);
    EXPECT_GE(model->CountEvents("mf-sent 3051986"), 1);
    EXPECT_LE(model->CountEvents("request-start"), 3);
    EXPECT_EQ(model->CountEvents("release"), 1);  // the line is let go once the number is in
    auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    ExpectAnsweredCall(records[0], "3051986", CALL_TYPE_INCOMING);
}

TEST_F(LineCallsTest, CallShorterThanTheMinimumLeavesNoFileAndNoRecord) {
    LinesRecord r = Record(LINE_TYPE_IN);
    r.mintime = 3;  // 3.2 s
    Start(r);
    RunScript(CLineScript().Wait(500).Ring(1).Wait(500).Lift().Speak(2000).HangUp().Wait(1000));
    EXPECT_TRUE(Records().empty());
    EXPECT_TRUE(DayFiles().empty());
    std::lock_guard<std::mutex> lock(line1->Mutex());
    EXPECT_FALSE(line1->IsRecording());
    EXPECT_EQ(line1->m_nStatus, LINE_STATUS_IDLE);
}

TEST_F(LineCallsTest, TwoRingsUnansweredGiveTheMissedCallRecord) {
    Start(Record(LINE_TYPE_IN));
    RunScript(CLineScript().Wait(500).Ring(2).Wait(6000));
    auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    const CBaseRec& rec = records[0];
    EXPECT_EQ(rec.callType, CALL_TYPE_MISSED);
    EXPECT_EQ(rec.fileName, "");
    EXPECT_EQ(rec.number, "");
    EXPECT_EQ(rec.lineNumber, 1);
    EXPECT_EQ(Text(), " вызов неотвечен (2)");
    auto files = DayFiles();
    ASSERT_EQ(files.size(), 1u);
    auto file = ReadPuk(root / ("zvuk/20240315/" + files[0]));
    EXPECT_EQ(file.bytes.size(), kPukHeaderSize);
    EXPECT_EQ(file.header.callType, CALL_TYPE_MISSED);
    // The line takes the ringing a few frames into the first ring burst: how
    // many depends on where the burst falls against the windows in which the
    // line measures its voltage's swing, so the record's start is checked
    // against the clock of the frame in which the line took it.
    const long rang = FrameOf("ring 2");
    const long taken = line1->FrameOfStatus(LINE_STATUS_RING);
    EXPECT_GE(taken, rang);
    EXPECT_LE(taken, rang + 24);  // within a tenth of a second
    EXPECT_EQ(rec.startTime, start + ClockMsAt(taken) / 1000);
    EXPECT_EQ(rec.duration, rec.endTime - rec.startTime);
}

TEST_F(LineCallsTest, PulseDialledNumberAndFlashReachTheLineText) {
    Start(Record(LINE_TYPE_OUT));
    RunScript(CLineScript().Wait(500).Lift().Wait(500).Pulse("50").Flash(300).Wait(500));
    EXPECT_EQ(Text(), "50F");
    {
        std::lock_guard<std::mutex> lock(line1->Mutex());
        EXPECT_EQ(line1->m_nStatus, LINE_STATUS_OUTGOING);
        EXPECT_TRUE(line1->IsRecording());
    }
    RunScript(CLineScript().HangUp().Wait(1000));
    auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].callType, CALL_TYPE_OUTGOING);
    EXPECT_EQ(records[0].number, "50F");
    EXPECT_EQ(ReadPuk(ZvukPath(records[0].fileName)).header.Number(), "50F");
}

TEST_F(LineCallsTest, TwoRecordingsOfALineInOneSecondBothSurvive) {
    LinesRecord r = Record(LINE_TYPE_OUT);
    r.timotboj = "100";  // released after 24 frames
    Start(r, false);     // the clock stands still: every recording starts in the same second
    RunScript(CLineScript().Wait(500).Lift().Speak(1500).HangUp().Wait(500).Lift().Speak(2000).HangUp().Wait(500));
    auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].fileName, "20240315\\10203001.puk");
    EXPECT_EQ(records[1].fileName, "20240315\\10203001_1.puk");
    EXPECT_EQ(DayFiles(), (std::vector<std::string>{"10203001.puk", "10203001_1.puk"}));
    const auto sent = model->SentSamples();
    for (const CBaseRec& rec : records) {
        SCOPED_TRACE(rec.fileName);
        auto file = ReadPuk(ZvukPath(rec.fileName));
        ASSERT_TRUE(file.ok);
        EXPECT_EQ(file.header.startTime, start);
        ASSERT_GT(file.samples.size(), 12000u);
        // Each file holds its own stretch of what the line sent.
        auto at = std::search(sent.begin(), sent.end(), file.samples.begin(), file.samples.begin() + 64);
        ASSERT_NE(at, sent.end());
        EXPECT_TRUE(std::equal(file.samples.begin(), file.samples.end(), at));
    }
    EXPECT_NE(ReadPuk(ZvukPath(records[0].fileName)).samples.size(), ReadPuk(ZvukPath(records[1].fileName)).samples.size());
}

TEST_F(LineCallsTest, RecordedOutgoingCallGetsItsWarningBeepAfterFifteenSeconds) {
    LinesRecord r = Record(LINE_TYPE_ALL);
    r.antictc = 1;
    Start(r, true, 4.0);
    RunScript(CLineScript().Wait(500).Lift().Wait(16000));
    // The device holds the line for the beep and lets it go after it. The writer
    // counts the 15 s in the output it sends, so a busy machine can only make it late.
    ASSERT_TRUE(WaitUntil([&] { return model->CountEvents("release") > 0; }));
    const int64_t seized = model->FindEvent("seize");
    const int64_t released = model->FindEvent("release");
    ASSERT_GT(seized, 0);
    ASSERT_GT(released, seized);
    const long lifted = FrameOf("lift");
    const double beepAt = (seized - lifted * 50) / 12000.0;
    EXPECT_GE(beepAt, 15.0);
    EXPECT_LT(beepAt, 17.0);
    // 4800 samples of the quiet 1400-Hz beep (the tone table shifted right by 5).
    const auto received = model->ReceivedSamples();
    EXPECT_EQ(std::count_if(received.begin(), received.end(), [](uint8_t v) { return v <= 6; }), 4800);
}

// ---- Lines that answer their callers: hot line and answering machine -------------

// A greeting (or answer) file as it is played: `bytes` of a square wave of 12
// samples at 150 and 12 at 104, which the line plays as it stands.
std::string SquareFile(size_t bytes) {
    std::string out(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<char>(i % 24 < 12 ? 150 : 104);
    return out;
}
bool HeardSquare(const std::vector<uint8_t>& received) {
    std::vector<uint8_t> period(24, 104);
    std::fill(period.begin(), period.begin() + 12, 150);
    return std::search(received.begin(), received.end(), period.begin(), period.end()) != received.end();
}

// A hot line whose key 5 transfers the caller to "F45" (a flash, then 4 and 5 by tones).
LinesRecord HotLine(bool mf) {
    LinesRecord r = Record(LINE_TYPE_ALL);
    r.hot_enable = true;
    r.hot_path = "hot.raw";
    r.hot_num[3] = "F45";
    r.hot_sym[3] = "5";
    r.nabtone = true;
    r.aon = mf;
    r.aontype = 0;
    r.aoncnt = 1;
    return r;
}

// The caller rings until the line answers, keys 5 while the greeting plays and
// waits on the line. The greeting (2 s and 2 s of silence after it) begins at
// the answer, or up to 1.5 s later once an MF number has been taken.
CLineScript HotLineCaller(bool mf) {
    CLineScript script;
    script.Wait(500);
    if (mf) script.MfAnswer("3051986");
    return script.Ring(3).Wait(2200).Dtmf("5", 150).Wait(8000);
}

// The caller hangs up after the transfer: the exchange's busy tone.
CLineScript BusyTone() {
    CLineScript script;
    for (int i = 0; i < 8; ++i) script.Tone(425, 350).Wait(350);
    return script.Wait(500);
}

// The call is answered, the greeting plays, the caller's key transfers the call
// and the caller stays with the line until the busy tone after its hang-up; the
// call is recorded as an answered hot-line call. The writer must not end the
// call before its greeting: with an MF number the request runs before the
// greeting; with another line active the writer builds its frames back to back
// and may build one between the answer and the greeting's load (that frame
// itself is forced in HotLineAnswer of the calls tests).
TEST_F(LineCallsTest, AHotLineCallPlaysItsGreetingAndTransfersTheCallerWithAnMfNumber) {
    testutil::WriteFile(root / "opovwave/hot.raw", SquareFile(24000));
    Start(HotLine(true), true, 2.0);  // MF timing: see the MF test above
    RunScript(HotLineCaller(true));
    EXPECT_GE(model->CountEvents("mf-sent 3051986"), 1);
    EXPECT_TRUE(HeardSquare(model->ReceivedSamples()));
    EXPECT_EQ(model->Dialled(), "F45");
    EXPECT_TRUE(model->EngineSeized());
    EXPECT_TRUE(Records().empty());
    RunScript(BusyTone());
    EXPECT_FALSE(model->EngineSeized());
    auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].callType, CALL_TYPE_ANSWERER);
    EXPECT_EQ(records[0].number.rfind("3051986", 0), 0u) << records[0].number;
    std::lock_guard<std::mutex> lock(line1->Mutex());
    EXPECT_FALSE(line1->m_bAnswering);
}

TEST_F(LineCallsTest, AHotLineCallPlaysItsGreetingAndTransfersTheCallerWhileAnotherLineIsActive) {
    testutil::WriteFile(root / "opovwave/hot.raw", SquareFile(24000));
    // Line 2 is in a conversation with its warning beep to come: its writer builds frames back to back.
    LinesRecord second = Record(LINE_TYPE_IN);
    second.antictc = 1;
    Start(HotLine(false), true, kSpeed, &second);
    model2->Run(CLineScript().Ring(1).Wait(300).Lift().Speak(60000));
    ASSERT_TRUE(WaitUntil([&] { return model2->FindEvent("lift") >= 0; }));
    RunScript(HotLineCaller(false));
    EXPECT_TRUE(HeardSquare(model->ReceivedSamples()));
    EXPECT_EQ(model->Dialled(), "F45");
    EXPECT_TRUE(model->EngineSeized());
    EXPECT_TRUE(Records().empty());
    RunScript(BusyTone());
    EXPECT_FALSE(model->EngineSeized());
    auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].callType, CALL_TYPE_ANSWERER);
    EXPECT_EQ(records[0].lineNumber, 1);
}

// Lines that answer with their answer file, from the ring to the end of the
// caller's message, with the MF number taken after the answer: an answering
// machine whose file is missing answers all the same (the beep alone) and logs
// the missing file once; an incoming line answers automatically after its
// rings and records the whole answer. Either call is registered with its number.
class AnsweringLineTest : public LineCallsTest {
protected:
    void AnswerCall(int type, bool fileThere) {
        if (fileThere) testutil::WriteFile(root / "opovwave/otvet.raw", SquareFile(12000));
        LinesRecord r = Record(type);
        r.answ_path = "otvet.raw";
        r.answ_time = 3;
        r.aon = true;
        r.aontype = 0;
        r.aoncnt = 1;
        if (type == LINE_TYPE_IN) {
            r.autoa_used = true;
            r.autoa_ring = 2;
            r.autoa_wrt = true;  // the whole answer is recorded
        }
        Start(r, true, 2.0);  // MF timing: see the MF test above
        RunScript(CLineScript().Wait(500).MfAnswer("4957001").Ring(2).Wait(2500).Speak(3000).Wait(3000));
        EXPECT_GE(model->CountEvents("mf-sent 4957001"), 1);
        EXPECT_EQ(HeardSquare(model->ReceivedSamples()), fileThere);
        EXPECT_FALSE(model->EngineSeized());
        auto records = Records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].callType, CALL_TYPE_ANSWERER);
        EXPECT_EQ(records[0].number, "4957001");
        EXPECT_GE(records[0].duration, 2);
        const std::string log =
            cp::Cp1251ToUtf8(testutil::ReadFile(root / ("LOG/" + g_AppLog.FileNameFor(Clock::Now()))));
        size_t logged = 0;
        for (size_t at = log.find("ошибка файла автоответа"); at != std::string::npos;
             at = log.find("ошибка файла автоответа", at + 1))
            ++logged;
        EXPECT_EQ(logged, fileThere ? 0u : 1u) << log;
        std::lock_guard<std::mutex> lock(line1->Mutex());
        EXPECT_EQ(line1->m_nStatus, LINE_STATUS_IDLE);
        EXPECT_FALSE(line1->m_bAnswering);
    }
};

TEST_F(AnsweringLineTest, AnAnsweringMachineWithoutItsFileAnswersTakesTheNumberAndRecordsTheMessage) {
    AnswerCall(LINE_TYPE_ANSWERER, false);
}

TEST_F(AnsweringLineTest, AnIncomingLineAnswersAutomaticallyTakesTheNumberAndRecordsTheCall) {
    AnswerCall(LINE_TYPE_IN, true);
}

}  // namespace
