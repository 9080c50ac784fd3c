// Lines 1 to 128 end to end, on 32 simulated recorders: Dovrel records and
// registers calls on lines 1, 99, 100 and 128 with their line numbers (file
// names of three digits above 99), and a notification job whose calls go out
// on lines 101 to 104 keeps those numbers in its job table. Then, on the data
// root Dovrel left, Palomir's search by channel finds the row of line 128, its
// restore rebuilds that row as line 128, and the disk cleaning removes it at its
// channel's storage time and keeps the rows of the channels not yet due.
// A recorder Dovrel gives up ends the test at once, saying which and why.
#include <QLineEdit>

#include <algorithm>
#include <ctime>
#include <set>

#include "DovrelRig.h"
#include "notify/job/NotificationJob.h"
#include "notify/tables/FoxTblReport.h"
#include "notify/tables/SubscriberTables.h"
#include "platform/Clock.h"
#include "shell/cleaning/ThreadClean.h"
#include "sim/ExchangeLineModel.h"
#include "sim/TelephoneLineModel.h"
#include "viewer/SearchForm.h"
#include "viewer/ThreadRestore.h"
#include "viewer/ViewerGlobals.h"

namespace {

using linesrig::SpeakRow;

constexpr int kDevices = 32;
const std::vector<int> kRecorded = {1, 99, 100, 128};
const std::vector<int> kNotifying = {101, 102, 103, 104};  // the 26th recorder
constexpr int kNotifyingDevice = 25;                      // the simulator numbers its devices from 0

class AllLines : public linesrig::DovrelRig {
protected:
    void SetUp() override {
        // Lines not used here are off; the storage times: line 128 one day, line 100 three.
        ASSERT_NO_FATAL_FAILURE(Prepare(kDevices, [](int n, CFoxTblLines& lines) {
            lines.m_Type = 0;
            if (std::count(kRecorded.begin(), kRecorded.end(), n)) IncomingLine(lines);
            lines.m_Hranday = n == 128 ? 1 : n == 100 ? 3 : 0;
        }));
        // The 26th recorder's lines call out (set up as the demo does), with a list of four subscribers.
        ASSERT_EQ(testutil::SpawnedProgram(DEMO_ROOT_EXE, env).Run({"notify", root.Path(), "26"}, root / "notify.out",
                                                                  kStartMs),
                  0)
            << testutil::ReadFile(root / "notify.out");
        std::vector<long> ids;
        for (int i = 1; i <= 4; ++i) {
            DemoSubscriber s;
            s.fam = "Абонент " + std::to_string(i);
            s.number1 = "200010" + std::to_string(i);
            const long id = AddSubscriber(root / "dbfs", s);
            ASSERT_GT(id, 0);
            ids.push_back(id);
        }
        testutil::WriteFile(root / "opovwave/msg.wav", std::string(340, 'H') + std::string(12000, '\x7f'));
        ASSERT_TRUE(AddList(root.Root(), 1, "Линии 101-104", "msg.wav", 1, ids));

        for (int n : kRecorded) {
            auto model = std::make_shared<CTelephoneLineModel>(static_cast<uint32_t>(n));
            telephones[n] = model;
            models[n] = model;
        }
        for (int n : kNotifying) {
            auto model = std::make_shared<CExchangeLineModel>(static_cast<uint32_t>(n));
            for (int i = 1; i <= 4; ++i) model->SetParty("200010" + std::to_string(i), SimParty{});
            models[n] = model;
        }
        ASSERT_NO_FATAL_FAILURE(StartSim(kDevices, 1.0));
        // A recorder Dovrel gives up fails the test at once: nothing would bring it back.
        WatchDevices(root / "control");
    }
    void TearDown() override {
        Clock::UseReal();
        DovrelRig::TearDown();
    }

    // The lines the test uses: those recorded and those notifying.
    static std::vector<int> Used() {
        std::vector<int> used = kRecorded;
        used.insert(used.end(), kNotifying.begin(), kNotifying.end());
        return used;
    }
    // Starts the notification job, whose calls go out on lines 101 to 104, and waits until it runs.
    void StartJob() {
        for (const char* command : {"view 5", "hot-button 1"})
            ASSERT_EQ(testutil::AnsweredCommand(root / "control", command, kStartMs)["result"], "done")
                << command << Output();
        ASSERT_TRUE(testutil::WaitUntil([&] { return Running() == "1"; }, kStartMs, 50)) << Output();
    }
    std::string Running() const { return testutil::ReadState(root / "control/state.txt")["running"]; }

    std::map<int, std::shared_ptr<CTelephoneLineModel>> telephones;
};

const SpeakRow* RowOf(const std::vector<SpeakRow>& rows, long channel) {
    for (const SpeakRow& r : rows)
        if (r.channel == channel) return &r;
    return nullptr;
}

TEST_F(AllLines, CallsOnLines1To128AreKeptWithTheirNumbersThroughTheRegisterTheJobTheSearchTheRestoreAndTheCleaning) {
    ASSERT_NO_FATAL_FAILURE(StartDovrel(Used()));

    // ---- Calls on lines 1, 99, 100 and 128, at once.
    for (const auto& [n, model] : telephones)
        model->Run(CLineScript().Ring(1, 800, 200).Lift().Speak(1500).HangUp());
    ASSERT_TRUE(testutil::WaitUntil(
        [&] {
            const auto rows = Rows();
            return std::all_of(kRecorded.begin(), kRecorded.end(), [&](int n) { return RowOf(rows, n) != nullptr; });
        },
        kStartMs, 100))
        << Output();
    std::vector<SpeakRow> rows = Rows();
    ASSERT_EQ(rows.size(), kRecorded.size());
    for (int n : kRecorded) {
        SCOPED_TRACE(n);
        const SpeakRow* r = RowOf(rows, n);
        EXPECT_EQ(r->type, CALL_TYPE_INCOMING);
        // "HHMMSS" and the line number: two digits, three above 99.
        const std::string suffix = txt::Format("%02d.puk", n);
        ASSERT_EQ(r->file.size(), 8 + 1 + 6 + suffix.size()) << r->file;
        EXPECT_EQ(r->file.substr(r->file.size() - suffix.size()), suffix);
        PukHeader h{};
        ASSERT_TRUE(Header(r->file, h)) << r->file;
        EXPECT_TRUE(h.IsClosed());
        EXPECT_EQ(h.line, n);
    }

    // ---- A notification job: its calls go out on lines 101 to 104.
    ASSERT_NO_FATAL_FAILURE(StartJob());
    ASSERT_TRUE(testutil::WaitUntil([&] { return Running() == "0"; }, 4 * kStartMs, 50)) << Output();
    ExitDovrel();
    EXPECT_EQ(Output().find("[LIBFOX]"), std::string::npos) << Output();
    {
        std::vector<std::string> jobs;
        for (const auto& e : std::filesystem::directory_iterator(root / "report"))
            if (e.is_directory()) jobs.push_back(e.path().string());
        ASSERT_EQ(jobs.size(), 1u);
        CFoxTblReport job;
        ASSERT_TRUE(job.Open(NotificationJob::ReportTablePath(jobs[0]), UM_DELE | UM_RDONLY | UM_CP866));
        EXPECT_EQ(job.m_Num_line.Width(), 3);
        std::set<long> lines;
        for (bool on = job.Rewind(); on && !job.Eof(); on = job.Next()) {
            SCOPED_TRACE(job.m_Number1.GetString());
            EXPECT_EQ(job.m_Status.GetLng(), OPOV_STATUS_NOTIFIED);
            const long line = job.m_Num_line.GetLng();
            EXPECT_GE(line, 101);
            EXPECT_LE(line, 104);
            lines.insert(line);
        }
        EXPECT_EQ(job.RecCount(), 4);
        EXPECT_GE(lines.size(), 2u);  // the calls went out on several lines at once
    }
    // Every recording has its row, every row its recording.
    rows = Rows();
    std::vector<std::string> files;
    for (const SpeakRow& r : rows) files.push_back(r.file);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, RecordingFiles());
    const std::string file128 = RowOf(rows, 128)->file;

    // ---- Palomir's search by channel 128 finds that row alone.
    {
        viewer::CSearchForm search(nullptr);
        search.ChannelList()->setText("128");
        ASSERT_TRUE(search.OnSearch());
        CFoxTblSpeak speak("speak", UM_DELE | UM_RDWR, kSpeakStruViewer);
        ASSERT_TRUE(speak.Open(root / "dbfs/speak.dbf"));
        ASSERT_TRUE(speak.SetFilter(viewer::g_strFilter)) << viewer::g_strFilter;
        std::vector<std::string> found;
        for (bool on = speak.Rewind(); on && !speak.Eof(); on = speak.Next()) found.push_back(speak.m_Filename.GetString());
        EXPECT_EQ(found, std::vector<std::string>{file128});
    }

    // ---- Palomir's restore rebuilds the register from the recordings: line 128 stays 128.
    {
        viewer::CThreadRestore restore;
        restore.m_strDataRoot = root.Root();
        ASSERT_TRUE(restore.Run()) << restore.m_strError;
        EXPECT_EQ(restore.m_nCount.load(), static_cast<int>(kRecorded.size()));
        const auto rebuilt = Rows();
        ASSERT_EQ(rebuilt.size(), kRecorded.size());
        for (const SpeakRow& r : rows) {
            const SpeakRow* again = RowOf(rebuilt, r.channel);
            ASSERT_NE(again, nullptr) << r.channel;
            EXPECT_EQ(again->file, r.file);
        }
    }

    // ---- The cleaning, two days on: line 128 (one day) is removed, line 100 (three) and the others stay.
    {
        Clock::SetFake(std::time(nullptr) + 2 * 86400);
        CFoxTblLines lines;
        CFoxTblSpeak speak;
        ASSERT_TRUE(lines.Open(root / "dbfs/lines.dbf"));
        ASSERT_TRUE(speak.Open(root / "dbfs/speak.dbf"));
        CThreadClean clean;
        clean.m_pLines = &lines;
        clean.m_pSpeak = &speak;
        clean.m_strZvukDir = root / "zvuk";
        clean.Pass();
        EXPECT_FALSE(clean.Failed());
        EXPECT_EQ(clean.RowsRemoved(), 1);
        EXPECT_EQ(clean.FilesRemoved(), 1);
    }
    rows = Rows();
    EXPECT_EQ(RowOf(rows, 128), nullptr);
    for (int n : {1, 99, 100}) EXPECT_NE(RowOf(rows, n), nullptr) << n;
    files.clear();
    for (const SpeakRow& r : rows) files.push_back(r.file);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, RecordingFiles());
}

// The notification recorder stops taking Dovrel's frames while the job calls
// out on its lines, past the device's time-out: Dovrel gives it up (and, as
// designed, does not bring it back), the job can no longer end, and the wait
// for its end stops at once, naming the recorder and why.
TEST_F(AllLines, ARecorderGivenUpEndsTheWaitForTheJobAtOnceSayingWhichAndWhy) {
    WatchDevices(root / "control", /*expected=*/true);
    ASSERT_NO_FATAL_FAILURE(StartDovrel(Used()));
    ASSERT_NO_FATAL_FAILURE(StartJob());
    sim->HoldOutput(kNotifyingDevice, true);

    EXPECT_FALSE(testutil::WaitUntil([&] { return Running() == "0"; }, 4 * kStartMs, 50));
    const std::string why = deviceWatch->Reason();
    EXPECT_NE(why.find("Dovrel gave up recorder 26 (lines 101 - 104, DEV_NUM 25)."), std::string::npos) << why;
    EXPECT_NE(why.find("Сбой подключения регистратора (линии 101 - 104) DEV_NUM = 25"), std::string::npos) << why;
    EXPECT_NE(why.find("устройство не приняло кадр за 500 мс (DEV_NUM = 25)"), std::string::npos) << why;
    EXPECT_NE(why.find("device 25: the test held its output;"), std::string::npos) << why;
    EXPECT_EQ(why.find("Dovrel gave up recorder", 1), std::string::npos) << "only that recorder: " << why;
    EXPECT_EQ(Running(), "1") << Output();
}

}  // namespace
