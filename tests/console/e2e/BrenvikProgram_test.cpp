// Brenvik and Dovrel as two programs on one data root. Dovrel (offscreen,
// unattended) runs on simulated recorders whose lines reach a simulated
// exchange with scripted subscribers, and opens its remote-start executor as
// the operator does. Brenvik, driven through its control folder, prepares jobs
// from its lists, hands them to the mailbox and follows them to their end.
// Real time: a few minutes.
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>

#include "SpawnedProgram.h"
#include "TestUtil.h"
#include "fox/Fox.h"
#include "notify/job/NotificationJob.h"
#include "notify/program_e2e/ProgramRunner.h"
#include "notify/tables/FoxTblExtstart.h"
#include "notify/tables/FoxTblOpovesh.h"
#include "notify/tables/FoxTblReport.h"
#include "notify/tables/SubscriberTables.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Text.h"
#include "sim/ExchangeLineModel.h"
#include "sim/RecorderSim.h"

namespace {

using programtest::Party;
using testutil::OutputMode;
using testutil::SpawnedProgram;

// The subscribers behind the exchange.
const std::map<std::string, SimParty>& Parties() {
    static const std::map<std::string, SimParty> parties = {
        {"2000001", Party(SimParty::Answer)},   {"2000002", Party(SimParty::Busy)},
        {"2000003", Party(SimParty::NoAnswer)}, {"2000004", Party(SimParty::Answer, 7000)},
        {"2000005", Party(SimParty::Answer)},   {"2000007", Party(SimParty::Answer)},
        {"2000008", Party(SimParty::Answer)},   {"2000009", Party(SimParty::Answer)},
        {"2000010", Party(SimParty::Answer)},
    };
    return parties;
}

// Twelve seconds of a 440-Hz tone after the message file's 340-byte head.
std::string MessageBytes() {
    std::string bytes(340, 'H');
    for (int i = 0; i < 96000; ++i)
        bytes += static_cast<char>(127 + static_cast<int>(std::lround(40 * std::sin(2 * M_PI * 440 * i / 8000.0))));
    return bytes;
}

struct Outcome {
    long queue;
    long status;
    bool ok;
};

class BrenvikProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(programtest::PrepareDovrelRoot(root, {"ccontrol"}, env));
        const std::string dovrelExe = testutil::CopyProgram(DOVREL_EXE, root.Path(), "tlrdv");
        const std::string brenvikExe = testutil::CopyProgram(BRENVIK_EXE, root.Path(), "tlrbv");
        std::map<std::string, std::string> consoleEnv = env;
        consoleEnv["LR_CONTROL_DIR"] = root / "ccontrol";
        // The text viewer notes each report the operator's OK opens.
        testutil::WriteFile(root / "viewer.sh", "#!/bin/sh\necho \"$1\" >> '" + (root / "opened.txt") + "'\n");
        std::filesystem::permissions(root / "viewer.sh", std::filesystem::perms::owner_all);
        consoleEnv["LR_TEXT_VIEWER"] = root / "viewer.sh";
        // A program started again adds to its earlier run's output.
        dovrel = SpawnedProgram(dovrelExe, env, OutputMode::Append, 50);
        brenvik = SpawnedProgram(brenvikExe, consoleEnv, OutputMode::Append, 50);
        other = SpawnedProgram(REMOTE_CONSOLE_EXE, env, OutputMode::Append, 50);
        ASSERT_EQ(Tool(DEMO_ROOT_EXE, {"notify", root.Path(), "1"}, "notify-setup.out"), 0)
            << testutil::ReadFile(root / "notify-setup.out");
        // The console's lists: 1 the scripted subscribers, 2 two more, 3 the job kept while busy.
        testutil::WriteFile(root / "opovwave/remote.wav", MessageBytes());
        FoxSetDefault(root / "dbfs");
        auto add = [&](const std::string& fam, const std::string& number, const std::string& sms = "") {
            DemoSubscriber s;
            s.fam = fam;
            s.number1 = number;
            s.smsNum = sms;
            return AddSubscriber(root / "dbfs", s);
        };
        ASSERT_TRUE(AddList(root.Root(), 1, "Сценарий", "remote.wav", 1,
                            {add("Ответил", "2000001"), add("Занят", "2000002"), add("Неответ", "2000003"),
                             add("Бросил", "2000004"), add("Пятый", "2000005")}));
        ASSERT_TRUE(AddList(root.Root(), 2, "Второй", "remote.wav", 2, {add("Седьмой", "2000007"), add("Восьмой", "2000008")}));
        ASSERT_TRUE(AddList(root.Root(), 3, "Третий", "remote.wav", 3, {add("Девятый", "2000009")}));
        {
            // The first list is notified when the message was heard to the end (the executor never asks for a code).
            CFoxTblOpovesh reg;
            ASSERT_TRUE(reg.Open(root / "dbfs/opovesh.dbf") && reg.Goto(1) && reg.Edit());
            reg.m_Krit_opov = 1;
            ASSERT_TRUE(reg.Write());
        }
        FoxSetDefault("");

        sim = programtest::ExchangeRecorder(root / "usbrec", Parties(), models);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
    }
    void TearDown() override {
        // Where a console that stopped answering is (gdb, when installed).
        if (HasFailure() && brenvik.Running() && std::filesystem::exists("/usr/bin/gdb"))
            std::system(("gdb -p " + std::to_string(brenvik.Pid()) + " -batch -ex 'thread apply all bt' > " +
                         (root / "brenvik-stack.out") + " 2>&1")
                            .c_str());
        for (SpawnedProgram* p : {&dovrel, &brenvik, &other}) p->Kill();
        if (sim) sim->Stop();
        unsetenv("LR_SETTINGS_DIR");
        // The programs' output of a failed run is kept for looking at.
        if (HasFailure()) {
            const std::string keep = ::testing::TempDir() + "console_e2e_out";
            std::filesystem::create_directories(keep);
            for (const auto& e : std::filesystem::directory_iterator(root.Path()))
                if (e.path().extension() == ".out")
                    std::filesystem::copy_file(e.path(), keep + "/" + e.path().filename().string(),
                                               std::filesystem::copy_options::overwrite_existing);
        }
    }
    int Tool(const std::string& program, const std::vector<std::string>& args, const std::string& output,
             int timeoutMs = 60000) {
        return SpawnedProgram(program, env, OutputMode::Append, 50).Run(args, root / output, timeoutMs);
    }
    void StartDovrel() {
        ASSERT_TRUE(dovrel.Start({root.Path()}, root / "dovrel.out"));
        ASSERT_TRUE(testutil::WaitUntil([&] { return std::filesystem::exists(root / "control/lines.txt"); }, 60000, 50));
        std::filesystem::remove(root / "control/lines.txt");
        DovrelCommand("remote-start");
        ASSERT_TRUE(testutil::WaitUntil([&] { return Box().ready; }, 60000, 50)) << dovrel.Output();
    }
    void StartBrenvik() {
        std::filesystem::remove(root / "ccontrol/console.txt");
        ASSERT_TRUE(brenvik.Start({root.Root()}, root / "brenvik.out"));
        ASSERT_TRUE(testutil::WaitUntil([&] { return std::filesystem::exists(root / "ccontrol/console.txt"); }, 60000, 50))
            << brenvik.Output();
    }
    void DovrelCommand(const std::string& command) {
        ASSERT_FALSE(testutil::AnsweredCommand(root / "control", command, 60000, 50).empty())
            << command << dovrel.Output();
    }
    // The command carried out and answered: the console writes its state after
    // the command and before its answer.
    void ConsoleCommand(const std::string& command) {
        ASSERT_FALSE(
            testutil::AnsweredCommand(root / "ccontrol", command, 30000, 50, "console-command", "console-answer").empty())
            << command << Clock::FormatNow(" %H:%M:%S ") << brenvik.Output();
    }
    // Both programs told to exit, Brenvik first, and each ends normally.
    void ExitBoth() {
        ConsoleCommand("exit");
        EXPECT_EQ(brenvik.WaitExit(60000), 0) << brenvik.Output();
        DovrelCommand("exit");
        EXPECT_EQ(dovrel.WaitExit(60000), 0) << dovrel.Output();
    }
    std::map<std::string, std::string> State() { return testutil::ReadState(root / "ccontrol/console.txt"); }
    // The mailbox's record (status -1 while it cannot be read).
    ExtstartRecord Box() {
        ExtstartRecord m = CFoxTblExtstart::Read(root / "dbfs/extstart.dbf");
        if (!m.opened) m.status = -1;
        return m;
    }
    // The rows of a job table by number: (queue, status, notified).
    std::map<std::string, Outcome> Rows(const std::string& name, bool byFam = false) {
        std::map<std::string, Outcome> out;
        CFoxTblReport r;
        if (!r.Open(NotificationJob::ReportTablePath(root / ("report/" + name)), UM_DELE | UM_RDONLY | UM_CP866))
            return out;
        for (bool on = r.Rewind(); on && !r.Eof(); on = r.Next())
            out[txt::Trim(byFam ? r.m_Fam.GetString() : r.m_Number1.GetString())] = {
                r.m_Ochered.GetLng(), r.m_Status.GetLng(), r.m_Opov_ok.GetLng() != 0};
        return out;
    }
    // The exported tables in "EXPOPOV", oldest first.
    std::vector<std::string> Exports() {
        std::vector<std::string> out;
        if (!std::filesystem::exists(root / "EXPOPOV")) return out;
        for (const auto& e : std::filesystem::directory_iterator(root / "EXPOPOV"))
            if (e.path().extension() == ".dbf") out.push_back(e.path().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::map<std::string, Outcome> ExportRows(const std::string& table) {
        std::map<std::string, Outcome> out;
        CFoxTblReport r("report", UM_DELE | UM_RDONLY | UM_CP866);
        if (!r.Open(table, UM_DELE | UM_RDONLY | UM_CP866)) return out;
        for (bool on = r.Rewind(); on && !r.Eof(); on = r.Next())
            out[txt::Trim(r.m_Fam.GetString())] = {r.m_Ochered.GetLng(), r.m_Status.GetLng(), r.m_Opov_ok.GetLng() != 0};
        return out;
    }
    // A job folder is named by its minute: waits until this minute has none yet.
    void WaitForAFreeMinute() {
        ASSERT_TRUE(testutil::WaitUntil(
            [&] { return !std::filesystem::exists(root / ("report/" + Clock::FormatNow("%y%m%d%H%M"))); }, 70000, 200));
    }
    // Starts list n through Brenvik; the job's name.
    std::string StartList(int n) {
        WaitForAFreeMinute();
        ConsoleCommand("start " + std::to_string(n));
        const auto state = State();
        EXPECT_EQ(state.at("result"), "prepared") << brenvik.Output();
        return state.at("job");
    }
    int Finished() { return txt::Atoi(State()["finished"]); }

    testutil::TempDir root;
    std::map<std::string, std::string> env;
    std::unique_ptr<CRecorderSim> sim;
    std::vector<std::shared_ptr<CExchangeLineModel>> models;
    SpawnedProgram dovrel, brenvik, other;
};

// What the script gives the first list's subscribers.
const std::map<std::string, Outcome>& ScriptedOutcomes() {
    static const std::map<std::string, Outcome> expected = {
        {"2000001", {OPOV_QUEUE_DONE, OPOV_STATUS_NOTIFIED, true}},
        {"2000002", {OPOV_QUEUE_REMOVED, OPOV_STATUS_BUSY, false}},
        {"2000003", {OPOV_QUEUE_REMOVED, OPOV_STATUS_NO_ANSWER, false}},
        {"2000004", {OPOV_QUEUE_REMOVED, OPOV_STATUS_HUNG_UP, false}},
        {"2000005", {OPOV_QUEUE_DONE, OPOV_STATUS_NOTIFIED, true}},
    };
    return expected;
}

// Every row of `before` is in `after` as it was.
void ExpectKept(const std::map<std::string, Outcome>& before, const std::map<std::string, Outcome>& after) {
    for (const auto& [k, v] : before) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(after.count(k));
        EXPECT_EQ(after.at(k).queue, v.queue);
        EXPECT_EQ(after.at(k).status, v.status);
        EXPECT_EQ(after.at(k).ok, v.ok);
    }
}

void ExpectOutcomes(const std::map<std::string, Outcome>& got, const std::map<std::string, Outcome>& expected) {
    ASSERT_EQ(got.size(), expected.size());
    ExpectKept(expected, got);
}

TEST_F(BrenvikProgram, BrenvikHandsJobsToDovrelAndFollowsThemToTheirEnds) {
    StartDovrel();
    StartBrenvik();
    EXPECT_EQ(State()["view"], "start");
    EXPECT_EQ(State()["idle"], "1");

    // The first job: five scripted subscribers.
    const std::string first = StartList(1);
    ASSERT_EQ(first.size(), 10u);
    EXPECT_EQ(State()["handed"], "1");
    EXPECT_EQ(State()["view"], "monitor");
    ASSERT_TRUE(testutil::WaitUntil([&] { return Box().startOk; }, 30000, 50)) << "the executor takes it";
    EXPECT_EQ(Box().name, first);
    bool progressShown = false;
    ASSERT_TRUE(testutil::WaitUntil(
        [&] {
            progressShown = progressShown || State()["title"].rfind("Оповещено ", 0) == 0;
            return Finished() == 1;
        },
        600000, 200))
        << brenvik.Output() << dovrel.Output();
    EXPECT_TRUE(progressShown);
    auto state = State();
    EXPECT_EQ(state["title"], " ОПОВЕЩЕНИЕ ЗАВЕРШЕНО ");
    EXPECT_EQ(state["idle"], "1");
    EXPECT_NE(state["summary"].find("ВСЕГО    : 5 | ОПОВЕЩЕНО: 2 | УДАЛЕНО  : 3"), std::string::npos) << state["summary"];
    ExpectOutcomes(Rows(first), ScriptedOutcomes());
    // The acknowledgement: the executor waits for the next job.
    ExtstartRecord m = Box();
    EXPECT_EQ(m.status, 0);
    EXPECT_FALSE(m.start);
    EXPECT_FALSE(m.startOk);
    EXPECT_EQ(m.trnNum, 0);
    EXPECT_EQ(m.opvCnt, 2);
    EXPECT_TRUE(m.ready);
    // The end lines and the export.
    const std::string text = cp::Cp1251ToUtf8(testutil::ReadFile(root / ("report/" + first + "/report.txt")));
    EXPECT_EQ(text.rfind("--------- ДИСТАНЦИОННЫЙ ЗАПУСК ОПОВЕЩЕНИЯ --------\r\nСписок оповещения: Сценарий\r\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("Время окончания оповещения: "), std::string::npos) << text;
    EXPECT_NE(text.find("Количество абонентов: 5 \r\n"), std::string::npos) << text;
    std::vector<std::string> exports = Exports();
    ASSERT_EQ(exports.size(), 1u);
    const std::map<std::string, Outcome> byFam = Rows(first, true);
    ExpectOutcomes(ExportRows(exports[0]), byFam);
    // The end's offer to open the report was taken: its text went to the text viewer.
    const std::string exportText = exports[0].substr(0, exports[0].size() - 4) + ".txt";
    EXPECT_TRUE(testutil::WaitUntil(
        [&] { return testutil::ReadFile(root / "opened.txt").find(exportText) != std::string::npos; }, 10000, 50))
        << testutil::ReadFile(root / "opened.txt");

    // The second job.
    const std::string second = StartList(2);
    ASSERT_NE(second, first);
    EXPECT_EQ(State()["handed"], "1");
    ASSERT_TRUE(testutil::WaitUntil([&] { return Finished() == 2; }, 300000, 200))
        << brenvik.Output();
    ExpectOutcomes(Rows(second), {{"2000007", {OPOV_QUEUE_DONE, OPOV_STATUS_NOTIFIED, true}},
                                  {"2000008", {OPOV_QUEUE_DONE, OPOV_STATUS_NOTIFIED, true}}});
    EXPECT_EQ(Box().opvCnt, 2);
    exports = Exports();
    ASSERT_EQ(exports.size(), 2u);
    ExpectOutcomes(ExportRows(exports[1]), Rows(second, true));

    ExitBoth();
}

// Beside the test above, on a data root of its own: no job of its own comes
// first, so the other console's job needs no minute of its own.
TEST_F(BrenvikProgram, AJobTheMailboxCannotTakeWhileAnotherConsolesJobRunsIsPreparedAndKept) {
    StartDovrel();
    StartBrenvik();
    // Another console's job keeps the executor busy: Brenvik's job is prepared, refused and kept.
    WaitForAFreeMinute();
    testutil::WriteFile(root / "other.txt", "Чужой;2000010;;\nНеответ;2000003;;\n");
    ASSERT_EQ(Tool(REMOTE_CONSOLE_EXE, {"prepare", root.Path(), "2701011200", root / "other.txt", "1"}, "other-prepare.out"), 0);
    other.Start({"run", root.Path(), "2701011200", "300"}, root / "other-run.out");
    ASSERT_TRUE(testutil::WaitUntil([&] { return Box().startOk; }, 60000, 50));
    ConsoleCommand("start 3");
    auto state = State();
    EXPECT_EQ(state["result"], "prepared");
    const std::string third = state["job"];
    EXPECT_EQ(state["handed"], "0");
    EXPECT_EQ(state["idle"], "1");
    EXPECT_EQ(Box().name, "2701011200") << "the mailbox still names the other console's job";
    const auto kept = Rows(third);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.at("2000009").queue, OPOV_QUEUE_WAITING);
    EXPECT_TRUE(std::filesystem::exists(root / ("report/" + third + "/sound.wav")));
    EXPECT_NE(brenvik.Output().find("Задание подготовлено, но не передано"), std::string::npos)
        << "the operator is told";
    EXPECT_EQ(other.WaitExit(300000), 0) << other.Output();
    EXPECT_EQ(Finished(), 0) << "Brenvik leaves the other console's end alone";

    ExitBoth();
}

}  // namespace

namespace {

// The rows that have their outcome (queue 8 or 9).
std::map<std::string, Outcome> Written(const std::map<std::string, Outcome>& rows) {
    std::map<std::string, Outcome> out;
    for (const auto& [k, v] : rows)
        if (v.queue >= OPOV_QUEUE_REMOVED) out[k] = v;
    return out;
}

// Either program killed during a job leaves a state the next start recovers
// from: one test for each, side by side, each on a data root of its own.

TEST_F(BrenvikProgram, BrenvikKilledDuringAJobFollowsItToItsEndWhenStartedAgain) {
    StartDovrel();
    StartBrenvik();

    // Brenvik killed while Dovrel runs its job: started again, it follows the job to its end.
    const std::string first = StartList(1);
    ASSERT_EQ(State()["handed"], "1");
    std::map<std::string, Outcome> before;
    ASSERT_TRUE(testutil::WaitUntil([&] { return !(before = Written(Rows(first))).empty(); }, 300000, 100));
    ASSERT_NE(Box().status, 0) << "killed during the job";
    brenvik.Kill();
    StartBrenvik();
    EXPECT_EQ(State()["job"], first);
    EXPECT_EQ(State()["view"], "monitor");
    ASSERT_TRUE(testutil::WaitUntil([&] { return Finished() == 1; }, 600000, 200))
        << brenvik.Output() << dovrel.Output();
    ExpectOutcomes(Rows(first), ScriptedOutcomes());
    ExpectKept(before, Rows(first));
    ExtstartRecord m = Box();
    EXPECT_EQ(m.status, 0);
    EXPECT_FALSE(m.start);
    EXPECT_EQ(m.opvCnt, 2);
    const std::string text = cp::Cp1251ToUtf8(testutil::ReadFile(root / ("report/" + first + "/report.txt")));
    EXPECT_NE(text.find("Количество абонентов: 5 \r\n"), std::string::npos) << text;
    EXPECT_EQ(Exports().size(), 1u);

    ExitBoth();
}

TEST_F(BrenvikProgram, DovrelKilledDuringAJobHasItHandedOverAgainAndRunToItsEnd) {
    StartDovrel();
    StartBrenvik();
    std::map<std::string, Outcome> before;

    // Dovrel killed during a job: started again, its executor drops the
    // request; Brenvik queues the cut-off calls again and hands the job over once more.
    const std::string second = StartList(1);
    ASSERT_EQ(State()["handed"], "1");
    ASSERT_TRUE(testutil::WaitUntil([&] { return !(before = Written(Rows(second))).empty(); }, 300000, 100));
    ASSERT_EQ(Box().status, EXTSTART_RUNNING) << "killed during the job";
    dovrel.Kill();
    ExpectKept(before, Rows(second));
    StartDovrel();
    ASSERT_TRUE(testutil::WaitUntil([&] { return State()["dropped"] == "1"; }, 60000, 100))
        << brenvik.Output();
    EXPECT_EQ(State()["idle"], "1");
    for (const auto& [number, row] : Rows(second)) EXPECT_NE(row.queue, OPOV_QUEUE_CALLING) << number;
    ConsoleCommand("resume");
    ASSERT_TRUE(testutil::WaitUntil([&] { return Finished() == 1; }, 600000, 200))
        << brenvik.Output() << dovrel.Output();
    ExpectOutcomes(Rows(second), ScriptedOutcomes());
    ExpectKept(before, Rows(second));
    EXPECT_EQ(Box().status, 0);
    EXPECT_EQ(Exports().size(), 1u);

    ExitBoth();
}

}  // namespace
