// The external base's run over lines of the test's own: the control record's
// states and tick counter, the level walk, the outcomes written into the base
// (spare numbers, limits), the dial-symbol check at dispatch, the stop, the
// re-notify, the import while a base runs.
#include "ExtRig.h"
#include "notify/extbase/ExtOpovCore.h"
#include "notify/run/RunRig.h"
#include "platform/DayLog.h"

namespace {
using namespace exttest;
using runtest::CFakeLines;

class ExtRunTest : public jobtest::JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        PrepareExtFolder(root.Path());
        settings.Set(kSettingsSection, "Занято", "2");
        settings.Set(kSettingsSection, "Неотвечает", "1");
        settings.Set(kSettingsSection, "Недослушал", "2");
        core = std::make_unique<CExtOpovCore>(&lines, [this](const std::string& c) {
            switchCommands.push_back(c);
            return switchAnswer;
        });
        core->Engine().SetLimits(RetryLimits::FromProfile());
        ASSERT_TRUE(core->Open());
    }
    void TearDown() override {
        core.reset();
        JobTest::TearDown();
    }
    // One tick a second; each call that is open ends by `outcome`(number, attempt of that number).
    void Tick(const std::function<int(const std::string&, int)>& outcome = {}) {
        Clock::Advance(1000);
        core->Tick();
        if (!outcome) return;
        const auto open = lines.open;
        for (const auto& c : open) lines.Finish(c.cookie, outcome(c.number, ++attempts[c.number]));
    }
    int RunToEnd(const std::function<int(const std::string&, int)>& outcome, int maxTicks = 200) {
        int ticks = 0;
        while (core->State() != extbase::EXT_VIEW_FINISHED && ticks++ < maxTicks) Tick(outcome);
        return ticks;
    }

    CFakeLines lines{2};
    std::unique_ptr<CExtOpovCore> core;
    std::map<std::string, int> attempts;
};

TEST_F(ExtRunTest, ABaseRunsToItsEndWithEveryOutcomeWrittenIntoIt) {
    const std::string path = MakeBase("b1", {
                                                {"2000001", "", "Завод"},            // answers
                                                {"2000002", "3000002", "Склад"},     // busy, then its spare answers
                                                {"2000003", "", "Почта"},            // never answers
                                                {"2000004", "", "Банк"},             // hangs up every time
                                                {"2000;005", "", "Вставка"},         // not a dial number
                                                {"", "", "Пусто"},                   // no number
                                                {"2000007", "3000007 3000077", ""},  // busy, spares busy too
                                            });
    ASSERT_FALSE(path.empty());
    SetControl("b1", true, true);
    auto outcome = [](const std::string& n, int) {
        if (n == "2000001" || n == "3000002") return CALL_RESULT_NOTIFIED;
        if (n == "2000003") return CALL_RESULT_NO_ANSWER;
        if (n == "2000004") return CALL_RESULT_HUNG_UP;
        return CALL_RESULT_BUSY;
    };
    RunToEnd(outcome);
    EXPECT_EQ(core->State(), extbase::EXT_VIEW_FINISHED);
    Tick();  // the state goes into the control record on the tick after the end
    EXPECT_EQ(ReadControl().status, extbase::EXT_VIEW_FINISHED);
    EXPECT_EQ(g_NotifyIdle, 1);
    EXPECT_FALSE(core->Running());

    // With Занято 2 a busy number is dialled three times before its spare is taken.
    EXPECT_EQ(attempts["2000002"], 3);
    EXPECT_EQ(attempts["3000002"], 1);
    EXPECT_EQ(attempts["2000007"], 3);
    EXPECT_EQ(attempts["3000007"], 3);
    EXPECT_EQ(attempts["3000077"], 3);
    EXPECT_EQ(attempts["2000003"], 2) << "Неотвечает 1: one retry";
    EXPECT_EQ(attempts["2000004"], 2) << "finished after Недослушал hang-ups";
    for (const auto& c : lines.calls) EXPECT_TRUE(extbase::IsDialNumber(c.number)) << c.number;
    EXPECT_EQ(attempts.count("2000;005"), 0u);

    ASSERT_NO_FATAL_FAILURE(ExpectRows(path, {
        {"2000001", "", 9, 8, 0, 0, 0, true},
        {"3000002", "", 9, 8, 0, 0, 0, true},
        {"2000003", "", 9, 3, 0, 1, 0, false},
        {"2000004", "", 9, 6, 0, 0, 1, false},
        {"2000;005", "", 9, 0, 0, 0, 0, false},
        {"", "", 9, 0, 0, 0, 0, false},
        {"3000077", "", 9, 2, 2, 0, 0, false},
    }));
    // The refused number is in the notification log.
    std::string log;
    for (auto& e : std::filesystem::directory_iterator(data.Dir("LOG")))
        log += cp::Cp1251ToUtf8(testutil::ReadFile(e.path().string()));
    EXPECT_NE(log.find("2000;005"), std::string::npos) << log;
}

TEST_F(ExtRunTest, NewRowsAreAllCalledBeforeAnyRetry) {
    MakeBase("b2", {{"2000001"}, {"2000002"}, {"2000003"}, {"2000004"}});
    SetControl("b2", true, true);
    RunToEnd([](const std::string& n, int attempt) {
        return n == "2000001" && attempt == 1 ? CALL_RESULT_BUSY : CALL_RESULT_NOTIFIED;
    });
    const std::vector<std::string> numbers = lines.Numbers();
    ASSERT_EQ(numbers.size(), 5u);
    EXPECT_EQ(numbers[4], "2000001") << "the busy row waits until every new row was called";
}

TEST_F(ExtRunTest, ABaseWithoutFirmaFinishesExhaustedRowsWithoutSpares) {
    const std::string path = MakeBase("plain", {{"2000001", "3000001"}}, false);
    SetControl("plain", true, true);
    RunToEnd([](const std::string&, int) { return CALL_RESULT_BUSY; });
    EXPECT_EQ(attempts["2000001"], 3);
    EXPECT_EQ(attempts.count("3000001"), 0u);
    const std::vector<RowState> rows = ReadRows(path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].queue, 9);
    EXPECT_FALSE(core->Rows().HasFirma());
}

TEST_F(ExtRunTest, TheControlRecordStatesAndTheTickCounter) {
    const std::string path = MakeBase("b3", {{"2000001"}, {"2000002"}});
    // Nothing handed over: the counter counts, the state is 0.
    Tick();
    Tick();
    EXPECT_EQ(ReadControl().trnNum, 2);
    SetControl("", true, false);
    Tick();
    EXPECT_EQ(ReadControl().status, 0);
    EXPECT_EQ(core->Caption(), "Нет оповещения база отпущена");
    // A name that is no base (or no plain name): state 1, nothing opened.
    SetControl("../b3", true, true);
    Tick();
    EXPECT_EQ(ReadControl().status, 1);
    EXPECT_TRUE(lines.calls.empty());
    SetControl("../b3", false, true);
    Tick();
    EXPECT_EQ(ReadControl().status, 0);
    // The start of a run sets the counter back so that it reads 1.
    SetControl("b3", true, true);
    Tick();
    EXPECT_EQ(ReadControl().status, 6);
    EXPECT_EQ(ReadControl().trnNum, 1);
    EXPECT_EQ(lines.open.size(), 2u);
    const int resets = lines.resets;
    Tick();
    EXPECT_EQ(ReadControl().trnNum, 2);
    EXPECT_EQ(core->Caption(), "Идет оповещение...");
    // Clearing `start` stops: rows in progress go to queue 2 as "остановлено".
    SetControl("b3", true, false);
    Tick();
    EXPECT_EQ(ReadControl().status, 2);
    EXPECT_EQ(ReadControl().trnNum, 1);
    EXPECT_EQ(lines.resets, resets + 1);
    for (const RowState& r : ReadRows(path)) {
        EXPECT_EQ(r.queue, 2);
        EXPECT_EQ(r.status, 9);
    }
    Tick();
    EXPECT_EQ(core->Caption(), "Оповещение остановлено по флагу Старт/Стоп");
    // Start again: the calls begin on the tick after.
    SetControl("b3", true, true);
    Tick();
    EXPECT_EQ(ReadControl().status, 6);
    EXPECT_EQ(ReadControl().trnNum, 1);
    RunToEnd([](const std::string&, int) { return CALL_RESULT_NOTIFIED; });
    for (const RowState& r : ReadRows(path)) EXPECT_TRUE(r.ok);
    // The end does not set the counter back; a finished base stays finished.
    const long n = ReadControl().trnNum;
    Tick();
    EXPECT_EQ(ReadControl().trnNum, n + 1);
    EXPECT_EQ(ReadControl().status, 4);
    // Released: the empty base is shown again.
    SetControl("b3", false, true);
    Tick();
    EXPECT_EQ(ReadControl().status, 0);
    EXPECT_EQ(core->Rows().RowCount(), 0);
}

TEST_F(ExtRunTest, AClosedScheduleStopsTheRunAndAnOpenOneContinuesIt) {
    MakeBase("b4", {{"2000001"}});
    SetControl("b4", true, true);
    Tick();
    ASSERT_EQ(core->State(), extbase::EXT_VIEW_RUNNING);
    {
        CFoxTblStart c;
        ASSERT_TRUE(c.Open(extbase::ControlPath(), UM_DELE | UM_RDWR));
        c.Goto(1);
        c.Edit();
        c.Work(5) = "22:00-06:00";  // Friday, over midnight: never open
        c.Write();
    }
    Tick();
    EXPECT_EQ(ReadControl().status, 3);
    EXPECT_FALSE(core->Running());
    auto days = core->Schedule();
    EXPECT_EQ(days[4].from, 22 * 60);
    EXPECT_EQ(days[4].to, 6 * 60);
    days[4] = {14 * 60 + 8, 14 * 60 + 8};  // the minute 14:08 only
    ASSERT_TRUE(core->WriteSchedule(days));
    Tick();
    EXPECT_EQ(ReadControl().status, 3) << "14:07 is not open";
    Clock::Advance(60000);
    Tick();
    EXPECT_EQ(ReadControl().status, 6);
    Clock::Advance(60000);
    Tick();
    EXPECT_EQ(ReadControl().status, 3) << "14:09 is closed again";
    {
        CFoxTblStart c;
        ASSERT_TRUE(c.Open(extbase::ControlPath(), UM_DELE | UM_RDWR));
        c.Goto(1);
        EXPECT_EQ(txt::Trim(c.Work(5).GetString()), "14:08-14:08");
        EXPECT_EQ(txt::Trim(c.Work(1).GetString()), "00:00-23:59");
    }
}

TEST_F(ExtRunTest, RenotifyCallsAgainOnlyTheRowsThatDidNotGetThrough) {
    const std::string path = MakeBase("b5", {{"2000001"}, {"2000002"}, {"2000003"}});
    SetControl("b5", true, true);
    RunToEnd([](const std::string& n, int) {
        if (n == "2000001") return CALL_RESULT_NOTIFIED;
        if (n == "2000002") return CALL_RESULT_HUNG_UP;
        return CALL_RESULT_BUSY;
    });
    ASSERT_EQ(core->State(), extbase::EXT_VIEW_FINISHED);
    lines.calls.clear();
    ASSERT_TRUE(core->Renotify());
    EXPECT_EQ(core->State(), extbase::EXT_VIEW_RUNNING);
    RunToEnd([](const std::string&, int) { return CALL_RESULT_NOTIFIED; });
    EXPECT_EQ(lines.Numbers(), std::vector<std::string>{"2000003"}) << "notified and hung-up rows are not called again";
    // Every row done: nothing to notify.
    EXPECT_FALSE(core->Renotify());
    EXPECT_EQ(ReadRows(path)[2].queue, 9);
}

TEST_F(ExtRunTest, TheImportStopsTheRunningBaseAndHandsTheNewOneOver) {
    MakeBase("b6", {{"2000001"}, {"2000002"}});
    SetControl("b6", true, true);
    Tick();
    ASSERT_TRUE(core->Running());
    // A file that cannot be read changes nothing.
    const ExtImportResult missing = core->Import(data.Dir("none.txt"), true);
    EXPECT_EQ(missing.outcome, ExtImportResult::NoFile);
    EXPECT_TRUE(core->Running());
    testutil::WriteFile(data.Dir("in.txt"), "\"2000011\",\"Завод\",\"FIL:hello\"\r\n\"2000012\",\"Склад\",\"FIL:hello\"\r\n");
    const ExtImportResult r = core->Import(data.Dir("in.txt"), false);
    ASSERT_EQ(r.outcome, ExtImportResult::Imported);
    EXPECT_FALSE(core->Running());
    EXPECT_EQ(lines.resets, 1);
    std::string old;
    ASSERT_TRUE(extbase::BasePath("b6", old));
    for (const RowState& row : ReadRows(old)) EXPECT_EQ(row.status, 9);
    lines.open.clear();
    Tick();
    EXPECT_EQ(core->State(), extbase::EXT_VIEW_RUNNING);
    RunToEnd([](const std::string&, int) { return CALL_RESULT_NOTIFIED; });
    const std::vector<RowState> rows = ReadRows(r.path);
    ASSERT_EQ(rows.size(), 2u);
    for (const RowState& row : rows) EXPECT_TRUE(row.ok) << row.phone;
    const std::string report = core->MakeReport();
    ASSERT_FALSE(report.empty());
    EXPECT_NE(cp::Cp1251ToUtf8(testutil::ReadFile(report)).find("оповещен"), std::string::npos);
}

TEST_F(ExtRunTest, TheOperatorsStopHoldsTheViewAndTheStateTextShowsTheRecord) {
    MakeBase("b7", {{"2000001"}});
    SetControl("b7", true, true);
    Tick();
    ASSERT_TRUE(core->Running());
    core->OnStopOpov();
    EXPECT_TRUE(core->Halted());
    const long n = ReadControl().trnNum;
    Tick();
    EXPECT_EQ(ReadControl().trnNum, n) << "the control record is not polled after the operator's stop";
    const std::string text = core->StateReport();
    EXPECT_EQ(text.rfind("Текущее состояние базы START\r\n\r\nСостояние  \"Идет оповещение...\"\r\nName  \tb7", 0), 0u)
        << text;
    EXPECT_NE(text.find("пт   00:00-23:59\r\n"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(ExtRunTest, AResultWithoutVerdictAndARowWithoutSoundStillLetTheRunEnd) {
    const std::string path = MakeBase("b8", {
                                                {"2000001"},
                                                {"2000002", "", "", "OPV:\r\nFIL:nosuchphrase\r\n"},
                                                {"2000003", "", "", "OPV:\r\nFIL:../../dbfs/speak\r\n"},
                                            });
    SetControl("b8", true, true);
    // A device failure (9) first: the row waits again instead of staying "in a call".
    const int ticks = RunToEnd([](const std::string&, int attempt) {
        return attempt == 1 ? CALL_RESULT_INTERRUPTED : CALL_RESULT_NOTIFIED;
    });
    EXPECT_LT(ticks, 200);
    EXPECT_EQ(core->State(), extbase::EXT_VIEW_FINISHED);
    EXPECT_EQ(attempts["2000001"], 2);
    // Nothing to say: not dialled, finished unsent.
    EXPECT_EQ(attempts.count("2000002"), 0u);
    EXPECT_EQ(attempts.count("2000003"), 0u);
    const std::vector<RowState> rows = ReadRows(path);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0].ok);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(rows[i].queue, 9);
        EXPECT_FALSE(rows[i].ok);
    }
}

}  // namespace
