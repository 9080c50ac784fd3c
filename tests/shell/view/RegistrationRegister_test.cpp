// The register writing of the registration window's timer, the operator's
// recording commands (Esc included) and the end of the program.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <cstring>

#include "engine/lines/PukHeader.h"
#include "fox/FoxBuild.h"
#include "fox/FoxFile.h"
#include "platform/PathResolver.h"
#include "platform/SystemReason.h"
#include "shell/ViewFixture.h"
#include "shell/tables/SpeakBacklog.h"
#include "TurkishLocale.h"

namespace {

using viewtest::ViewFixture;
using viewtest::WaitUntil;

class RegisterTest : public ViewFixture {
protected:
    CBaseRec Rec(int line, int type, const std::string& number, const std::string& file) {
        CBaseRec r;
        r.startTime = static_cast<int32_t>(Clock::FromLocal(LocalTime{2024, 3, 15, 10, 20, 30}));
        r.endTime = r.startTime + 75;
        r.duration = 75;
        r.channelName = "Приёмная";
        r.siteName = "Пункт";
        r.lineNumber = static_cast<uint8_t>(line);
        r.callType = static_cast<uint8_t>(type);
        r.noAutoDel = 1;
        r.number = number;
        r.fileName = file;
        return r;
    }

    // A register that fails is told once (file and reason), without a box that
    // would stop the timer; its rows wait in the queue, and the rows it still
    // cannot take at the end are saved beside it for the next start.
    void FailingRegisterIsToldOnceAndLosesNoRow() {
        StartView();
        std::vector<std::string> notices;
        view->m_showNotice = [&notices](const std::string& text) { notices.push_back(text); };
        boxes.Clear();
        const std::string speakFile = path::Resolve(root / "dbfs/speak.dbf");
        std::filesystem::rename(root / "dbfs/speak.dbf", root / "dbfs/speak.away");
        app.m_arrBaseRec.Push(Rec(1, CALL_TYPE_INCOMING, "123", "20240315\\10203001.puk"));
        view->Tick();
        EXPECT_EQ(app.m_arrBaseRec.Size(), 1u);
        EXPECT_EQ(boxes.Count(), 0u);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find(speakFile), std::string::npos) << notices[0];
        EXPECT_NE(notices[0].find("file not found"), std::string::npos) << notices[0];
        EXPECT_NE(notices[0].find(sysreason::Text(ENOENT)), std::string::npos) << notices[0];
        // Tried again every 11 ticks; the same failure is not told again.
        for (int t = 0; t < 30; ++t) view->Tick();
        EXPECT_EQ(notices.size(), 1u);
        EXPECT_EQ(boxes.Count(), 0u);
        EXPECT_EQ(viewtest::CountOf(Log(), notices[0]), 1);
        // Put back, the row is written at the next try.
        std::filesystem::rename(root / "dbfs/speak.away", root / "dbfs/speak.dbf");
        ASSERT_TRUE(WaitUntil([&] {
            view->Tick();
            return app.m_arrBaseRec.Empty();
        }));
        EXPECT_EQ(CFoxTblSpeak().RecCount(), 1);

        // Damaged while the program runs: the next recording waits, the failure is
        // told (it is a new one), and at the end the row is saved beside the register.
        std::filesystem::resize_file(root / "dbfs/speak.dbf", std::filesystem::file_size(root / "dbfs/speak.dbf") / 2);
        app.m_arrBaseRec.Push(Rec(2, CALL_TYPE_INCOMING, "456", "20240315\\10203002.puk"));
        view->Tick();
        EXPECT_EQ(app.m_arrBaseRec.Size(), 1u);
        ASSERT_EQ(notices.size(), 2u);
        EXPECT_NE(notices[1].find(speakFile), std::string::npos) << notices[1];
        view->FinishForExit();
        EXPECT_TRUE(app.m_arrBaseRec.Empty());
        EXPECT_EQ(notices.size(), 2u);  // nothing is shown at the end, only logged
        EXPECT_EQ(boxes.Count(), 0u);
        const auto saved = CSpeakBacklog::Load(root / "dbfs/speak.unsaved");
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0].lineNumber, 2);
        EXPECT_EQ(saved[0].number, "456");
        EXPECT_NE(Log().find("Не записано в реестр 1 записей: сохранены в " + path::Resolve(root / "dbfs/speak.unsaved")),
                  std::string::npos);
    }
};

TEST_F(RegisterTest, FinishedRecordingsBecomeRowsAtTheNextTick) {
    ASSERT_EQ(Register(1), 1);
    ASSERT_EQ(Register(2), 2);
    StartView();
    const std::string longNumber = "  " + std::string(70, '7') + "  ";
    app.m_arrBaseRec.Push(Rec(5, CALL_TYPE_INCOMING, longNumber, "20240315\\10203005.puk"));
    app.m_arrBaseRec.Push(Rec(3, CALL_TYPE_MISSED, "", ""));
    CFoxTblSpeak speak;
    EXPECT_EQ(speak.RecCount(), 0);
    view->Tick();
    EXPECT_TRUE(app.m_arrBaseRec.Empty());
    ASSERT_EQ(speak.RecCount(), 2);

    ASSERT_TRUE(speak.Goto(1));
    EXPECT_EQ(speak.m_Channel.GetLng(), 5);
    EXPECT_EQ(speak.m_Speektype.GetLng(), CALL_TYPE_INCOMING);
    EXPECT_EQ(speak.m_Filename.GetString(), "20240315\\10203005.puk");
    EXPECT_EQ(speak.m_Timestart.GetString(), "15.03.2024 10:20:30");
    EXPECT_EQ(speak.m_Timeend.GetString(), "15.03.2024 10:21:45");
    EXPECT_EQ(speak.m_Dlit.GetLng(), 75);
    EXPECT_EQ(speak.m_Number.GetString(), std::string(64, '7'));  // trimmed, then cut to the field
    EXPECT_EQ(speak.m_Place.GetString(), "Пункт");
    EXPECT_EQ(speak.m_Channame.GetString(), "Приёмная");
    EXPECT_EQ(speak.m_Noautodel.GetLng(), 1);
    EXPECT_EQ(speak.m_Comment.GetString(), "");

    ASSERT_TRUE(speak.Goto(2));
    EXPECT_EQ(speak.m_Channel.GetLng(), 3);
    EXPECT_EQ(speak.m_Speektype.GetLng(), CALL_TYPE_MISSED);
    EXPECT_EQ(speak.m_Filename.GetString(), "");
}

TEST_F(RegisterTest, ARegisterThatFailsIsToldOnceWithoutABoxAndNoRowIsLost) { FailingRegisterIsToldOnceAndLosesNoRow(); }

// The same under a Turkish locale: the reason is the system's own in Russian,
// which the CP1251 log holds, not the C library's Turkish.
TEST_F(RegisterTest, ARegisterThatFailsIsToldInRussianUnderATurkishLocale) {
    LR_UNDER_TURKISH_LOCALE(turkish);
    FailingRegisterIsToldOnceAndLosesNoRow();
}

// Rows that wait for a register that refuses them are told in the log with the
// minute's status line (how many, since when, how many tries failed), and once
// they are in, the log says so; nothing more is said after that.
TEST_F(RegisterTest, RowsThatWaitForTheRegisterAreLoggedEachMinuteAndOnceTheyAreIn) {
    CFakeClockScope clock(LocalTime{2024, 3, 15, 10, 20, 30});
    g_tmStart = Clock::Now();
    StartView();
    std::vector<std::string> notices;
    view->m_showNotice = [&notices](const std::string& text) { notices.push_back(text); };
    std::filesystem::rename(root / "dbfs/speak.dbf", root / "dbfs/speak.away");
    app.m_arrBaseRec.Push(Rec(1, CALL_TYPE_INCOMING, "123", "20240315\\10203001.puk"));
    app.m_arrBaseRec.Push(Rec(2, CALL_TYPE_INCOMING, "456", "20240315\\10203002.puk"));
    const std::string waiting = "Ждут записи в реестр 2 записей: с 15.03.2024 10:20:30, неудачных попыток: ";
    // 10:20:30 to 10:22:00: a line at 10:21 and at 10:22.
    for (int second = 0; second <= 90; ++second, Clock::Advance(1000)) view->Tick();
    EXPECT_EQ(viewtest::CountOf(Log(), waiting), 2) << Log();
    EXPECT_EQ(app.m_arrBaseRec.Size(), 2u);

    std::filesystem::rename(root / "dbfs/speak.away", root / "dbfs/speak.dbf");
    int ticks = 0;
    for (; !app.m_arrBaseRec.Empty() && ticks <= CDovrelView::kRegisterRetryTicks; ++ticks, Clock::Advance(1000))
        view->Tick();
    EXPECT_TRUE(app.m_arrBaseRec.Empty());
    EXPECT_EQ(CFoxTblSpeak().RecCount(), 2);
    const std::string written = "Записано в реестр 2 записей, ожидавших записи с 15.03.2024 10:20:30 (неудачных попыток: ";
    EXPECT_EQ(viewtest::CountOf(Log(), written), 1) << Log();
    for (int second = 0; second < 120; ++second, Clock::Advance(1000)) view->Tick();
    EXPECT_EQ(viewtest::CountOf(Log(), "Ждут записи в реестр"), 2) << Log();
    EXPECT_EQ(viewtest::CountOf(Log(), "ожидавших записи"), 1) << Log();
    EXPECT_EQ(notices.size(), 1u);
}

// Operators searching the register in Palomir while calls end: each search
// call walks the register under its index lock and the next one takes it
// again at once. The window's tick still writes its rows, waiting only for
// the calls in progress (it used to wait, frozen, until the searches
// stopped). Checked by what the searches did meanwhile.
TEST_F(RegisterTest, SearchesOfTheRegisterInOtherWindowsDoNotHoldBackItsRows) {
    {
        CFoxTblSpeak speak;
        for (int i = 0; i < 3000; ++i)
            ASSERT_TRUE(speak.AppendRecording(Rec(1 + i % 8, CALL_TYPE_INCOMING, std::to_string(i), "")));
    }
    StartView();
    constexpr long kCallsEach = 600;
    std::atomic<bool> written{false};
    std::atomic<long> calls{0};
    std::atomic<int> searching{0};
    auto search = [&] {
        CFoxTblSpeak speak("speak", UM_DELE | UM_RDONLY);
        if (!speak.Open(root / "dbfs/speak.dbf", UM_DELE | UM_RDONLY) || !speak.SetFilter("channel = 99")) return;
        ++searching;
        for (long i = 0; i < kCallsEach && !written; ++i) {
            speak.Rewind();
            ++calls;
        }
    };
    std::thread first(search), second(search);
    ASSERT_TRUE(WaitUntil([&] { return (searching == 2 && calls >= 20) || calls >= 2 * kCallsEach; }));
    for (int i = 0; i < 20; ++i)
        app.m_arrBaseRec.Push(Rec(2, CALL_TYPE_INCOMING, "77" + std::to_string(i), "20240315\\1020" + std::to_string(i) + ".puk"));
    view->Tick();
    const long callsAtEnd = calls;
    written = true;
    first.join();
    second.join();
    EXPECT_EQ(searching, 2);
    EXPECT_TRUE(app.m_arrBaseRec.Empty());
    EXPECT_EQ(CFoxTblSpeak().RecCount(), 3020);
    EXPECT_LT(callsAtEnd, kCallsEach) << "the tick waited until the searches had made most of their calls";
}

// Another program reads the register's index and keeps its lock: the tick
// gives up after the lock time-out and keeps its rows (it used to stay frozen
// for as long as the other program read), and writes them once it is done.
// The lock stands for the other program's (an open file description of its own).
TEST_F(RegisterTest, AnotherProgramReadingTheRegisterNeverFreezesTheTick) {
    StartView();
    std::vector<std::string> notices;
    view->m_showNotice = [&notices](const std::string& text) { notices.push_back(text); };
    FoxSetLockTimeout(200);
    const int fd = ::open((root / "dbfs/speak.cdx").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct flock read {};
    read.l_type = F_RDLCK;
    read.l_whence = SEEK_SET;
    read.l_start = fox::kLockBase;
    read.l_len = 1;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &read), 0);
    // Let go by the test once the tick is back, or after a long while should it never come back.
    std::atomic<bool> tickBack{false}, letGo{false};
    std::thread otherProgram([&] {
        for (int i = 0; i < 2000 && !tickBack; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        letGo = true;
        ::close(fd);
    });
    app.m_arrBaseRec.Push(Rec(1, CALL_TYPE_INCOMING, "123", "20240315\\10203001.puk"));
    view->Tick();
    const bool heldMeanwhile = !letGo;
    tickBack = true;
    otherProgram.join();
    FoxSetLockTimeout(5000);
    EXPECT_TRUE(heldMeanwhile) << "the tick came back only once the other program let the index go";
    EXPECT_EQ(app.m_arrBaseRec.Size(), 1u);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("locked by another user"), std::string::npos) << notices[0];
    ASSERT_TRUE(WaitUntil([&] {
        view->Tick();
        return app.m_arrBaseRec.Empty();
    }));
    EXPECT_EQ(CFoxTblSpeak().RecCount(), 1);
}

// A register of an earlier version (`channel` two digits wide) that another
// program holds: rows of lines above 99 wait, never stored as 0, while the
// others are written; the operator is told once; once the register is free it
// is widened (the old one kept) and the waiting rows go in.
TEST_F(RegisterTest, RowsOfLinesAbove99WaitUntilANarrowRegisterCanBeWidened) {
    {
        std::string stru = kSpeakStruViewer;
        stru.replace(stru.find("channel:N:3"), 11, "channel:N:2");
        CFoxTblSpeak narrow("speak", UM_EXCL | UM_RDWR, stru.c_str());
        ASSERT_TRUE(FoxCreateWithTags(narrow, root / "dbfs/speak.dbf"));
    }
    CFoxTblSpeak viewer("speak", UM_DELE | UM_RDONLY);
    ASSERT_TRUE(viewer.Open(root / "dbfs/speak.dbf", UM_DELE | UM_RDONLY));
    StartView();
    std::vector<std::string> notices;
    view->m_showNotice = [&notices](const std::string& text) { notices.push_back(text); };
    boxes.Clear();
    app.m_arrBaseRec.Push(Rec(128, CALL_TYPE_INCOMING, "128", "20240315\\10203128.puk"));
    app.m_arrBaseRec.Push(Rec(3, CALL_TYPE_INCOMING, "3", "20240315\\10203003.puk"));
    app.m_arrBaseRec.Push(Rec(100, CALL_TYPE_MISSED, "100", ""));
    view->Tick();
    EXPECT_EQ(viewer.RecCount(), 1);
    ASSERT_TRUE(viewer.Goto(1));
    EXPECT_EQ(viewer.m_Channel.GetLng(), 3);
    EXPECT_EQ(app.m_arrBaseRec.Size(), 2u);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("не принимает линии выше 99"), std::string::npos) << notices[0];
    for (int t = 0; t < 30; ++t) view->Tick();
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(app.m_arrBaseRec.Size(), 2u);

    viewer.Close();
    ASSERT_TRUE(WaitUntil([&] {
        view->Tick();
        return app.m_arrBaseRec.Empty();
    }));
    CFoxTblSpeak speak;
    ASSERT_EQ(speak.RecCount(), 3);
    EXPECT_EQ(speak.m_Channel.Width(), 3);
    std::vector<long> channels;
    for (bool on = speak.Rewind(); on && !speak.Eof(); on = speak.Next()) channels.push_back(speak.m_Channel.GetLng());
    EXPECT_EQ(channels, (std::vector<long>{3, 128, 100}));
    EXPECT_TRUE(std::filesystem::exists(root / "dbfs/speak_n2.dbf"));
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(RegisterTest, NothingIsWrittenWhileADiskCleaningRuns) {
    StartView();
    app.m_arrBaseRec.Push(Rec(1, CALL_TYPE_INCOMING, "123", "20240315\\10203001.puk"));
    g_CleaningActive = 1;
    view->Tick();
    EXPECT_EQ(app.m_arrBaseRec.Size(), 1u);
    g_CleaningActive = 0;
    view->Tick();
    EXPECT_TRUE(app.m_arrBaseRec.Empty());
}

// ---------------------------------------------------------------- recordings of a running device

class RecordingTest : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        ASSERT_EQ(Register(1), 1);
        ASSERT_EQ(Register(2), 2);  // lines 5-8: registered, not present
        StartSim(1, 10.0);
        StartView();
        ASSERT_TRUE(WaitForStatus(1, 4, LINE_STATUS_IDLE));
        boxes.Clear();
    }
    bool Recording(int n) {
        CPhoneLine* line = CDovrelView::FindRunningLine(n);
        std::lock_guard<std::mutex> lock(line->Mutex());
        return line->IsRecording();
    }
};

TEST_F(RecordingTest, TheOperatorStartsAndStopsARecordingEscStopsItToo) {
    view->m_nCurRecNo = 2;
    view->OnStartRecording();
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_TRUE(Recording(2));
    ASSERT_TRUE(WaitForStatus(2, 2, LINE_STATUS_OPERATOR_RECORD));
    EXPECT_EQ(view->RecordingFlag(2), 1);
    view->OnStartRecording();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Канал 2 уже регистрируется !!!"});
    std::this_thread::sleep_for(std::chrono::milliseconds(250));  // 2.5 s of line time

    boxes.Clear();
    view->OnKeyDown(VK_ESCAPE);
    EXPECT_EQ(boxes.Count(), 0u);
    ASSERT_TRUE(WaitUntil([&] { return !Recording(2); }));
    ASSERT_TRUE(WaitUntil([&] {
        view->Tick();
        return CFoxTblSpeak().RecCount() == 1;
    }));
    CFoxTblSpeak speak;
    ASSERT_TRUE(speak.Goto(1));
    EXPECT_EQ(speak.m_Channel.GetLng(), 2);
    EXPECT_EQ(speak.m_Speektype.GetLng(), CALL_TYPE_OPERATOR);
    EXPECT_EQ(speak.m_Channame.GetString(), "SIM00001 канал 2");
    EXPECT_EQ(view->ShownStatus(2), LINE_STATUS_IDLE);

    view->OnKeyDown(VK_ESCAPE);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Канал 2 не регистрируется !!!"});
}

TEST_F(RecordingTest, ALineWithoutARunningDeviceCannotRecord) {
    view->m_nCurRecNo = 6;
    view->OnStartRecording();
    view->OnStopRecording();
    EXPECT_EQ(boxes.Texts(),
              (std::vector<std::string>{
                  "Регистрация по каналу 6 невозможна !!!\r\nВозможно он заблокирован или неисправность в оборудовании",
                  "Канал 6 не найден !!!\r\nВозможно он заблокирован или неисправность в оборудовании"}));
}

TEST_F(RecordingTest, ALineSwitchedOffCannotRecord) {
    CFoxTblLines lines;
    ASSERT_TRUE(lines.Goto(3));
    ASSERT_TRUE(lines.Edit(-1));
    lines.m_Type = 0;
    ASSERT_TRUE(lines.Write());
    view->m_runLineEditor = [](const CDovrelView::LineEditRequest&) { return IDOK; };
    view->EditLineSettings(3);
    view->m_nCurRecNo = 3;
    view->OnStartRecording();
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{
                  "Регистрация по каналу 3 невозможна !!!\r\nВозможно он заблокирован или неисправность в оборудовании"});
    view->Tick();
    EXPECT_EQ(view->ShownStatus(3), LINE_STATUS_NO_CONNECTION);
}

TEST_F(RecordingTest, AtTheEndARecordingInProgressIsFinishedAndRegistered) {
    view->m_nCurRecNo = 1;
    view->OnStartRecording();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    // A finished recording still waiting for its tick is written as well.
    app.m_arrBaseRec.Push(CBaseRec{});
    app.m_arrBaseRec.Modify([](std::deque<CBaseRec>& q) {
        q.back().lineNumber = 4;
        q.back().callType = CALL_TYPE_MISSED;
    });
    view->FinishForExit();
    EXPECT_TRUE(app.m_arrBaseRec.Empty());
    CFoxTblSpeak speak;
    ASSERT_EQ(speak.RecCount(), 2);
    ASSERT_TRUE(speak.Goto(2));
    EXPECT_EQ(speak.m_Channel.GetLng(), 1);
    EXPECT_EQ(speak.m_Speektype.GetLng(), CALL_TYPE_OPERATOR);
    const std::string file = speak.m_Filename.GetString();
    std::string full;
    ASSERT_TRUE(path::ResolveInside(root / "zvuk", file, full)) << file;
    const std::string bytes = testutil::ReadFile(full);
    ASSERT_GT(bytes.size(), static_cast<size_t>(kPukHeaderSize));
    PukHeader header;
    std::memcpy(&header, bytes.data(), sizeof header);
    EXPECT_TRUE(header.IsClosed());
    EXPECT_EQ(header.duration, speak.m_Dlit.GetLng());
    // The devices are stopped: nothing more is recorded after the register was written.
    EXPECT_TRUE(WaitUntil([&] { return sim->Stats(0).readers == 0; }, 2000));
}

}  // namespace
