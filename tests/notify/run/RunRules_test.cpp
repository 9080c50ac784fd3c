// The rules of a run: every outcome code, the retry limits with their VIP
// raises and the fall-back to the second number, the queue order, the end of a
// job, stop and continue, and the sound forms (no outcome dropped, outcomes of
// another job dropped, a device failure back to queue 2, the job's own message).
#include <algorithm>

#include "RunRig.h"
#include "platform/DayLog.h"
#include "platform/FileSys.h"
#include "platform/PathResolver.h"

namespace {
using namespace runtest;

struct LimitCase {
    const char* name;
    RetryLimits limits;
    bool vip;
    std::string number2;
    int krit;
    std::function<int(int attempt)> outcome;  // by attempt, 1-based
    int calls;                                // calls placed before the job ends (or the cap)
    Row row;                                  // the row at the end
};

RetryLimits Limits(int busy, int noAnswer, int hungUp, int wrongCode) {
    RetryLimits l;
    l.busy = busy;
    l.noAnswer = noAnswer;
    l.hungUp = hungUp;
    l.wrongCode = wrongCode;
    return l;
}

std::function<int(int)> Always(int code) {
    return [code](int) { return code; };
}
std::function<int(int)> ThenAnswer(int code, int times) {
    return [code, times](int a) { return a <= times ? code : CALL_RESULT_NOTIFIED; };
}

class RunRulesTest : public RunTest {};

TEST_F(RunRulesTest, EveryOutcomeWithItsLimit) {
    const LimitCase cases[] = {
        {"answered", Limits(3, 3, 3, 1), false, "", 0, Always(1), 1, {"2001001", "", 9, 8, 0, 0, 0, 0, true}},
        {"busy three times, limit 3", Limits(3, 3, 3, 1), false, "", 0, Always(2), 3, {"2001001", "", 8, 2, 3, 0, 0, 0}},
        {"busy, then the second number answers", Limits(3, 3, 3, 1), false, "3001001", 0, ThenAnswer(2, 3), 4,
         {"3001001", "", 9, 8, 0, 0, 0, 0, true}},
        {"busy on both numbers", Limits(3, 3, 3, 1), false, "3001001", 0, Always(2), 6, {"3001001", "", 8, 2, 3}},
        {"VIP busy: limit 3 raised to 10", Limits(3, 3, 3, 1), true, "", 0, Always(2), 10, {"2001001", "", 8, 2, 10, 0, 0, 0, false, true}},
        {"no answer, limit 2", Limits(3, 2, 3, 1), false, "", 0, Always(3), 2, {"2001001", "", 8, 3, 0, 2}},
        {"VIP no answer: no limit becomes 5", Limits(3, 0, 3, 1), true, "", 0, Always(3), 5, {"2001001", "", 8, 3, 0, 5, 0, 0, false, true}},
        {"hung up, criterion pick-up: notified", Limits(3, 3, 3, 1), false, "", 0, Always(6), 1, {"2001001", "", 9, 8, 0, 0, 0, 0, true}},
        {"hung up, criterion heard, limit 2", Limits(3, 3, 2, 1), false, "", 1, Always(6), 2, {"2001001", "", 8, 6, 0, 0, 2}},
        {"hung up twice, then heard", Limits(3, 3, 0, 1), false, "", 1, ThenAnswer(6, 2), 3, {"2001001", "", 9, 8, 0, 0, 2, 0, true}},
        {"wrong code, limit 1", Limits(3, 3, 3, 1), false, "", 2, Always(10), 1, {"2001001", "", 8, 10, 0, 0, 0, 1}},
        {"VIP wrong code: limit 1 raised to 10", Limits(3, 3, 3, 1), true, "", 2, Always(10), 10, {"2001001", "", 8, 10, 0, 0, 0, 10, false, true}},
        {"wrong code, then the second number; busy keeps its count", Limits(3, 3, 3, 1), false, "3001001", 2,
         [](int a) { return a == 1 ? 2 : a == 2 ? 10 : 1; }, 3, {"3001001", "", 9, 8, 1, 0, 0, 0, true}},
        {"no dial tone and no exchange are retried", Limits(3, 3, 3, 1), false, "", 0,
         [](int a) { return a == 1 ? 4 : a == 2 ? 5 : 1; }, 3, {"2001001", "", 9, 8, 0, 0, 0, 0, true}},
        {"device failure back to queue 2; end of dial and unknown codes count as unanswered", Limits(3, 3, 3, 1), false,
         "", 0, [](int a) { return a == 1 ? 9 : a == 2 ? -1 : a == 3 ? 7 : 1; }, 4, {"2001001", "", 9, 8, 0, 2, 0, 0, true}},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        Clock::Advance(60000);
        lines = CFakeLines(4);
        engine->SetLimits(c.limits);
        Sub s{"Петров", "2001001", c.number2};
        s.vip = c.vip;
        JobSettings js;
        js.kritOpov = c.krit;
        const std::string folder = Run({s}, js, c.vip);
        RunToEnd([&](long, int attempt) { return c.outcome(attempt); });
        EXPECT_FALSE(engine->Running());
        EXPECT_EQ(static_cast<int>(lines.calls.size()), c.calls);
        ExpectRow(RowOf(1), c.row);
    }
}

TEST_F(RunRulesTest, NoLimitRetriesForeverAndCountersStopAt99) {
    engine->SetLimits(Limits(0, 3, 3, 1));
    Run({{"Петров", "2001001"}});
    RunToEnd([](long, int) { return CALL_RESULT_BUSY; }, 120);
    EXPECT_TRUE(engine->Running());
    engine->ApplyCallResults();
    EXPECT_GE(lines.calls.size(), 110u);
    const Row r = RowOf(1);
    EXPECT_EQ(r.ochered, 3);
    EXPECT_EQ(r.zan, 99);
}

TEST_F(RunRulesTest, HungUpLinesGoToTheApplicationLog) {
    std::filesystem::create_directories(root / "LOG");
    engine->SetLimits(Limits(3, 3, 0, 1));
    Sub s{"Петров", "2001001"};
    JobSettings js;
    js.kritOpov = 1;
    Run({s}, js);
    RunToEnd([](long, int a) { return a == 1 ? CALL_RESULT_HUNG_UP : CALL_RESULT_NOTIFIED; });
    const std::string log = cp::Cp1251ToUtf8(testutil::ReadFile(root / ("LOG/" + g_AppLog.FileNameFor(Clock::Now()))));
    EXPECT_NE(log.find("// недослушал........."), std::string::npos);
    EXPECT_NE(log.find("// недослушал 1"), std::string::npos);
}

TEST_F(RunRulesTest, RowsAreCalledByQueueThenByLastUpdate) {
    lines = CFakeLines(1);
    Sub vip{"Вип", "2000000"};
    vip.vip = true;
    // Record order: a, VIP, b, c.
    Run({{"А", "2000001"}, vip, {"Б", "2000002"}, {"В", "2000003"}});
    // The VIP first; a busy row goes behind the waiting ones.
    RunToEnd([](long record, int attempt) { return record == 1 && attempt == 1 ? CALL_RESULT_BUSY : CALL_RESULT_NOTIFIED; });
    EXPECT_EQ(lines.Numbers(), (std::vector<std::string>{"2000000", "2000001", "2000002", "2000003", "2000001"}));
}

TEST_F(RunRulesTest, NumbersThatCannotBeDialled) {
    lines = CFakeLines(1);
    engine->SetLimits(Limits(3, 3, 3, 1));
    // Row 1 has only a second number; row 2 none at all.
    Run({{"А", "", "3001001"}, {"Б", "", ""}});
    Tick();
    EXPECT_EQ(lines.Numbers(), (std::vector<std::string>{"3001001"}));
    EXPECT_EQ(RowOf(1).number1, "3001001");
    EXPECT_EQ(RowOf(1).number2, "");
    lines.Finish(1, CALL_RESULT_NOTIFIED);
    Tick();
    EXPECT_EQ(RowOf(2).ochered, 8);
    EXPECT_EQ(RowOf(2).status, 5);
    Tick();
    EXPECT_FALSE(engine->Running());
}

TEST_F(RunRulesTest, TheExpectedCodeIsTheSubscribersWhenTheCriterionAsksForIt) {
    lines = CFakeLines(3);
    JobSettings js;
    js.kritOpov = 2;
    Run({{"А", "2000001", "", "", "123"}, {"Б", "2000002", "", "", "0"}, {"В", "2000003", "", "", " 42 "}}, js);
    Tick();
    ASSERT_EQ(lines.calls.size(), 3u);
    EXPECT_EQ(lines.calls[0].code, "123");
    EXPECT_EQ(lines.calls[1].code, "");
    EXPECT_EQ(lines.calls[2].code, "42");
    EXPECT_EQ(lines.calls[0].count, 4000);  // the message without its 340-byte head
}

TEST_F(RunRulesTest, NoOutcomeIsDroppedWhenManyComeBetweenTwoTicks) {
    lines = CFakeLines(40);
    std::vector<Sub> subs;
    for (int i = 0; i < 40; ++i) subs.push_back({"А" + std::to_string(i), std::to_string(2000000 + i)});
    Run(subs);
    Tick();
    ASSERT_EQ(lines.open.size(), 40u);
    for (long rec = 1; rec <= 40; ++rec) lines.Finish(rec, CALL_RESULT_NOTIFIED);
    EXPECT_EQ(engine->PendingResults(), 40u);
    Tick();
    for (long rec = 1; rec <= 40; ++rec) EXPECT_EQ(RowOf(rec).ochered, 9) << rec;
    Tick();
    EXPECT_FALSE(engine->Running());
}

TEST_F(RunRulesTest, AnOutcomeOfAnotherJobIsDropped) {
    Run({{"А", "2000001"}});
    Tick();
    const HWND first = engine->ResultWindow();
    const uint64_t firstJob = engine->JobSerial();
    Clock::Advance(60000);
    lines = CFakeLines(4);
    Run({{"Б", "2000002"}});
    Tick();
    EXPECT_NE(engine->ResultWindow(), first);
    // The first job's late outcome: its window is gone, and its identity is not this job's.
    EXPECT_FALSE(PostMessage(first, WM_CALL_RESULT, 3, 1));
    engine->OnCallResult(firstJob, CALL_RESULT_BUSY, 1);
    Tick();
    EXPECT_EQ(RowOf(1).ochered, 1);
    EXPECT_EQ(RowOf(1).status, 7);
}

TEST_F(RunRulesTest, TheEndOfAJob) {
    std::filesystem::create_directories(root / "EXPOPOV");
    settings.Set(kSettingsSection, "Перехват_отбор", "5");
    std::vector<std::string> ended, titles, opened;
    engine->SetHooks({nullptr, [&](const std::string& t) { titles.push_back(t); },
                      [&](const std::string& t) { ended.push_back(t); },
                      [&](const std::string& name) { opened.push_back(name); }});
    const std::string folder = Run({{"А", "2000001"}, {"Б", "2000002"}});
    EXPECT_EQ(g_bOpovRunning, 1);
    EXPECT_EQ(g_NotifyIdle, 0);
    switchCommands.clear();
    Tick();
    lines.Finish(1, CALL_RESULT_NOTIFIED);
    lines.Finish(2, CALL_RESULT_NOTIFIED);
    Clock::Advance(63000);
    Tick();
    EXPECT_FALSE(engine->Running());
    EXPECT_EQ(g_bOpovRunning, 0);
    EXPECT_EQ(g_NotifyIdle, 1);
    EXPECT_EQ(ended, std::vector<std::string>{"Оповещение окончено (1 минут 05 сек)"});
    // The caption's counts on each pass that found a free line, kept without walking the table.
    EXPECT_EQ(titles, (std::vector<std::string>{"Всего 2.   Оповещено 0.   Не оповещено 2.",
                                                "Всего 2.   Оповещено 2.   Не оповещено 0."}));
    EXPECT_EQ(engine->Counts().notified, 2);
    EXPECT_TRUE(boxes.Contains("Оповещение окончено (1 минут 05 сек)"));
    EXPECT_EQ(switchCommands, std::vector<std::string>{"lines off"});
    const std::string text = ReportText(folder);
    EXPECT_NE(text.find("Время окончания оповещения: 05.03.2027  14:08 \r\nПродолжительность оповещения: 1 мин. 05 сек\r\n\r\n" +
                        std::string(80, '-') + "\r\nКоличество абонентов: 2 \r\n"),
              std::string::npos);
    EXPECT_EQ(fsys::ListDir(root / "EXPOPOV").size(), 3u);  // the text, the table, the message
    // The offer to open it for printing, after the end box; OK opens it.
    const std::string name = path::Resolve(root / "EXPOPOV/REP_20270305_140805");
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Texts()[1], "Отчёт успешно сформирован\r\n\r\n" + name + "\r\nОткрыть в текстовом редакторе для печати?");
    EXPECT_EQ(opened, std::vector<std::string>{name});
}

TEST_F(RunRulesTest, StopAndContinue) {
    lines = CFakeLines(2);
    engine->SetLimits(Limits(1, 3, 1, 1));
    JobSettings js;
    js.kritOpov = 1;
    // Rows: busy (removed), hung up (removed), then two calls cut off by the stop.
    const std::string folder = Run({{"А", "2000001"}, {"Б", "2000002"}, {"В", "2000003"}, {"Г", "2000004"}}, js);
    Tick();
    lines.Finish(1, CALL_RESULT_BUSY);
    lines.Finish(2, CALL_RESULT_HUNG_UP);
    Tick();
    ASSERT_EQ(lines.open.size(), 2u);
    engine->Stop();
    EXPECT_FALSE(engine->Running());
    EXPECT_EQ(lines.resets, 1);
    EXPECT_EQ(g_NotifyIdle, 1);
    std::vector<std::pair<long, long>> st;
    for (long rec = 1; rec <= 4; ++rec) st.push_back({RowOf(rec).ochered, RowOf(rec).status});
    EXPECT_EQ(st, (std::vector<std::pair<long, long>>{{8, 2}, {8, 6}, {2, 9}, {2, 9}}));
    ExpectTagsHoldTheirRows(folder);
    EXPECT_NE(ReportText(folder).find("ОПОВЕЩЕНИЕ ОСТАНОВЛЕНО \r\n" + std::string(73, '-') + "\r\n"), std::string::npos);

    // The line-selection unit does not answer and the operator declines: nothing changes.
    settings.Set(kSettingsSection, "Перехват_отбор", "5");
    switchAnswer = "";
    boxes.PushAnswer(IDCANCEL);
    EXPECT_EQ(engine->Continue(), CNotifyRunEngine::ContinueResult::Declined);
    EXPECT_FALSE(engine->Running());
    EXPECT_EQ(RowOf(3).status, 9);
    EXPECT_EQ(switchCommands.back(), "lines on");
    switchAnswer = "OK";

    // Continue restarts the stopped and the busy rows in queue 0, not the one that hung up.
    EXPECT_EQ(engine->Continue(), CNotifyRunEngine::ContinueResult::Continued);
    st.clear();
    for (long rec = 1; rec <= 4; ++rec) st.push_back({RowOf(rec).ochered, RowOf(rec).status});
    EXPECT_EQ(st, (std::vector<std::pair<long, long>>{{0, 0}, {8, 6}, {0, 0}, {0, 0}}));
    EXPECT_EQ(RowOf(1).zan, 0);
    EXPECT_NE(ReportText(folder).find("\r\nОПОВЕЩЕНИЕ ЗАПУЩЕНО ПОВТОРНО\r\nВремя запуска оповещения  : "), std::string::npos);
    RunToEnd([](long, int) { return CALL_RESULT_NOTIFIED; });
    EXPECT_FALSE(engine->Running());
    EXPECT_EQ(RowOf(1).ochered, 9);
    // Nothing left to restart.
    boxes.Clear();
    EXPECT_EQ(engine->Continue(), CNotifyRunEngine::ContinueResult::NothingToRestart);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Оповещение окончено!"});
}

TEST_F(RunRulesTest, AContinuedJobPlaysItsOwnMessageAndAMissingOneIsSaid) {
    const std::string first = Run({{"А", "2000001"}});
    Tick();
    engine->Stop();
    // Another job runs meanwhile with another message.
    Clock::Advance(60000);
    CNotifyRunEngine other(RunPolicy::RunView(), &lines);
    // Reopening the first job: its own "sound.wav", whatever ran before.
    testutil::WriteFile(NotificationJob::SoundPath(first), MessageFile(std::vector<uint8_t>(1234, 9)));
    ASSERT_TRUE(engine->OpenJob(first));
    EXPECT_FALSE(engine->HasSamples());
    EXPECT_EQ(engine->Continue(), CNotifyRunEngine::ContinueResult::Continued);
    EXPECT_TRUE(engine->HasSamples());
    Tick();
    ASSERT_FALSE(lines.calls.empty());
    EXPECT_EQ(lines.calls.back().count, 1234);

    // A message no longer than its head gives no samples: no call, the box instead.
    for (const std::string& bytes : {std::string(), std::string(340, 'x')}) {
        Clock::Advance(60000);
        lines = CFakeLines(1);
        const std::string folder = Run({{"Б", "2000002"}});
        Tick();
        engine->Stop();
        lines.calls.clear();
        if (bytes.empty())
            fsys::DeleteRegularFile(NotificationJob::SoundPath(folder));
        else
            testutil::WriteFile(NotificationJob::SoundPath(folder), bytes);
        boxes.Clear();
        EXPECT_EQ(engine->Continue(), CNotifyRunEngine::ContinueResult::Continued);
        Tick();
        EXPECT_TRUE(lines.calls.empty());
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Файл оповещения не найден"});
    }
}

// Lines 100 to 128: the job table keeps the numbers of the lines its calls went
// out on. A job table an earlier version made (two digits) is widened when the
// run opens it, its old files kept; one that another program holds is run
// without a box, the numbers it cannot hold left out and logged.
TEST_F(RunRulesTest, TheJobTableKeepsLineNumbersAbove99) {
    std::filesystem::create_directories(root / "LOG");
    struct Case {
        const char* what;
        bool old;   // made with num_line and last_chan two digits wide
        bool held;  // open in another program while the run opens it
        bool kept;  // num_line holds the line numbers
    };
    const Case cases[] = {{"a new job", false, false, true},
                          {"a job of an earlier version", true, false, true},
                          {"a job of an earlier version in use elsewhere", true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clock::Advance(60000);  // a job folder of its own
        lines = CFakeLines(2);
        lines.firstLine = 127;  // lines 127 and 128
        const std::string folder = StartJob({{"А", "2000001"}, {"Б", "2000002"}, {"В", "2000003"}});
        ASSERT_FALSE(folder.empty());
        const std::string table = NotificationJob::ReportTablePath(folder);
        if (c.old) {
            // The same rows in the layout of an earlier version.
            std::string stru = kReportStru;
            for (const char* f : {"num_line", "last_chan"}) stru.replace(stru.find(std::string(f) + ":N:3"), std::string(f).size() + 4, std::string(f) + ":N:2");
            const std::string wide = folder + "/wide.dbf";
            std::filesystem::rename(table, wide);
            std::filesystem::rename(folder + "/report.cdx", folder + "/wide.cdx");
            CFoxTblReport narrow("report", UM_EXCL | UM_RDWR | UM_CP866, stru.c_str());
            ASSERT_TRUE(narrow.Create(table, UM_EXCL | UM_RDWR | UM_CP866));
            ASSERT_TRUE(narrow.Open(table, UM_EXCL | UM_RDWR | UM_CP866));
            ASSERT_TRUE(narrow.CreateTags());
            CFoxTblReport from;
            ASSERT_TRUE(from.Open(wide, UM_DELE | UM_RDONLY | UM_CP866));
            ASSERT_EQ(from.Copy(narrow, 0, "", ""), 3);
            EXPECT_EQ(narrow.m_Num_line.Width(), 2);
        }
        CFoxTblReport holder;
        if (c.held) ASSERT_TRUE(holder.Open(table, UM_DELE | UM_RDONLY | UM_CP866));
        boxes.Clear();
        ASSERT_TRUE(engine->OpenJob(folder));
        ASSERT_TRUE(engine->Begin(false));
        Tick();
        ASSERT_EQ(lines.calls.size(), 2u);
        holder.Close();
        CFoxTblReport& r = engine->Table();
        EXPECT_EQ(r.m_Num_line.Width(), c.held ? 2 : 3);
        for (long record : {1L, 2L}) {
            ASSERT_TRUE(r.Goto(record));
            EXPECT_EQ(r.m_Status.GetLng(), OPOV_STATUS_CALLING) << record;
            EXPECT_EQ(r.m_Num_line.GetLng(), c.kept ? 126 + record : 0) << record;
        }
        EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Texts()[0] : "");
        EXPECT_EQ(std::filesystem::exists(folder + "/report_n2.dbf"), c.old && !c.held);
        RunToEnd([](long, int) { return CALL_RESULT_NOTIFIED; });
        EXPECT_FALSE(engine->Running());
        const std::string log = cp::Cp1251ToUtf8(testutil::ReadFile(root / ("LOG/" + g_AppLog.FileNameFor(Clock::Now()))));
        EXPECT_EQ(log.find("Линия 127 не записана в num_line таблицы " + path::Resolve(table)) != std::string::npos,
                  !c.kept)
            << log;
    }
}

}  // namespace
