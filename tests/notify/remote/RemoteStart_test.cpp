// The remote-start executor as the console sees it through the mailbox: taking
// a job, the heartbeat, the notified count, the end, the stop, refused names.
// The executor, its mailbox and lines of the test's own come from
// RemoteStartRig.h; the two-process test runs the real program on the simulator.
#include <filesystem>

#include "notify/RemoteStartRig.h"
#include "platform/PathResolver.h"

namespace {
using namespace remotetest;

// Adds only the console's hand-over and the folder-to-name step to ExecutorTest; the executor,
// mailbox access, fake lines, boxes and clock are the base's.
class RemoteStartTest : public ExecutorTest {
protected:
    // The console hands a job over: the name, then the start request with opv_cnt 0.
    void HandOver(const std::string& name) {
        // The name and the start are two separate edits, as the console's own Run writes them, so
        // the executor may see the name before the start flag is set.
        Edit([&](CFoxTblExtstart& t) { t.m_Name_opv = name; });
        Edit([&](CFoxTblExtstart& t) {
            t.m_Start = true;
            t.m_Opv_cnt = 0;
        });
    }
    // The mailbox carries only the folder's last component, never a path; names with separators or
    // parents are refused (see the refused-names test).
    static std::string NameOf(const std::string& folder) { return path::FileName(folder); }
};

// A stale request left in the mailbox must not survive Open: start, startOk, status and trnNum are
// cleared and ready is set, so the console can hand over afresh.
TEST_F(RemoteStartTest, OpeningDropsAnEarlierRequestAndSaysItIsReady) {
    Edit([](CFoxTblExtstart& t) {
        t.m_Name_opv = "2703051400";
        t.m_Start = true;
        t.m_Start_ok = true;
        t.m_Status = 2;
        t.m_Trn_num = 77;
    });
    ASSERT_TRUE(exec->Open());
    const Mailbox m = Read();
    EXPECT_TRUE(m.ready);
    EXPECT_FALSE(m.start);
    EXPECT_FALSE(m.startOk);
    EXPECT_EQ(m.status, 0);
    EXPECT_EQ(m.trnNum, 0);
    // One tick with no request leaves the executor waiting, with the fake clock's time in the red
    // status text and nothing dialled.
    Tick();
    EXPECT_EQ(exec->GetState(), CRemoteStartExecutor::STATE_WAITING);
    EXPECT_EQ(exec->GetText(CRemoteStartExecutor::TEXT_STATUS), "Ожидание дистанционного запуска оповещения 14:07:01");
    EXPECT_TRUE(exec->StatusRed());
    EXPECT_TRUE(lines.calls.empty());

    // Exit clears ready, so the console no longer sees the executor as free.
    exec->Exit();
    EXPECT_FALSE(Read().ready);
}

// A whole job as the console runs it, then a second one.
TEST_F(RemoteStartTest, AJobRunsToItsEndThroughTheMailboxAndTheNextIsTaken) {
    ASSERT_TRUE(exec->Open());
    JobSettings js;
    // The criterion asks for a code and the first row has one, yet no call carries a code: the
    // executor dials without asking for it.
    js.kritOpov = OPOV_CRIT_CODE;
    const std::string folder =
        StartJob({Sub("Первый", "2000001", "", "", "123"), Sub("Второй", "2000002"), Sub("Третий", "2000003"),
                  Sub("Четвёртый", "2000004"), Sub("Пятый", "2000005"), Sub("Шестой", "2000006")},
                 js);
    ASSERT_FALSE(folder.empty());
    const std::string reportBefore = ReportText(folder);
    // Cleared so that the check below proves the executor sets the job folder itself when it takes
    // the job.
    g_strJobFolder.clear();
    HandOver(NameOf(folder));

    Tick();
    Mailbox m = Read();
    EXPECT_TRUE(m.start);
    EXPECT_TRUE(m.startOk);
    EXPECT_EQ(m.status, 1);
    EXPECT_EQ(exec->GetState(), CRemoteStartExecutor::STATE_RUNNING);
    EXPECT_EQ(exec->GetText(CRemoteStartExecutor::TEXT_STATUS), "ВНИМАНИЕ! Идет оповещение !");
    EXPECT_EQ(g_strJobFolder, folder);
    // Four lines: four calls, one heartbeat for the pass.
    EXPECT_EQ(lines.calls.size(), 4u);
    EXPECT_EQ(m.trnNum, 1);
    for (const auto& c : lines.calls) EXPECT_EQ(c.code, "") << "the executor never asks for a code";

    // 2000001/2 notified, 3 busy (3 tries), 4 hangs up (counted: 3 tries), 5 no answer,
    // 6 wrong code (no verdict here: called again).
    std::map<std::string, int> tries;
    // tries counts each number's calls; 2000006 is wrong-code only on its first call and notified
    // on the second, so it ends at 2, while 2000003 stays busy until its third try removes it.
    auto outcome = [&](const std::string& number) {
        const int n = ++tries[number];
        if (number == "2000003") return CALL_RESULT_BUSY;
        if (number == "2000004") return CALL_RESULT_HUNG_UP;
        if (number == "2000005") return CALL_RESULT_NO_ANSWER;
        if (number == "2000006") return n == 1 ? CALL_RESULT_WRONG_CODE : CALL_RESULT_NOTIFIED;
        return CALL_RESULT_NOTIFIED;
    };
    long lastBeat = m.trnNum;
    bool beatMoved = false, countMoved = false;
    // At most 60 rounds; each round finishes every open call with its scripted outcome, then
    // ticks. beatMoved records a rise of the heartbeat, countMoved a nonzero count seen while
    // status was still 1.
    for (int i = 0; i < 60 && exec->GetState() == CRemoteStartExecutor::STATE_RUNNING; ++i) {
        FinishAll(outcome);
        Tick();
        m = Read();
        beatMoved = beatMoved || m.trnNum > lastBeat;
        countMoved = countMoved || (m.opvCnt > 0 && m.status == 1);
        lastBeat = m.trnNum;
    }
    EXPECT_TRUE(beatMoved);
    EXPECT_TRUE(countMoved);
    ASSERT_EQ(exec->GetState(), CRemoteStartExecutor::STATE_FINISHED);
    m = Read();
    EXPECT_EQ(m.status, 2);
    EXPECT_FALSE(m.start);
    EXPECT_FALSE(m.startOk);
    // Three notified (2000001, 2000002, 2000006 on its second call); busy, hung up and no answer
    // are the three removed.
    EXPECT_EQ(m.opvCnt, 3);
    EXPECT_TRUE(m.ready);
    EXPECT_EQ(exec->GetText(CRemoteStartExecutor::TEXT_STATUS).rfind("Оповещение окончено (", 0), 0u);
    EXPECT_EQ(exec->GetText(CRemoteStartExecutor::TEXT_TOTAL), "");
    EXPECT_EQ(exec->GetText(CRemoteStartExecutor::TEXT_NOTIFIED), "ОПОВЕЩЕНО: 3");
    EXPECT_EQ(exec->GetText(CRemoteStartExecutor::TEXT_REMOVED), "УДАЛЕНО  : 3");
    EXPECT_FALSE(exec->StatusRed());
    EXPECT_EQ(tries["2000003"], 3);
    EXPECT_EQ(tries["2000006"], 2);
    const std::vector<Row> rows = Rows(folder);
    ASSERT_EQ(rows.size(), 6u);
    // No row is left with a queue below 8, so none is still waiting to be called.
    for (const Row& r : rows) EXPECT_GE(r.ochered, 8) << r.number1;
    // The console writes "report.txt"; the executor speaks to no line-selection unit.
    EXPECT_EQ(ReportText(folder), reportBefore);
    EXPECT_TRUE(boxes.Texts().empty());

    // Finished until the console has read the end.
    Tick();
    EXPECT_EQ(exec->GetState(), CRemoteStartExecutor::STATE_FINISHED);
    Edit([](CFoxTblExtstart& t) {
        t.m_Status = 0;
        t.m_Start = false;
        t.m_Trn_num = 0;
    });
    Tick();
    EXPECT_EQ(exec->GetState(), CRemoteStartExecutor::STATE_WAITING);
    EXPECT_EQ(exec->GetText(CRemoteStartExecutor::TEXT_NOTIFIED), "");

    // The next job.
    Clock::Advance(60000);
    const std::string second = StartJob({Sub("Седьмой", "2000007")});
    ASSERT_FALSE(second.empty());
    ASSERT_NE(second, folder);
    HandOver(NameOf(second));
    Tick();
    EXPECT_EQ(Read().status, 1);
    FinishAll([](const std::string&) { return CALL_RESULT_NOTIFIED; });
    Tick();
    m = Read();
    EXPECT_EQ(m.status, 2);
    EXPECT_EQ(m.opvCnt, 1);
    // The count is 1, not 4: the console's hand-over wrote opv_cnt 0 for the new job.
    EXPECT_EQ(lines.calls.back().number, "2000007");
}

// Each name is refused: empty, parent-relative, with either separator, absolute, a folder without
// a job table, and a missing one; a refused request has its start flag cleared and nothing is
// dialled.
TEST_F(RemoteStartTest, ARequestIsTakenOnlyForAPlainFolderNameWithAJobTable) {
    ASSERT_TRUE(exec->Open());
    // "report/empty" exists but has no job table; "outside" sits beside report, reachable only as
    // "../outside".
    std::filesystem::create_directories(data.Dir("report/empty"));
    std::filesystem::create_directories(data.Dir("outside"));
    const std::vector<std::string> names = {"", "../outside", "..", "a/b", "a\\b", "/tmp", "empty", "missing"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        HandOver(name);
        Tick();
        const Mailbox m = Read();
        EXPECT_FALSE(m.start);
        EXPECT_FALSE(m.startOk);
        EXPECT_EQ(m.status, 0);
        EXPECT_EQ(exec->GetState(), CRemoteStartExecutor::STATE_WAITING);
    }
    EXPECT_TRUE(lines.calls.empty());
}

TEST_F(RemoteStartTest, TheHeartbeatMovesForAPassWithAFreeLineAndForEachOutcome) {
    // The heartbeat counts up to 10000 and wraps to 0 from there.
    EXPECT_EQ(NextHeartbeat(0), 1);
    EXPECT_EQ(NextHeartbeat(9999), 10000);
    EXPECT_EQ(NextHeartbeat(10000), 0);

    ASSERT_TRUE(exec->Open());
    // Rebuilt over a single fake line, so no second call can start while the first is open.
    CFakeLines one(1);
    exec = std::make_unique<CRemoteStartExecutor>(&one);
    ASSERT_TRUE(exec->Open());
    const std::string folder = StartJob({Sub("А", "2000001"), Sub("Б", "2000002")});
    HandOver(NameOf(folder));
    // Starting at 9999 shows the wrap: the free-line pass gives 10000, the finished outcome wraps
    // to 0, and the next pass with the freed line gives 1.
    Edit([](CFoxTblExtstart& t) { t.m_Trn_num = 9999; });
    Tick();  // a free line: 10000, one call
    EXPECT_EQ(Read().trnNum, 10000);
    Tick();  // the only line is busy: no heartbeat
    Tick();
    EXPECT_EQ(Read().trnNum, 10000);
    // The open call's cookie identifies it; finishing it as notified frees the only line.
    ASSERT_TRUE(one.Finish(one.open.at(0).cookie, CALL_RESULT_NOTIFIED));
    Tick();  // the outcome (0), then a free line (1)
    EXPECT_EQ(Read().trnNum, 1);
    EXPECT_EQ(Read().opvCnt, 1);
}

// The console clears start in mid-job: the lines are reset once, status and startOk go back to 0,
// and the rows keep their calling queue and status rather than getting outcomes.
TEST_F(RemoteStartTest, TheConsolesStopReturnsToWaitingAndTheRowsKeepTheirQueues) {
    ASSERT_TRUE(exec->Open());
    const std::string folder = StartJob({Sub("А", "2000001"), Sub("Б", "2000002")});
    HandOver(NameOf(folder));
    Tick();
    ASSERT_EQ(lines.open.size(), 2u);
    Edit([](CFoxTblExtstart& t) { t.m_Start = false; });
    Tick();
    EXPECT_EQ(exec->GetState(), CRemoteStartExecutor::STATE_WAITING);
    EXPECT_EQ(lines.resets, 1);
    const Mailbox m = Read();
    EXPECT_EQ(m.status, 0);
    EXPECT_FALSE(m.startOk);
    EXPECT_FALSE(m.start);
    for (const Row& r : Rows(folder)) {
        EXPECT_EQ(r.ochered, OPOV_QUEUE_CALLING);
        EXPECT_EQ(r.status, OPOV_STATUS_CALLING);
    }
    // One more tick proves nothing is redialled after the stop.
    Tick();
    EXPECT_EQ(lines.calls.size(), 2u) << "nothing dialled after the stop";
}

// A number of 4 characters or fewer (the executor's fixed bound) that no line
// behind a mini exchange can ever dial is not notified, with status 4; the
// other rows are called and the job ends.
TEST_F(RemoteStartTest, AShortNumberNoLineCanDialEndsNotNotifiedAndTheJobEnds) {
    // Five rounds with every call notified are enough: "1234" is never dialled and is removed with
    // status NO_DIAL_TONE, and "12345" is called once.
    ASSERT_TRUE(exec->Open());
    const std::string folder = StartJob({Sub("Короткий", "1234"), Sub("Длинный", "12345")});
    HandOver(NameOf(folder));
    for (int i = 0; i < 5; ++i) {
        FinishAll([](const std::string&) { return CALL_RESULT_NOTIFIED; });
        Tick();
    }
    EXPECT_EQ(exec->GetState(), CRemoteStartExecutor::STATE_FINISHED);
    ASSERT_EQ(lines.calls.size(), 1u);
    EXPECT_EQ(lines.calls[0].number, "12345");
    const std::vector<Row> rows = Rows(folder);
    EXPECT_EQ(rows[0].status, OPOV_STATUS_NO_DIAL_TONE);
    EXPECT_EQ(rows[0].ochered, OPOV_QUEUE_REMOVED);
}

TEST_F(RemoteStartTest, AMissingMessageIsToldOnceAtATimeAndNothingIsDialled) {
    ASSERT_TRUE(exec->Open());
    const std::string folder = StartJob({Sub("А", "2000001")});
    // The job's message file is removed, so the executor has nothing to play.
    std::filesystem::remove(NotificationJob::SoundPath(folder));
    HandOver(NameOf(folder));
    // While the box is open its loop runs the timer: those ticks do nothing.
    int nested = 0;
    // The responder ticks the executor while the box is open, as a modal loop would; that nested
    // tick must neither show a second box nor dial, so both counts stay at 1.
    boxes.SetResponder([&](const MessageBoxRequest&) {
        ++nested;
        exec->Tick();
        return IDOK;
    });
    Tick();
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(nested, 1);
    EXPECT_TRUE(boxes.Contains("Файл оповещения не найден"));
    EXPECT_TRUE(lines.calls.empty());
    // The executor stays running after the box is closed, with nothing dialled.
    EXPECT_EQ(exec->GetState(), CRemoteStartExecutor::STATE_RUNNING);
}

}  // namespace

// The window: the command's check of the mailbox, the texts and colour it shows, "Отменить".
#include <QLabel>
#include <QPushButton>

#include "notify/remote/DlgRemouteAlarm.h"

namespace {
using namespace runtest;

// JobTest supplies the boxes and the data folders used here.
class RemoteAlarmWindowTest : public JobTest {};

TEST_F(RemoteAlarmWindowTest, WithoutAMailboxTheCommandOnlySaysSo) {
    // With no mailbox file, Start shows kNoMailbox and returns no window.
    EXPECT_EQ(CDlgRemouteAlarm::Start(nullptr), nullptr);
    EXPECT_TRUE(boxes.Contains(CRemoteStartExecutor::kNoMailbox));
}

TEST_F(RemoteAlarmWindowTest, TheWindowShowsTheExecutorAndCancelClosesIt) {
    // The window opens this mailbox, so it must exist before OnInitDialog.
    ASSERT_TRUE(CFoxTblExtstart::CreateMailbox(data.Dir("dbfs/extstart.dbf")));
    CFakeLines lines(2);
    CDlgRemouteAlarm dlg(nullptr, &lines);
    ASSERT_TRUE(dlg.OnInitDialog());
    // One OnTimer drives one executor tick; the red colour "250, 0, 0" on label static1133 is the
    // waiting status's red.
    dlg.OnTimer();
    EXPECT_TRUE(dlg.LabelText(CRemoteStartExecutor::TEXT_STATUS).startsWith("Ожидание дистанционного запуска оповещения"));
    EXPECT_TRUE(dlg.findChild<QLabel*>("static1133")->styleSheet().contains("250, 0, 0"));
    CFoxTblExtstart t;
    // A second handle reads ready as the console would; Goto(1) after the click rereads the
    // record.
    ASSERT_TRUE(t.Open(data.Dir("dbfs/extstart.dbf"), UM_DELE | UM_RDWR));
    ASSERT_TRUE(t.Goto(1));
    EXPECT_NE(t.m_Ready.GetLng(), 0);
    QPushButton* cancel = nullptr;
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        if (b->text() == "Отменить") cancel = b;
    ASSERT_NE(cancel, nullptr);
    // Cancel clears ready and rejects the dialog.
    cancel->click();
    ASSERT_TRUE(t.Goto(1));
    EXPECT_EQ(t.m_Ready.GetLng(), 0);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

// Destroying the window without Cancel still clears ready and resets the lines once.
TEST_F(RemoteAlarmWindowTest, TheProgramEndingWithTheWindowOpenClearsReady) {
    ASSERT_TRUE(CFoxTblExtstart::CreateMailbox(data.Dir("dbfs/extstart.dbf")));
    CFakeLines lines(2);
    {
        CDlgRemouteAlarm dlg(nullptr, &lines);
        ASSERT_TRUE(dlg.OnInitDialog());
    }
    CFoxTblExtstart t;
    ASSERT_TRUE(t.Open(data.Dir("dbfs/extstart.dbf"), UM_DELE | UM_RDWR));
    ASSERT_TRUE(t.Goto(1));
    EXPECT_EQ(t.m_Ready.GetLng(), 0);
    EXPECT_EQ(lines.resets, 1);
}

}  // namespace
