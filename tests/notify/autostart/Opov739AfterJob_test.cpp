// View 7's grid around a job: the job's rows while it runs; at set-up, after
// its end and after a stop the data root's "dbfs/report.dbf" when there is
// one, otherwise no rows and the waiting text; each table from its first row,
// the status column in the run view's colours. Pictures of the view after an
// end are written beside the test program.
#include <QCoreApplication>

#include "RegisterList.h"
#include "Screenshot.h"
#include "notify/TcpClient.h"
#include "notify/autostart/Opov739View.h"
#include "notify/job/JobReport.h"
#include "notify/run/RunRig.h"
#include "notify/views/JobTableGrid.h"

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
    struct Waiting {
        const char* fam;
        OpovRowStatus status;
        OpovQueue queue;
    };
    // The data root's "dbfs/report.dbf", as a job table holding `rows`.
    void MakeWaitingTable(const std::vector<Waiting>& rows = {{"Шаблонов", OPOV_STATUS_NOTIFIED, OPOV_QUEUE_DONE}}) {
        const std::string file = data.Dir("dbfs/report.dbf");
        CFoxTblReport t;
        ASSERT_TRUE(t.Create(file, UM_EXCL | UM_RDWR | UM_CP866));
        ASSERT_TRUE(t.Open(file, UM_EXCL | UM_RDWR | UM_CP866));
        ASSERT_TRUE(t.CreateTags());
        for (const Waiting& w : rows) {
            ASSERT_TRUE(t.Blank());
            t.m_Fam = w.fam;
            t.m_Number1 = "3001";
            t.m_Ochered = static_cast<int>(w.queue);
            t.m_Status = static_cast<int>(w.status);
            t.m_Opov_ok = w.status == OPOV_STATUS_NOTIFIED;
            ASSERT_TRUE(t.Append());
        }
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

// The status column takes the run view's colours, for the data root's table
// and for the job's: red while called, green once notified, pale red for a
// removed row; the grid reads them for every row and paints them, also in the
// cursor row.
TEST_F(Opov739AfterJobTest, TheStatusColumnHasTheRunViewsColours) {
    MakeWaitingTable({{"Калинин", OPOV_STATUS_CALLING, OPOV_QUEUE_CALLING},
                      {"Шаблонов", OPOV_STATUS_NOTIFIED, OPOV_QUEUE_DONE},
                      {"Удалов", OPOV_STATUS_BUSY, OPOV_QUEUE_REMOVED},
                      {"Простов", OPOV_STATUS_NONE, OPOV_QUEUE_FIRST}});
    OpenView();
    CBrowsHeader& status = *view->GetColumn(3);
    ASSERT_EQ(status.m_strTitle, "Статус");
    const auto painted = [&](int row) {
        COLORREF text = 0, back = 0;
        view->GetPaintColors(row, status, &text, &back);
        return text;
    };
    const COLORREF expected[] = {CJobTableGrid::kCalling, CJobTableGrid::kNotified, CJobTableGrid::kRemoved,
                                 status.m_crText};
    ASSERT_EQ(view->GetPageRowCount(), 4);
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(status.Cell(row).crText, expected[row]);
        EXPECT_EQ(painted(row), expected[row]);
    }
    // Only the status column is coloured.
    for (int row = 0; row < 4; ++row) EXPECT_EQ(view->GetColumn(1)->Cell(row).crText, view->GetColumn(1)->m_crText);

    StartJob();  // both rows are called
    for (int row = 0; row < 2; ++row) EXPECT_EQ(view->GetColumn(3)->Cell(row).crText, CJobTableGrid::kCalling);
    ASSERT_TRUE(lines.Finish(lines.open.front().cookie, CALL_RESULT_NOTIFIED));
    Clock::Advance(1000);
    view->Core().Tick();
    EXPECT_EQ(view->GetColumn(3)->Cell(0).crText, CJobTableGrid::kNotified);
    EXPECT_EQ(view->GetColumn(3)->Cell(1).crText, CJobTableGrid::kCalling);
}

// Each table is shown from its first record with the cursor on its first row:
// the data root's at set-up, after an end and after a stop, the job's at its
// start; while the job runs, and when the view is redrawn, the cursor stays on
// its row.
TEST_F(Opov739AfterJobTest, EachTableOpensWithTheCursorOnItsFirstRow) {
    enum class After { SetUp, Running, End, Stop };
    for (const After after : {After::SetUp, After::Running, After::End, After::Stop}) {
        SCOPED_TRACE(static_cast<int>(after));
        std::filesystem::remove(data.Dir("dbfs/report.dbf"));
        std::filesystem::remove(data.Dir("dbfs/report.cdx"));
        MakeWaitingTable({{"Шаблонов", OPOV_STATUS_NOTIFIED, OPOV_QUEUE_DONE},
                          {"Яковлев", OPOV_STATUS_BUSY, OPOV_QUEUE_REMOVED},
                          {"Юрьев", OPOV_STATUS_NONE, OPOV_QUEUE_FIRST}});
        Clock::Advance(60000);  // one job a minute
        OpenView();
        std::vector<std::string> shown{"Шаблонов", "Яковлев", "Юрьев"};
        if (after != After::SetUp) {
            StartJob();
            if (after == After::Running) {
                // The outcome of the second row changes it; the cursor stays on the first.
                ASSERT_TRUE(lines.Finish(lines.open.back().cookie, CALL_RESULT_NOTIFIED));
                Clock::Advance(1000);
                view->Core().Tick();
                ASSERT_EQ(view->GetColumn(3)->Cell(1).strText, OpovStatusText(OPOV_STATUS_NOTIFIED, OPOV_QUEUE_DONE));
                shown = {"Абрамов", "Борисов"};
            } else if (after == After::End) {
                RunToEnd();
            } else {
                view->OnStopCurrent();
            }
        }
        for (int shownAgain = 0; shownAgain < 2; ++shownAgain) {
            SCOPED_TRACE(shownAgain ? "the view redrawn for a new status" : "");
            EXPECT_EQ(Surnames(), shown);
            EXPECT_EQ(view->GetCurRow(), 0);
            ASSERT_FALSE(view->GetPage().empty());
            EXPECT_EQ(view->m_nCurRecNo, view->GetPage().front().nRecNo);
            // A TCP client goes: the status and the grid are shown again.
            view->Core().ShowStatus("СОКЕТ  закрылся (TCP)... 0 ");
        }
        view.reset();
        lines.ResetLines();  // the call of the running job left open
    }
}

}  // namespace
