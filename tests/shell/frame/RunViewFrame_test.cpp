// The start form and the run view in Dovrel's real frame: a list started from
// its hot button shows the run view through the frame's command, the frame's
// view commands are greyed while the job runs and enabled after it, and the
// job's end exports its report. The run view dials lines of the test's own.
#include <QPushButton>

#include "notify/StartHotList.h"
#include "notify/run/RunRig.h"
#include "notify/tables/SubscriberTables.h"
#include "notify/views/OpovStartView.h"
#include "notify/views/OpoveshView.h"
#include "platform/CodePage.h"
#include "platform/FileSys.h"
#include "platform/Messages.h"
#include "platform/qt/DialogRunner.h"
#include "shell/FrameFixture.h"
#include "shell/frame/MainFrame.h"

namespace {
using frametest::FrameFixture;
using frametest::WaitUntil;

class RunViewFrameTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        for (const char* d : {"spisopov", "opovwave", "report"}) std::filesystem::create_directories(root / d);
        ASSERT_TRUE(CreateAbonentTable(root / "dbfs"));
        ASSERT_TRUE(CreateOpoveshTable(root / "dbfs"));
        settings.Set(kSettingsSection, "TextViewer", "true");
        g_bOpovRunning = 0;
    }
    void TearDown() override {
        g_bOpovRunning = 0;
        g_strJobFolder.clear();
        FrameFixture::TearDown();
    }
    runtest::CFakeLines lines{2};
};

TEST_F(RunViewFrameTest, AStartedListRunsInTheRunViewWithTheViewCommandsGreyedUntilItsEnd) {
    std::vector<long> ids;
    for (const char* number : {"2000001", "2000002", "2000003"}) {
        DemoSubscriber s;
        s.fam = std::string("Абонент ") + number;
        s.number1 = number;
        ids.push_back(AddSubscriber(root / "dbfs", s));
    }
    testutil::WriteFile(root / "opovwave/msg.wav", jobtest::MessageFile(std::vector<uint8_t>(4000, 127)));
    ASSERT_TRUE(AddList(root.Root(), 1, "Дежурные", "msg.wav", 1, ids));

    CMainFrame frame;
    COpoveshView* run = nullptr;
    frame.Views().Add(2, {[this, &run](QWidget* p) { return run = new COpoveshView(p, &lines); },
                          [](QWidget* v) { static_cast<COpoveshView*>(v)->OnInitialUpdate(); }});
    ASSERT_TRUE(frame.Commands().Dispatch(ID_VIEW_OPOVSTART));
    auto* start = static_cast<COpovStartView*>(frame.View(5));
    jobtest::StartHotList(*start, 1);
    // The frame shows the run view on the command the start posted.
    ASSERT_TRUE(WaitUntil([&] { return g_ActiveView == 2; }));
    ASSERT_NE(run, nullptr);
    frame.Commands().UpdateActions();
    for (UINT id : {ID_VIEW_REGISTRATOR, ID_VIEW_ABONENTS, ID_VIEW_OPOVLISTS, ID_VIEW_OPOVSTART})
        EXPECT_FALSE(frame.Commands().IsEnabled(id)) << id;

    // The run view's own timer dials; every call is answered.
    ASSERT_TRUE(WaitUntil([&] { return lines.open.size() == 2; }));
    while (run->Engine().Running()) {
        for (const auto& c : std::vector<runtest::CFakeLines::Call>(lines.open))
            lines.Finish(c.cookie, CALL_RESULT_NOTIFIED);
        QCoreApplication::processEvents();
        ASSERT_TRUE(WaitUntil([&] { return !lines.open.empty() || !run->Engine().Running(); }));
    }
    EXPECT_EQ(g_NotifyIdle, 1);
    for (UINT id : {ID_VIEW_REGISTRATOR, ID_VIEW_ABONENTS, ID_VIEW_OPOVLISTS, ID_VIEW_OPOVSTART})
        EXPECT_TRUE(frame.Commands().IsEnabled(id)) << id;
    EXPECT_EQ(frame.windowTitle().toStdString(), "Всего 3.   Оповещено 3.   Не оповещено 0.");
    const auto reports = fsys::ListDir(root / "EXPOPOV", "REP_*.txt");
    ASSERT_EQ(reports.size(), 1u);
    const std::string text = cp::Cp1251ToUtf8(testutil::ReadFile(root / ("EXPOPOV/" + reports[0].name)));
    EXPECT_NE(text.find("Оповещено :          3"), std::string::npos) << text;
}

}  // namespace
