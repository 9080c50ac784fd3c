// Recording files of a line: the minimum length, the buffer and its flush,
// the header, names taken twice in one second, unregistered recordings and
// the immediate stop.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "LineRig.h"
#include "engine/LineAutoRecord.h"
#include "engine/devices/Registrator.h"
#include "platform/DayLog.h"
#include "platform/Text.h"

namespace {

using linetest::LineRig;
using linetest::ReadPuk;

// A distinct 10-bit sample for every position, so that any shift shows.
uint16_t SampleAt(long i) { return static_cast<uint16_t>((i * 7919 + 13) % 1024); }

// Arms a call recording and hands the line `n` samples, the stop being taken
// with the last one; the clock moves `ms` meanwhile.
void RecordSamples(LineRig& rig, int callType, long n, long first = 0, int ms = 0) {
    // The line stays locked for the whole recording.
    std::lock_guard<std::mutex> lock(rig.line.Mutex());
    ASSERT_TRUE(rig.line.StartCallRecord(callType, g_strZvukDir));
    // The clock moves once, before any sample, so durations follow ms alone.
    Clock::Advance(ms);
    for (long i = 0; i < n; ++i) {
        // The stop is requested before the last sample, so that sample is still recorded and the
        // stop is taken with it.
        if (i == n - 1) rig.line.RequestRecordStop();
        const uint16_t v = SampleAt(first + i);
        // The 10-bit value goes in as its high 8 bits and its low 2 bits.
        rig.line.RecordSample(static_cast<uint8_t>(v >> 2), static_cast<uint8_t>(v & 3));
    }
    ASSERT_FALSE(rig.line.IsRecording());
}

// A recording shorter than mintime × 12000 + 12000 bytes leaves no file and no record. At 5 bytes
// per 4 samples, 9600 samples make 12000 bytes.
TEST(LineRecord, MinimumLengthKeepsShortRecordingsOut) {
    struct Case {
        int mintime;
        long samples;
        bool kept;
    };
    // mintime x 12000 + 12000 bytes: 9600 samples with mintime 0, 38400 with mintime 3.
    const Case cases[] = {{0, 9599, false}, {0, 9600, true}, {3, 38399, false}, {3, 38400, true}, {1, 5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mintime " << c.mintime << ", " << c.samples << " samples");
        LineRig rig;
        auto r = linetest::TestRecord(1);
        r.mintime = c.mintime;
        rig.Configure(r);
        RecordSamples(rig, CALL_TYPE_INCOMING, c.samples);
        EXPECT_EQ(rig.DayFiles().size(), c.kept ? 1u : 0u);
        EXPECT_EQ(rig.Records().size(), c.kept ? 1u : 0u);
        if (c.kept) {
            // A kept file is the header followed by exactly the packed samples.
            EXPECT_EQ(ReadPuk(rig.ZvukPath(rig.Records()[0].fileName)).bytes.size(),
                      kPukHeaderSize + PukPackedSize(c.samples));
        }
    }
}

// Once a full 240000-byte buffer has gone to disk, the recording stays even below the minimum.
// mintime 60 asks for 60 × 12000 + 12000 = 732000 bytes, yet 192010 samples are kept.
TEST(LineRecord, AFullBufferIsWrittenAndARecordingThatFilledOneIsAlwaysKept) {
    struct Case {
        const char* name;
        long samples;
        int mintime;
    };
    // 192000 samples are exactly one buffer of 240000 bytes.
    const Case cases[] = {{"exactly one buffer", 192000, 0}, {"one buffer and a little, high minimum", 192010, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineRig rig;
        auto r = linetest::TestRecord(1);
        r.mintime = c.mintime;
        rig.Configure(r);
        // 3500 ms pass on the clock.
        RecordSamples(rig, CALL_TYPE_INCOMING, c.samples, 0, 3500);
        auto records = rig.Records();
        ASSERT_EQ(records.size(), 1u);
        auto file = ReadPuk(rig.ZvukPath(records[0].fileName));
        ASSERT_EQ(file.bytes.size(), kPukHeaderSize + PukPackedSize(c.samples));
        // Every sample comes back in place, across the buffer boundary.
        for (size_t i = 0; i < file.samples.size(); ++i) ASSERT_EQ(file.samples[i], SampleAt(i)) << i;
        EXPECT_EQ(file.header.duration, 3);  // from the clock, not from the data
        EXPECT_TRUE(file.header.IsClosed());
    }
}

// 192005 samples fill one buffer and leave five: a full group of four plus a lone fifth sample.
TEST(LineRecord, FiveSamplesEndWithOneGroupAndOneHighByte) {
    LineRig rig;
    auto r = linetest::TestRecord(1);
    r.mintime = 0;
    rig.Configure(r);
    {
        // Below the minimum nothing is written; the packing is seen through a flushed recording.
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        ASSERT_TRUE(rig.line.StartCallRecord(CALL_TYPE_INCOMING, g_strZvukDir));
        for (long i = 0; i < 192000 + 5; ++i) {
            // The stop is requested before the fifth leftover sample, so all five are recorded.
            if (i == 192000 + 4) rig.line.RequestRecordStop();
            const uint16_t v = SampleAt(i);
            rig.line.RecordSample(static_cast<uint8_t>(v >> 2), static_cast<uint8_t>(v & 3));
        }
    }
    auto file = ReadPuk(rig.ZvukPath(rig.Records()[0].fileName));
    // 240000 bytes for the buffer, then 5 for the full group and 1 for the partial one.
    ASSERT_EQ(file.bytes.size(), kPukHeaderSize + 240000 + 6);
    const auto* tail = reinterpret_cast<const uint8_t*>(file.bytes.data()) + kPukHeaderSize + 240000;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(tail[k], SampleAt(192000 + k) >> 2);
    uint8_t low = 0;
    // The group's low-bit byte holds the first sample's two bits highest and the fourth sample's
    // lowest.
    for (int k = 0; k < 4; ++k) low = static_cast<uint8_t>((low << 2) | (SampleAt(192000 + k) & 3));
    EXPECT_EQ(tail[4], low);
    // A partial group writes only its high bytes.
    EXPECT_EQ(tail[5], SampleAt(192004) >> 2);
}

TEST(LineRecord, HeaderAndRecordCarryTheCallAndTheLineText) {
    LineRig rig(5);
    auto r = linetest::TestRecord(1);
    r.name = "Входящая линия";
    r.noautodel = true;
    rig.Configure(r);
    std::string text;
    // 150 characters alternating a digit and a Cyrillic letter, so the header's 99-character limit
    // cuts the text.
    for (int i = 0; i < 150; ++i) text += i % 2 ? "я" : "7";
    {
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        rig.line.m_strText = text;
    }
    Clock::Advance(400);  // 10:20:30.4
    // 12000 samples over 2.7 s, starting from 10:20:30.4.
    RecordSamples(rig, CALL_TYPE_INCOMING, 12000, 0, 2700);
    auto records = rig.Records();
    ASSERT_EQ(records.size(), 1u);
    const CBaseRec& rec = records[0];
    EXPECT_EQ(rec.fileName, "20240315\\10203005.puk");
    EXPECT_EQ(rec.startTime, rig.Start());
    // The end time is the clock's whole second, 30.4 + 2.7 = 33.1, so start + 3. The duration
    // counts whole elapsed seconds, so 2.7 gives 2.
    EXPECT_EQ(rec.endTime, rig.Start() + 3);
    EXPECT_EQ(rec.duration, 2);
    EXPECT_EQ(rec.lineNumber, 5);
    EXPECT_EQ(rec.callType, CALL_TYPE_INCOMING);
    EXPECT_EQ(rec.noAutoDel, 1);
    EXPECT_EQ(rec.number, text);  // the whole text
    EXPECT_EQ(rec.channelName, "Входящая линия");
    EXPECT_EQ(rec.siteName, "Пункт связи");

    auto file = ReadPuk(rig.ZvukPath(rec.fileName));
    ASSERT_TRUE(file.ok);
    const PukHeader& h = file.header;
    EXPECT_TRUE(h.HasMagic());
    EXPECT_EQ(h.startTime, rig.Start());
    EXPECT_EQ(h.duration, 2);
    EXPECT_EQ(h.SiteName(), "Пункт связи");
    EXPECT_EQ(h.ChannelName(), "Входящая линия");
    EXPECT_EQ(h.line, 5);
    EXPECT_EQ(h.reserved217, 0);
    EXPECT_EQ(h.callType, CALL_TYPE_INCOMING);
    EXPECT_EQ(h.Number(), txt::Left(text, 99));  // 99 characters, one byte each in the file
    // The byte after the 99 characters is zero.
    EXPECT_EQ(h.number[99], 0);
    EXPECT_EQ(h.noAutoDel, 1);
    // '+' marks the header as closed.
    EXPECT_EQ(h.closedMark, '+');
    for (uint8_t b : h.reserved319) EXPECT_EQ(b, 0);
    for (uint8_t b : h.reserved326) EXPECT_EQ(b, 0);
    for (uint8_t b : h.reserved337) EXPECT_EQ(b, 0);
}

// On a microphone line, level and operator recordings are stored with the microphone call type. An
// incoming one keeps its own type, as does a level recording on a level line.
TEST(LineRecord, MicrophoneLineStoresOperatorAndLevelRecordingsAsMicrophoneRecordings) {
    struct Case {
        int lineType;
        int callType;
        int stored;
    };
    const Case cases[] = {{LINE_TYPE_MIC, CALL_TYPE_LEVEL, CALL_TYPE_MIC},
                          {LINE_TYPE_MIC, CALL_TYPE_OPERATOR, CALL_TYPE_MIC},
                          {LINE_TYPE_MIC, CALL_TYPE_INCOMING, CALL_TYPE_INCOMING},
                          {LINE_TYPE_LEVEL, CALL_TYPE_LEVEL, CALL_TYPE_LEVEL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line type " << c.lineType << ", call type " << c.callType);
        LineRig rig;
        rig.Configure(linetest::TestRecord(c.lineType));
        RecordSamples(rig, c.callType, 12000);
        ASSERT_EQ(rig.Records().size(), 1u);
        EXPECT_EQ(rig.Records()[0].callType, c.stored);
        EXPECT_EQ(ReadPuk(rig.ZvukPath(rig.Records()[0].fileName)).header.callType, c.stored);
    }
}

// Both recordings start in the same second with no clock move, so the second name gets the suffix
// _1 and neither file is lost.
TEST(LineRecord, TwoRecordingsOfALineInOneSecondBothSurvive) {
    LineRig rig(3);
    rig.Configure(linetest::TestRecord(2));
    RecordSamples(rig, CALL_TYPE_OUTGOING, 12000, 0);
    // Samples from position 100000 tell the second file apart from the first.
    RecordSamples(rig, CALL_TYPE_OUTGOING, 16000, 100000);
    auto records = rig.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].fileName, "20240315\\10203003.puk");
    EXPECT_EQ(records[1].fileName, "20240315\\10203003_1.puk");
    auto first = ReadPuk(rig.ZvukPath(records[0].fileName));
    auto second = ReadPuk(rig.ZvukPath(records[1].fileName));
    ASSERT_EQ(first.samples.size(), 12000u);
    ASSERT_EQ(second.samples.size(), 16000u);
    EXPECT_EQ(first.samples[0], SampleAt(0));
    EXPECT_EQ(second.samples[0], SampleAt(100000));
    EXPECT_EQ(rig.DayFiles(), (std::vector<std::string>{"10203003.puk", "10203003_1.puk"}));
}

// An existing file with that name is left as it is, and the new recording takes the name with _1.
TEST(LineRecord, AFileLeftFromBeforeIsNeverOverwritten) {
    LineRig rig(3);
    rig.Configure(linetest::TestRecord(2));
    std::filesystem::create_directories(rig.root / "zvuk/20240315");
    testutil::WriteFile(rig.root / "zvuk/20240315/10203003.puk", "older recording");
    RecordSamples(rig, CALL_TYPE_OUTGOING, 12000);
    EXPECT_EQ(testutil::ReadFile(rig.root / "zvuk/20240315/10203003.puk"), "older recording");
    ASSERT_EQ(rig.Records().size(), 1u);
    EXPECT_EQ(rig.Records()[0].fileName, "20240315\\10203003_1.puk");
}

TEST(LineRecord, ARecordingWhoseFileCannotBeCreatedIsLoggedAndNotRegistered) {
    LineRig rig;
    rig.Configure(linetest::TestRecord(1));
    // Without the recordings folder, the file cannot be created.
    std::filesystem::remove_all(rig.root / "zvuk");  // the recordings folder is gone
    RecordSamples(rig, CALL_TYPE_INCOMING, 12000);
    EXPECT_TRUE(rig.Records().empty());
    std::string log;
    // The log is written in CP1251 and converted so it can be compared with the UTF-8 text.
    for (auto& e : std::filesystem::directory_iterator(rig.root / "LOG"))
        log += cp::Cp1251ToUtf8(testutil::ReadFile(e.path().string()));
    EXPECT_NE(log.find("не удаётся создать файл записи"), std::string::npos);
}

// A named recording goes to that name in the recordings folder, replacing a file already there,
// and adds no record.
TEST(LineRecord, NamedRecordingReplacesItsFileAndIsNotRegistered) {
    LineRig rig(4);
    rig.Configure(linetest::TestRecord(LINE_TYPE_DEVICE));
    const std::string path = rig.root / "zvuk/AutoRecord.puk";  // "ZVUK" of the data root, found without regard to case
    for (long n : {20000L, 15000L}) {
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        ASSERT_TRUE(rig.line.StartNamedRecord(CALL_TYPE_CONTACT_MESSAGE, "AutoRecord"));
        // The low bits are 0 throughout.
        for (long i = 0; i < n; ++i) rig.line.RecordSample(static_cast<uint8_t>(SampleAt(i) >> 2), 0);
        rig.line.StopRecord();
        // One more sample makes the requested stop take effect.
        rig.line.RecordSample(0, 0);
    }
    auto file = ReadPuk(path);
    ASSERT_TRUE(file.ok);
    EXPECT_EQ(file.header.callType, CALL_TYPE_CONTACT_MESSAGE);
    EXPECT_EQ(file.samples.size() / 4, 15001u / 4);  // the second message replaced the first
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    EXPECT_TRUE(rig.Records().empty());
    std::lock_guard<std::mutex> lock(rig.line.Mutex());
    // A name that climbs out of the folder, and an empty name, are refused.
    EXPECT_FALSE(rig.line.StartNamedRecord(CALL_TYPE_CONTACT_MESSAGE, "../outside"));
    EXPECT_FALSE(rig.line.StartNamedRecord(CALL_TYPE_CONTACT_MESSAGE, ""));
}

// A job's answer recording goes to the job's ZVUK folder, named by the row number in six digits
// and the time as hhmmss, so row 12 at 10:20:30 gives 000012102030.puk.
TEST(LineRecord, AnswerRecordingOfAJobIsNamedByItsRowInTheJobFolder) {
    LineRig rig;
    rig.Configure(linetest::TestRecord(6));
    {
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        // With no job folder set yet, nothing starts.
        EXPECT_FALSE(rig.line.StartOpovRecord(CALL_TYPE_OPERATOR, 12));  // no job
    }
    std::filesystem::create_directories(rig.root / "report/job1");
    rig.app.SetJobFolder(rig.root.Root() + "report\\job1");
    {
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        ASSERT_TRUE(rig.line.StartOpovRecord(CALL_TYPE_OPERATOR, 12));
        for (long i = 0; i < 12000; ++i) rig.line.RecordSample(0x80, 0);
        // Finishes the file without waiting for another sample.
        rig.line.StopRecordingNow();
    }
    auto file = ReadPuk(rig.root / "report/job1/ZVUK/000012102030.puk");
    ASSERT_TRUE(file.ok);
    EXPECT_EQ(file.header.callType, CALL_TYPE_OPERATOR);
    EXPECT_TRUE(rig.Records().empty());
}

// StopLineRecording closes the header and registers the recording at once, without another sample.
TEST(LineRecord, StopLineRecordingFinishesTheFileAtOnce) {
    LineRig rig;
    rig.Configure(linetest::TestRecord(1));
    {
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        ASSERT_TRUE(rig.line.StartCallRecord(CALL_TYPE_INCOMING, g_strZvukDir));
        for (long i = 0; i < 20000; ++i) rig.line.RecordSample(0x90, 1);
    }
    CEngineApp::StopLineRecording(&rig.line);
    EXPECT_FALSE(rig.Recording());
    auto records = rig.Records();
    ASSERT_EQ(records.size(), 1u);
    auto file = ReadPuk(rig.ZvukPath(records[0].fileName));
    EXPECT_TRUE(file.header.IsClosed());
    EXPECT_EQ(file.bytes.size(), kPukHeaderSize + PukPackedSize(20001));
    CEngineApp::StopLineRecording(&rig.line);  // nothing to stop: nothing more
    EXPECT_EQ(rig.Records().size(), 1u);
}

// A contact unit records through the line of its number on the registrator. An absent line number
// starts nothing, and a unit already recording refuses a second start.
TEST(LineRecord, ContactUnitRecordsThroughTheLineOfItsNumber) {
    LineRig rig;
    CEngineApp app;
    auto device = std::make_unique<CRegistrator>(0, &app);
    device->CreateLines(0);  // lines 1 to 4, not started
    CPhoneLine* line4 = device->Line(4);
    app.SetRegistrator(0, std::move(device));
    CLineAutoRecord unit(app, 4);
    CLineAutoRecord missing(app, 9);
    EXPECT_FALSE(missing.StartNamedRecord(CALL_TYPE_CONTACT_MESSAGE, "AutoRecord"));
    EXPECT_FALSE(unit.IsRecording());
    ASSERT_TRUE(unit.StartNamedRecord(CALL_TYPE_CONTACT_MESSAGE, "AutoRecord"));
    EXPECT_TRUE(unit.IsRecording());
    EXPECT_FALSE(unit.StartNamedRecord(CALL_TYPE_CONTACT_MESSAGE, "AutoRecord"));  // still recording
    {
        std::lock_guard<std::mutex> lock(line4->Mutex());
        for (long i = 0; i < 12000; ++i) line4->RecordSample(0x70, 2);
    }
    unit.StopRecord();
    EXPECT_TRUE(unit.IsRecording());  // taken at the next sample
    {
        std::lock_guard<std::mutex> lock(line4->Mutex());
        line4->OnSample(0x70, 2);
    }
    EXPECT_FALSE(unit.IsRecording());
    // The file lands as AutoRecord.puk in the recordings folder under the rig's root.
    EXPECT_TRUE(ReadPuk(rig.root / "zvuk/AutoRecord.puk").ok);
}

}  // namespace
