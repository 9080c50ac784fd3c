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

#include <cmath>
#include <ctime>

#include "ProgramRunner.h"
#include "notify/KeySamples.h"
#include "notify/TcpClient.h"
#include "notify/job/NotificationJob.h"
#include "notify/tables/FoxTblReport.h"
#include "notify/tables/SubscriberTables.h"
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

    // Commands the operator could not give now are refused, and nothing starts.
    for (const auto& [command, why] : std::vector<std::pair<std::string, std::string>>{
             {"hot-button 1", "the start form is not shown"},
             {"stop", "the run view is not shown"},
             {"view 0", "unknown control command"},
             {"view 5; exit", "unknown control command"}}) {
        Command(command);
        EXPECT_NE(Output().find("\"" + command + "\": " + why), std::string::npos) << command << Output();
    }
    EXPECT_EQ(State().Get("running"), "0");
    EXPECT_EQ(State().Get("view"), "1");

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
    // The run view's grid is written into the state file at its next refresh.
    ASSERT_TRUE(WaitState([](const ProgramState& s) { return s.rows.size() == 4u; }, 60000, note)) << Output();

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
    // The new export is there, and written to its end (it is read while the program writes it).
    auto whole = [](const std::string& file) {
        const std::string text = cp::Cp1251ToUtf8(testutil::ReadFile(file));
        return text.find("Ответил") != std::string::npos && text.find("оповещен") != std::string::npos &&
               text.find("2000003") != std::string::npos;
    };
    ASSERT_TRUE(testutil::WaitUntil(
        [&] {
            const auto files = exports();
            return files.size() == before + 1 && std::all_of(files.begin(), files.end(), whole);
        },
        60000, 50))
        << Output();
    for (const std::string& file : exports()) {
        SCOPED_TRACE(file);
        const std::string text = cp::Cp1251ToUtf8(testutil::ReadFile(file));
        EXPECT_NE(text.find("Ответил"), std::string::npos) << text;
        EXPECT_NE(text.find("оповещен"), std::string::npos) << text;
        EXPECT_NE(text.find("2000003"), std::string::npos) << text;
    }
    // The exports leave the job table as they found it, with no error of the table engine.
    EXPECT_EQ(Output().find("[LIBFOX]"), std::string::npos) << Output();
    Command("view 5");
    ASSERT_TRUE(WaitState([](const ProgramState& s) { return s.Get("view") == "5"; }, 60000)) << Output();
    Command("start-list 2");
    EXPECT_NE(Output().find("\"start-list 2\": no such list"), std::string::npos) << Output();
    EXPECT_EQ(JobFolders(root / "report").size(), 1u);
    ExitProgram();
}

// ---------------------------------------------------------------------------
// The automatic notification's TCP server.

using keytest::KeySamples;
using tcptest::CTcpClient;
using tcptest::FreePort;

class AutoNotifyProgram : public ProgramTest {
protected:
    void SetUp() override {
        parties = {
            {"2000001", Party(SimParty::Answer)},
            {"2000005", Party(SimParty::Answer)},
            {"2000007", Party(SimParty::NoAnswer)},
        };
        ProgramTest::SetUp();
        if (HasFatalFailure()) return;
        auto add = [&](const std::string& fam, const std::string& number) {
            DemoSubscriber s;
            s.fam = fam;
            s.number1 = number;
            return AddSubscriber(root / "dbfs", s);
        };
        const long a = add("Первый", "2000001"), b = add("Пятый", "2000005"), c = add("Седьмой", "2000007");
        testutil::WriteFile(root / "opovwave/msg.wav", MessageFile(std::vector<uint8_t>(16000, 127)));
        ASSERT_TRUE(AddList(root.Root(), 1, "Список 1", "msg.wav", 1, {a, b}));
        ASSERT_TRUE(AddList(root.Root(), 2, "Дежурные", "msg.wav", 2, {c}));
        port = FreePort();
        Set("Автозапуск", "2");
        Set("TCP_Port", std::to_string(port));
        Set("НомерСписка", "2");
    }
    // Starts the program and shows the automatic notification's view.
    void StartServer() {
        StartProgram();
        if (HasFatalFailure()) return;
        Command("view 7");
        ASSERT_TRUE(WaitState([](const ProgramState& s) { return s.Get("view") == "7"; }, 60000)) << Output();
    }
    // A job folder is named after its minute: a start waits for a minute of its own.
    void NextMinute() {
        if (lastStart != 0) {
            ASSERT_TRUE(testutil::WaitUntil([&] { return std::time(nullptr) / 60 != lastStart / 60; }, 70000, 100));
        }
        lastStart = std::time(nullptr);
    }
    // The DTMF keys the simulated lines heard, in order of the lines.
    std::string HeardKeys() const {
        std::string keys;
        for (const auto& m : models)
            for (const SimLineEvent& e : m->Events())
                if (e.what.rfind("dtmf ", 0) == 0) keys += e.what.substr(5);
        return keys;
    }
    int CallsTo(const std::string& number) const {
        int n = 0;
        for (const auto& m : models)
            for (const SimCall& c : m->Calls())
                if (c.number == number) ++n;
        return n;
    }

    // The program's server may still be starting when a client connects; the
    // program answers in real time.
    static constexpr int kConnectMs = 20000;
    static constexpr int kReplyMs = 120000;
    // One command and the reply up to its CR.
    static std::string Ask(CTcpClient& client, const std::string& command) {
        client.Send(command + "\r");
        return client.Take("\r", kReplyMs);
    }

    int port = 0;
    std::time_t lastStart = 0;
};

// The automatic notification's server of the real program, in three tests
// that run side by side, each with a program of its own: a job folder is named
// after its minute, and each start but a test's first waits for a minute of
// its own.

TEST_F(AutoNotifyProgram, ClientsSeeTheCatalogueAndTheStateOfARunTheFirstOneStarts) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    CTcpClient first, second;
    ASSERT_TRUE(first.Connect(port, kConnectMs)) << Output();
    ASSERT_TRUE(second.Connect(port, kConnectMs)) << Output();

    // The list catalogue, and a waiting server.
    first.Send("OPV739_SPISOPV\r");
    // The names come in the single-byte code page.
    const std::string catalogue = cp::Cp1251ToUtf8(first.Take("     2\r", kReplyMs));
    EXPECT_NE(catalogue.find("Список 1 \t     1\r"), std::string::npos) << catalogue;
    EXPECT_NE(catalogue.find("Дежурные \t     2\r"), std::string::npos) << catalogue;
    EXPECT_EQ(Ask(second, "OPV739_STATE"), "OK OPV739_FREE\r");

    // A start of list 1 by the first client; the second one asks during the run.
    NextMinute();
    first.Send("OPV739_START 1\r");
    EXPECT_EQ(first.Take("\r", kReplyMs), "OK OPOV739_START\r");
    EXPECT_EQ(Ask(second, "OPV739_STATE"), "OK OPV739_PROCES\r");
    const std::string stat = Ask(second, "OPV739_STAT");
    EXPECT_GT(stat.size(), 1u) << stat;
    EXPECT_EQ(Ask(second, "OPV739_START 2"), "ERROR FALSE START\r");
    // The job's end goes to the starting client.
    EXPECT_EQ(first.Take("\r", 240000), "OK OPOV739_END\r") << Output();
    EXPECT_EQ(Ask(second, "OPV739_STATE"), "OK OPV739_FREE\r");
    EXPECT_EQ(CallsTo("2000001"), 1);
    EXPECT_EQ(CallsTo("2000007"), 0);
    EXPECT_EQ(HeardKeys().find("A*B#CD"), std::string::npos);
    EXPECT_EQ(JobFolders(root / "report").size(), 1u);
    first.Close();
    second.Close();
    ExitProgram();
}

TEST_F(AutoNotifyProgram, AClientStopsARunAndUploadsAMessageTheNextStartPlays) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    CTcpClient first, second;
    ASSERT_TRUE(first.Connect(port, kConnectMs)) << Output();
    ASSERT_TRUE(second.Connect(port, kConnectMs)) << Output();

    // STOP during a run: the job's stop reply, then the command's own; the
    // stopping client may then upload a message.
    NextMinute();
    first.Send("OPV739_START 1\r");
    EXPECT_EQ(first.Take("\r", kReplyMs), "OK OPOV739_START\r");
    first.Send("OPV739_STOP\r");
    EXPECT_EQ(first.Take("OK OPV739_STOP.\r", kReplyMs), "OK OPOV739_STOP\rOK OPV739_STOP.\r");
    EXPECT_EQ(Ask(second, "OPV739_STATE"), "OK OPV739_FREE\r");
    std::string message(340, 'H');
    for (char key : std::string("A*B#CD")) message += KeySamples(key);
    message += std::string(6000, static_cast<char>(127));
    first.Send("OPV739_SEND_FILE " + std::to_string(message.size()) + "\r");
    EXPECT_EQ(first.Take("\r", kReplyMs), "OK OPV739_FILE_GET " + std::to_string(message.size()) + "\r");
    first.Send(message);
    EXPECT_EQ(first.Take("\r", kReplyMs), "OK OPV739_FILE_LOAD\r");
    EXPECT_EQ(HeardKeys().find("A*B#CD"), std::string::npos) << "the stopped run played the list's own message";

    // The next start plays the uploaded message: the lines hear its keys.
    NextMinute();
    first.Send("OPV739_START 1\r");
    EXPECT_EQ(first.Take("\r", kReplyMs), "OK OPOV739_START\r");
    EXPECT_EQ(first.Take("\r", 240000), "OK OPOV739_END\r") << Output();
    EXPECT_NE(HeardKeys().find("A*B#CD"), std::string::npos) << HeardKeys();
    EXPECT_EQ(Ask(second, "OPV739_STATE"), "OK OPV739_FREE\r");
    EXPECT_GE(CallsTo("2000001"), 1);  // the stopped job may have dialled it too
    EXPECT_EQ(CallsTo("2000007"), 0);
    EXPECT_EQ(JobFolders(root / "report").size(), 2u);
    first.Close();
    second.Close();
    ExitProgram();
}

TEST_F(AutoNotifyProgram, Start777RunsTheConfiguredListAndItsStartersDisconnectStopsIt) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    CTcpClient second;
    ASSERT_TRUE(second.Connect(port, kConnectMs)) << Output();

    // 777 runs the configured list (2); the starting client's disconnect stops it.
    NextMinute();
    {
        CTcpClient third;
        ASSERT_TRUE(third.Connect(port, kConnectMs));
        third.Send("OPV739_START 777\r");
        EXPECT_EQ(third.Take("\r", kReplyMs), "OK OPOV739_START\r");
        ASSERT_TRUE(testutil::WaitUntil([&] { return CallsTo("2000007") == 1; }, 60000, 50));
        EXPECT_EQ(Ask(second, "OPV739_STATE"), "OK OPV739_PROCES\r");
        third.Close();
    }
    std::string state;
    EXPECT_TRUE(testutil::WaitUntil([&] { return (state = Ask(second, "OPV739_STATE")) == "OK OPV739_FREE\r"; },
                                    60000, 200))
        << state;
    const std::vector<std::string> jobs = JobFolders(root / "report");
    ASSERT_EQ(jobs.size(), 1u);
    {
        CFoxTblReport r;
        ASSERT_TRUE(r.Open(NotificationJob::ReportTablePath(jobs.back()), UM_DELE | UM_RDONLY | UM_CP866));
        ASSERT_TRUE(r.Rewind());
        EXPECT_EQ(txt::Trim(r.m_Number1.GetString()), "2000007");
        EXPECT_NE(r.m_Ochered.GetLng(), OPOV_QUEUE_REMOVED) << "stopped before its outcome";
    }
    EXPECT_EQ(CallsTo("2000001"), 0);
    EXPECT_EQ(CallsTo("2000007"), 1);
    second.Close();
    ExitProgram();
}

}  // namespace
