// Starting calls on a line (no device threads): what a notification call and a
// siren call set up, the dialling settings, the siren command bytes, and the
// end of a call (results, closing prompts, hold-offs).
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "FrameRig.h"
#include "engine/calls/CallResult.h"
#include "engine/devices/WriteThread.h"
#include "engine/lines/LineRig.h"
#include "platform/DayLog.h"
#include "sim/ExchangeLineModel.h"

namespace {

using linetest::LineRig;
using linetest::V;

// Builds a notification-line record for these tests: tone dialling (nabtone), a dial-tone wait of
// gudoktime 40, and siren control with ident "СИР-1" and phone "5551". Of the four siren fields
// only "12" and "40" are filled, so the two blank ones serve no number.
LinesRecord NotifyLine() {
    LinesRecord r = linetest::TestRecord(LINE_TYPE_NOTIFY);
    r.opovesh = true;
    r.nabtone = true;
    r.gudoktime = 40;
    r.sir_ctrl = true;
    r.sir_ident = "СИР-1";
    r.sir_phone = "5551";
    r.sir_num = {"12", "40", "", ""};
    return r;
}

// Reads the notification log file in the rig's LOG folder, named by g_OpvLog for the current clock
// time. It converts the file from CP1251 to UTF-8 so that Cyrillic log text can be searched with
// std::string::find.
std::string OpvLog(LineRig& rig) {
    return cp::Cp1251ToUtf8(testutil::ReadFile(rig.root / ("LOG/" + g_OpvLog.FileNameFor(Clock::Now()))));
}

TEST(CallStart, ANotificationCallIsSetUpForTheDialler) {
    LineRig rig;
    rig.Configure(NotifyLine());
    DiallingSettings d;
    // pervyiKpv and vremyaNeotveta become frame counts on the line: 5 gives a gap limit of 5 * 48
    // = 240 frames, and 40 seconds gives the 7618-frame no-answer limit.
    d.pervyiKpv = 5;
    d.vremyaNeotveta = 40;
    rig.app.SetDialling(d);
    // Any non-empty buffer will do here. The line keeps the caller's pointer, as the m_pPlay check
    // shows, so the buffer must outlive the call.
    const std::vector<uint8_t> message(100, 130);
    CMsgCollector window;
    // The arguments are the line, the number, the result window, cookie 9, the message and its
    // length, no recording, and the expected code "12".
    ASSERT_TRUE(rig.app.StartOpovCall(&rig.line, "2345678", window.Handle(), 9, message.data(), 100, false, "12"));
    // The line's fields are read under its own mutex, the same lock the tests take before changing
    // them.
    std::lock_guard<std::mutex> lock(rig.line.Mutex());
    CPhoneLine& l = rig.line;
    EXPECT_EQ(l.m_nStatus, LINE_STATUS_NOTIFY);
    EXPECT_EQ(l.m_strDial, "2345678");
    EXPECT_EQ(l.m_nDialPause, 400);
    EXPECT_TRUE(l.m_bDialToneWait);
    // gudoktime counts tenths of a second at 19 frames each, so 40 gives 760 frames, about 4 s.
    EXPECT_EQ(l.m_nDialToneCount, 40 * 19);
    EXPECT_EQ(l.m_nNoAnswer, 7618);  // 40 s of 190.47 frames
    EXPECT_EQ(l.m_Kpv.m_nGapLimit.load(), 5 * 48);
    EXPECT_TRUE(l.m_bOutputActive);
    EXPECT_TRUE(l.m_bAttenuate);
    EXPECT_FALSE(l.m_bDialled);
    EXPECT_TRUE(l.m_bCodeExpected);
    EXPECT_EQ(l.m_strExpectedCode, "12");
    EXPECT_EQ(l.m_nPlayLen, 100);
    EXPECT_EQ(l.m_pPlay, message.data());
    EXPECT_EQ(l.m_hResultWnd, window.Handle());
    EXPECT_EQ(l.m_nCookie, 9);
    EXPECT_EQ(l.m_strText, "");
    EXPECT_FALSE(l.IsRecording());  // Уровень_ответов 0
}

// A call with an empty code must clear m_bCodeExpected and m_strExpectedCode rather than inherit
// "12" from the previous call on the same line.
TEST(CallStart, ACallWithoutACodeKeepsNoCodeOfAnEarlierCall) {
    LineRig rig;
    rig.Configure(NotifyLine());
    const std::vector<uint8_t> message(100, 130);
    ASSERT_TRUE(rig.app.StartOpovCall(&rig.line, "2345678", 0, 1, message.data(), 100, false, "12"));
    {
        // The first call is over and the line idle again; its code is still set.
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        // These three fields are set by hand to the idle state a finished call leaves, so the
        // second StartOpovCall finds the line free.
        rig.line.m_bOutputActive = false;
        rig.line.m_bNotifyCall = false;
        rig.line.m_nStatus = LINE_STATUS_IDLE;
        ASSERT_TRUE(rig.line.m_bCodeExpected);
    }
    ASSERT_TRUE(rig.app.StartOpovCall(&rig.line, "2345678", 0, 2, message.data(), 100, false, ""));
    std::lock_guard<std::mutex> lock(rig.line.Mutex());
    EXPECT_FALSE(rig.line.m_bCodeExpected);
    EXPECT_EQ(rig.line.m_strExpectedCode, "");
}

TEST(CallStart, NoCallStartsWithoutAMessageOrOnAFailedDevice) {
    LineRig rig;
    rig.Configure(NotifyLine());
    const std::vector<uint8_t> message(100, 130);
    // The three refusals below are a null line, a null message and a zero length. After them, a
    // line whose device has failed is refused too.
    EXPECT_FALSE(rig.app.StartOpovCall(nullptr, "123", 0, 1, message.data(), 100, false, ""));
    EXPECT_FALSE(rig.app.StartOpovCall(&rig.line, "123", 0, 1, nullptr, 100, false, ""));
    EXPECT_FALSE(rig.app.StartOpovCall(&rig.line, "123", 0, 1, message.data(), 0, false, ""));
    {
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        rig.line.m_bDeviceFailed = true;
    }
    EXPECT_FALSE(rig.app.StartOpovCall(&rig.line, "123", 0, 1, message.data(), 100, false, ""));
    // None of the refused starts moves the line out of LINE_STATUS_IDLE.
    EXPECT_EQ(rig.Status(), LINE_STATUS_IDLE);
}

TEST(CallStart, ACallThatCannotStartGivesItsCallerOneResultThatQueuesItAgain) {
    LineRig rig;
    rig.Configure(NotifyLine());
    const std::vector<uint8_t> message(100, 130);
    CMsgCollector window;
    const HWND w = window.Handle();
    // Each refusal uses its own cookie, 11 to 14 in call order, so the loop below can match the
    // posted messages to the calls by position.
    EXPECT_FALSE(rig.app.StartOpovCall(nullptr, "123", w, 11, message.data(), 100, false, ""));
    EXPECT_FALSE(rig.app.StartOpovCall(&rig.line, "123", w, 12, nullptr, 100, false, ""));
    EXPECT_FALSE(rig.app.StartOpovCall(&rig.line, "123", w, 13, message.data(), 0, false, ""));
    {
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        rig.line.m_bDeviceFailed = true;
    }
    EXPECT_FALSE(rig.app.StartOpovCall(&rig.line, "123", w, 14, message.data(), 100, false, ""));
    const auto results = window.Messages(WM_CALL_RESULT);
    ASSERT_EQ(results.size(), 4u);
    for (size_t i = 0; i < results.size(); ++i) {
        // wParam carries the result code and lParam the cookie. The check lParam == 11 + i proves
        // the four results arrived one per refusal and in order.
        EXPECT_EQ(static_cast<LPARAM>(results[i].wParam), CALL_RESULT_REQUEUE) << i;
        EXPECT_EQ(results[i].lParam, static_cast<LPARAM>(11 + i)) << i;
    }
    EXPECT_EQ(rig.Status(), LINE_STATUS_IDLE);
}

// Between the lookup of a free line and the start the line may have been
// taken: by another start, by a ring, or it may still end its last call. The
// start is refused with its one result; what goes on keeps its own.
TEST(CallStart, AStartOnALineThatIsNoLongerFreeIsRefusedWithResult4) {
    // Each case puts a fresh line into one busy state, under its lock, before the second start is
    // tried.
    struct Case {
        const char* what;
        std::function<void(CPhoneLine&)> take;  // under the line's lock
    };
    const std::vector<uint8_t> message(100, 130);
    CMsgCollector first;
    const Case cases[] = {
        {"a notification call dialling",
         [&](CPhoneLine& l) {
             // Calls CPhoneLine::StartOpovCall directly with default DiallingSettings, leaving the
             // line dialling with window first and cookie 7.
             l.StartOpovCall("2345678", first.Handle(), 7, message.data(), 100, false, "", DiallingSettings{});
         }},
        {"ringing", [](CPhoneLine& l) { l.m_nStatus = LINE_STATUS_RING; }},
        {"a conversation", [](CPhoneLine& l) { l.m_nStatus = LINE_STATUS_INCOMING; }},
        {"the hold-off after a call", [](CPhoneLine& l) { l.m_nStatus = LINE_STATUS_STOP; }},
        {"a closing prompt",
         [](CPhoneLine& l) {
             // A closing prompt with output active keeps the line busy even though its status is
             // never changed here.
             l.m_bClosingPrompt = true;
             l.m_bOutputActive = true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineRig rig;
        rig.Configure(NotifyLine());
        {
            std::lock_guard<std::mutex> lock(rig.line.Mutex());
            c.take(rig.line);
        }
        // The status is taken before the refused start so the check at the end can prove the start
        // left it unchanged.
        const int status = rig.Status();
        CMsgCollector window;
        EXPECT_FALSE(rig.app.StartOpovCall(&rig.line, "3456789", window.Handle(), 8, message.data(), 100, false, "1"));
        const auto results = window.Messages(WM_CALL_RESULT);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(static_cast<LPARAM>(results[0].wParam), CALL_RESULT_REQUEUE);
        EXPECT_EQ(results[0].lParam, 8);
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        EXPECT_EQ(rig.line.m_nStatus, status);
        // None of the refused call's cookie, window, number or code may land on the line.
        EXPECT_NE(rig.line.m_nCookie, 8);
        EXPECT_NE(rig.line.m_hResultWnd, window.Handle());
        EXPECT_NE(rig.line.m_strDial, "3456789");
        EXPECT_FALSE(rig.line.m_bCodeExpected);
    }
    // The first call's window gets nothing, so refusing the second start did not end the call
    // already dialling.
    EXPECT_EQ(first.Count(WM_CALL_RESULT), 0u);
}

TEST(CallStart, RecordingsOfTheCallFollowTheRecordFlagAndTheSetting) {
    struct Case {
        bool record;
        int level;
        bool recording;
        bool registered;
    };
    // Traced from the table: level 0 never records. Level 1 records every call but names a record
    // file only when the record flag is set. Level 2 records, with a file, only when the flag is
    // set.
    const Case cases[] = {{true, 0, false, false}, {true, 1, true, true},  {true, 2, true, true},
                          {false, 0, false, false}, {false, 1, true, false}, {false, 2, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.record << " " << c.level);
        LineRig rig;
        rig.Configure(NotifyLine());
        rig.app.SetJobFolder(rig.root / "report/job1");
        DiallingSettings d;
        d.urovenOtvetov = c.level;
        rig.app.SetDialling(d);
        const std::vector<uint8_t> message(100, 130);
        ASSERT_TRUE(rig.app.StartOpovCall(&rig.line, "2345678", 0, 3, message.data(), 100, c.record, ""));
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        EXPECT_EQ(rig.line.IsRecording(), c.recording);
        EXPECT_EQ(!rig.line.RecordFileName().empty(), c.registered);
    }
}

TEST(DiallingSettingsTest, FirstGapIsTakenAsAtMost12WhenRead) {
    CMemorySettingsStore store;
    // SetProfileStore returns the store it replaces. Restoring it afterwards keeps this in-memory
    // store from leaking into other tests.
    ISettingsStore* prev = SetProfileStore(&store);
    WriteProfileString(kSettingsSection, "Первый_КПВ", "20");
    WriteProfileInt(kSettingsSection, "Уровень_ответов", 5);
    DiallingSettings d = DiallingSettings::ReadFromProfile();
    // Reading clamps the values: "20" for Первый_КПВ comes back as 12, and 5 for Уровень_ответов
    // as 2. An in-range 7 is kept as it is.
    EXPECT_EQ(d.pervyiKpv, 12);
    EXPECT_EQ(d.urovenOtvetov, 2);
    WriteProfileString(kSettingsSection, "Первый_КПВ", "7");
    EXPECT_EQ(DiallingSettings::ReadFromProfile().pervyiKpv, 7);
    SetProfileStore(prev);

    CEngineApp app;
    d.pervyiKpv = 15;
    app.SetDialling(d);
    // SetDialling clamps as well, so 15 set directly still becomes 12.
    EXPECT_EQ(app.Dialling().pervyiKpv, 12);
}

// ---- Siren command ----------------------------------------------------------------------

TEST(SirenCommandBytes, TheExampleOfTheUnitGivesItsCrcAndSymbols) {
    // SirenCommandByte(5) is 2. The first byte packs the codes of 'A' (10) in the high nibble and
    // '3' (3) in the low nibble, giving 0xA3. Next comes 258 as the low byte 0x02 then the high
    // byte 0x01, then 1, then the command byte 2, and last the CRC 0xA9 of the first five bytes.
    const auto c = CPhoneLine::MakeSirenCommand('3', 'A', 258, 1, CPhoneLine::SirenCommandByte(5));
    EXPECT_EQ(c, (std::array<uint8_t, 6>{0xA3, 0x02, 0x01, 0x01, 0x02, 0xA9}));
    // Each byte is written as two hex digits, low nibble first: 0xA3 becomes "3A" and 0xA9 becomes
    // "9A".
    EXPECT_EQ(CPhoneLine::SirenSymbols(c), "3A201010209A");
    const uint8_t bytes[] = {0xA3, 0x02, 0x01, 0x01, 0x02};
    EXPECT_EQ(CPhoneLine::Crc8(bytes, 5), 0xA9);
    // The CRC of no bytes is 0.
    EXPECT_EQ(CPhoneLine::Crc8(bytes, 0), 0);
}

TEST(SirenCommandBytes, SymbolCodesAndCommandBytes) {
    // Digits map to 0–9, 'A'–'D' to 10–13, '*' to 14 and '#' to 15. Any other symbol, including
    // 'E', lowercase 'a' and a space, maps to 0.
    const std::pair<char, int> codes[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'D', 13}, {'*', 14}, {'#', 15}, {'E', 0}, {'a', 0}, {' ', 0}};
    for (auto [symbol, code] : codes) EXPECT_EQ(CPhoneLine::DtmfCode(symbol), code) << symbol;
    // In the cases checked, inputs of 2 and above give half the input rounded down (5 gives 2, 255
    // gives 127), while 0 and 1 give 2.
    const std::pair<int, int> bytes[] = {{0, 2}, {1, 2}, {2, 1}, {5, 2}, {10, 5}, {255, 127}};
    for (auto [a, byte] : bytes) EXPECT_EQ(CPhoneLine::SirenCommandByte(a), byte) << a;
}

TEST(SirenCommandBytes, TheSimulatorsCrcAgreesWithTheLines) {
    // The fixed seed 7 makes the 200 random five-byte inputs the same on every run, so a mismatch
    // can be reproduced.
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i) {
        uint8_t bytes[5];
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        ASSERT_EQ(CExchangeLineModel::SirenCrc(bytes, 5), CPhoneLine::Crc8(bytes, 5));
    }
}

// SirenCommand scans the whitespace-separated numbers of the list and takes the first one that one
// of the line's sir_num fields serves.
TEST(SirenCall, TheFirstServedNumberOfTheListIsTaken) {
    struct Case {
        const char* numbers;
        int siren;  // 0: none
    };
    const Case cases[] = {
        {"7 12 40", 12},
        {"  40   12", 40},
        {"7 99", 0},
        {"", 0},
        {"abc 0", 0},                          // a blank siren field serves no number
        {"1 2 3 4 5 6 7 8 9 10 12", 0},        // only the first ten are looked at
        {"1 2 3 4 5 6 7 8 9 12", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.numbers);
        LineRig rig;
        rig.Configure(NotifyLine());
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        // The arguments 10 and 3 show up as m_nSirenA 5 and m_nSirenB 3, so the 10 passes through
        // the same halving as SirenCommandByte(10).
        EXPECT_EQ(rig.line.SirenCommand(10, 3, c.numbers), c.siren != 0);
        if (c.siren) {
            EXPECT_EQ(rig.line.m_nSirenNumber, c.siren);
            EXPECT_EQ(rig.line.m_nSirenMode, SIREN_WAIT_CHALLENGE);
            EXPECT_EQ(rig.line.m_nStatus, LINE_STATUS_NOTIFY);
            EXPECT_EQ(rig.line.m_strDial, "5551");
            EXPECT_EQ(rig.line.m_strExpectedCode, "2222");
            EXPECT_EQ(rig.line.m_nDigitCount, 4);
            EXPECT_EQ(rig.line.m_nSirenA, 5);
            EXPECT_EQ(rig.line.m_nSirenB, 3);
            EXPECT_TRUE(rig.line.IsRecording());
        } else {
            EXPECT_EQ(rig.line.m_nStatus, LINE_STATUS_IDLE);
            // When no number matches, the line stays idle and the log names the siren ident. The
            // text is matched exactly as written, with no space before the ident.
            EXPECT_NE(OpvLog(rig).find("нет номера сирены с идентомСИР-1"), std::string::npos);
        }
    }
}

TEST(SirenCall, ALineInAnotherCallTakesTheCommandWhenItIsFree) {
    LineRig rig;
    rig.Configure(NotifyLine());
    const std::vector<uint8_t> message(100, 130);
    ASSERT_TRUE(rig.app.StartOpovCall(&rig.line, "2345678", 0, 1, message.data(), 100, false, ""));
    {
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        // On a line already in a call, SirenCommand still returns true, but it only marks the
        // siren SIREN_FAILED and leaves the running call untouched.
        ASSERT_TRUE(rig.line.SirenCommand(10, 3, "40"));
        EXPECT_EQ(rig.line.m_nSirenMode, SIREN_FAILED);
        EXPECT_EQ(rig.line.m_strDial, "2345678");  // the call goes on
        // The call ends; after its hold-off the siren call starts.
        rig.line.m_bOutputActive = false;
        rig.line.m_nStatus = LINE_STATUS_STOP;
        // A three-frame hold-off: the three idle frames below run it out, and the pending siren
        // call then starts on the freed line.
        rig.line.m_nHoldOff = 3;
    }
    rig.Frames(V::Idle, 3);
    std::lock_guard<std::mutex> lock(rig.line.Mutex());
    EXPECT_EQ(rig.line.m_nSirenMode, SIREN_WAIT_CHALLENGE);
    EXPECT_EQ(rig.line.m_nStatus, LINE_STATUS_NOTIFY);
    EXPECT_EQ(rig.line.m_strDial, "5551");
}

TEST(SirenCall, RetriesGoOnFor180SecondsAfterTheCommand) {
    LineRig rig;
    rig.Configure(NotifyLine());
    {
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        // Clock is the test clock the engine reads, so Clock::Advance below moves time for the
        // line without waiting.
        ASSERT_TRUE(rig.line.SirenCommand(10, 3, "12"));
        // The unit did not answer: the call failed, and its hold-off ends 180 s after the command.
        rig.line.m_nSirenMode = SIREN_FAILED;
        rig.line.m_bOutputActive = false;
        rig.line.m_nStatus = LINE_STATUS_STOP;
        rig.line.m_nHoldOff = 1;
    }
    // At exactly 180 s after the command the retry still happens. One more second, further down,
    // puts it past the limit, so the limit includes 180 s itself.
    Clock::Advance(180000);
    rig.Frames(V::Idle, 1);
    {
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        EXPECT_EQ(rig.line.m_nSirenMode, SIREN_WAIT_CHALLENGE);  // retried
        rig.line.m_nSirenMode = SIREN_FAILED;
        rig.line.m_bOutputActive = false;
        rig.line.m_nStatus = LINE_STATUS_STOP;
        rig.line.m_nHoldOff = 1;
    }
    Clock::Advance(1000);
    rig.Frames(V::Idle, 2);
    std::lock_guard<std::mutex> lock(rig.line.Mutex());
    // Past the limit the siren is dropped (SIREN_NONE), the line goes idle, and the cancellation
    // text is both shown on the line and logged with the ident.
    EXPECT_EQ(rig.line.m_nSirenMode, SIREN_NONE);
    EXPECT_EQ(rig.line.m_nStatus, LINE_STATUS_IDLE);
    EXPECT_EQ(rig.line.m_strText, "Отмена запуска тайаут...");
    EXPECT_NE(OpvLog(rig).find("Отмена запуска тайаут...  СИР-1"), std::string::npos);
}

// ---- End of a call ------------------------------------------------------------------------

TEST(CallEnd, ResultsAreTextedAndPostedOnceAndAClosingPromptAddsNothing) {
    LineRig rig;
    rig.Configure(NotifyLine());
    // The writer is built without a device and is used here only for SetCallResult.
    CWriteThread writer(nullptr, rig.app, 0, 0, DeviceTiming{});
    CMsgCollector window;
    const std::vector<uint8_t> message(100, 130);
    ASSERT_TRUE(rig.app.StartOpovCall(&rig.line, "2345678", window.Handle(), 21, message.data(), 100, false, "1"));
    std::lock_guard<std::mutex> lock(rig.line.Mutex());
    rig.line.m_strText = "2345678";
    // The first result appends "Оповещен" to the text, posts the one WM_CALL_RESULT with cookie 21
    // and leaves the line in LINE_STATUS_STOP.
    writer.SetCallResult(&rig.line, CALL_RESULT_NOTIFIED);
    // The prompt after a judged code: its end ends the call once more, quietly.
    rig.line.m_bClosingPrompt = true;
    rig.line.m_bOutputActive = true;
    // Ending the closing prompt clears m_bClosingPrompt and adds neither text nor a message. The
    // later HUNG_UP adds its text "Недослушал" but posts no second result.
    writer.SetCallResult(&rig.line, CALL_RESULT_NOTIFIED);
    writer.SetCallResult(&rig.line, CALL_RESULT_HUNG_UP);
    EXPECT_EQ(rig.line.m_strText, "2345678 Оповещен Недослушал");
    ASSERT_EQ(window.Count(WM_CALL_RESULT), 1u);
    EXPECT_EQ(window.Messages()[0].lParam, 21);
    EXPECT_FALSE(rig.line.m_bClosingPrompt);
    EXPECT_EQ(rig.line.m_nStatus, LINE_STATUS_STOP);
}

TEST(CallEnd, AHoldOffAtOrBelowZeroEndsAtTheNextFrame) {
    // A hold-off of 0, of -5 or of 1 each ends after a single idle frame. The 1 counts down to 0
    // on that frame.
    for (int left : {0, -5, 1}) {
        SCOPED_TRACE(left);
        LineRig rig;
        rig.Configure(NotifyLine());
        {
            std::lock_guard<std::mutex> lock(rig.line.Mutex());
            rig.line.m_nStatus = LINE_STATUS_STOP;
            rig.line.m_nHoldOff = left;
        }
        rig.Frames(V::Idle, 1);
        EXPECT_EQ(rig.Status(), LINE_STATUS_IDLE);
    }
}

// A hot line answers while its device's writer builds a frame after every input
// frame (another line of the device is active): the writer's countdown of the
// call must not end it between the answer and the greeting's load.
TEST(HotLineAnswer, TheWritersFrameBetweenTheAnswerAndTheGreetingLeavesTheCallAlone) {
    LineRig rig;
    LinesRecord r = linetest::TestRecord(LINE_TYPE_ALL);
    r.hot_enable = true;
    r.hot_path = "hot.raw";
    rig.Configure(r);
    // A greeting file of 1200 bytes. The checked play length of 1200 + 24000 includes it.
    testutil::WriteFile(rig.root / "opovwave/hot.raw", std::string(1200, '\x60'));
    calltest::CFrameWriter writer(rig.app);
    writer.SetLines({&rig.line, nullptr, nullptr, nullptr});
    // After each input frame the writer builds a frame, the way it does while another line of the
    // same device is active.
    auto interleaved = [&](V kind, int frames) {
        for (int i = 0; i < frames; ++i) {
            rig.Frames(kind, 1);
            writer.BuildFrame();
        }
    };
    // Two ring bursts of 240 frames with 960 idle frames between them; the last 100 idle frames
    // span the answer and the start of the greeting.
    interleaved(V::Idle, 20);
    interleaved(V::Ring, 240);
    interleaved(V::Idle, 960);
    interleaved(V::Ring, 240);
    interleaved(V::Idle, 100);
    std::lock_guard<std::mutex> lock(rig.line.Mutex());
    EXPECT_EQ(rig.line.m_nStatus, LINE_STATUS_ANSWER);
    EXPECT_TRUE(rig.line.m_bAnswering);
    EXPECT_TRUE(rig.line.IsRecording());
    EXPECT_EQ(rig.line.m_nPlayLen, 1200 + 24000);
    EXPECT_GT(rig.line.m_nPlayPos, 0);  // the greeting plays
    // The call's time (ten minutes) counts from the answer.
    EXPECT_GT(rig.line.m_nScriptCountdown, 10 * 11460 - 100);
}

}  // namespace
