// The remote-start executor between two programs: the real Dovrel (offscreen,
// unattended) on simulated recorders whose lines reach a simulated exchange
// with scripted subscribers, and remote-console, our stand-in for the console,
// which prepares jobs and speaks the mailbox protocol. Dovrel opens the
// executor as the operator does (the start form's command, asked for through
// its control folder). Real time: the test takes a few minutes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

#include "SpawnedProgram.h"
#include "TestUtil.h"
#include "fox/Fox.h"
#include "notify/job/NotificationJob.h"
#include "notify/program_e2e/ProgramRunner.h"
#include "notify/tables/FoxTblReport.h"
#include "platform/CodePage.h"
#include "platform/Text.h"
#include "sim/ExchangeLineModel.h"

namespace {

using programtest::Party;

// The subscribers behind the exchange.
const std::map<std::string, SimParty>& Parties() {
    static const std::map<std::string, SimParty> parties = {
        {"2000001", Party(SimParty::Answer)},
        {"2000002", Party(SimParty::Busy)},
        {"2000003", Party(SimParty::NoAnswer)},
        {"2000004", Party(SimParty::Answer, 7000)},        // hangs up in the message (its answer is seen after about 5 s)
        {"2000005", Party(SimParty::Answer, -1, "123")},   // keys a code nobody asked for
        {"2000006", Party(SimParty::Answer)},              // has an SMS number too
        {"2000007", Party(SimParty::Answer)},
        {"2000008", Party(SimParty::Answer)},
    };
    return parties;
}

struct JobRow {
    std::string number;
    long queue = -1, status = -1;
    bool ok = false;
};

class RemoteStartProgram : public programtest::NotifyProgramRig {
protected:
    void SetUp() override { PrepareNotifyProgram({}, "tlrmt", Parties()); }
    void Command(const std::string& command) {
        ASSERT_FALSE(testutil::AnsweredCommand(root / "control", command, 60000).empty()) << command << dovrel.Output();
    }
    std::vector<JobRow> Rows(const std::string& name) {
        std::vector<JobRow> out;
        CFoxTblReport r;
        if (!r.Open(NotificationJob::ReportTablePath(root / ("report/" + name)), UM_DELE | UM_RDONLY | UM_CP866))
            return out;
        for (bool on = r.Rewind(); on && !r.Eof(); on = r.Next())
            out.push_back({txt::Trim(r.m_Number1.GetString()), r.m_Ochered.GetLng(), r.m_Status.GetLng(),
                           r.m_Opov_ok.GetLng() != 0});
        return out;
    }
    // Prepares a job of these subscribers and hands it over; the console's output.
    std::string RunJob(const std::string& name, const std::string& subscribers) {
        testutil::WriteFile(root / (name + ".txt"), subscribers);
        EXPECT_EQ(Tool(REMOTE_CONSOLE_EXE, {"prepare", root.Path(), name, root / (name + ".txt"), "1"}, name + "-prepare.out"), 0)
            << testutil::ReadFile(root / (name + "-prepare.out"));
        EXPECT_EQ(Tool(REMOTE_CONSOLE_EXE, {"run", root.Path(), name, "400"}, name + "-run.out", 420000), 0)
            << testutil::ReadFile(root / (name + "-run.out")) << dovrel.Output();
        return testutil::ReadFile(root / (name + "-run.out"));
    }
    // The heartbeats and counts the console saw, in order.
    static std::vector<std::pair<long, long>> Beats(const std::string& output) {
        std::vector<std::pair<long, long>> out;
        std::istringstream in(output);
        std::string line;
        while (std::getline(in, line)) {
            long beat = 0, count = 0;
            if (std::sscanf(line.c_str(), "heartbeat %ld notified %ld", &beat, &count) == 2) out.push_back({beat, count});
        }
        return out;
    }
};

TEST_F(RemoteStartProgram, TheConsoleHandsTwoJobsOverAndDovrelRunsEachToItsEnd) {
    ASSERT_TRUE(dovrel.Start({root.Path()}, root / "dovrel.out"));
    // Dovrel is up once it shows its lines; then the operator's command.
    ASSERT_TRUE(testutil::WaitUntil([&] { return std::filesystem::exists(root / "control/lines.txt"); }, 60000, 50));
    Command("remote-start");
    ASSERT_TRUE(testutil::WaitUntil([&] { return MailboxReady(); }, 60000, 50)) << dovrel.Output();

    const std::string first = RunJob("2701011200",
                                     "Ответил;2000001;;\n"
                                     "Занят;2000002;;\n"
                                     "Неответ;2000003;;\n"
                                     "Бросил;2000004;;\n"
                                     "Код;2000005;;\n"
                                     "СМС;2000006;;79990000006\n");
    EXPECT_NE(first.find("taken"), std::string::npos) << first;
    EXPECT_NE(first.find("finished: notified 3 of 6"), std::string::npos) << first;
    const auto beats = Beats(first);
    ASSERT_GE(beats.size(), 3u) << first;
    long maxBeat = 0;
    bool countMovedWhileRunning = false;
    for (size_t i = 0; i + 1 < beats.size(); ++i) {
        maxBeat = std::max(maxBeat, beats[i].first);
        if (beats[i].second > 0 && beats[i].second < 3) countMovedWhileRunning = true;
        EXPECT_LE(beats[i].second, beats[i + 1].second) << "the notified count never goes back";
    }
    EXPECT_GE(maxBeat, 6) << "a pass and an outcome for each row at least";
    EXPECT_TRUE(countMovedWhileRunning) << first;

    // Every row has its outcome.
    const std::map<std::string, std::tuple<long, long, bool>> expected = {
        {"2000001", {OPOV_QUEUE_DONE, OPOV_STATUS_NOTIFIED, true}},
        {"2000002", {OPOV_QUEUE_REMOVED, OPOV_STATUS_BUSY, false}},
        {"2000003", {OPOV_QUEUE_REMOVED, OPOV_STATUS_NO_ANSWER, false}},
        {"2000004", {OPOV_QUEUE_REMOVED, OPOV_STATUS_HUNG_UP, false}},
        {"2000005", {OPOV_QUEUE_DONE, OPOV_STATUS_NOTIFIED, true}},
        {"2000006", {OPOV_QUEUE_DONE, OPOV_STATUS_NOTIFIED, true}},
    };
    const std::vector<JobRow> rows = Rows("2701011200");
    ASSERT_EQ(rows.size(), expected.size());
    for (const JobRow& r : rows) {
        SCOPED_TRACE(r.number);
        ASSERT_TRUE(expected.count(r.number));
        EXPECT_EQ(r.queue, std::get<0>(expected.at(r.number)));
        EXPECT_EQ(r.status, std::get<1>(expected.at(r.number)));
        EXPECT_EQ(r.ok, std::get<2>(expected.at(r.number)));
    }
    // No call asked for a code; the busy number was dialled twice (limit 2).
    int busyCalls = 0;
    for (const auto& m : models)
        for (const SimCall& c : m->Calls())
            if (c.number == "2000002") ++busyCalls;
    EXPECT_EQ(busyCalls, 2);

    // The end as the console left it; the executor waits for the next job.
    {
        CFoxTblExtstart t;
        ASSERT_TRUE(t.Open(root / "dbfs/extstart.dbf", UM_DELE | UM_RDONLY));
        ASSERT_TRUE(t.Goto(1));
        EXPECT_EQ(t.m_Status.GetLng(), 0);
        EXPECT_EQ(t.m_Start.GetLng(), 0);
        EXPECT_EQ(t.m_Start_ok.GetLng(), 0);
        EXPECT_EQ(t.m_Opv_cnt.GetLng(), 3);
        EXPECT_NE(t.m_Ready.GetLng(), 0);
    }
    const std::string report = cp::Cp1251ToUtf8(testutil::ReadFile(root / "report/2701011200/report.txt"));
    EXPECT_NE(report.find("Дистанционный запуск"), std::string::npos) << report;

    // The second job is taken after the first.
    const std::string second = RunJob("2701011300", "Седьмой;2000007;;\nВосьмой;2000008;;\n");
    EXPECT_NE(second.find("finished: notified 2 of 2"), std::string::npos) << second;
    for (const JobRow& r : Rows("2701011300")) {
        EXPECT_EQ(r.queue, OPOV_QUEUE_DONE) << r.number;
        EXPECT_TRUE(r.ok) << r.number;
    }

    Command("exit");
    EXPECT_EQ(dovrel.WaitExit(60000), 0) << dovrel.Output();
}

}  // namespace
