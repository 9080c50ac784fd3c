// The notification views of the real Dovrel (offscreen, unattended, on a
// simulated recorder whose lines reach a simulated exchange), driven from
// outside as an operator would: through the control folder's commands, which
// press the start form's buttons and the run view's commands, and through the
// automatic notification's TCP server. Real time: each test takes minutes.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <map>
#include <set>

#include "ProgramRunner.h"
#include "notify/FoxTblReport.h"
#include "notify/NotificationJob.h"
#include "notify/SubscriberTables.h"
#include "platform/CodePage.h"
#include "platform/Text.h"

namespace {
using namespace programtest;

// A message file as the notification keeps them: a 340-byte header, then 8-bit samples.
std::string MessageFile(const std::vector<uint8_t>& samples) {
    std::string bytes(340, 'H');
    bytes.append(samples.begin(), samples.end());
    return bytes;
}

// The job folders under "report", newest last.
std::vector<std::string> JobFolders(const std::string& reportDir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(reportDir))
        if (e.is_directory()) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

// ---------------------------------------------------------------------------
// The start form and the run view.

class StartFormProgram : public ProgramTest {
protected:
    void SetUp() override {
        parties = {
            {"2000001", Party(SimParty::Answer)},
            {"2000002", Party(SimParty::Busy)},
            {"2000003", Party(SimParty::NoAnswer)},
            {"2000005", Party(SimParty::Answer)},
        };
        ProgramTest::SetUp();
        if (HasFatalFailure()) return;
        std::vector<long> ids;
        for (const auto& [fam, number] : std::vector<std::pair<std::string, std::string>>{
                 {"Ответил", "2000001"}, {"Занят", "2000002"}, {"Неответ", "2000003"}, {"Пятый", "2000005"}}) {
            DemoSubscriber s;
            s.fam = fam;
            s.number1 = number;
            const long id = AddSubscriber(root / "dbfs", s);
            ASSERT_GT(id, 0);
            ids.push_back(id);
        }
        testutil::WriteFile(root / "opovwave/msg.wav", MessageFile(std::vector<uint8_t>(16000, 127)));
        ASSERT_TRUE(AddList(root.Root(), 1, "Список 1", "msg.wav", 1, ids));
    }
};

TEST_F(StartFormProgram, AListStartedFromTheFormRunsToItsEndWithStopAndContinue) {
    StartProgram();
    if (HasFatalFailure()) return;
    EXPECT_EQ(State().Get("view"), "1");
    EXPECT_EQ(State().Get("running"), "0");

    // The start form, then its hot button: the start dialog takes its default
    // answer (start) and the frame shows the run view.
    Command("view 5");
    ASSERT_TRUE(WaitState([](const ProgramState& s) { return s.Get("view") == "5"; }, 60000)) << Output();
    Command("hot-button 1");
    std::map<std::string, std::vector<std::string>> shown;  // every status text each row showed, in order
    std::set<std::string> enabledWhileRunning;
    auto note = [&](const ProgramState& s) {
        for (const auto& [number, text] : s.rows) {
            auto& seen = shown[number];
            if (seen.empty() || seen.back() != text) seen.push_back(text);
        }
        // (Between the start and the run view's first showing the frame has not greyed them yet.)
        if (s.Get("running") == "1" && s.Get("view") == "2") enabledWhileRunning.insert(s.Get("enabled"));
    };
    ASSERT_TRUE(WaitState([](const ProgramState& s) { return s.Get("view") == "2" && s.Get("running") == "1"; },
                          60000, note))
        << Output();
    ASSERT_EQ(State().rows.size(), 4u);

    // The view commands are greyed during the run: the frame stays on the run view.
    EXPECT_EQ(State().Get("enabled"), "0000000");
    Command("view 1");
    EXPECT_EQ(State().Get("view"), "2");
    EXPECT_NE(Output().find("the view command is greyed"), std::string::npos) << Output();

    // Stop while calls are in progress; the rows in a call are stopped, the
    // commands come back, continue restarts the run.
    ASSERT_TRUE(WaitState([](const ProgramState& s) { return s.Status("2000003") == "попытка"; }, 120000, note))
        << Output();
    ASSERT_EQ(State().Get("stop"), "1");
    EXPECT_EQ(State().Get("continue"), "0");
    Command("stop");
    ASSERT_TRUE(WaitState([](const ProgramState& s) { return s.Get("running") == "0"; }, 60000, note)) << Output();
    {
        const ProgramState s = State();
        EXPECT_EQ(s.Status("2000003"), "остановлено");
        EXPECT_EQ(s.Get("stop"), "0");
        EXPECT_EQ(s.Get("continue"), "1");
        EXPECT_EQ(s.Get("enabled").substr(0, 2), "11") << "view commands 1 and 2 come back after a stop";
    }
    Command("continue");
    ASSERT_TRUE(WaitState([](const ProgramState& s) { return s.Get("running") == "1"; }, 60000, note)) << Output();
    EXPECT_EQ(State().Get("enabled"), "0000000");

    // The run to its end.
    ASSERT_TRUE(WaitState([](const ProgramState& s) { return s.Get("running") == "0"; }, 480000, note)) << Output();
    WaitState([](const ProgramState&) { return false; }, 600, note);  // the last refresh
    const std::map<std::string, std::string> final = {
        {"2000001", "оповещен"}, {"2000002", "удалён"}, {"2000003", "удалён"}, {"2000005", "оповещен"}};
    for (const auto& [number, text] : final) {
        SCOPED_TRACE(number);
        const auto& seen = shown[number];
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), text);
        // The row showed its call in progress before its outcome.
        EXPECT_NE(std::find(seen.begin(), seen.end(), "попытка"), seen.end());
    }
    // The busy row showed its first busy attempt before it was removed (the limit is 2).
    EXPECT_NE(std::find(shown["2000002"].begin(), shown["2000002"].end(), "занято"), shown["2000002"].end());
    EXPECT_EQ(enabledWhileRunning, std::set<std::string>{"0000000"});
    {
        const ProgramState s = State();
        EXPECT_EQ(s.Get("enabled").substr(0, 2), "11");
        EXPECT_EQ(s.Get("enabled")[4], '1');
        EXPECT_EQ(s.Get("stop"), "0");
    }
    Command("view 1");
    ASSERT_TRUE(WaitState([](const ProgramState& s) { return s.Get("view") == "1"; }, 60000)) << Output();
    Command("view 2");
    ASSERT_TRUE(WaitState([](const ProgramState& s) { return s.Get("view") == "2"; }, 60000)) << Output();

    // The job table, the report file and the exports hold the final outcomes.
    const std::vector<std::string> jobs = JobFolders(root / "report");
    ASSERT_EQ(jobs.size(), 1u);
    {
        CFoxTblReport r;
        ASSERT_TRUE(r.Open(NotificationJob::ReportTablePath(jobs[0]), UM_DELE | UM_RDONLY | UM_CP866));
        std::map<std::string, std::pair<long, long>> rows;
        for (bool on = r.Rewind(); on && !r.Eof(); on = r.Next())
            rows[txt::Trim(r.m_Number1.GetString())] = {r.m_Ochered.GetLng(), r.m_Status.GetLng()};
        const std::map<std::string, std::pair<long, long>> expected = {
            {"2000001", {OPOV_QUEUE_DONE, OPOV_STATUS_NOTIFIED}},
            {"2000002", {OPOV_QUEUE_REMOVED, OPOV_STATUS_BUSY}},
            {"2000003", {OPOV_QUEUE_REMOVED, OPOV_STATUS_NO_ANSWER}},
            {"2000005", {OPOV_QUEUE_DONE, OPOV_STATUS_NOTIFIED}}};
        EXPECT_EQ(rows, expected);
    }
    const std::string report = cp::Cp1251ToUtf8(testutil::ReadFile(NotificationJob::ReportTextPath(jobs[0])));
    EXPECT_NE(report.find("Список 1"), std::string::npos) << report;
    auto exports = [&] {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(root / "EXPOPOV"))
            if (e.path().extension() == ".txt") out.push_back(e.path().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    const size_t before = exports().size();  // the export at the end of the run
    EXPECT_GE(before, 1u);
    // Exports a second later get their own names.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    Command("export-report");
    ASSERT_TRUE(testutil::WaitUntil([&] { return exports().size() == before + 1; }, 60000, 50)) << Output();
    for (const std::string& file : exports()) {
        SCOPED_TRACE(file);
        const std::string text = cp::Cp1251ToUtf8(testutil::ReadFile(file));
        EXPECT_NE(text.find("Ответил"), std::string::npos) << text;
        EXPECT_NE(text.find("оповещен"), std::string::npos) << text;
        EXPECT_NE(text.find("2000003"), std::string::npos) << text;
    }
    ExitProgram();
}

}  // namespace
