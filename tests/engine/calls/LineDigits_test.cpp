// The line's digits and its level detector, fed sample by sample as the
// splitter feeds them: where DTMF symbols go (code entry, hot line, line text),
// the hot-line numbers and requests, and level recordings.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/lines/LineRig.h"
#include "signalkit/SignalKit.h"

namespace {

using linetest::LineRig;
using linetest::V;

// Queues DTMF keys (100 ms each, 100 ms apart) and feeds them with `voltage`.
void KeyIn(LineRig& rig, const std::string& keys, V voltage = V::Lifted) {
    // Each key is 100 ms of tone then 100 ms of gap, converted into the recorder's form before it
    // is queued on the rig.
    rig.Queue(sigkit::ToRecorder(sigkit::DtmfKeys(keys, 100, 100)));
    // Feeds 48 frames for each key plus 24 more, all at the given line voltage: "123" gives 3 * 48
    // + 24 = 168 frames, and an empty string still gives 24.
    rig.Frames(voltage, static_cast<int>(keys.size()) * 48 + 24);
}

// A notification line waiting for a code in status 12.
void WaitForCode(LineRig& rig, const std::string& code, int sirenMode = SIREN_NONE, int count = 0) {
    // Sets up the code wait directly under the line's lock instead of reaching it through a call.
    std::lock_guard<std::mutex> lock(rig.line.Mutex());
    rig.line.m_nStatus = LINE_STATUS_WAIT_DIGITS;
    rig.line.m_bCodeExpected = true;
    rig.line.m_strExpectedCode = code;
    rig.line.m_strDigits.clear();
    // The count is preset so the siren test can start from 4 and check that each key adds one.
    rig.line.m_nDigitCount = count;
    rig.line.m_nSirenMode = sirenMode;
    // 1910 is a marker value: the tests check whether the digits left it alone or replaced it.
    rig.line.m_nScriptCountdown = 1910;
}

TEST(LineDigits, ACodeIsReadyWhenAllItsDigitsHaveCome) {
    struct Case {
        const char* code;
        const char* keys;
        int countdownAfterLast;  // 2: judged two output frames later
    };
    const Case cases[] = {{"1", "1", 2}, {"12", "12", 2}, {"123", "123", 2}, {"1234", "1234", 2}, {"123456", "123456", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        LineRig rig;
        rig.Configure(linetest::TestRecord(LINE_TYPE_NOTIFY));
        WaitForCode(rig, c.code);
        // For the one-digit code the first KeyIn gets an empty string, so only 24 idle frames run
        // and the countdown must still read 1910.
        const std::string keys = c.keys;
        // All but the last digit: the code is not complete, the countdown runs on (nobody counts it here).
        KeyIn(rig, keys.substr(0, keys.size() - 1), V::Idle);
        {
            std::lock_guard<std::mutex> lock(rig.line.Mutex());
            EXPECT_EQ(rig.line.m_nScriptCountdown, 1910);
        }
        KeyIn(rig, keys.substr(keys.size() - 1), V::Idle);
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        EXPECT_EQ(rig.line.m_strDigits, c.keys);
        EXPECT_EQ(rig.line.m_nDigitCount, static_cast<int>(keys.size()));
        // Only the final digit completes the code and drops the countdown to 2, for every code
        // length from 1 to 6.
        EXPECT_EQ(rig.line.m_nScriptCountdown, c.countdownAfterLast);
    }
}

TEST(LineDigits, TheSirenReplyKeepsItsOwnCount) {
    LineRig rig;
    rig.Configure(linetest::TestRecord(LINE_TYPE_NOTIFY));
    WaitForCode(rig, "2222", SIREN_WAIT_CHALLENGE, 4);
    KeyIn(rig, "*3A#", V::Idle);
    std::lock_guard<std::mutex> lock(rig.line.Mutex());
    EXPECT_EQ(rig.line.m_strDigits, "*3A#");
    // The count started at 4 from WaitForCode, and the four keys "*3A#" bring it to 8, letters and
    // signs included.
    EXPECT_EQ(rig.line.m_nDigitCount, 8);
    EXPECT_EQ(rig.line.m_nScriptCountdown, 1910);  // judged by the call script alone
}

TEST(LineDigits, DigitsOfAnOutgoingConversationReachTheTextOnlyWithDettone) {
    for (bool detTone : {false, true}) {
        SCOPED_TRACE(detTone);
        LineRig rig;
        LinesRecord r = linetest::TestRecord(LINE_TYPE_OUT);
        r.dettone = detTone;
        rig.Configure(r);
        // Idle frames and then lifted frames are what take the outgoing line to its outgoing
        // status before any key is sent.
        rig.Frames(V::Idle, 20);
        rig.Frames(V::Lifted, 12);
        ASSERT_EQ(rig.Status(), LINE_STATUS_OUTGOING);
        KeyIn(rig, "4#7");
        // The keys are heard the same way in both cases; only dettone decides whether they reach
        // the line text.
        EXPECT_EQ(rig.Text(), detTone ? "4#7" : "");
    }
}

// A hot line answering a caller: its greeting plays, the caller's keys may choose a number.
LinesRecord HotLine() {
    LinesRecord r = linetest::TestRecord(LINE_TYPE_ALL);
    r.hot_enable = true;
    r.hot_path = "hot.wav";
    // Slot 0 is left empty here. The later test fills it with the symbol "I" to show that it then
    // answers any key.
    r.hot_num[0] = "";
    r.hot_num[3] = "F123";
    r.hot_sym[3] = "5";
    // "##" asks for a request of two groups ended by hashes, and "NN" asks for a number collected
    // from the caller.
    r.hot_num[4] = "##";
    r.hot_sym[4] = "7";
    r.hot_num[5] = "NN";
    r.hot_sym[5] = "8";
    return r;
}

void Answering(LineRig& rig) {
    // Puts the line in the answering state with hot digits on and the dialling marked done, which
    // is where the hot-line keys are read.
    std::lock_guard<std::mutex> lock(rig.line.Mutex());
    rig.line.m_nStatus = LINE_STATUS_ANSWER;
    rig.line.m_bAnswering = true;
    rig.line.m_bDialled = true;
    rig.line.m_bHotDigits = true;
    rig.line.m_bOutputActive = true;
}

TEST(LineDigits, AHotLineKeyDialsItsNumberUnchanged) {
    LineRig rig;
    rig.Configure(HotLine());
    Answering(rig);
    KeyIn(rig, "5");
    std::lock_guard<std::mutex> lock(rig.line.Mutex());
    EXPECT_EQ(rig.line.m_strDial, "F123");
    // The key sets a dial pause of 2 and clears m_bDialled, so the dialler starts on "F123" in the
    // frames that follow.
    EXPECT_EQ(rig.line.m_nDialPause, 2);
    EXPECT_FALSE(rig.line.m_bDialled);
    EXPECT_TRUE(rig.line.m_bAttenuate);
    EXPECT_FALSE(rig.line.m_bHotDigits);
    EXPECT_EQ(rig.line.m_nStatus, LINE_STATUS_ANSWER);
}

TEST(LineDigits, AKeyWithoutANumberChangesNothingAndIMatchesEveryKey) {
    LineRig rig;
    LinesRecord r = HotLine();
    rig.Configure(r);
    Answering(rig);
    KeyIn(rig, "3");
    {
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        // Key 3 has no slot here: nothing is dialled and m_bDialled stays as Answering left it.
        EXPECT_EQ(rig.line.m_strDial, "");
        EXPECT_TRUE(rig.line.m_bDialled);
    }
    r.hot_num[0] = "321";
    r.hot_sym[0] = "I";
    // Reconfiguring leaves the answering state in place, so the same key 3 is now matched by slot
    // 0's "I".
    rig.Configure(r);
    KeyIn(rig, "3");
    std::lock_guard<std::mutex> lock(rig.line.Mutex());
    EXPECT_EQ(rig.line.m_strDial, "321");
}

TEST(LineDigits, AHotLineRequestOfTwoGroupsIsHandedOverAtItsSecondHash) {
    LineRig rig;
    rig.Configure(HotLine());
    Answering(rig);
    KeyIn(rig, "7");
    {
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        EXPECT_EQ(rig.line.m_nStatus, LINE_STATUS_WAIT_DIGITS);
        // Key 7 opens a wait of 7640 for two groups. The key itself is counted in the digits,
        // which now number 2.
        EXPECT_EQ(rig.line.m_nScriptCountdown, 7640);
        EXPECT_EQ(rig.line.m_nDigitCount, 2);
    }
    KeyIn(rig, "12#3");
    {
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        EXPECT_EQ(rig.line.m_nStatus, LINE_STATUS_WAIT_DIGITS);
        // The first hash sets the countdown to 1910.
        EXPECT_EQ(rig.line.m_nScriptCountdown, 1910);
        // Lowering it to 500 lets the next check show that the second hash sets 1910 again.
        rig.line.m_nScriptCountdown = 500;
    }
    KeyIn(rig, "4#");
    std::lock_guard<std::mutex> lock(rig.line.Mutex());
    EXPECT_EQ(rig.line.m_nStatus, LINE_STATUS_REQUEST_READY);
    // The collected string keeps the chosen key 7 and both hashes.
    EXPECT_EQ(rig.line.m_strDigits, "712#34#");
    EXPECT_EQ(rig.line.m_nScriptCountdown, 1910);
    EXPECT_FALSE(rig.line.m_bHotDigits);
}

TEST(LineDigits, AHotLineNumberWithNCollectsTheRestAndDialsItAfterAFlash) {
    LineRig rig;
    rig.Configure(HotLine());
    Answering(rig);
    KeyIn(rig, "8");
    {
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        EXPECT_EQ(rig.line.m_nStatus, LINE_STATUS_COLLECT_NUMBER);
    }
    KeyIn(rig, "45");
    std::lock_guard<std::mutex> lock(rig.line.Mutex());
    // The collected digits include the key 8 that chose the slot. They are dialled after a flash
    // and followed by "_".
    EXPECT_EQ(rig.line.m_strDial, "F845_");
    EXPECT_EQ(rig.line.m_nStatus, LINE_STATUS_ANSWER);
    EXPECT_FALSE(rig.line.m_bDialled);
    EXPECT_FALSE(rig.line.m_bHotDigits);
}

// ---- Level detector ----------------------------------------------------------------

class LevelTest : public ::testing::Test {
protected:
    void Configure(int type, int volume, int seconds, bool enable = true) {
        LinesRecord r = linetest::TestRecord(type);
        r.actenable = enable;
        r.actvolum = volume;
        r.acttime = seconds;
        rig.Configure(r);
    }
    // Feeds samples (10-bit) one at a time; returns the index of the first at
    // which the recording is on (or off, with `on` false) after `from`, or -1.
    long Feed(const std::vector<uint16_t>& samples) {
        for (uint16_t v : samples) {
            std::lock_guard<std::mutex> lock(rig.line.Mutex());
            // Splits the 10-bit value into its upper 8 bits and its lower 2: 612 gives 153 and 0,
            // 513 gives 128 and 1.
            rig.line.OnSample(static_cast<uint8_t>(v >> 2), static_cast<uint8_t>(v & 3));
            recording.push_back(rig.line.IsRecording());
            status.push_back(rig.line.m_nStatus);
        }
        // Returns how many samples have been fed in total. The vectors are never cleared, so
        // indices keep counting across calls and across reconfigurations.
        return static_cast<long>(recording.size());
    }
    long FirstWhere(bool on, long from = 0) const {
        // Scans forward from `from` and returns -1 when no sample has the requested state.
        for (size_t i = static_cast<size_t>(from); i < recording.size(); ++i)
            if (recording[i] == on) return static_cast<long>(i);
        return -1;
    }

    LineRig rig;
    std::vector<bool> recording;
    std::vector<int> status;
};

// 512 is the middle of the 10-bit range, so these samples are silence.
std::vector<uint16_t> Quiet(int n) { return std::vector<uint16_t>(static_cast<size_t>(n), 512); }
std::vector<uint16_t> Loud(int n) {
    std::vector<uint16_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[i] = i % 2 ? 612 : 412;  // |d| = 100
    return v;
}

TEST_F(LevelTest, ABurstStartsARecording255SamplesAfterItsFirstLoudSample) {
    Configure(LINE_TYPE_MIC, 30, 0);
    Feed(Quiet(1000));
    Feed(Loud(300));
    EXPECT_EQ(FirstWhere(true), 1000 + 255);
    EXPECT_EQ(status[1000 + 255], LINE_STATUS_LEVEL_RECORD);
    // acttime 0: 2 s of silence after the last loud sample end it.
    Feed(Quiet(24010));
    // The last of the 300 loud samples sits at index 1000 + 299.
    const long lastLoud = 1299;
    EXPECT_EQ(status[lastLoud + 24000 - 1], LINE_STATUS_LEVEL_RECORD);
    EXPECT_EQ(status[lastLoud + 24000], LINE_STATUS_IDLE);
    // The status goes idle at 25299, but the recording flag clears one sample later, at 25300.
    EXPECT_EQ(FirstWhere(false, 1300), lastLoud + 24001);  // finished at the next sample
    auto records = rig.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].callType, CALL_TYPE_MIC);  // level recordings of a microphone line are stored as 7
}

TEST_F(LevelTest, AClickStartsNothingAndADisabledDetectorNothingAtAll) {
    Configure(LINE_TYPE_LEVEL, 30, 1);
    Feed(Quiet(100));
    // Ten loud samples followed by silence are too few for a level of 30.
    Feed(Loud(10));
    Feed(Quiet(1000));
    EXPECT_EQ(FirstWhere(true), -1);

    Configure(LINE_TYPE_LEVEL, 30, 1, false);
    Feed(Loud(2000));
    // FirstWhere scans from 0 here, so this check covers the earlier click as well as the 2000
    // loud samples fed with the detector off.
    EXPECT_EQ(FirstWhere(true), -1);
}

TEST_F(LevelTest, TheHoldStartsAtActtimeSoSilenceEndsARecordingStartedInSilence) {
    Configure(LINE_TYPE_LEVEL, 30, 1);
    {
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        ASSERT_TRUE(rig.line.StartOperatorRecord());
    }
    // No sample is loud, so only the hold of 12000 samples (acttime 1) counted from the start can
    // end the operator recording.
    Feed(Quiet(12005));
    EXPECT_EQ(status[12000 - 2], LINE_STATUS_OPERATOR_RECORD);
    // Status drops at index 11999 and the recording flag clears at 12000.
    EXPECT_EQ(status[12000 - 1], LINE_STATUS_IDLE);
    EXPECT_EQ(FirstWhere(false), 12000);
}

TEST_F(LevelTest, QuietSamplesLowerTheCreditOnlyWithAVolumeSet) {
    // Volume 0: every sample off the middle is loud, and quiet ones never wear the credit down.
    Configure(LINE_TYPE_LEVEL, 0, 1);
    std::vector<uint16_t> one = Quiet(1);
    // One sample is a single step off the middle, and with volume 0 that counts as loud.
    one[0] = 513;
    Feed(one);
    Feed(Quiet(300));
    // Recording starts 255 samples after that single loud sample, even though only quiet samples
    // follow it.
    EXPECT_EQ(FirstWhere(true), 255);
}

}  // namespace
