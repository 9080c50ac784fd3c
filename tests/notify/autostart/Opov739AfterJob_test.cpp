// View 7's grid around a job: the job's rows while it runs; at set-up, after
// its end and after a stop the data root's "dbfs/report.dbf" when there is
// one, otherwise no rows and the waiting text. Pictures of the view after an
// end are written beside the test program.
#include <QCoreApplication>

#include "RegisterList.h"
#include "Screenshot.h"
#include "notify/TcpClient.h"
#include "notify/autostart/Opov739View.h"
#include "notify/job/JobReport.h"
#include "notify/run/RunRig.h"

namespace {
using namespace runtest;
using autotest::RegisterList;

const char* const kWaiting = "Ожидание автозапуска оповещения";

class Opov739AfterJobTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        testutil::WriteFile(data.Dir("opovwave/own.wav"), jobtest::MessageFile(std::vector<uint8_t>(1000, 100)));
        RegisterList("Первый", List({Add(Sub{"Абрамов", "2000001"}), Add(Sub{"Борисов", "2000002"})}, 1), "own.wav");
        settings.Set(kSettingsSection, "НомерСписка", "1");
    }
    void TearDown() override {
        view.reset();
        JobTest::TearDown();
    }
    // The data root's "dbfs/report.dbf", as a job table holding one row.
    void MakeWaitingTable() {
        const std::string file = data.Dir("dbfs/report.dbf");
        CFoxTblReport t;
        ASSERT_TRUE(t.Create(file, UM_EXCL | UM_RDWR | UM_CP866));
        ASSERT_TRUE(t.Open(file, UM_EXCL | UM_RDWR | UM_CP866));
        ASSERT_TRUE(t.CreateTags());
        ASSERT_TRUE(t.Blank());
        t.m_Fam = "Шаблонов";
        t.m_Number1 = "3001";
        t.m_Ochered = static_cast<int>(OPOV_QUEUE_DONE);
        t.m_Status = static_cast<int>(OPOV_STATUS_NOTIFIED);
        t.m_Opov_ok = true;
        ASSERT_TRUE(t.Append());
    }
    // View 7 with its TCP server (no client comes), shown, set up.
    void OpenView() {
        COpov739View::Program p;
        p.autoStart = 2;
        const int port = tcptest::FreePort();
        ASSERT_GT(port, 0);
        p.tcpPort = std::to_string(port);
        p.lines = &lines;
        view = std::make_unique<COpov739View>(nullptr, p);
        view->resize(1400, 300);
        view->show();
        QCoreApplication::processEvents();
        view->OnInitialUpdate();
    }
    // A start of the configured list and the first pass: both rows are called.
    void StartJob() {
        view->Core().RequestStart(0);
        view->Core().Tick();
        ASSERT_EQ(view->Core().JobState(), 2) << view->Core().StatusText();
        Clock::Advance(1000);
        view->Core().Tick();
        ASSERT_EQ(lines.open.size(), 2u);
        EXPECT_EQ(Surnames(), (std::vector<std::string>{"Абрамов", "Борисов"}));
    }
    void RunToEnd() {
        for (int i = 0; i < 10 && view->Core().JobState() == 2; ++i) {
            const auto open = lines.open;
            for (const auto& c : open) lines.Finish(c.cookie, 1);
            Clock::Advance(1000);
            view->Core().Tick();
        }
        ASSERT_EQ(view->Core().JobState(), 0);
    }
    std::vector<std::string> Surnames() {
        std::vector<std::string> out;
        for (int row = 0; row < view->GetPageRowCount(); ++row) out.push_back(view->GetColumn(1)->Cell(row).strText);  // "Фамилия"
        return out;
    }
    CFakeLines lines{4};
    std::unique_ptr<COpov739View> view;
};

TEST_F(Opov739AfterJobTest, AtSetUpAfterTheEndAndAfterAStopTheDataRootsTableOrNone) {
    enum class After { SetUp, End, Stop };
    const struct {
        After after;
        bool waitingTable;
        const char* screenshot;  // written after an end
    } cases[] = {
        {After::SetUp, false, nullptr},
        {After::SetUp, true, nullptr},
        {After::End, false, "auto-view-after-end-empty.png"},
        {After::End, true, "auto-view-after-end.png"},
        {After::Stop, false, nullptr},
        {After::Stop, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.after) << (c.waitingTable ? " with" : " without")
                                        << " dbfs/report.dbf");
        std::filesystem::remove(data.Dir("dbfs/report.dbf"));
        std::filesystem::remove(data.Dir("dbfs/report.cdx"));
        if (c.waitingTable) MakeWaitingTable();
        Clock::Advance(60000);  // one job a minute
        OpenView();
        if (c.after != After::SetUp) {
            StartJob();
            if (c.after == After::End)
                RunToEnd();
            else
                view->OnStopCurrent();
            EXPECT_EQ(view->Core().JobState(), 0);
            EXPECT_TRUE(view->Core().Armed());
        }
        if (c.waitingTable) {
            EXPECT_EQ(Surnames(), std::vector<std::string>{"Шаблонов"});
            // The status column reads the row of the table shown.
            ASSERT_EQ(view->GetColumn(3)->m_strTitle, "Статус");
            EXPECT_EQ(view->GetColumn(3)->Cell(0).strText, OpovStatusText(OPOV_STATUS_NOTIFIED, OPOV_QUEUE_DONE));
        } else {
            EXPECT_EQ(view->GetPageRowCount(), 0);
            if (c.after != After::SetUp) {
                EXPECT_EQ(view->ShownText(), kWaiting);
            }
        }
        if (c.screenshot) {
            EXPECT_FALSE(testutil::SaveScreenshot(*view, LR_SCREENSHOT_DIR, c.screenshot).isNull());
        }
        view.reset();
    }
}

// The data root's table is read anew at each end: rows added meanwhile are shown.
TEST_F(Opov739AfterJobTest, TheDataRootsTableIsReadAgainAtTheEnd) {
    MakeWaitingTable();
    OpenView();
    EXPECT_EQ(Surnames(), std::vector<std::string>{"Шаблонов"});
    {
        CFoxTblReport t;
        ASSERT_TRUE(t.Open(data.Dir("dbfs/report.dbf"), UM_DELE | UM_RDWR | UM_CP866));
        ASSERT_TRUE(t.Blank());
        t.m_Fam = "Яковлев";
        t.m_Number1 = "3002";
        ASSERT_TRUE(t.Append());
    }
    StartJob();
    RunToEnd();
    EXPECT_EQ(Surnames(), (std::vector<std::string>{"Шаблонов", "Яковлев"}));
    // The job itself is finished in its own table.
    for (const Row& r : Rows(g_strJobFolder)) EXPECT_EQ(r.ochered, 9);
}

}  // namespace
