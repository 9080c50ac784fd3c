// The console's job preparation and monitor against the real remote-start
// executor in one process: the hand-over only to a free mailbox, a message
// that cannot be copied, the monitor finishing only its own job, the end
// lines and the export, the stop. The executor, its mailbox and lines of the
// test's own come from RemoteStartRig.h.
#include <filesystem>
#include <map>

#include "console/ConsoleApp.h"
#include "console/ConsoleJob.h"
#include "console/ConsoleMonitor.h"
#include "engine/sound/PlayNormSound.h"
#include "engine/sound/RecordSound.h"
#include "notify/RemoteStartRig.h"
#include "notify/tables/SubscriberTables.h"
#include "platform/CodePage.h"
#include "platform/DayLog.h"
#include "platform/PathResolver.h"

namespace {
using namespace remotetest;

class ConsoleCoreTest : public ExecutorTest {
protected:
    void SetUp() override {
        ExecutorTest::SetUp();
        testutil::WriteFile(data.Dir("opovwave/msg.wav"), MessageFile(std::vector<uint8_t>(4000, 127)));
    }
    void TearDown() override {
        g_ConsoleIdle = 1;
        ExecutorTest::TearDown();
    }
    // A list of `opovesh` (record `number`) of these subscribers.
    void AddListOf(int number, const std::vector<Sub>& subs, const std::string& message = "msg.wav") {
        std::vector<long> ids;
        for (const Sub& s : subs) ids.push_back(Add(s));
        ASSERT_TRUE(AddList(root.Root(), number, "Список " + std::to_string(number), message, number, ids));
    }
    CConsoleJob::Result Prepare(CConsoleJob& job, long record) {
        StartChoice choice;
        choice.kritOpov = 0;
        return job.Prepare(record, choice, [this](const std::string& c) {
            switchCommands.push_back(c);
            return switchAnswer;
        }, Clock::Now());
    }
};

TEST_F(ConsoleCoreTest, AJobIsPreparedHandedOverFollowedAndFinished) {
    AddListOf(1, {Sub("Первый", "2000001"), Sub("Второй", "2000002"), Sub("Третий", "2000003")});
    ASSERT_TRUE(exec->Open());
    CConsoleJob job(g_strRootDir);
    ASSERT_EQ(Prepare(job, 1), CConsoleJob::Result::Prepared);
    const std::string folder = g_strJobFolder;
    EXPECT_EQ(job.JobName(), "2703051407");
    EXPECT_TRUE(std::filesystem::exists(NotificationJob::SoundPath(folder)));
    EXPECT_EQ(ReportText(folder),
              "--------- ДИСТАНЦИОННЫЙ ЗАПУСК ОПОВЕЩЕНИЯ --------\r\nСписок оповещения: Список 1\r\n"
              "Звуковой файл: msg.wav \r\nВремя запуска оповещения: 05.03.2027  14:07 \r\n");
    EXPECT_TRUE(switchCommands.empty()) << "Перехват_отбор is 0";
    ASSERT_TRUE(CConsoleJob::HandOver(job.JobName()));
    Mailbox m = Read();
    EXPECT_EQ(m.name, job.JobName());
    EXPECT_FALSE(m.start) << "the monitor's first tick requests the start";

    CConsoleMonitor monitor;
    ASSERT_TRUE(monitor.Open(folder, true));
    EXPECT_EQ(g_ConsoleIdle, 0);
    // Nothing happens before the start request.
    Tick();
    EXPECT_EQ(exec->GetState(), CRemoteStartExecutor::STATE_WAITING);
    ASSERT_TRUE(monitor.MarkRemoteStart(Clock::Now()));
    EXPECT_TRUE(Read().start);
    EXPECT_EQ(Read().opvCnt, 0);

    // Dovrel's ticks and the monitor's, one a second each, until the monitor takes the end.
    int progress = 0;
    std::string lastProgress;
    CConsoleMonitor::Event event = CConsoleMonitor::Event::None;
    for (int i = 0; i < 80 && event != CConsoleMonitor::Event::Finished; ++i) {
        FinishAll([](const std::string& n) { return n == "2000002" ? CALL_RESULT_BUSY : CALL_RESULT_NOTIFIED; });
        Tick();
        event = monitor.Check(Clock::Now());
        if (event == CConsoleMonitor::Event::Progress) {
            ++progress;
            lastProgress = monitor.Title();
        }
    }
    ASSERT_EQ(event, CConsoleMonitor::Event::Finished);
    EXPECT_GE(progress, 2);
    EXPECT_EQ(lastProgress.rfind("Оповещено ", 0), 0u) << lastProgress;
    EXPECT_NE(lastProgress.find(" из 3"), std::string::npos) << lastProgress;
    m = Read();
    EXPECT_EQ(m.status, 0);
    EXPECT_FALSE(m.start);
    EXPECT_EQ(m.trnNum, 0);
    EXPECT_EQ(m.opvCnt, 2);
    EXPECT_EQ(g_ConsoleIdle, 1);
    EXPECT_EQ(monitor.Title(), " ОПОВЕЩЕНИЕ ЗАВЕРШЕНО ");
    EXPECT_NE(monitor.Summary().find("ВСЕГО    : 3\r\nОПОВЕЩЕНО: 2\r\nУДАЛЕНО  : 1\r\n"), std::string::npos)
        << monitor.Summary();
    const std::string text = ReportText(folder);
    EXPECT_NE(text.find("Время окончания оповещения: "), std::string::npos) << text;
    EXPECT_NE(text.find("Количество абонентов: 3 \r\n"), std::string::npos) << text;
    ASSERT_FALSE(monitor.ExportName().empty());
    EXPECT_TRUE(std::filesystem::exists(monitor.ExportName() + ".wav"));
    // The exported text counts in the console's words.
    const std::string exported = cp::Cp1251ToUtf8(testutil::ReadFile(monitor.ExportName() + ".txt"));
    EXPECT_NE(exported.find("Оповещено :          2\r\nНеповещено:          1\r\n"), std::string::npos) << exported;
    // The acknowledgement returns the executor to waiting; a later tick finds nothing more.
    Tick();
    EXPECT_EQ(exec->GetState(), CRemoteStartExecutor::STATE_WAITING);
    EXPECT_EQ(monitor.Check(Clock::Now()), CConsoleMonitor::Event::None);
}

// The mailbox is free only with the executor ready and nothing requested,
// taken or finished; otherwise the job stays prepared and the mailbox as it was.
TEST_F(ConsoleCoreTest, AJobIsHandedOverOnlyToAFreeMailbox) {
    struct Case {
        const char* what;
        bool ready, start, startOk;
        long status;
    };
    const Case cases[] = {
        {"executor closed", false, false, false, 0},
        {"start requested", true, true, false, 0},
        {"taken", true, false, true, 1},
        {"running", true, true, true, 1},
        {"finished, not acknowledged", true, false, false, 2},
    };
    AddListOf(1, {Sub("Первый", "2000001")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Edit([&](CFoxTblExtstart& t) {
            t.m_Name_opv = "2701010000";
            t.m_Ready = c.ready;
            t.m_Start = c.start;
            t.m_Start_ok = c.startOk;
            t.m_Status = c.status;
        });
        Clock::Advance(60000);
        CConsoleJob job(g_strRootDir);
        ASSERT_EQ(Prepare(job, 1), CConsoleJob::Result::Prepared);
        boxes.Clear();
        EXPECT_FALSE(CConsoleJob::HandOver(job.JobName()));
        EXPECT_TRUE(boxes.Contains(CConsoleJob::kBusy));
        const Mailbox m = Read();
        EXPECT_EQ(m.name, "2701010000");
        EXPECT_EQ(m.start, c.start);
        EXPECT_EQ(m.status, c.status);
        // Kept: the job's table and message are there for a later hand-over.
        EXPECT_EQ(Rows(g_strJobFolder).size(), 1u);
        EXPECT_TRUE(std::filesystem::exists(NotificationJob::SoundPath(g_strJobFolder)));
    }
}

// The name written at preparation is checked again when the start is
// requested: a job another console handed over in between is left alone.
TEST_F(ConsoleCoreTest, TheStartRequestIsSetOnlyForTheJobInTheMailbox) {
    AddListOf(1, {Sub("Первый", "2000001")});
    ASSERT_TRUE(exec->Open());
    CConsoleJob job(g_strRootDir);
    ASSERT_EQ(Prepare(job, 1), CConsoleJob::Result::Prepared);
    ASSERT_TRUE(CConsoleJob::HandOver(job.JobName()));
    Edit([](CFoxTblExtstart& t) { t.m_Name_opv = "2701010000"; });
    CConsoleMonitor monitor;
    ASSERT_TRUE(monitor.Open(g_strJobFolder, true));
    EXPECT_FALSE(monitor.MarkRemoteStart(Clock::Now()));
    EXPECT_FALSE(Read().start);
    EXPECT_EQ(g_ConsoleIdle, 1);
}

// The monitor finishes a job only when the mailbox names it and it set the
// start request itself; a job only opened for viewing never acknowledges an end.
TEST_F(ConsoleCoreTest, TheMonitorFinishesOnlyItsOwnJob) {
    AddListOf(1, {Sub("Первый", "2000001")});
    CConsoleJob job(g_strRootDir);
    ASSERT_EQ(Prepare(job, 1), CConsoleJob::Result::Prepared);
    const std::string folder = g_strJobFolder;
    const std::string before = ReportText(folder);
    auto finishedWith = [&](const std::string& name) {
        Edit([&](CFoxTblExtstart& t) {
            t.m_Name_opv = name;
            t.m_Status = EXTSTART_FINISHED;
            t.m_Ready = true;
        });
    };
    {
        SCOPED_TRACE("opened for viewing");
        CConsoleMonitor viewer;
        ASSERT_TRUE(viewer.Open(folder, false));
        finishedWith(job.JobName());
        EXPECT_EQ(viewer.Check(Clock::Now()), CConsoleMonitor::Event::None);
        EXPECT_EQ(Read().status, EXTSTART_FINISHED);
    }
    {
        SCOPED_TRACE("the mailbox names another job");
        Edit([&](CFoxTblExtstart& t) {
            t.m_Name_opv = job.JobName();
            t.m_Status = 0;
        });
        CConsoleMonitor monitor;
        ASSERT_TRUE(monitor.Open(folder, true));
        ASSERT_TRUE(monitor.MarkRemoteStart(Clock::Now()));
        finishedWith("2701010000");
        EXPECT_EQ(monitor.Check(Clock::Now()), CConsoleMonitor::Event::None);
        EXPECT_EQ(Read().status, EXTSTART_FINISHED);
        EXPECT_EQ(ReportText(folder), before) << "no end lines for another job";
        // Its own end is taken.
        finishedWith(job.JobName());
        EXPECT_EQ(monitor.Check(Clock::Now()), CConsoleMonitor::Event::Finished);
        EXPECT_EQ(Read().status, 0);
    }
}

TEST_F(ConsoleCoreTest, AMessageThatCannotBeCopiedIsToldAndTheJobIsNotHandedOver) {
    AddListOf(1, {Sub("Первый", "2000001")}, "missing.wav");
    CConsoleJob job(g_strRootDir);
    EXPECT_EQ(Prepare(job, 1), CConsoleJob::Result::CopyFailed);
    EXPECT_TRUE(boxes.Contains(CConsoleJob::kCopyFailed));
    EXPECT_FALSE(job.JobName().empty());
    EXPECT_EQ(Read().name, "");
}

// Names from the register that would become paths outside their folders are refused.
TEST_F(ConsoleCoreTest, UnsafeNamesOfAListAreRefused) {
    for (const std::pair<const char*, const char*>& names :
         {std::pair{"../SP000001", "msg.wav"}, std::pair{"SP000001", "../dbfs/abonent.dbf"}}) {
        SCOPED_TRACE(names.first + std::string(" ") + names.second);
        CFoxTblOpovesh t;
        ASSERT_TRUE(t.Open(data.Dir("dbfs/opovesh.dbf")));
        ASSERT_TRUE(t.Blank());
        t.m_Spisname = "Плохой";
        t.m_Dbfname = names.first;
        t.m_Filename = names.second;
        ASSERT_TRUE(t.Append());
        const long record = t.RecNo();
        t.Close();
        CConsoleJob job(g_strRootDir);
        EXPECT_EQ(Prepare(job, record), CConsoleJob::Result::BadList);
        EXPECT_TRUE(job.JobName().empty());
    }
    EXPECT_FALSE(CConsoleJob::HandOver("../x"));
    EXPECT_EQ(Read().name, "");
}

TEST_F(ConsoleCoreTest, AStopWithdrawsTheRequestAndWritesTheStopLines) {
    AddListOf(1, {Sub("Первый", "2000001"), Sub("Второй", "2000002")});
    ASSERT_TRUE(exec->Open());
    CConsoleJob job(g_strRootDir);
    ASSERT_EQ(Prepare(job, 1), CConsoleJob::Result::Prepared);
    ASSERT_TRUE(CConsoleJob::HandOver(job.JobName()));
    CConsoleMonitor monitor;
    ASSERT_TRUE(monitor.Open(g_strJobFolder, true));
    ASSERT_TRUE(monitor.MarkRemoteStart(Clock::Now()));
    Tick();
    EXPECT_EQ(exec->GetState(), CRemoteStartExecutor::STATE_RUNNING);
    ASSERT_EQ(monitor.Stop(Clock::Now()), CConsoleMonitor::Event::Stopped);
    EXPECT_FALSE(Read().start);
    EXPECT_EQ(g_ConsoleIdle, 1);
    // The monitor watches on until the executor has taken the stop.
    EXPECT_TRUE(monitor.Watching());
    Tick();
    EXPECT_EQ(exec->GetState(), CRemoteStartExecutor::STATE_WAITING);
    EXPECT_EQ(monitor.Check(Clock::Now()), CConsoleMonitor::Event::None);
    EXPECT_FALSE(monitor.Watching());
    EXPECT_NE(ReportText(g_strJobFolder).find("ОПОВЕЩЕНИЕ ОСТАНОВЛЕНО \r\n"), std::string::npos);
    EXPECT_EQ(monitor.Statistics(), "ВСЕГО    : 2\nОПОВЕЩЕНО: 0\nУДАЛЕНО  : 0\n");
}

// A console killed during a job: the next start finds the job in the mailbox
// and takes its end as if it had never gone.
TEST_F(ConsoleCoreTest, AConsoleStartedAgainFollowsItsJobToTheEnd) {
    AddListOf(1, {Sub("Первый", "2000001"), Sub("Второй", "2000002")});
    ASSERT_TRUE(exec->Open());
    CConsoleJob job(g_strRootDir);
    ASSERT_EQ(Prepare(job, 1), CConsoleJob::Result::Prepared);
    const std::string folder = g_strJobFolder;
    ASSERT_TRUE(CConsoleJob::HandOver(job.JobName()));
    {
        CConsoleMonitor killed;
        ASSERT_TRUE(killed.Open(folder, true));
        ASSERT_TRUE(killed.MarkRemoteStart(Clock::Now()));
    }
    EXPECT_EQ(CConsoleMonitor::ResumableJob(g_strRootDir), folder) << "requested";
    for (int i = 0; i < 20 && Read().status != EXTSTART_FINISHED; ++i) {
        FinishAll([](const std::string&) { return CALL_RESULT_NOTIFIED; });
        Tick();
        if (i == 0) {
            EXPECT_EQ(CConsoleMonitor::ResumableJob(g_strRootDir), folder) << "running";
        }
    }
    ASSERT_EQ(Read().status, EXTSTART_FINISHED);
    g_ConsoleIdle = 1;
    ASSERT_EQ(CConsoleMonitor::ResumableJob(g_strRootDir), folder) << "finished, not acknowledged";
    CConsoleMonitor monitor;
    ASSERT_TRUE(monitor.Resume(folder));
    EXPECT_EQ(g_ConsoleIdle, 0);
    EXPECT_EQ(monitor.Check(Clock::Now()), CConsoleMonitor::Event::Finished);
    EXPECT_EQ(Read().status, 0);
    EXPECT_NE(ReportText(folder).find("Количество абонентов: 2 \r\n"), std::string::npos);
    EXPECT_EQ(CConsoleMonitor::ResumableJob(g_strRootDir), "") << "ended";
    // Another console's job (without this console's head) is never taken over.
    Edit([](CFoxTblExtstart& t) { t.m_Start = true; });
    std::filesystem::remove(NotificationJob::ReportTextPath(folder));
    NotificationJob::WriteHead(folder, "Чужой", false, Clock::Now());
    EXPECT_EQ(CConsoleMonitor::ResumableJob(g_strRootDir), "");
}

// Dovrel killed during a job and started again: its executor opens afresh and
// drops the request. The monitor sees it, puts the rows cut off in a call back
// in the queue, and hands the job over again; what was written stays.
TEST_F(ConsoleCoreTest, AJobTheExecutorDroppedIsQueuedAgainAndHandedOverOnceMore) {
    AddListOf(1, {Sub("Первый", "2000001"), Sub("Второй", "2000002"), Sub("Третий", "2000003"),
                  Sub("Четвёртый", "2000004"), Sub("Пятый", "2000005")});
    ASSERT_TRUE(exec->Open());
    CConsoleJob job(g_strRootDir);
    ASSERT_EQ(Prepare(job, 1), CConsoleJob::Result::Prepared);
    const std::string folder = g_strJobFolder;
    ASSERT_TRUE(CConsoleJob::HandOver(job.JobName()));
    CConsoleMonitor monitor;
    ASSERT_TRUE(monitor.Open(folder, true));
    ASSERT_TRUE(monitor.MarkRemoteStart(Clock::Now()));
    Tick();  // four calls on four lines
    ASSERT_EQ(lines.open.size(), 4u);
    lines.Finish(lines.open.front().cookie, CALL_RESULT_NOTIFIED);
    Tick();  // that outcome written, the fifth row called
    EXPECT_EQ(monitor.Check(Clock::Now()), CConsoleMonitor::Event::Progress);
    // Dovrel is gone with four calls open; the next one opens its executor afresh.
    exec.reset();
    lines.ResetLines();  // the new process finds its lines free
    exec = std::make_unique<CRemoteStartExecutor>(&lines);
    ASSERT_TRUE(exec->Open());
    EXPECT_EQ(monitor.Check(Clock::Now()), CConsoleMonitor::Event::Dropped);
    EXPECT_EQ(g_ConsoleIdle, 1);
    EXPECT_TRUE(monitor.CanHandOverAgain());
    int done = 0;
    for (const Row& r : Rows(folder)) {
        EXPECT_NE(r.ochered, OPOV_QUEUE_CALLING) << r.number1;
        if (r.ochered == OPOV_QUEUE_DONE) ++done;
    }
    EXPECT_EQ(done, 1) << "the outcome written before stays";
    EXPECT_NE(ReportText(folder).find("ОПОВЕЩЕНИЕ ОСТАНОВЛЕНО"), std::string::npos);

    ASSERT_TRUE(monitor.HandOverAgain());
    EXPECT_TRUE(monitor.Pending());
    ASSERT_TRUE(monitor.MarkRemoteStart(Clock::Now()));
    CConsoleMonitor::Event event = CConsoleMonitor::Event::None;
    for (int i = 0; i < 20 && event != CConsoleMonitor::Event::Finished; ++i) {
        FinishAll([](const std::string&) { return CALL_RESULT_NOTIFIED; });
        Tick();
        event = monitor.Check(Clock::Now());
    }
    ASSERT_EQ(event, CConsoleMonitor::Event::Finished) << [&] {
        std::string out = "state " + std::to_string(exec->GetState()) + " status " + std::to_string(Read().status) +
                          " start " + std::to_string(Read().start) + " calls " + std::to_string(lines.calls.size());
        for (const Row& r : Rows(folder)) out += " " + r.number1 + ":" + std::to_string(r.ochered);
        return out;
    }();
    for (const Row& r : Rows(folder)) EXPECT_EQ(r.ochered, OPOV_QUEUE_DONE) << r.number1;
    EXPECT_NE(monitor.Summary().find("ОПОВЕЩЕНО: 5"), std::string::npos) << monitor.Summary();
}

// Start-up: the write test of "zvuk" refuses a root without it; the exit logs the running time.
TEST_F(ConsoleCoreTest, TheStartUpRefusesARootWithoutZvukAndTheExitLogsItsLines) {
    {
        CConsoleApp app;
        app.m_nSoundSettleMs = 0;
        // Not "Brenvik": other runs of the suite, or an operator, may run two of those.
        app.m_strInstanceName = "no-such-program-for-this-test";
        ASSERT_TRUE(app.InitInstance({root.Root()}));
        EXPECT_TRUE(std::filesystem::exists(data.Dir("zvuk/tmp.bum")));
        EXPECT_TRUE(boxes.Texts().empty());
        // The sound threads run from start-up to the exit, which ends every one of them.
        ASSERT_TRUE(app.SoundThreads().Started());
        EXPECT_NE(dynamic_cast<CPlayMMSound*>(app.SoundThreads().FilePlayerThread()), nullptr);
        EXPECT_FALSE(app.SoundThreads().Recorder()->HasEnded());
        EXPECT_EQ(app.ExitInstance(), 0);
        EXPECT_FALSE(app.SoundThreads().Started());
    }
    std::filesystem::remove_all(data.Dir("zvuk"));
    CConsoleApp app;
    EXPECT_FALSE(app.InitInstance({root.Root()}));
    EXPECT_FALSE(app.SoundThreads().Started());
    EXPECT_TRUE(boxes.Contains(CConsoleApp::kNoAccess));
    EXPECT_EQ(app.ExitInstance(), console_exit::kNoWriteAccess);
    const std::string log = cp::Cp1251ToUtf8(testutil::ReadFile(data.Dir("LOG/" + g_ConsoleLog.FileNameFor(Clock::Now()))));
    EXPECT_NE(log.find("Приложение Brenvik запущено"), std::string::npos) << log;
    EXPECT_NE(log.find("Приложение Brenvik проработало: 00:00:00"), std::string::npos) << log;
    EXPECT_NE(log.find("Приложение Brenvik остановлено"), std::string::npos) << log;
}

TEST(ConsoleAppText, TheRunningTimeLine) {
    EXPECT_EQ(CConsoleApp::RunningTimeLogText(24 * 3600), "Приложение Brenvik проработало: 24:00:00");
    EXPECT_EQ(CConsoleApp::RunningTimeLogText(25 * 3600 + 61), "Приложение Brenvik проработало: 1 дней 01:01:01");
    EXPECT_EQ(CConsoleApp::RunningTimeLogText(59), "Приложение Brenvik проработало: 00:00:59");
}

}  // namespace
