// Every job ends, whichever kind of run dials it: a row that no free line can
// take now is left for a later pass while the others are called, and one that
// no line can ever take is finished as not notified with its reason; a call
// that ends without a verdict counts against the no-answer limit; an opened
// job takes its flags from itself. The job-table kinds (run view, remote
// start, automatic notification) run as one table of cases over the one run
// engine; the external base has its own rows and its own cases.
#include <algorithm>
#include <map>

#include "engine/calls/CallResult.h"
#include "notify/extbase/ExtOpovCore.h"
#include "notify/extbase/ExtRig.h"
#include "notify/run/RunRig.h"
#include "platform/DayLog.h"

namespace {
using namespace runtest;

struct RunKind {
    const char* name;
    RunPolicy (*policy)();
};
const RunKind kKinds[] = {
    {"RunView", &RunPolicy::RunView},
    {"RemoteStart", &RunPolicy::RemoteStart},
    {"AutoStart", &RunPolicy::AutoStart},
};
void PrintTo(const RunKind& kind, std::ostream* os) { *os << kind.name; }

class JobEndTest : public JobTest, public ::testing::WithParamInterface<RunKind> {
protected:
    void SetUp() override {
        JobTest::SetUp();
        RetryLimits limits;
        limits.noAnswer = 3;
        limits.naborMini = 3;
        engine = std::make_unique<CNotifyRunEngine>(GetParam().policy(), &lines);
        engine->SetLimits(limits);
    }
    void TearDown() override {
        engine.reset();
        JobTest::TearDown();
    }
    void Run(const std::vector<Sub>& subs, bool vipFirst = false) {
        const std::string folder = StartJob(subs, JobSettings(), vipFirst);
        ASSERT_FALSE(folder.empty());
        ASSERT_TRUE(engine->OpenJob(folder));
        ASSERT_TRUE(engine->Begin(false));
    }
    void Tick() {
        Clock::Advance(1000);
        engine->DispatchCalls();
    }
    // The calls placed so far as "number@line".
    std::vector<std::string> Placed() const {
        std::vector<std::string> out;
        for (const auto& c : lines.calls) out.push_back(c.number + "@" + std::to_string(c.line));
        return out;
    }
    // Ticks until the job ends (at most `maxTicks`), every call ended by `outcome`(number, its attempt).
    int RunToEnd(const std::function<int(const std::string&, int)>& outcome, int maxTicks = 60) {
        std::map<std::string, int> attempts;
        int ticks = 0;
        while (engine->Running() && ticks++ < maxTicks) {
            Tick();
            const auto open = lines.open;
            for (const auto& c : open) lines.Finish(c.cookie, outcome(c.number, ++attempts[c.number]));
        }
        return ticks;
    }
    std::pair<long, long> QueueAndStatus(long record) {
        CFoxTblReport& r = engine->Table();
        EXPECT_TRUE(r.Goto(record));
        return {r.m_Ochered.GetLng(), r.m_Status.GetLng()};
    }

    CFakeLines lines{2};
    std::unique_ptr<CNotifyRunEngine> engine;
};

// Which lines take which numbers: a short number only a line behind a mini
// exchange, an "8..." number only a line that may dial "8".
struct LineCase {
    const char* name;
    int lines;
    bool net8;
    int trunkLine;
    int miniLine;
    std::vector<Sub> subs;
    bool vipFirst;
    std::vector<std::string> firstTick;                 // the calls of the first tick, "number@line"
    std::map<long, std::pair<long, long>> rowsAfter;    // record: {queue, status} after the first tick
};

TEST_P(JobEndTest, ARowNoFreeLineTakesDoesNotHoldUpTheOthers) {
    Sub vip{"Вип", "101"};
    vip.vip = true;
    const LineCase cases[] = {
        {"a VIP short number and no line behind a mini exchange: not notified, the others called",
         2, false, 0, 0, {vip, {"А", "2000001"}, {"Б", "2000002"}}, true,
         {"2000001@1", "2000002@2"}, {{1, {8, 4}}}},
        {"an \"8\" number and no line that may dial it: not notified",
         2, true, 0, 0, {{"А", "84951234567"}, {"Б", "2000001"}}, false,
         {"2000001@1"}, {{1, {8, 5}}, {2, {1, 7}}}},
        {"the free line behind a mini exchange takes the short number; a second one waits for it",
         3, false, 0, 3, {{"А", "101"}, {"Б", "102"}, {"В", "2000001"}, {"Г", "2000002"}}, false,
         {"101@3", "2000001@1", "2000002@2"}, {{1, {1, 7}}, {2, {2, 4}}, {3, {1, 7}}, {4, {1, 7}}}},
        {"the free line that may dial \"8\" takes it",
         2, true, 2, 0, {{"А", "84951234567"}, {"Б", "2000001"}}, false,
         {"84951234567@2", "2000001@1"}, {{1, {1, 7}}, {2, {1, 7}}}},
        {"an empty number is never dialled",
         2, false, 0, 1, {{"А", ""}, {"Б", "2000001"}}, false,
         {"2000001@1"}, {{1, {8, -1}}}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        Clock::Advance(60000);
        lines = CFakeLines(c.lines);
        lines.net8 = c.net8;
        lines.trunkLine = c.trunkLine;
        lines.miniLine = c.miniLine;
        Run(c.subs, c.vipFirst);
        Tick();
        EXPECT_EQ(Placed(), c.firstTick);
        for (const auto& [record, want] : c.rowsAfter) {
            const auto got = QueueAndStatus(record);
            EXPECT_EQ(got.first, want.first) << "record " << record;
            if (want.second >= 0) {
                EXPECT_EQ(got.second, want.second) << "record " << record;
            }
        }
        // Every call answered: the job ends, the rows that wait for a line included.
        RunToEnd([](const std::string&, int) { return CALL_RESULT_NOTIFIED; });
        EXPECT_FALSE(engine->Running());
    }
}

TEST_P(JobEndTest, ABusyRetryIsNotHeldUpByARowWaitingForALine) {
    // Line 2 is the only one behind a mini exchange and stays busy with the
    // short number's own first call; the busy subscriber on line 1 is retried meanwhile.
    lines = CFakeLines(2);
    lines.miniLine = 2;
    RetryLimits limits = engine->Limits();
    limits.busy = 3;
    engine->SetLimits(limits);
    Run({{"А", "101"}, {"Б", "102"}, {"В", "2000001"}});
    Tick();
    EXPECT_EQ(Placed(), (std::vector<std::string>{"101@2", "2000001@1"}));
    for (int i = 0; i < 2; ++i) {
        lines.Finish(3, CALL_RESULT_BUSY);
        Tick();
    }
    EXPECT_EQ(Placed(), (std::vector<std::string>{"101@2", "2000001@1", "2000001@1", "2000001@1"}));
    EXPECT_EQ(QueueAndStatus(2), (std::pair<long, long>{2, 4}));
}

TEST_P(JobEndTest, ACallWithoutAVerdictCountsAgainstTheNoAnswerLimit) {
    // -1 the end of the dial string, 7 and 8 and unknown codes: the cause stays
    // with the number, so the row ends as an unanswered one after Неотвечает calls.
    for (const int code : {CALL_RESULT_END_OF_DIAL, 7, 8, 77}) {
        SCOPED_TRACE(code);
        Clock::Advance(60000);
        lines = CFakeLines(2);
        Run({{"А", "2000001"}, {"Б", "2000002"}});
        const int ticks = RunToEnd([code](const std::string& n, int) {
            return n == "2000001" ? code : CALL_RESULT_NOTIFIED;
        });
        EXPECT_FALSE(engine->Running()) << ticks << " ticks";
        const std::vector<std::string> placed = Placed();
        EXPECT_EQ(std::count(placed.begin(), placed.end(), "2000001@1"), 3);
        EXPECT_EQ(QueueAndStatus(1), (std::pair<long, long>{OPOV_QUEUE_REMOVED, OPOV_STATUS_NO_ANSWER}));
        EXPECT_EQ(Rows(engine->JobFolder())[0].na, 3);
    }
    // A device failure is the line's, not the number's: the call waits again, uncounted.
    Clock::Advance(60000);
    lines = CFakeLines(1);
    Run({{"А", "2000001"}});
    RunToEnd([](const std::string&, int attempt) { return attempt <= 4 ? CALL_RESULT_INTERRUPTED : CALL_RESULT_NOTIFIED; });
    EXPECT_FALSE(engine->Running());
    EXPECT_EQ(lines.calls.size(), 5u);
    EXPECT_EQ(QueueAndStatus(1), (std::pair<long, long>{OPOV_QUEUE_DONE, OPOV_STATUS_NOTIFIED}));
    EXPECT_EQ(Rows(engine->JobFolder())[0].na, 0);
}

INSTANTIATE_TEST_SUITE_P(RunKinds, JobEndTest, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<RunKind>& info) { return std::string(info.param.name); });

class OpenedJobTest : public RunTest {};

TEST_F(OpenedJobTest, ContinuingAnOldJobAfterAnSmsOnlyJobCallsItsRows) {
    // An old job stopped with a call in progress.
    const std::string old = Run({{"А", "2000001"}});
    Tick();
    engine->Stop();
    // An SMS-only job runs to its end.
    Clock::Advance(60000);
    JobSettings sms;
    sms.smsOnly = true;
    sms.sendSms = true;
    const std::string smsJob = Run({{"Б", "2000002", "", "79990000002"}}, sms);
    EXPECT_TRUE(engine->SmsOnly());
    Tick();
    // The old job opened again and continued: it is a job with calls.
    ASSERT_TRUE(engine->OpenJob(old));
    EXPECT_FALSE(engine->SmsOnly());
    EXPECT_EQ(g_bSmsOnly, 0);
    boxes.Clear();
    lines.calls.clear();
    ASSERT_EQ(engine->Continue(), CNotifyRunEngine::ContinueResult::Continued);
    Tick();
    EXPECT_EQ(lines.Numbers(), std::vector<std::string>{"2000001"});
    EXPECT_FALSE(boxes.Contains("Рассылка окончена (0 минут 01 сек)"));
    // And an SMS-only job opened again is one.
    engine->Stop();
    ASSERT_TRUE(engine->OpenJob(smsJob));
    EXPECT_TRUE(engine->SmsOnly());
    EXPECT_EQ(g_bSmsOnly, 1);
}

// The external base over lines of the test's own.
class ExtJobEndTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        exttest::PrepareExtFolder(root.Path());
        settings.Set(kSettingsSection, "Неотвечает", "1");
        core = std::make_unique<CExtOpovCore>(&lines, [](const std::string&) { return std::string("OK"); });
        core->Engine().SetLimits(RetryLimits::FromProfile());
        ASSERT_TRUE(core->Open());
    }
    void TearDown() override {
        core.reset();
        JobTest::TearDown();
    }
    // Ticks until the base is finished (at most `maxTicks`), every call ended by `outcome`(number).
    void RunToEnd(const std::function<int(const std::string&)>& outcome, int maxTicks = 60) {
        for (int ticks = 0; core->State() != extbase::EXT_VIEW_FINISHED && ticks < maxTicks; ++ticks) {
            Clock::Advance(1000);
            core->Tick();
            const auto open = lines.open;
            for (const auto& c : open) {
                ++attempts[c.number];
                lines.Finish(c.cookie, outcome(c.number));
            }
        }
    }

    CFakeLines lines{2};
    std::unique_ptr<CExtOpovCore> core;
    std::map<std::string, int> attempts;
};

TEST_F(ExtJobEndTest, ACallWithoutAVerdictCountsAgainstTheNoAnswerLimit) {
    const std::string path = exttest::MakeBase("nv", {{"2000001"}, {"2000002"}});
    exttest::SetControl("nv", true, true);
    RunToEnd([](const std::string& n) { return n == "2000001" ? CALL_RESULT_END_OF_DIAL : CALL_RESULT_NOTIFIED; });
    EXPECT_EQ(core->State(), extbase::EXT_VIEW_FINISHED);
    // Неотвечает 1 in the base's rule: one retry, then finished as unanswered.
    EXPECT_EQ(attempts["2000001"], 2);
    const auto rows = exttest::ReadRows(path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].queue, 9);
    EXPECT_EQ(rows[0].status, EXT_STATUS_NO_ANSWER);
    EXPECT_FALSE(rows[0].ok);
    EXPECT_TRUE(rows[1].ok);
}

TEST_F(ExtJobEndTest, ARowWithoutAMessageEndsTheRunAndIsTakenByRenotifyOnceItsPhraseExists) {
    const std::string path = exttest::MakeBase("nm", {{"2000001"}, {"2000002", "", "", "OPV:\r\nFIL:later\r\n"}});
    exttest::SetControl("nm", true, true);
    RunToEnd([](const std::string&) { return CALL_RESULT_NOTIFIED; });
    EXPECT_EQ(core->State(), extbase::EXT_VIEW_FINISHED);
    EXPECT_EQ(attempts.count("2000002"), 0u);
    auto rows = exttest::ReadRows(path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].queue, 9);
    EXPECT_EQ(rows[1].status, EXT_STATUS_STOPPED);
    // The phrase is there now: "Дооповестить" calls the row.
    std::string phrase;
    ASSERT_TRUE(extbase::PhrasePath("later", phrase));
    testutil::WriteFile(phrase, exttest::Wave(90, 3000));
    ASSERT_TRUE(core->Renotify());
    RunToEnd([](const std::string&) { return CALL_RESULT_NOTIFIED; });
    EXPECT_EQ(attempts["2000002"], 1);
    rows = exttest::ReadRows(path);
    EXPECT_TRUE(rows[1].ok);
    EXPECT_EQ(rows[1].status, EXT_STATUS_NOTIFIED);
}

}  // namespace
