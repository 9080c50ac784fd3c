// The line state machine fed frame by frame: rings, answers, outgoing calls,
// dial pulses and flash, hang-up, broken lines, caller numbers.
#include <gtest/gtest.h>

#include "LineRig.h"
#include "engine/lines/LineConfig.h"
#include "platform/CodePage.h"
#include "platform/DayLog.h"
#include "signalkit/SignalKit.h"

namespace {

using linetest::LineRig;
using linetest::Seg;
using linetest::V;

// Turns a signal kit audio clip into the 10-bit recorder samples that LineRig::Queue takes.
std::vector<uint16_t> Recorder(const sigkit::Audio& audio) { return sigkit::ToRecorder(audio); }

// Sequences of line voltages and where they leave the line.
struct VoltageCase {
    // The name goes to SCOPED_TRACE, the type to TestRecord; the last four fields are checked
    // after the whole sequence has run.
    const char* name;
    int type;
    std::vector<Seg> segs;
    int status;
    const char* text;
    bool recording;
    // Counted after the recording writer is flushed, so a row handed on in the last frames is
    // included.
    int records;  // finished recordings queued
};

// Building blocks (input frames at 240 a second).
const Seg kRing1s{V::Ring, 240};
// 960 frames at 240 a second make 4 s of on-hook voltage, the gap between two rings.
const Seg kPause4s{V::Idle, 960};
Seg Idle(int n) { return {V::Idle, n}; }
Seg Lifted(int n) { return {V::Lifted, n}; }
Seg Broken(int n) { return {V::Broken, n}; }

// n dial pulses: breaks of 14 frames (58 ms), makes of 10 frames (42 ms).
std::vector<Seg> Pulses(int n) {
    std::vector<Seg> s;
    for (int i = 0; i < n; ++i) {
        s.push_back(Idle(14));
        s.push_back(Lifted(10));
    }
    return s;
}

// Joins the segment lists in order, so a lift, pulses and the closing hold run as one sequence.
std::vector<Seg> Join(std::initializer_list<std::vector<Seg>> parts) {
    std::vector<Seg> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// An outgoing call on the line: lifted for 11 frames starts it.
const std::vector<Seg> kLift = {Idle(20), Lifted(11)};

TEST(LineState, VoltageSequences) {
    // The edges come from TestRecord. Its release time "400" is 400 ms, or 96 frames at 240 a
    // second. So Idle(96) after an answer keeps the call and Idle(97) ends it. The rows for
    // answering (20 against 21 off-hook frames) and for broken lines (250 against 251 frames) pair
    // the same way, one frame under and one frame at the threshold.
    const VoltageCase cases[] = {
        {"idle line stays idle", 1, {Idle(500)}, LINE_STATUS_IDLE, "", false, 0},
        {"a ring starts the ringing", 1, {Idle(20), {V::Ring, 30}}, LINE_STATUS_RING, "", false, 0},
        {"one ring, then 1061 quiet frames: idle, no missed call", 1, {Idle(20), kRing1s, Idle(1100)},
         LINE_STATUS_IDLE, "", false, 0},
        {"two rings unanswered: missed call", 1, {Idle(20), kRing1s, kPause4s, kRing1s, Idle(1100)},
         LINE_STATUS_IDLE, " вызов неотвечен (2)", false, 1},
        {"three rings unanswered", 1, {Idle(20), kRing1s, kPause4s, kRing1s, kPause4s, kRing1s, Idle(1100)},
         LINE_STATUS_IDLE, " вызов неотвечен (3)", false, 1},
        {"answered after 20 off-hook frames: still ringing", 1, {Idle(20), kRing1s, Idle(200), Lifted(20)},
         LINE_STATUS_RING, "", false, 0},
        {"answered at the 21st off-hook frame: incoming, recorded", 1, {Idle(20), kRing1s, Idle(200), Lifted(21)},
         LINE_STATUS_INCOMING, "", true, 0},
        {"type 3 answers too", 3, {Idle(20), kRing1s, Idle(200), Lifted(21)}, LINE_STATUS_INCOMING, "", true, 0},
        {"type 2 never answers a ring", 2, {Idle(20), kRing1s, Idle(200), Lifted(300)}, LINE_STATUS_RING, "",
         false, 0},
        {"on-hook for the release time: call goes on", 1,
         {Idle(20), kRing1s, Idle(200), Lifted(21), Lifted(100), Idle(96)}, LINE_STATUS_INCOMING, "", true, 0},
        {"on-hook longer than the release time: call ends", 1,
         {Idle(20), kRing1s, Idle(200), Lifted(21), Lifted(100), Idle(97)}, LINE_STATUS_IDLE, "", true, 0},
        {"lifted on a type 2 line: outgoing call, recorded", 2, kLift, LINE_STATUS_OUTGOING, "", true, 0},
        {"10 off-hook frames are not yet a call", 2, {Idle(20), Lifted(10)}, LINE_STATUS_IDLE, "", false, 0},
        {"lifted on a type 1 line: outgoing call, never recorded", 1, kLift, LINE_STATUS_OUTGOING, "", false, 0},
        {"five pulses make 5", 2, Join({kLift, Pulses(5), {Lifted(90)}}), LINE_STATUS_OUTGOING, "5", true, 0},
        {"ten pulses make 0", 2, Join({kLift, Pulses(10), {Lifted(90)}}), LINE_STATUS_OUTGOING, "0", true, 0},
        {"digit not complete before 81 off-hook frames", 2, Join({kLift, Pulses(3), {Lifted(70)}}),
         LINE_STATUS_OUTGOING, "", true, 0},
        {"a break of 60 frames is a flash", 2, Join({kLift, {Lifted(100), Idle(60), Lifted(90)}}),
         LINE_STATUS_OUTGOING, "F", true, 0},
        {"number and flash", 2,
         Join({kLift, Pulses(2), {Lifted(200)}, Pulses(7), {Lifted(200), Idle(70), Lifted(90)}}),
         LINE_STATUS_OUTGOING, "27F", true, 0},
        {"pulses on an incoming call", 1,
         Join({{Idle(20), kRing1s, Idle(200), Lifted(21)}, Pulses(4), {Lifted(90)}}), LINE_STATUS_INCOMING, "4",
         true, 0},
        {"250 frames below umin: not yet broken", 1, {Idle(20), Broken(250)}, LINE_STATUS_IDLE, "", false, 0},
        {"251 frames below umin: broken", 1, {Idle(20), Broken(251)}, LINE_STATUS_BROKEN, "", false, 0},
        {"broken line back for 250 frames: still broken", 1, {Idle(20), Broken(251), Idle(250)},
         LINE_STATUS_BROKEN, "", false, 0},
        {"broken line back for 251 frames: idle", 1, {Idle(20), Broken(251), Idle(251)}, LINE_STATUS_IDLE, "",
         false, 0},
        {"broken in a call ends its recording", 2, Join({kLift, {Broken(300), Idle(5)}}), LINE_STATUS_BROKEN, "",
         false, 1},
        {"notification line between runs ignores rings", 6, {Idle(20), kRing1s, kPause4s, kRing1s},
         LINE_STATUS_IDLE, "", false, 0},
        {"notification line between runs sees a broken line", 6, {Idle(20), Broken(251)}, LINE_STATUS_BROKEN, "",
         false, 0},
        {"a line of type 0 does nothing", 0, {Idle(20), kRing1s, Lifted(100)}, LINE_STATUS_IDLE, "", false, 0},
        {"a level line has no state machine", 5, {Idle(20), kRing1s, Lifted(100)}, LINE_STATUS_IDLE, "", false,
         0},
    };
    // Each case gets a fresh rig, so no status, frame count, clock or settings store carries over.
    // The rig's destructor restores the real clock and the previous stores before the next case
    // builds its own.
    for (const VoltageCase& c : cases) {
        SCOPED_TRACE(c.name);
        LineRig rig;
        rig.Configure(linetest::TestRecord(c.type));
        rig.Run(c.segs);
        EXPECT_EQ(rig.Status(), c.status);
        EXPECT_EQ(rig.Text(), c.text);
        EXPECT_EQ(rig.Recording(), c.recording);
        EXPECT_EQ(static_cast<int>(rig.Records().size()), c.records);
    }
}

TEST(LineState, AnsweredCallIsRecordedWithItsTypeAndEndsAtTheHangUp) {
    LineRig rig;
    auto r = linetest::TestRecord(1);
    r.mintime = 0;
    rig.Configure(r);
    rig.Noise(true);
    rig.Run({Idle(20), kRing1s, Idle(200), Lifted(21)});
    ASSERT_TRUE(rig.Recording());
    // The 97 on-hook frames pass the 96-frame release time, which ends the call.
    rig.Run({Lifted(400), Idle(97)});
    EXPECT_EQ(rig.Status(), LINE_STATUS_IDLE);
    rig.Frames(V::Idle, 1);  // the stop is taken with the next sample
    EXPECT_FALSE(rig.Recording());
    auto records = rig.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].callType, CALL_TYPE_INCOMING);
    // ZvukPath turns any backslashes in the stored name into slashes and puts the path under the
    // zvuk folder.
    auto file = linetest::ReadPuk(rig.ZvukPath(records[0].fileName));
    ASSERT_TRUE(file.ok);
    EXPECT_EQ(file.header.callType, CALL_TYPE_INCOMING);
    // From the first sample after the answering frame to the first sample after the ending frame.
    EXPECT_EQ(file.samples.size() / 4, (400 + 97) * 50 / 4 + 0u);
}

TEST(LineState, PulseCountOfAnUnfinishedDigitIsNotCarriedIntoTheNextCall) {
    LineRig rig;
    rig.Configure(linetest::TestRecord(2));
    // Three pulses, then the caller hangs up before the digit is complete.
    rig.Run(Join({kLift, Pulses(3), {Idle(200)}}));
    // The second call must start from idle. If the three earlier pulses were kept, the five new
    // ones would add up to 8 instead of 5.
    ASSERT_EQ(rig.Status(), LINE_STATUS_IDLE);
    rig.Run(Join({kLift, Pulses(5), {Lifted(90)}}));
    EXPECT_EQ(rig.Text(), "5");
}

TEST(LineState, TwoRingsWithAnFskNumberGiveTheMissedSuffixAfterTheNumber) {
    LineRig rig;
    auto r = linetest::TestRecord(1);
    r.aon = true;
    r.aontype = 1;
    rig.Configure(r);
    rig.Run({Idle(20), kRing1s});
    // Queued after the first ring, the caller-id samples play during the 4 s pause that follows
    // it.
    rig.Queue(Recorder(sigkit::CallerIdSignal(sigkit::SingleDataMessage("03151020", "4957001"))));
    rig.Run({kPause4s});
    EXPECT_EQ(rig.Text(), "4957001");
    rig.Run({kRing1s, Idle(1100)});
    EXPECT_EQ(rig.Status(), LINE_STATUS_IDLE);
    // After the second ring and 1100 quiet frames the call counts as missed. The suffix with the
    // ring count is added after the number, not in place of it.
    EXPECT_EQ(rig.Text(), "4957001 пропущен(2)");
    auto records = rig.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].callType, CALL_TYPE_MISSED);
    EXPECT_EQ(records[0].number, "4957001");
    EXPECT_EQ(records[0].fileName, "");
    // Start() is the fake clock's reading before the first frame, so the missed call is timed from
    // the opening idle frames.
    EXPECT_EQ(records[0].startTime, rig.Start());  // when the ringing began (first frames)
    EXPECT_EQ(records[0].duration, records[0].endTime - records[0].startTime);
    // The header-only file of the missed call.
    auto files = rig.DayFiles();
    ASSERT_EQ(files.size(), 1u);
    // The day folder's name comes from the date of TestStart.
    auto file = linetest::ReadPuk(rig.root / ("zvuk/20240315/" + files[0]));
    ASSERT_TRUE(file.ok);
    EXPECT_EQ(file.bytes.size(), kPukHeaderSize);
    EXPECT_EQ(file.header.callType, CALL_TYPE_MISSED);
    EXPECT_EQ(file.header.closedMark, 0);
    EXPECT_EQ(file.header.Number(), "");
    EXPECT_EQ(file.header.duration, records[0].duration);
}

TEST(LineState, FskNumberOfAnAnsweredCallIsTheRecordingsNumber) {
    LineRig rig;
    auto r = linetest::TestRecord(1);
    r.aon = true;
    r.aontype = 1;
    rig.Configure(r);
    rig.Run({Idle(20), kRing1s});
    // The message has three fields, but only the value of field 2 is expected as the recording's
    // number.
    rig.Queue(Recorder(sigkit::CallerIdSignal(
        sigkit::MultipleDataMessage({{1, "03151020"}, {2, "2125551234"}, {7, "ANNA"}}))));
    // Idle(98) passes the 96-frame release time, so the call ends and its row is written.
    rig.Run({kPause4s, kRing1s, Idle(100), Lifted(21), Lifted(300), Idle(98)});
    auto records = rig.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].number, "2125551234");
    EXPECT_EQ(linetest::ReadPuk(rig.ZvukPath(records[0].fileName)).header.Number(), "2125551234");
}

// Pulls what the writer would take from the line for `frames` input frames
// (50 sample times each): the number-request and warning samples.
std::vector<int> WriterSamples(LineRig& rig, int frames, std::vector<int>* seized = nullptr) {
    // Each pull locks the line's mutex, as Frame does. A sample is -1 when NextToneSample returns
    // false, and otherwise the byte it wrote. If `seized` is given, m_nSeized is recorded after
    // each frame's 50 samples.
    std::vector<int> out;
    for (int f = 0; f < frames; ++f) {
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        for (int i = 0; i < 50; ++i) {
            uint8_t s;
            out.push_back(rig.line.NextToneSample(200, s) ? s : -1);
        }
        if (seized) seized->push_back(rig.line.m_nSeized);
    }
    return out;
}

TEST(LineState, MfNumberIsRequestedAfterAnsweringAndTakenFromTheExchange) {
    LineRig rig;
    auto r = linetest::TestRecord(1);
    r.aon = true;
    r.aontype = 0;
    r.aoncnt = 3;
    rig.Configure(r);
    // With aon on and aontype 0, answering goes to CALLER_ID first rather than straight to
    // INCOMING.
    rig.Run({Idle(20), kRing1s, Idle(200), Lifted(21)});
    ASSERT_EQ(rig.Status(), LINE_STATUS_CALLER_ID);
    {
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        EXPECT_EQ(rig.line.m_nSeized, kLineSeized);
        EXPECT_FALSE(rig.line.m_bAttenuate);
        EXPECT_EQ(rig.line.m_nRequestTone, 1600);
        EXPECT_EQ(rig.line.m_nMfSteps, 3 * 41 + 80);
        EXPECT_TRUE(rig.line.IsRecording());
    }
    // The writer plays the 1600 samples of the 500-Hz request; the line sends 0 while it listens.
    auto tone = WriterSamples(rig, 32);
    EXPECT_EQ(std::count(tone.begin(), tone.end(), 200), 1600);
    // One input frame passes before the MF digits are queued, so they arrive after the request
    // tone.
    rig.Frames(V::Lifted, 1);
    rig.Queue(Recorder(sigkit::MfSymbols(sigkit::MfSequenceFor("4955012"), 50)));
    // Writer pulls and input frames alternate one for one, so the line's output and input move
    // forward together.
    for (int i = 0; i < 30; ++i) {
        WriterSamples(rig, 1);
        rig.Frames(V::Lifted, 1);
    }
    EXPECT_EQ(rig.Status(), LINE_STATUS_INCOMING);  // the number has begun: the conversation starts
    // While it listens the line still sends samples, with the value 0, rather than returning
    // nothing (-1).
    auto listening = WriterSamples(rig, 1);
    EXPECT_EQ(listening.front(), 0);
    for (int i = 0; i < 200; ++i) {
        WriterSamples(rig, 1);
        rig.Frames(V::Lifted, 1);
    }
    EXPECT_EQ(rig.Text(), "4955012");
    {
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        EXPECT_EQ(rig.line.m_nSeized, 0);
    }
    // The finished request sends nothing any more.
    auto after = WriterSamples(rig, 2);
    // 2 frames of 50 samples make 100 samples, and every one must be -1.
    EXPECT_EQ(std::count(after.begin(), after.end(), -1), 100);
}

TEST(LineState, MfRequestIsRepeatedAndGivesUpAfterItsAttempts) {
    LineRig rig;
    auto r = linetest::TestRecord(1);
    r.aon = true;
    r.aontype = 0;
    r.aoncnt = 9;  // 8 or more: 3 attempts
    r.dlitaon = 100;  // repeated request tones of 1200 samples
    rig.Configure(r);
    rig.Run({Idle(20), kRing1s, Idle(200), Lifted(21)});
    int tones = 0;
    int run = 0;
    // A tone is counted only when a frame with tone samples follows a frame without any. A
    // 1200-sample tone over about 24 frames therefore counts once. The loop stops as soon as the
    // status leaves CALLER_ID.
    for (int f = 0; f < 400 && rig.Status() == LINE_STATUS_CALLER_ID; ++f) {
        auto s = WriterSamples(rig, 1);
        const long inTone = std::count(s.begin(), s.end(), 200);
        if (inTone > 0 && run == 0) ++tones;
        run = inTone > 0 ? run + 1 : 0;
        rig.Frames(V::Lifted, 1);
    }
    EXPECT_EQ(tones, 3);  // the first request and two repeats, then the conversation without a number
    EXPECT_EQ(rig.Status(), LINE_STATUS_INCOMING);
    // Another 250 frames pass before the text reports that no number was found.
    for (int i = 0; i < 250; ++i) {
        WriterSamples(rig, 1);
        rig.Frames(V::Lifted, 1);
    }
    EXPECT_EQ(rig.Text(), "не определён");
}

TEST(LineState, HoldOffCountsDownToIdle) {
    LineRig rig;
    rig.Configure(linetest::TestRecord(6));
    {
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        // Status and hold-off are set directly under the mutex, which skips the state machine.
        rig.line.m_nStatus = LINE_STATUS_STOP;
        rig.line.m_nHoldOff = 10;
    }
    // The count drops by one each frame: after 9 of 10 frames the line is still STOP, and the 10th
    // makes it idle.
    rig.Frames(V::Idle, 9);
    EXPECT_EQ(rig.Status(), LINE_STATUS_STOP);
    rig.Frames(V::Idle, 1);
    EXPECT_EQ(rig.Status(), LINE_STATUS_IDLE);
}

TEST(LineState, OperatorRecordingEndsWithItsRecording) {
    LineRig rig;
    rig.Configure(linetest::TestRecord(1));
    {
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        // A second start while the first recording runs is refused and returns false.
        ASSERT_TRUE(rig.line.StartOperatorRecord());
        EXPECT_FALSE(rig.line.StartOperatorRecord());  // already recording
    }
    rig.Frames(V::Idle, 10);
    EXPECT_EQ(rig.Status(), LINE_STATUS_OPERATOR_RECORD);
    {
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        // StopRecord changes the status at once. The recording itself ends only with the next
        // frame, as the check below shows.
        rig.line.StopRecord();
    }
    EXPECT_EQ(rig.Status(), LINE_STATUS_IDLE);
    rig.Frames(V::Idle, 1);
    EXPECT_FALSE(rig.Recording());
}

// Answering machine and hot line: the answer after the second ring. A file
// that does not open is logged once, and the caller is answered without it
// (the line would otherwise ring for ever and never register the call).
TEST(LineState, AnsweringLinesAnswerWithTheirFileOrWithoutItAndLogWhy) {
    // `hot` sets hot_enable, `fileThere` writes the file into opovwave, and `readOnly` leaves it
    // readable by the owner only. `text` is the log message expected exactly once.
    struct Case {
        const char* name;
        int type;
        bool hot;
        bool fileThere;
        bool readOnly;
        int status;
        const char* text;
    };
    const Case cases[] = {
        {"answering machine", 4, false, true, false, LINE_STATUS_ANSWER, ""},
        {"answering machine, write-protected file", 4, false, true, true, LINE_STATUS_ANSWER, ""},
        {"answering machine without its file", 4, false, false, false, LINE_STATUS_ANSWER, "ошибка файла автоответа"},
        {"hot line", 3, true, true, false, LINE_STATUS_ANSWER, ""},
        {"hot line without its file", 3, true, false, false, LINE_STATUS_ANSWER, "ошибка файла HOT_LINE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineRig rig;
        auto r = linetest::TestRecord(c.type);
        r.hot_enable = c.hot;
        r.hot_path = "hot.wav";
        r.answ_path = "otvet.wav";
        rig.Configure(r);
        if (c.fileThere) {
            const std::string file = rig.root / (std::string("opovwave/") + (c.hot ? "hot.wav" : "otvet.wav"));
            testutil::WriteFile(file, std::string(100, '\x50'));
            // Even write-protected, the file is still played: the expected play length includes
            // its 100 bytes.
            if (c.readOnly) std::filesystem::permissions(file, std::filesystem::perms::owner_read);
        }
        // Two rings with a 4 s pause between them, then 200 quiet frames, in which the answer
        // comes.
        rig.Run({Idle(20), kRing1s, kPause4s, kRing1s, Idle(200)});
        EXPECT_EQ(rig.Status(), c.status);
        EXPECT_EQ(rig.Text(), "");
        const std::string log =
            cp::Cp1251ToUtf8(testutil::ReadFile(rig.root / ("LOG/" + g_AppLog.FileNameFor(Clock::Now()))));
        size_t logged = 0;
        // Counts every occurrence of the expected text. When the text is empty the loop never
        // runs, so those rows leave the log unchecked.
        for (size_t at = log.find(c.text); *c.text && at != std::string::npos; at = log.find(c.text, at + 1)) ++logged;
        EXPECT_EQ(logged, *c.text ? 1u : 0u) << log;
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        EXPECT_TRUE(rig.line.m_bAnswering);
        EXPECT_EQ(rig.line.m_nSeized, kLineSeized);
        EXPECT_TRUE(rig.line.m_bOutputActive);
        // The play length is the file's bytes plus 8000 for an answering machine or 24000 for a
        // hot line. A hot line with its file therefore gives 100 + 24000 = 24100.
        EXPECT_EQ(rig.line.m_nPlayLen, (c.fileThere ? 100 : 0) + (c.hot ? 24000 : 8000));
        EXPECT_EQ(rig.line.IsRecording(), c.hot);  // a hot line records its caller
    }
}

TEST(LineState, AnswerFileNameLeadingOutsideItsFolderIsRefused) {
    LineRig rig;
    auto r = linetest::TestRecord(4);
    r.answ_path = "../secret.wav";
    // secret.wav lies in the data root, one level above opovwave, which is where "../secret.wav"
    // points.
    testutil::WriteFile(rig.root / "secret.wav", std::string(100, 'x'));
    rig.Configure(r);
    rig.Run({Idle(20), kRing1s, kPause4s, kRing1s, Idle(200)});
    // The file outside the folder is never played: the caller gets the beep alone.
    EXPECT_EQ(rig.Status(), LINE_STATUS_ANSWER);
    std::lock_guard<std::mutex> lock(rig.line.Mutex());
    // The length is 8000 alone: the 100 bytes of the outside file are not added.
    EXPECT_EQ(rig.line.m_nPlayLen, 8000);
}

TEST(LineState, AutomaticAnswerAfterItsRings) {
    LineRig rig;
    auto r = linetest::TestRecord(1);
    r.autoa_used = true;
    r.autoa_ring = 1;
    r.autoa_wrt = true;
    r.answ_path = "otvet.wav";
    testutil::WriteFile(rig.root / "opovwave/otvet.wav", std::string(10, '\x40'));
    rig.Configure(r);
    // With autoa_ring 1, one ring and 60 quiet frames lead to ANSWER_FILE, and the next frame
    // moves the line to ANSWER.
    rig.Run({Idle(20), kRing1s, Idle(60)});
    EXPECT_EQ(rig.Status(), LINE_STATUS_ANSWER_FILE);
    rig.Frames(V::Idle, 1);
    EXPECT_EQ(rig.Status(), LINE_STATUS_ANSWER);
    EXPECT_TRUE(rig.Recording());  // autoa_wrt: the answered call is recorded as type 8
}

}  // namespace
