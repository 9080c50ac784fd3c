// The line output read sample by sample as the writer reads it: playback of
// prompts and answer files, the tone generators, the attention signal and the
// recording warnings; and the configuration of a line from its record.
#include <gtest/gtest.h>

#include "LineRig.h"
#include "engine/detectors/SineTable.h"
#include "engine/lines/LineTones.h"

namespace {

using linetest::LineRig;

// Everything the line plays until it stops (at most `max` samples).
std::vector<uint8_t> Played(CPhoneLine& line, size_t max = 3000000) {
    // Collects samples for as long as NextPlaySample reports one; the cap keeps a line that never
    // stops from looping without end.
    std::vector<uint8_t> out;
    uint8_t s;
    while (out.size() < max && line.NextPlaySample(s)) out.push_back(s);
    return out;
}

// Each 256-entry table holds one period of a sine between 0 and its top. Entry 0 is the midpoint
// (top + 1) / 2, entry 64 is the peak and entry 192 is the trough. For the tone table, with top
// 211, entry 0 is 106.
TEST(LineTones, TablesSpanTheirRanges) {
    struct Case {
        const linetone::Table& table;
        int top;
    };
    for (const Case& c : {Case{linetone::g_ToneTable, 211}, Case{linetone::g_RowTable, 106},
                          Case{linetone::g_ColumnTable, 149}, Case{linetone::g_FullTable, 255}}) {
        SCOPED_TRACE(c.top);
        EXPECT_EQ(c.table[0], (c.top + 1) / 2);
        EXPECT_EQ(c.table[64], c.top);
        EXPECT_EQ(c.table[192], 0);
        EXPECT_EQ(*std::max_element(c.table.begin(), c.table.end()), c.top);
    }
    // Half a period on, the tone table is back at its midpoint, 106.
    EXPECT_EQ(linetone::g_ToneTable[128], 106);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(linetone::g_FullTable[i], g_SineTable[i]);
    // Steps are added to a 16-bit phase whose high byte picks the entry, at 12000 samples a second
    // (half a second of silence below is 6000 samples). So 300 Hz gives 300 × 65536 / 12000 =
    // 1638.4, taken as 1638.
    EXPECT_EQ(linetone::StepOf(300), 1638);
    EXPECT_EQ(linetone::StepOf(1400), linetone::kStep1400Hz);
    EXPECT_EQ(linetone::StepOf(1000), linetone::kStep1000Hz);
}

// A prompt from either folder, or one whose file is only readable, plays its bytes as they are and
// then 6000 samples of the silent value 127.
TEST(LineOutput, PromptOfTenBytesPlaysThemAndHalfASecondOfSilence) {
    struct Case {
        const char* name;
        bool ext;
        const char* folder;
        bool readOnly;
    };
    const Case cases[] = {{"OPOVWAVE prompt", false, "opovwave", false},
                          {"EXT_DBF prompt", true, "EXT_DBF/wave", false},
                          {"write-protected prompt", false, "opovwave", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineRig rig;
        const std::string file = rig.root / (std::string(c.folder) + "/spasibo.wav");
        testutil::WriteFile(file, "0123456789");
        // Read access is all playback needs, so a file left owner-read-only still plays.
        if (c.readOnly) std::filesystem::permissions(file, std::filesystem::perms::owner_read);
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        // Set beforehand to show that starting a prompt clears it.
        rig.line.m_bHotDigits = true;
        if (c.ext)
            rig.line.PlayExtWave("spasibo.wav");
        else
            rig.line.PlayOpovWave("spasibo.wav");
        // Starting a prompt answers the line, marks it dialled and attenuated, turns the output on
        // and sets the script countdown to 1.
        EXPECT_EQ(rig.line.m_nStatus, LINE_STATUS_ANSWER);
        EXPECT_TRUE(rig.line.m_bAttenuate);
        EXPECT_TRUE(rig.line.m_bDialled);
        EXPECT_TRUE(rig.line.m_bOutputActive);
        EXPECT_EQ(rig.line.m_Kpv.m_bAnswered.load(), 1);
        EXPECT_EQ(rig.line.m_nScriptCountdown, 1);
        EXPECT_FALSE(rig.line.m_bHotDigits);
        auto played = Played(rig.line);
        // The 10 file bytes are followed by 6000 silence samples, which is half a second at 12000
        // samples a second.
        ASSERT_EQ(played.size(), 10u + 6000u);
        EXPECT_EQ(std::string(played.begin(), played.begin() + 10), "0123456789");
        EXPECT_EQ(std::count(played.begin() + 10, played.end(), 127), 6000);
    }
}

TEST(LineOutput, PromptThatDoesNotOpenEndsTheOutput) {
    // A missing file, a name that climbs out of the prompt folder and an empty name all fail
    // alike.
    for (const char* name : {"missing.wav", "../outside.wav", ""}) {
        SCOPED_TRACE(name);
        LineRig rig;
        // The file that the second name points to exists at the root, so its failure comes from
        // the name being refused, not from a missing file.
        testutil::WriteFile(rig.root / "outside.wav", "x");
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        // The output is already running with five samples left, to show that a failed open stops
        // the line, switches the output off and empties the play length.
        rig.line.m_nStatus = LINE_STATUS_NOTIFY;
        rig.line.m_bOutputActive = true;
        rig.line.m_nPlayLen = 5;
        rig.line.PlayOpovWave(name);
        EXPECT_EQ(rig.line.m_nStatus, LINE_STATUS_STOP);
        EXPECT_FALSE(rig.line.m_bOutputActive);
        EXPECT_EQ(rig.line.m_nPlayLen, 0);
    }
}

TEST(LineOutput, LongFilesAreCutAndWaitingStatusesPlaySilenceInPlace) {
    LineRig rig;
    // 2100000 bytes, longer than the play limit.
    testutil::WriteFile(rig.root / "opovwave/long.wav", std::string(2100000, '\x30'));
    std::lock_guard<std::mutex> lock(rig.line.Mutex());
    rig.line.PlayOpovWave("long.wav");
    // The file is cut to 1940000 bytes, and the usual 6000 silence samples follow.
    EXPECT_EQ(rig.line.m_nPlayLen, 1940000 + 6000);
    // While the line waits for digits it plays silence yet still moves through the file, so the
    // position goes from 0 to 1.
    rig.line.m_nStatus = LINE_STATUS_WAIT_DIGITS;
    uint8_t s = 0;
    ASSERT_TRUE(rig.line.NextPlaySample(s));
    EXPECT_EQ(s, 127);
    EXPECT_EQ(rig.line.m_nPlayPos, 1);
    rig.line.m_nStatus = LINE_STATUS_ANSWER;
    // Back in the answer status, the next byte is the file's own 0x30.
    ASSERT_TRUE(rig.line.NextPlaySample(s));
    EXPECT_EQ(s, 0x30);
    rig.line.m_Kpv.m_bAnswered = 0;  // not answered: nothing plays
    EXPECT_FALSE(rig.line.NextPlaySample(s));
}

// After the answer file, the answering machine plays an 8000-sample beep while a hot line plays
// 24000 samples of silence. The script countdown is 191 per second of answer time, or 11460 per
// hot-line minute, with ten minutes when no time is set.
TEST(LineOutput, AnswerFileIsFollowedByABeepOrByTheHotLinesSilence) {
    struct Case {
        const char* name;
        bool hot;
        int hotMinutes;
        int answerTime;
        int countdown;
    };
    // The countdowns are 60 × 191 = 11460, 3 × 11460 = 34380 and 10 × 11460 = 114600.
    const Case cases[] = {{"answering machine", false, 0, 60, 60 * 191},
                          {"hot line of 3 minutes", true, 3, 0, 3 * 11460},
                          {"hot line without its time: ten minutes", true, 0, 0, 114600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineRig rig;
        auto r = linetest::TestRecord(3);
        r.hot_enable = c.hot;
        r.hot_path = "hot.wav";
        r.hot_maxtim = c.hotMinutes;
        r.answ_time = c.answerTime;
        r.answ_path = "otvet.wav";
        rig.Configure(r);
        // Only the file of the mode under test is written, as 50 bytes of 'A'.
        testutil::WriteFile(rig.root / (c.hot ? "opovwave/hot.wav" : "opovwave/otvet.wav"), std::string(50, 'A'));
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        ASSERT_TRUE(rig.line.PlayAnswerFile());
        EXPECT_EQ(rig.line.m_nScriptCountdown, c.countdown);
        auto played = Played(rig.line);
        ASSERT_EQ(played.size(), 50u + (c.hot ? 24000u : 8000u));
        EXPECT_EQ(played[49], 'A');
        if (c.hot) {
            EXPECT_EQ(std::count(played.begin() + 50, played.end(), 127), 24000);
        } else {
            // 1000 Hz from the full table, a quarter of its range.
            EXPECT_EQ(played[50], g_SineTable[0] >> 2);
            // The full table tops out at 255, and 255 >> 2 = 63.
            EXPECT_EQ(*std::max_element(played.begin() + 50, played.end()), 63);
            // Sample k of the beep uses phase k × 5461, starting from 0. For k = 3 that is 16383
            // >> 8 = 63, so this sample is g_SineTable[63] >> 2.
            EXPECT_EQ(played[50 + 3], g_SineTable[(3 * 5461 >> 8) & 255] >> 2);
        }
    }
}

// With MF caller id on, answering replaces the line's text with the fixed text for an undetermined
// number, even when the answer file is absent.
TEST(LineOutput, AnswerFileTakesTheMfNumberIntoTheLineText) {
    LineRig rig;
    auto r = linetest::TestRecord(4);
    r.aon = true;
    r.answ_path = "otvet.wav";
    rig.Configure(r);
    std::lock_guard<std::mutex> lock(rig.line.Mutex());
    rig.line.m_strText = "old";
    // No file: the caller is answered with the beep alone.
    EXPECT_FALSE(rig.line.PlayAnswerFile());
    EXPECT_TRUE(rig.line.m_bOutputActive);
    // The 8000 samples are the beep alone.
    EXPECT_EQ(rig.line.m_nPlayLen, 8000);
    EXPECT_EQ(rig.line.m_strText, "не определён");
}

// SetDtmfDigit restarts both phases. The first sample after each digit uses one step of each, and
// the two table values are summed and kept to a byte with & 0xFF.
TEST(LineOutput, DualToneGenerator) {
    LineRig rig;
    std::lock_guard<std::mutex> lock(rig.line.Mutex());
    CPhoneLine& line = rig.line;
    line.SetDtmfDigit('#');  // 941 + 1477 Hz
    uint16_t row = 0, column = 0;
    ASSERT_TRUE(linetone::DtmfSteps('#', row, column));
    // 5139 and 8066 are the row and column steps of '#'; the digit '1' gives 3806 and 6603.
    EXPECT_EQ(row, 5139);
    EXPECT_EQ(column, 8066);
    EXPECT_EQ(line.GetPlaySample(), (linetone::g_RowTable[5139 >> 8] + linetone::g_ColumnTable[8066 >> 8]) & 0xFF);
    line.SetDtmfDigit('1');
    // 3806 >> 8 = 14 and 6603 >> 8 = 25 are the indexes after one step from zero, not from where
    // '#' left off.
    EXPECT_EQ(line.GetPlaySample(), (linetone::g_RowTable[3806 >> 8] + linetone::g_ColumnTable[6603 >> 8]) & 0xFF);
    // An unknown digit yields no steps.
    EXPECT_FALSE(linetone::DtmfSteps('x', row, column));
    line.SetDtmfDigit('x');  // silences: the sample stays where both phases stand
    const uint8_t still = line.GetPlaySample();
    EXPECT_EQ(line.GetPlaySample(), still);
    line.SetTone(300);  // one tone: both steps 1638, (a + b) / 4
    // p follows the shared phase from zero, since SetTone restarts it.
    uint16_t p = 0;
    for (int i = 0; i < 5; ++i) {
        p = static_cast<uint16_t>(p + 1638);
        // For a single tone, both tables are read at the same index and the sum is divided by 4
        // instead of masked as for DTMF.
        EXPECT_EQ(line.GetPlaySample(), (linetone::g_RowTable[p >> 8] + linetone::g_ColumnTable[p >> 8]) / 4);
    }
}

// NextToneSample chooses by priority. With m_bTone500 set, the offered sample passes through
// unchanged and pending requests are left alone. Next, the running generator makes the sample.
// Last, each pending request passes one offered sample through and uses itself up.
TEST(LineOutput, TestToneHasPriorityOverTheGeneratorAndTheRequest) {
    LineRig rig;
    std::lock_guard<std::mutex> lock(rig.line.Mutex());
    CPhoneLine& line = rig.line;
    uint8_t s = 0;
    // With nothing active there is no sample.
    EXPECT_FALSE(line.NextToneSample(200, s));
    line.m_nRequestTone = 2;
    line.m_bDtmfGenerator = true;
    line.SetTone(1000);
    line.m_bTone500 = true;
    ASSERT_TRUE(line.NextToneSample(200, s));
    EXPECT_EQ(s, 200);
    EXPECT_EQ(line.m_nRequestTone, 2);
    line.m_bTone500 = false;
    // With m_bTone500 cleared, the 1000 Hz generator takes over.
    ASSERT_TRUE(line.NextToneSample(200, s));
    EXPECT_NE(s, 200);  // the generator
    line.m_bDtmfGenerator = false;
    // With the generator off, the first of the two requests passes 201 through.
    ASSERT_TRUE(line.NextToneSample(201, s));
    EXPECT_EQ(s, 201);
    ASSERT_TRUE(line.NextToneSample(202, s));
    // The second request uses up the count, so the next call has nothing.
    EXPECT_EQ(line.m_nRequestTone, 0);
    EXPECT_FALSE(line.NextToneSample(203, s));
}

// NextSignalTone moves the attention signal one step every 31 frames. Mode 1 cycles through 28
// steps with 300 Hz at step 1 only. Mode 2 cycles through 10 steps with 950, 1400 and 1800 Hz at
// steps 1 to 3 and silence elsewhere.
TEST(LineOutput, AttentionSignalSteps) {
    struct Case {
        int mode;
        std::vector<int> toneOfStep;  // by step 0..period-1: the frequency sounding
    };
    std::vector<int> mode1(28, 0);
    mode1[1] = 300;
    std::vector<int> mode2(10, 0);
    mode2[1] = 950;
    mode2[2] = 1400;
    mode2[3] = 1800;
    for (const Case& c : {Case{1, mode1}, Case{2, mode2}}) {
        SCOPED_TRACE(c.mode);
        LineRig rig;
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        CPhoneLine& line = rig.line;
        line.StartSignalTone();
        // The generator starts silent, so any movement comes from the signal's own steps.
        line.SetTone(0);
        // From step 7, one step every 31 frames; two whole periods.
        const int period = static_cast<int>(c.toneOfStep.size());
        for (int k = 1; k <= 2 * period; ++k) {
            for (int f = 0; f < 31; ++f) line.NextSignalTone(c.mode);
            // After k rounds of 31 frames the signal has gone from step 7 to step 7 + k, wrapping
            // at the period. For mode 2 and k = 4 that is step 1, which sounds 950 Hz.
            const int step = (7 + k) % period;
            SCOPED_TRACE(step);
            // A sounding tone moves the sample; a silent generator holds it.
            const uint8_t a = line.NextSignalSample();
            bool moved = false;
            // Twenty further samples are checked for a sounding tone to move off its first value.
            for (int i = 0; i < 20; ++i) moved = moved || line.NextSignalSample() != a;
            EXPECT_EQ(moved, c.toneOfStep[step] != 0);
        }
    }
    // Apart from the steps, a silent generator holds NextSignalSample at one value.
    LineRig rig;
    std::lock_guard<std::mutex> lock(rig.line.Mutex());
    rig.line.SetTone(0);
    for (int i = 0; i < 10; ++i) {
        const uint8_t s = rig.line.NextSignalSample();  // (a + b) / 4 = 32 as a signed byte / 4 = 8
        EXPECT_EQ(s, 8);
    }
}

// The warning writer's view of a line: which samples it writes over `n` sample times.
struct WarningRun {
    std::vector<long> starts;  // sample times at which a run of written samples begins
    // The length of each run, in the same order as starts.
    std::vector<long> lengths;
    // All written samples over the whole span.
    long written = 0;
};
// A returned silence value of 127 counts as not written, so a run is a stretch of the warning
// itself; beep is handed to NextWarningSample as given.
WarningRun RunWarning(CPhoneLine& line, long n, uint8_t beep = 3) {
    WarningRun w;
    long run = 0;
    for (long t = 0; t < n; ++t) {
        uint8_t s;
        const bool wrote = line.NextWarningSample(beep, s) && s != 127;
        if (wrote) {
            if (run == 0) w.starts.push_back(t);
            ++run;
            ++w.written;
            // Every written warning sample must find the line seized.
            EXPECT_EQ(line.m_nSeized, kLineSeized);
        } else if (run != 0) {
            w.lengths.push_back(run);
            run = 0;
        }
    }
    // A run still going at the end is closed here.
    if (run != 0) w.lengths.push_back(run);
    return w;
}

// The first beep of 4800 samples comes 5 s into an incoming call (60000 samples) or 15 s into an
// outgoing one (180000). Each later beep starts 4800 + 1 + 180000 = 184801 samples after the one
// before, about 15.4 s.
TEST(LineOutput, BeepAfterFiveAndFifteenSecondsThenEveryFifteenPointFour) {
    struct Case {
        bool incoming;
        long first;
    };
    for (const Case& c : {Case{true, 60000}, Case{false, 180000}}) {
        SCOPED_TRACE(c.incoming ? "incoming" : "outgoing");
        LineRig rig;
        auto r = linetest::TestRecord(3);
        // antictc 1 selects the beep warning.
        r.antictc = 1;
        rig.Configure(r);
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        rig.line.StartWarning(c.incoming);
        // The span covers two beeps and the gap between them, with 10 samples to spare.
        auto w = RunWarning(rig.line, c.first + 4800 + 180000 + 4800 + 10);
        ASSERT_EQ(w.starts.size(), 2u);
        EXPECT_EQ(w.starts[0], c.first);
        EXPECT_EQ(w.lengths[0], 4800);
        // One idle sample falls between a beep's end and the next 180000-sample wait.
        EXPECT_EQ(w.starts[1], c.first + 4800 + 1 + 180000);
        EXPECT_EQ(w.lengths[1], 4800);
    }
}

// The greeting starts after 6000 samples on an incoming call and after 3000 on an outgoing one. It
// plays once and then sets the countdown to -1.
TEST(LineOutput, GreetingPlaysOnceAndThenLeavesTheLineAlone) {
    LineRig rig;
    auto r = linetest::TestRecord(1);
    r.antictc = 7;  // above 2: the greeting
    r.en_privet = true;
    r.f_privet = "privet.puk";
    rig.Configure(r);  // without its file the greeting is the built-in sound alone
    {
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        rig.line.StartWarning(true);
        // 6000 samples of wait plus 20000 samples for the sound.
        auto w = RunWarning(rig.line, 6000 + 20000);
        EXPECT_EQ(w.starts.front(), 6000);
        EXPECT_GT(w.written, 0);
        EXPECT_EQ(rig.line.m_nWarnCountdown, -1);
    }
    // The greeting file is a recording: 1000 samples whose low bits are all set, so that every
    // group's fifth byte is 0xFF. Only the samples' high bytes are played.
    std::vector<uint16_t> samples(1000);
    std::vector<uint8_t> highs(1000);
    for (size_t i = 0; i < samples.size(); ++i) {
        highs[i] = static_cast<uint8_t>(0x41 + i % 7);
        // The high byte is shifted into bits 2 to 9, and the low bits are 3.
        samples[i] = static_cast<uint16_t>(highs[i] << 2 | 3);
    }
    // Samples are packed in groups of five bytes: four high bytes, then one byte of their low
    // bits.
    std::string packed(PukPackedSize(samples.size()), '\0');
    PackPukSamples(samples.data(), samples.size(), reinterpret_cast<uint8_t*>(packed.data()));
    // A fresh header ahead of the packed samples makes the file a recording.
    const PukHeader header = PukHeader::MakeNew();
    testutil::WriteFile(rig.root / "opovwave/privet.puk",
                        std::string(reinterpret_cast<const char*>(&header), sizeof header) + packed);
    // Configured again now that the greeting file exists.
    rig.Configure(r);
    std::lock_guard<std::mutex> lock(rig.line.Mutex());
    CPhoneLine& line = rig.line;
    line.StartWarning(false);  // outgoing: after 0.25 s
    std::vector<uint8_t> got;
    // 3000 samples of wait, then the file's 1000 samples, then the built-in sound.
    for (long t = 0; t < 3000 + 1000 + linetone::kWarningSoundSamples; ++t) {
        uint8_t s;
        if (line.NextWarningSample(3, s)) got.push_back(s);
    }
    ASSERT_EQ(got.size(), 1000u + linetone::kWarningSoundSamples);
    // Only the high bytes come out, in order, with none of the 0xFF low-bit bytes.
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 1000, highs.begin()));
    EXPECT_EQ(std::count(got.begin(), got.begin() + 1000, 0xFF), 0);
    EXPECT_TRUE(std::equal(got.begin() + 1000, got.end(), linetone::WarningSound()));
    // Played: -1 means stopped for the rest of the conversation, however long it lasts.
    EXPECT_EQ(line.m_nWarnCountdown, -1);
    // Seized and attenuated by hand to show that a stopped warning neither plays nor changes them.
    line.m_nSeized = kLineSeized;
    line.m_bAttenuate = true;
    for (long t = 0; t < 200000; ++t) {
        uint8_t s;
        ASSERT_FALSE(line.NextWarningSample(3, s));
    }
    EXPECT_EQ(line.m_nWarnCountdown, -1);
    EXPECT_EQ(line.m_nSeized, kLineSeized);  // no longer touched
    EXPECT_TRUE(line.m_bAttenuate);
}

// MakeLineConfig turns record fields into line units. urab 20 becomes 24, uring 70 becomes 86 and
// umin stays 3. mintime 3 becomes 3 × 12000 + 12000 = 48000 bytes, and dlitaon 120 becomes 120 ×
// 12 = 1440 samples.
TEST(LineConfig, RecordIsScaledIntoTheLinesUnits) {
    LinesRecord r = linetest::TestRecord(3);
    r.urab = 20;
    r.uring = 70;
    r.umin = 3;
    r.mintime = 3;
    r.dlitaon = 120;
    r.aon = true;
    r.aontype = 0;
    // antictc 9 comes out as warning 2.
    r.antictc = 9;
    // Zero tone frequencies fall back to 425 and 345 Hz.
    r.tonats = 0;
    r.tonmini = 0;
    // Surrounding spaces are trimmed.
    r.answ_path = "  otvet.wav ";
    // Each siren number is read as an integer, and a leading space is allowed; text or an empty
    // entry gives 0.
    r.sir_num = {"12", " 40", "x", ""};
    LineConfig c = MakeLineConfig(r);
    EXPECT_EQ(c.urab, 24);
    EXPECT_EQ(c.uring, 86);
    EXPECT_EQ(c.umin, 3);
    EXPECT_EQ(c.minBytes, 48000);
    EXPECT_EQ(c.mfRepeatSamples, 1440);
    EXPECT_EQ(c.callerId, CallerIdMethod::Mf);
    EXPECT_EQ(c.warning, 2);
    EXPECT_EQ(c.tone1Hz, 425);
    EXPECT_EQ(c.tone2Hz, 345);
    EXPECT_EQ(c.answerFile, "otvet.wav");
    EXPECT_EQ(c.sirenNumbers, (std::array<int, 4>{12, 40, 0, 0}));
    r.aontype = 2;
    // aontype 2 selects FSK and 0 selects MF; with aon off there is no caller id method.
    EXPECT_EQ(MakeLineConfig(r).callerId, CallerIdMethod::Fsk);
    r.aon = false;
    EXPECT_EQ(MakeLineConfig(r).callerId, CallerIdMethod::None);

    struct Release {
        const char* text;
        int frames;
    };
    // A release time in ms becomes 0.24 frames per ms, bounded to 96..360. So 400 gives 96, 1000
    // gives 240, and 1500 and above give 360; anything below 400, empty or negative gives 96.
    for (const Release& x : {Release{"400", 96}, Release{"0", 96}, Release{"", 96}, Release{"3", 96},
                             Release{"1000", 240}, Release{"1500", 360}, Release{"2000", 360}, Release{"-50", 96}}) {
        SCOPED_TRACE(x.text);
        EXPECT_EQ(ReleaseFramesOf(x.text), x.frames);
    }

    LineConfig defaults;  // a line without its record
    EXPECT_EQ(defaults.type, 0);
    EXPECT_EQ(defaults.uring, 70);
    EXPECT_EQ(defaults.urab, 30);
    EXPECT_EQ(defaults.umin, 3);
    EXPECT_EQ(defaults.releaseFrames, 100);
    EXPECT_EQ(defaults.mfRepeatSamples, 3000);
    EXPECT_EQ(defaults.warning, 1);
    EXPECT_EQ(defaults.answerTime, 60);
}

// Reconfiguring to type 0 turns the line off. It stops the output by moving the play position to
// its length, releases the seizure and asks the recording to stop.
TEST(LineConfig, ConfiguringTypeZeroEndsARecordingAndTheOutput) {
    LineRig rig;
    rig.Configure(linetest::TestRecord(2));
    {
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        // A recording is under way, the output is playing 500 samples and the line is seized.
        ASSERT_TRUE(rig.line.StartCallRecord(CALL_TYPE_OUTGOING, g_strZvukDir));
        rig.line.m_bOutputActive = true;
        rig.line.m_nPlayLen = 500;
        rig.line.SetSeized(true);
    }
    rig.Configure(linetest::TestRecord(0));
    std::lock_guard<std::mutex> lock(rig.line.Mutex());
    EXPECT_EQ(rig.line.m_nType, LINE_TYPE_OFF);
    EXPECT_FALSE(rig.line.m_bOutputActive);
    // The position is moved to the end, 500, rather than reset.
    EXPECT_EQ(rig.line.m_nPlayPos, 500);
    EXPECT_EQ(rig.line.m_nSeized, 0);
    rig.line.OnSample(0x80, 0);  // the stop is taken with the next sample
    EXPECT_FALSE(rig.line.IsRecording());
}

}  // namespace
