// Brenvik's side of a hand-over, with Dovrel's executor in this process: a stop
// given just as the executor ends the job never leaves the mailbox taken, and
// a job is never prepared from a damaged subscriber table.
#include <filesystem>

#include "console/ConsoleJob.h"
#include "console/ConsoleMonitor.h"
#include "notify/RemoteStartRig.h"
#include "notify/tables/SubscriberTables.h"

namespace {
using namespace remotetest;

class HandOverTest : public ExecutorTest {
protected:
    void SetUp() override {
        ExecutorTest::SetUp();
        testutil::WriteFile(data.Dir("opovwave/msg.wav"), MessageFile(std::vector<uint8_t>(4000, 127)));
        ASSERT_TRUE(exec->Open());
    }
    void TearDown() override {
        g_ConsoleIdle = 1;
        ExecutorTest::TearDown();
    }
    void AddListOf(int number, const std::vector<Sub>& subs) {
        std::vector<long> ids;
        for (const Sub& s : subs) ids.push_back(Add(s));
        ASSERT_TRUE(AddList(root.Root(), number, "Список " + std::to_string(number), "msg.wav", number, ids));
    }
    CConsoleJob::Result Prepare(CConsoleJob& job, long record) {
        return job.Prepare(record, StartChoice(), [](const std::string&) { return std::string("OK"); }, Clock::Now());
    }
    // Prepares list `record` in a minute of its own and hands it to the monitor, whose first tick requests it.
    bool HandOverList(CConsoleMonitor& monitor, long record) {
        Clock::Advance(60000);
        CConsoleJob job(g_strRootDir);
        if (Prepare(job, record) != CConsoleJob::Result::Prepared || !CConsoleJob::HandOver(job.JobName()) ||
            !monitor.Open(g_strJobFolder, true))
            return false;
        return monitor.MarkRemoteStart(Clock::Now());
    }
    // Dovrel's ticks with every call answered, until the executor has written the end.
    void RunToTheExecutorsEnd() {
        for (int i = 0; i < 20 && Read().status != EXTSTART_FINISHED; ++i) {
            FinishAll([](const std::string&) { return CALL_RESULT_NOTIFIED; });
            Tick();
        }
        ASSERT_EQ(Read().status, EXTSTART_FINISHED);
    }
};

TEST_F(HandOverTest, AStopAfterTheExecutorEndedTheJobIsItsEndAndTheNextJobIsTaken) {
    AddListOf(1, {Sub("Первый", "2000001")});
    AddListOf(2, {Sub("Второй", "2000002")});
    CConsoleMonitor monitor;
    ASSERT_TRUE(HandOverList(monitor, 1));
    RunToTheExecutorsEnd();
    // The operator stops in the second before the monitor's tick sees the end.
    EXPECT_EQ(monitor.Stop(Clock::Now()), CConsoleMonitor::Event::Finished);
    EXPECT_EQ(Read().status, EXTSTART_IDLE);
    EXPECT_NE(monitor.Summary().find("ОПОВЕЩЕНО: 1\r\n"), std::string::npos) << monitor.Summary();
    Tick();
    EXPECT_EQ(exec->GetState(), CRemoteStartExecutor::STATE_WAITING);
    // The next job is handed over and run.
    boxes.Clear();
    ASSERT_TRUE(HandOverList(monitor, 2)) << (boxes.Count() ? boxes.Texts()[0] : std::string());
    RunToTheExecutorsEnd();
    EXPECT_EQ(monitor.Check(Clock::Now()), CConsoleMonitor::Event::Finished);
}

TEST_F(HandOverTest, AnEndWrittenJustAfterTheStopIsAcknowledged) {
    AddListOf(1, {Sub("Первый", "2000001")});
    AddListOf(2, {Sub("Второй", "2000002")});
    CConsoleMonitor monitor;
    ASSERT_TRUE(HandOverList(monitor, 1));
    Tick();
    ASSERT_EQ(monitor.Stop(Clock::Now()), CConsoleMonitor::Event::Stopped);
    // The executor had read the request before the stop and writes the end after it.
    Edit([](CFoxTblExtstart& t) {
        t.m_Status = EXTSTART_FINISHED;
        t.m_Start = false;
        t.m_Start_ok = false;
    });
    EXPECT_TRUE(monitor.Watching());
    EXPECT_EQ(monitor.Check(Clock::Now()), CConsoleMonitor::Event::None);
    EXPECT_FALSE(monitor.Watching());
    EXPECT_TRUE(Read().Free());
    ASSERT_TRUE(HandOverList(monitor, 2));
}

TEST_F(HandOverTest, ADamagedSubscriberTableRefusesTheJobWithOneMessage) {
    AddListOf(1, {Sub("Первый", "2000001"), Sub("Второй", "2000002"), Sub("Третий", "2000003")});
    const std::filesystem::path table = data.Dir("dbfs/abonent.dbf");
    const std::filesystem::path index = data.Dir("dbfs/abonent.cdx");
    const std::string tableBytes = testutil::ReadFile(table);
    const std::string indexBytes = testutil::ReadFile(index);
    struct Damage {
        const char* name;
        std::function<void()> make;
    };
    const Damage damages[] = {
        {"table cut", [&] { testutil::WriteFile(table, tableBytes.substr(0, 40)); }},
        {"table scrambled", [&] {
             std::string b = tableBytes;
             for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(b[i] ^ 0x5A);
             testutil::WriteFile(table, b);
         }},
        {"index cut", [&] { testutil::WriteFile(index, indexBytes.substr(0, 600)); }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        testutil::WriteFile(table, tableBytes);
        testutil::WriteFile(index, indexBytes);
        d.make();
        Clock::Advance(60000);
        boxes.Clear();
        CConsoleJob job(g_strRootDir);
        EXPECT_EQ(Prepare(job, 1), CConsoleJob::Result::BadList);
        ASSERT_EQ(boxes.Count(), 1u) << testing::PrintToString(boxes.Texts());
        EXPECT_NE(boxes.Texts()[0].find("abonent.dbf"), std::string::npos) << boxes.Texts()[0];
        EXPECT_FALSE(std::filesystem::exists(NotificationJob::FolderFor(Clock::Now()))) << "no job folder is left";
        EXPECT_EQ(Read().name, "");
    }
    // Mended, the same minute's start makes the job.
    testutil::WriteFile(table, tableBytes);
    testutil::WriteFile(index, indexBytes);
    CConsoleJob job(g_strRootDir);
    EXPECT_EQ(Prepare(job, 1), CConsoleJob::Result::Prepared);
    EXPECT_EQ(Rows(g_strJobFolder).size(), 3u);
}

}  // namespace
