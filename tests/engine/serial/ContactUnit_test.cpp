/*
 * Drives CThreadBsk739, the state machine that reads status bytes from the contact unit, in three
 * ways, through fixtures built on SerialTest. The first feeds bytes straight into HandleByte with
 * a fake clock and checks the state number and status text after each one. The second starts a
 * real thread through CContactUnit on a simulated unit bound to COM6 and checks the recording
 * line, the start request and the logs. The third puts a CPhoneLine behind the thread so that the
 * message file left by each closing can be checked. Across the tests, contact 1 is bit 0 of the
 * byte and contact 2 is bit 1.
 */
#include "SerialFixture.h"
#include "engine/EngineApp.h"
#include "engine/lines/PhoneLine.h"
#include "engine/lines/PukHeader.h"
#include "engine/serial/ContactUnit.h"
#include "engine/serial/ThreadBsk739.h"
#include "sim/SimAutoRecordLine.h"
#include "sim/SimSerialUnit.h"

using namespace serialtest;

namespace {

// Status text the thread shows in state 2, the state reached when both contacts are open at the
// start or after a closing has ended.
const char* const kWaiting = "Ожидание автозапуска оповещения";

// One scripted input for Run: the byte fed to HandleByte and what the thread must show after it.
struct Step {
    int byte;
    int state;            // the state after the byte
    const char* status;   // the status text after it (nullptr: not checked)
    int advanceSeconds;   // the clock moves on before the byte
};

// Drives the thread synchronously on the test's own thread, with no serial port, against a
// simulated auto-record line and a shared status object.
class ContactStateTest : public SerialTest {
protected:
    // The fake clock and the cleared start request give each test the same starting time and a
    // request flag that no earlier test has raised.
    void SetUp() override {
        SerialTest::SetUp();
        Clock::SetFake(1767225600);  // 2026-01-01
        g_bAutoStartRequest = 0;
    }
    // Each step first moves the fake clock, then feeds the byte, then checks the state and, unless
    // status is nullptr, the status text; the step index is added to any failure message.
    void Run(const std::vector<Step>& steps) {
        for (size_t i = 0; i < steps.size(); ++i) {
            const Step& s = steps[i];
            // advanceSeconds is turned into milliseconds here, so a value of 29 moves the clock
            // 29000 ms before the byte is handled.
            if (s.advanceSeconds) Clock::Advance(s.advanceSeconds * 1000LL);
            thread.HandleByte(static_cast<unsigned char>(s.byte));
            EXPECT_EQ(thread.GetState(), s.state) << "step " << i;
            if (s.status) {
                EXPECT_EQ(status->Text(), s.status) << "step " << i;
            }
        }
    }
    std::shared_ptr<CBskStatus> status = std::make_shared<CBskStatus>();
    CSimAutoRecordLine line;
    // The thread is built on port 6 and gets the same status object that the checks read, so
    // status->Text() shows what the thread last wrote.
    CThreadBsk739 thread{6, 0, &line, status};
};

}  // namespace

// Two open bytes in a row both leave the thread in state 2. The status is still marked as changed,
// but no entry goes into the notification log.
TEST_F(ContactStateTest, BothContactsOpenAtStartWaits) {
    Run({{0, 2, kWaiting, 0}, {0, 2, kWaiting, 0}});
    EXPECT_TRUE(status->Changed());
    EXPECT_TRUE(OpvLog().empty());  // waiting after the start is not logged
}

// Traced: byte 1 gives the alarm state 1 with the contact 1 text. Byte 3 (both closed) and byte 2
// keep state 1. Only byte 0 (both open) reaches waiting.
TEST_F(ContactStateTest, AContactClosedAtStartIsAnAlarmUntilBothOpen) {
    Run({{1, 1, "АВАРИЯ! контакт 1 замкнут", 0},
         {3, 1, "АВАРИЯ! контакт 1 замкнут", 0},
         {2, 1, nullptr, 0},
         {0, 2, kWaiting, 0}});
}

TEST_F(ContactStateTest, ContactTwoAloneAtStartIsAnAlarm) { Run({{2, 1, "АВАРИЯ! контакт 2 замкнут", 0}}); }

// Contact 2 closing while waiting drops to state 0 with a logged text and starts no recording; the
// next open byte returns to waiting.
TEST_F(ContactStateTest, ContactTwoWhileWaitingIsUnexpected) {
    Run({{0, 2, kWaiting, 0}, {2, 0, "неожиданная команда отбой...", 0}, {0, 2, kWaiting, 0}});
    EXPECT_EQ(OpvLog(), std::vector<std::string>{"неожиданная команда отбой..."});
    EXPECT_EQ(line.Starts(), 0);
}

// The full path of a closing: 0→2 waiting, 1→3 contact 1 seen, 0→4 recording started, 2→5 contact
// 2, 0→6, 0→7 waiting for the stop. State 7 raises the start request, then 2 holds 7 and 0 returns
// to 0.
TEST_F(ContactStateTest, PulsesOfContactOneThenTwoRecordAndRequestTheStart) {
    SetSetting(CThreadBsk739::kMaxTimeKey, "60");
    Run({{0, 2, kWaiting, 0},
         {1, 3, kWaiting, 0},
         {0, 4, "Запись файла оповещения...", 0},  // the byte after the pulse starts the recording
         {0, 4, nullptr, 0},
         {2, 5, nullptr, 0},
         {0, 6, nullptr, 0}});
    // The request is not raised yet at state 6; it appears only on the byte that enters state 7.
    EXPECT_EQ(g_bAutoStartRequest.load(), 0);
    Run({{0, 7, "Ожидание останова...", 0}});
    EXPECT_EQ(g_bAutoStartRequest.load(), 1);
    Run({{2, 7, nullptr, 0}, {0, 0, kWaiting, 0}});
    EXPECT_EQ(line.Events(), (std::vector<std::string>{"start 22 AutoRecord", "stop"}));
    EXPECT_EQ(OpvLog(), (std::vector<std::string>{"Запись файла оповещения...", "Ожидание останова...", kWaiting}));
}

// With contact 1 still held in state 4, nothing happens. Released and closed again, it stops the
// current recording, goes back to state 3 with the re-recording text, and the next byte starts a
// new recording.
TEST_F(ContactStateTest, PressingContactOneAgainAfterReleaseRestartsTheMessage) {
    SetSetting(CThreadBsk739::kMaxTimeKey, "60");
    Run({{0, 2, nullptr, 0},
         {1, 3, nullptr, 0},
         {1, 4, "Запись файла оповещения...", 0},
         {1, 4, nullptr, 0},  // held: no restart
         {0, 4, nullptr, 0},  // released
         {1, 3, "Перезапись файла оповещения...", 0},
         {1, 4, "Запись файла оповещения...", 0}});
    EXPECT_EQ(line.Events(), (std::vector<std::string>{"start 22 AutoRecord", "stop", "start 22 AutoRecord"}));
}

// While the line holds back its stop, repeated contact 1 bytes keep the thread in state 3. Only
// after TakeStop does the next byte start the second recording.
TEST_F(ContactStateTest, ARestartWaitsUntilTheLineHasTakenTheStop) {
    SetSetting(CThreadBsk739::kMaxTimeKey, "60");
    line.HoldStops(true);
    Run({{0, 2, nullptr, 0}, {1, 3, nullptr, 0}, {1, 4, nullptr, 0}, {0, 4, nullptr, 0},
         {1, 3, "Перезапись файла оповещения...", 0},
         {1, 3, "Перезапись файла оповещения...", 0}});  // the stop is still pending
    line.TakeStop();
    Run({{1, 4, "Запись файла оповещения...", 0}});
    EXPECT_EQ(line.Starts(), 2);
    EXPECT_TRUE(line.IsRecording());
}

// With a limit of 0, the first byte handled in state 4 after the start ends the recording at once.
// The thread goes to state 0 and raises no request, because StartOnMaxFile is also 0.
TEST_F(ContactStateTest, ZeroTimeLimitWithoutStartEndsTheRecordingAtOnce) {
    // МаксВремАвто and StartOnMaxFile both 0 (their defaults).
    Run({{0, 2, nullptr, 0}, {1, 3, nullptr, 0}, {1, 4, nullptr, 0},
         {1, 0, "Превышение времени звукового файла...", 0}});
    EXPECT_EQ(line.Events(), (std::vector<std::string>{"start 22 AutoRecord", "stop"}));
    EXPECT_FALSE(line.IsRecording());
    EXPECT_EQ(g_bAutoStartRequest.load(), 0);
    // From state 0, a closed contact 1 is treated as an alarm, as at the start.
    Run({{1, 1, "АВАРИЯ! контакт 1 замкнут", 0}});
}

// Limit 30 s, traced: after 29 s the thread is still in state 4. One more second makes 30 s, and
// the next byte goes to state 5 with the stop text. Two more bytes reach state 7, where the
// request is raised because StartOnMaxFile is 1.
TEST_F(ContactStateTest, TimeLimitWithStartOnMaxFileEndsAndRequestsTheStart) {
    SetSetting(CThreadBsk739::kMaxTimeKey, "30");
    SetSetting(CThreadBsk739::kStartOnMaxKey, "1");
    Run({{0, 2, nullptr, 0}, {1, 3, nullptr, 0}, {1, 4, "Запись файла оповещения...", 0},
         {1, 4, nullptr, 29},
         {1, 5, "Останов записи оповещения...", 1},
         {1, 6, nullptr, 0},
         {1, 7, "Ожидание останова...", 0}});
    EXPECT_EQ(g_bAutoStartRequest.load(), 1);
    EXPECT_EQ(line.Events(), (std::vector<std::string>{"start 22 AutoRecord", "stop"}));
    Run({{1, 7, nullptr, 0}, {0, 0, kWaiting, 0}});
}

// With StartOnMaxFile left at 0, reaching 30 s stops the line once and drops to state 0 with the
// exceeded-time text logged, and no request is raised.
TEST_F(ContactStateTest, TimeLimitWithoutStartOnMaxFileStillEndsTheRecording) {
    SetSetting(CThreadBsk739::kMaxTimeKey, "30");
    Run({{0, 2, nullptr, 0}, {1, 3, nullptr, 0}, {1, 4, nullptr, 0},
         {1, 0, "Превышение времени звукового файла...", 30}});
    EXPECT_EQ(line.Stops(), 1);
    EXPECT_FALSE(line.IsRecording());
    EXPECT_EQ(g_bAutoStartRequest.load(), 0);
    EXPECT_EQ(OpvLog().back(), "Превышение времени звукового файла...");
}

// Contact 2 arriving 40 s into a 30 s limit still takes the contact 2 path (states 5, 6, 7), so
// the request is raised even though StartOnMaxFile is 0.
TEST_F(ContactStateTest, ContactTwoAtTheTimeLimitStillEndsTheMessageForTheStart) {
    SetSetting(CThreadBsk739::kMaxTimeKey, "30");
    Run({{0, 2, nullptr, 0}, {1, 3, nullptr, 0}, {1, 4, nullptr, 0},
         {2, 5, nullptr, 40}, {0, 6, nullptr, 0}, {0, 7, "Ожидание останова...", 0}});
    EXPECT_EQ(g_bAutoStartRequest.load(), 1);
}

// The limit is read when a recording starts. The first recording runs under 100 s, so 50 s plus 20
// s (70 s in all) does not end it, even though the setting is now 10. The next recording picks up
// 10 s and ends after 10 s.
TEST_F(ContactStateTest, SettingsAreReadAgainForEveryRecording) {
    SetSetting(CThreadBsk739::kMaxTimeKey, "100");
    Run({{0, 2, nullptr, 0}, {1, 3, nullptr, 0}, {1, 4, nullptr, 0}, {0, 4, nullptr, 50}});
    SetSetting(CThreadBsk739::kMaxTimeKey, "10");
    Run({{0, 4, nullptr, 20}});  // the recording in progress keeps its 100 s
    Run({{1, 3, nullptr, 0}, {1, 4, nullptr, 0}, {1, 0, "Превышение времени звукового файла...", 10}});
}

// ---- the thread on a simulated unit ----

namespace {

// Runs the real thread through CContactUnit against a simulated unit bound to COM6; the port
// setting tells CContactUnit which port to open.
class ContactThreadTest : public SerialTest {
protected:
    void SetUp() override {
        SerialTest::SetUp();
        SetTimeScale("0.2");  // 5 s of silence are 1 s
        g_bAutoStartRequest = 0;
        ASSERT_TRUE(unit.Start());
        unit.BindComPort(6);
        SetSetting(CContactUnit::kPortKey, "6");
    }
    // Sends one status byte and waits until the thread has handled it.
    void Press(CThreadBsk739* t, uint8_t status) {
        // Taking the byte counter before sending makes the wait below end only after this byte has
        // been handled, so checks made after Press see its effect.
        uint64_t before = t->BytesHandled();
        ASSERT_TRUE(unit.SendStatus(status));
        ASSERT_TRUE(WaitUntil([&] { return t->BytesHandled() > before; }));
    }
    // Asks the unit's current thread to stop and waits up to 5000 ms for it to exit; a missing
    // thread fails the test.
    void StopAndWait(CContactUnit& cu) {
        CThreadBsk739* t = cu.Thread();
        ASSERT_NE(t, nullptr);
        t->RequestStop();
        ASSERT_TRUE(t->WaitForExit(5000));
    }
    CSimContactUnit unit;
    CSimAutoRecordLine line;
};

}  // namespace

// The same closing as in the direct tests, made through the real thread. The test also checks the
// logged thread start and end, and that no message box is shown.
TEST_F(ContactThreadTest, AClosedContactRecordsOnTheLineAndRaisesTheStartRequest) {
    SetSetting(CThreadBsk739::kMaxTimeKey, "60");
    CContactUnit cu;
    cu.RestartBskThread(0, &line);
    CThreadBsk739* t = cu.Thread();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Port(), 6);

    Press(t, 0);
    std::string text;
    // TakeChanged returns the text and clears the changed flag, which is why Changed() is false
    // right after.
    ASSERT_TRUE(cu.Status().TakeChanged(text));
    EXPECT_EQ(text, kWaiting);
    EXPECT_FALSE(cu.Status().Changed());

    Press(t, 0x01);         // contact 1 closes
    // 0xFD has bit 0 set and bit 1 clear, so it reads as contact 1 alone.
    Press(t, 0xFD);         // other bits are ignored: contact 1 still closed
    EXPECT_EQ(t->GetState(), 4);
    EXPECT_EQ(cu.Status().Text(), "Запись файла оповещения...");
    EXPECT_TRUE(line.IsRecording());
    Press(t, 0x02);         // contact 2 ends the message
    EXPECT_FALSE(line.IsRecording());
    Press(t, 0);
    EXPECT_EQ(g_bAutoStartRequest.load(), 0);
    Press(t, 0);
    // The second open byte after contact 2 is the one that reaches state 7 and raises the request,
    // as in the direct state trace.
    EXPECT_EQ(g_bAutoStartRequest.load(), 1);
    EXPECT_EQ(t->GetState(), 7);
    EXPECT_EQ(line.Events(), (std::vector<std::string>{"start 22 AutoRecord", "stop"}));

    StopAndWait(cu);
    EXPECT_EQ(OpvLog(), (std::vector<std::string>{"Открываем новый поток (233)", "Запуск потока COM6",
                                                  "Запись файла оповещения...", "Ожидание останова...",
                                                  "Окончание потока COM6"}));
    EXPECT_EQ(boxes.Count(), 0u);
}

// The time limit also applies on the threaded path: the first byte handled after the fake clock
// passes 30 s stops the line, and two more bytes raise the request.
TEST_F(ContactThreadTest, AMessageReachingItsLimitIsEndedOnTheLine) {
    SetSetting(CThreadBsk739::kMaxTimeKey, "30");
    SetSetting(CThreadBsk739::kStartOnMaxKey, "1");
    Clock::SetFake(1767225600);
    CContactUnit cu;
    cu.RestartBskThread(0, &line);
    CThreadBsk739* t = cu.Thread();
    Press(t, 0);
    Press(t, 1);
    Press(t, 1);
    ASSERT_TRUE(line.IsRecording());
    Clock::Advance(30 * 1000);
    Press(t, 1);
    EXPECT_FALSE(line.IsRecording());
    EXPECT_EQ(cu.Status().Text(), "Останов записи оповещения...");
    Press(t, 1);
    Press(t, 1);
    EXPECT_EQ(g_bAutoStartRequest.load(), 1);
    StopAndWait(cu);
}

TEST_F(ContactThreadTest, ScriptedBytesDriveTheThread) {
    SetSetting(CThreadBsk739::kMaxTimeKey, "60");
    CContactUnit cu;
    cu.RestartBskThread(0, &line);
    CThreadBsk739* t = cu.Thread();
    // The script sends eight bytes with a wait between them, and the test waits for all eight to
    // be handled. The two malformed scripts, with a non-hex byte or a non-numeric wait, are
    // refused.
    ASSERT_TRUE(unit.PlayScript("00 00 01 00 wait:20 00 02 00 00"));
    ASSERT_TRUE(WaitUntil([&] { return t->BytesHandled() >= 8; }));
    EXPECT_EQ(g_bAutoStartRequest.load(), 1);
    EXPECT_EQ(line.Events(), (std::vector<std::string>{"start 22 AutoRecord", "stop"}));
    EXPECT_FALSE(unit.PlayScript("00 zz"));
    EXPECT_FALSE(unit.PlayScript("wait:x"));
    StopAndWait(cu);
}

// With the time scale at 0.2, a short silence makes the thread show the no-data text with its port
// while keeping its state. The first byte after it restores the waiting text and is handled as
// usual.
TEST_F(ContactThreadTest, SilenceIsShownAndTheFirstByteAfterItRestoresWaiting) {
    CContactUnit cu;
    cu.RestartBskThread(0, &line);
    CThreadBsk739* t = cu.Thread();
    Press(t, 0);
    ASSERT_TRUE(WaitUntil([&] { return cu.Status().Text() == "Нет данных с блока БСК... (COM6)"; }));
    EXPECT_EQ(t->GetState(), 2);  // the state stays
    Press(t, 1);
    EXPECT_EQ(cu.Status().Text(), kWaiting);
    EXPECT_EQ(t->GetState(), 3);
    StopAndWait(cu);
}

// Nothing is bound to COM46, so the thread fails to open it and ends by itself. It leaves an error
// status, a message box and start and end log entries.
TEST_F(ContactThreadTest, APortThatCannotBeOpenedIsShownInTheStatus) {
    SetSetting(CContactUnit::kPortKey, "46");
    CContactUnit cu;
    cu.RestartBskThread(0, &line);
    CThreadBsk739* t = cu.Thread();
    ASSERT_TRUE(t->WaitForExit(5000));
    EXPECT_EQ(cu.Status().Text(), "Ошибка открытия ком-порта...???COM46");
    EXPECT_TRUE(boxes.Contains("Ошибка открытия COM-порт COM46"));
    EXPECT_EQ(OpvLog(), (std::vector<std::string>{"Открываем новый поток (233)", "Запуск потока COM46",
                                                  "Окончание потока COM46"}));
}

// Port 0 gives no thread, and a restart on the port already in use keeps the same thread. A new
// port starts a second thread and marks the first one to stop; the first thread exits after its
// pending read.
TEST_F(ContactThreadTest, RestartKeepsAThreadOnTheSamePortAndReplacesOneOnAnother) {
    CContactUnit cu;
    SetSetting(CContactUnit::kPortKey, "0");
    cu.RestartBskThread(0, &line);
    EXPECT_EQ(cu.Thread(), nullptr);

    SetSetting(CContactUnit::kPortKey, "6");
    cu.RestartBskThread(0, &line);
    CThreadBsk739* first = cu.Thread();
    ASSERT_NE(first, nullptr);
    cu.RestartBskThread(0, &line);
    EXPECT_EQ(cu.Thread(), first);

    CSimContactUnit other;
    ASSERT_TRUE(other.Start());
    other.BindComPort(9);
    SetSetting(CContactUnit::kPortKey, "9");
    cu.RestartBskThread(0, &line);
    CThreadBsk739* second = cu.Thread();
    ASSERT_NE(second, first);
    EXPECT_EQ(second->Port(), 9);
    EXPECT_TRUE(first->StopRequested());
    ASSERT_TRUE(first->WaitForExit(5000));  // the old thread ends by itself after its read

    cu.StopBskThread();
    EXPECT_EQ(cu.Thread(), nullptr);
    ASSERT_TRUE(second->WaitForExit(5000));
    auto log = OpvLog();
    EXPECT_TRUE(Contains(log, "Закрываем поток со старым комом (223)"));
    EXPECT_TRUE(Contains(log, "Открываем новый поток"));
    EXPECT_TRUE(Contains(log, "Окончание потока COM6"));
    EXPECT_TRUE(Contains(log, "Окончание потока COM9"));
}

// The contact unit over a real telephone line, fed its samples by the test: a
// closing's message is the only one an automatic start may use.
namespace {

// An IAutoRecordLine over a real CPhoneLine. Each call takes the line's mutex, so the thread's
// starts and stops and the test's Feed of samples are ordered against each other.
class CFedLine : public IAutoRecordLine {
public:
    CFedLine() { line.SetApp(&app); }
    // When refuse is set, the call returns false without reaching the line, so no recording
    // begins.
    bool StartNamedRecord(int callType, const std::string& name) override {
        std::lock_guard<std::mutex> lock(line.Mutex());
        return !refuse && line.StartNamedRecord(callType, name);
    }
    void StopRecord() override {
        std::lock_guard<std::mutex> lock(line.Mutex());
        line.StopRecord();
    }
    bool IsRecording() const override {
        std::lock_guard<std::mutex> lock(line.Mutex());
        return line.IsRecording();
    }
    // `n` samples of the message (mid-scale and a little above).
    void Feed(int n) {
        std::lock_guard<std::mutex> lock(line.Mutex());
        // Sample values cycle through 128, 129, 130, 131 and 132 as i % 5 goes from 0 to 4.
        for (int i = 0; i < n; ++i) line.OnSample(static_cast<uint8_t>(128 + i % 5), 1);
    }

    CEngineApp app;
    CPhoneLine line{4};
    bool refuse = false;
};

class ContactMessageTest : public SerialTest {
protected:
    void SetUp() override {
        SerialTest::SetUp();
        Clock::SetFake(1767225600);
        g_bAutoStartRequest = 0;
        SetSetting(CThreadBsk739::kMaxTimeKey, "60");
        std::filesystem::create_directories(root / "ZVUK");
        // The message of yesterday's closing.
        testutil::WriteFile(root / "ZVUK/AutoRecord.puk", std::string(20000, 'y'));
    }
    // A closing of contact 1 with `samples` of message, ended by contact 2 and
    // taken on to the start request.
    void Closing(int samples, bool recorded = true) {
        // The request flag is cleared per closing so that the check of 1 below belongs to this
        // closing.
        g_bAutoStartRequest = 0;
        thread.HandleByte(0);  // waiting
        thread.HandleByte(1);  // contact 1
        thread.HandleByte(1);  // the recording starts
        ASSERT_EQ(thread.GetState(), 4);
        line.Feed(samples);
        thread.HandleByte(2);  // contact 2 ends the message
        thread.HandleByte(0);
        // When the line refused to record, there is no stop waiting for a sample, so the extra
        // byte and Feed are skipped.
        if (recorded) {
            // The request waits until the line has taken its stop at its next sample.
            thread.HandleByte(0);
            EXPECT_EQ(g_bAutoStartRequest.load(), 0);
            line.Feed(1);
        }
        thread.HandleByte(0);
        EXPECT_EQ(g_bAutoStartRequest.load(), 1);
        thread.HandleByte(0);  // both open: waiting again
        ASSERT_EQ(thread.GetState(), 0);
    }
    // Reads the whole file named by MessageFile() as bytes.
    std::string Message() const { return testutil::ReadFile(CThreadBsk739::MessageFile()); }

    std::shared_ptr<CBskStatus> status = std::make_shared<CBskStatus>();
    CFedLine line;
    CThreadBsk739 thread{6, 0, &line, status};
};

}  // namespace

// A 2000-sample recording is too short to keep, and the stale file must not count as fresh
// afterwards. A 20000-sample closing then gives a file whose header has the auto-record call type
// and whose size is at least the header plus the packed size of 20000 samples.
TEST_F(ContactMessageTest, AMessageTooShortToKeepLeavesNoMessageNotYesterdays) {
    ASSERT_TRUE(CThreadBsk739::HasFreshMessage());
    Closing(2000);  // 0.17 s: shorter than the minimum
    EXPECT_FALSE(CThreadBsk739::HasFreshMessage());
    EXPECT_TRUE(Contains(OpvLog(), "Нет нового файла оповещения (запись слишком короткая или не начата): "
                                 "оповещение с сообщением списка"));

    // The next closing's message is kept, and it is the one found.
    Closing(20000);
    ASSERT_TRUE(CThreadBsk739::HasFreshMessage());
    PukHeader h;
    ASSERT_EQ(ReadAnyPukHeader(CThreadBsk739::MessageFile(), h), kPukHeaderSize);
    EXPECT_EQ(h.callType, kAutoRecordCallType);
    EXPECT_GE(Message().size(), kPukHeaderSize + PukPackedSize(20000));
}

// A refused start is logged twice: once when the recording does not begin, and once when no fresh
// message is found.
TEST_F(ContactMessageTest, ARecordingTheLineRefusesLeavesNoMessageAndIsLogged) {
    line.refuse = true;
    Closing(20000, false);
    EXPECT_FALSE(CThreadBsk739::HasFreshMessage());
    const auto log = OpvLog();
    EXPECT_TRUE(Contains(log, "Запись файла оповещения не начата: линия не записывает"));
    EXPECT_TRUE(Contains(log, "Нет нового файла оповещения (запись слишком короткая или не начата): "
                            "оповещение с сообщением списка"));
}
