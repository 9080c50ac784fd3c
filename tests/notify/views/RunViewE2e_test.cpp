// The start form and the run view end to end: a list of scripted subscribers
// is started from its hot button and dialled through real lines of simulated
// recorders, the simulated exchange and the real call script. The run view's
// timer ticks drive the run; each row's status text changes as its calls end,
// the run flags that grey the frame's view commands are set during the run
// and cleared after it, stop and continue work on calls in progress, and the
// report exported at the end holds the final outcomes.
#include <QApplication>
#include <QPushButton>
#include <chrono>
#include <map>
#include <thread>

#include "notify/JobRig.h"
#include "notify/NotifyLineRig.h"
#include "notify/StartHotList.h"
#include "notify/views/OpovStartView.h"
#include "notify/views/OpoveshView.h"
#include "platform/CodePage.h"
#include "platform/ShellGlobals.h"
#include "platform/qt/Commands.h"
#include "platform/qt/DialogRunner.h"

namespace {
using namespace calltest;
using namespace linetest;

class RunViewE2eTest : public NotifyLineTest {
protected:
    // The dialling's own no-answer time: everybody here answers or is busy.
    RunViewE2eTest() : NotifyLineTest(DiallingSettings{}.vremyaNeotveta) {}

    void SetUp() override {
        NotifyLineTest::SetUp();
        data.Prepare();
        SetAll({{"Занято", "1"}, {"Неотвечает", "1"}, {"Недослушал", "1"}, {"ОшибкаДТМФ", "1"}, {"NaborMini", "3"},
                {"TextViewer", "true"}});
        g_AccessLevel = ACCESS_FULL;
        g_NotifyIdle = 1;
        g_bOpovRunning = 0;
        StartLines(1, {{"2000001", Answers()}, {"2000002", Answers()}, {"2000003", Kind(SimParty::Busy)}});
    }
    void TearDown() override {
        start.reset();
        view.reset();
        NotifyLineTest::TearDown();
        g_strJobTitle.clear();
    }
    // One tick of the run view, noting every status text each row shows.
    void Tick() {
        view->OnTimer(COpoveshView::kTimer);
        CFoxTblReport& r = view->Engine().Table();
        for (long rec = 1; rec <= 3; ++rec) {
            if (!r.Goto(rec)) continue;
            const std::string text = view->GetCalcText(2);
            auto& seen = shown[rec];
            if (seen.empty() || seen.back() != text) seen.push_back(text);
        }
    }
    bool Drive(const std::function<bool()>& until, int timeoutMs = kRunWaitMs) {
        return TickUntil(
            [&] {
                Tick();
                QCoreApplication::processEvents();
                return until();
            },
            timeoutMs);
    }
    std::string Status(long rec) {
        EXPECT_TRUE(view->Engine().Table().Goto(rec));
        return view->GetCalcText(2);
    }

    jobtest::CJobData data{root.Path()};
    CScriptedMessageService boxes;
    CMessageServiceScope boxScope{&boxes};
    std::unique_ptr<COpoveshView> view;
    std::unique_ptr<COpovStartView> start;
    std::vector<std::string> opened;
    std::map<long, std::vector<std::string>> shown;
};

TEST_F(RunViewE2eTest, AListStartedFromTheStartFormIsDialledToItsEndInTheRunView) {
    std::vector<long> ids = {data.Add({"Абрамов", "2000001"}), data.Add({"Борисов", "2000002"}),
                             data.Add({"Волков", "2000003"})};
    testutil::WriteFile(data.Dir("opovwave/msg.wav"), jobtest::MessageFile(std::vector<uint8_t>(12000, 127)));
    ASSERT_TRUE(AddList(root.Root(), 1, "Дежурные", "msg.wav", 1, ids));
    FoxSetDefault(g_strDbfsDir);

    view = std::make_unique<COpoveshView>();
    view->m_openText = [this](const std::string& f) { opened.push_back(f); };
    start = std::make_unique<COpovStartView>();
    start->m_showRunView = [this] {
        g_ActiveView = 2;
        view->OnInitialUpdate();
    };
    g_ActiveView = 5;
    g_bListsChanged = 1;
    start->OnInitialUpdate();
    ASSERT_TRUE(start->HotButton(1)->isEnabled());
    jobtest::StartHotList(*start, 1);
    ASSERT_EQ(g_bOpovRunning, 1) << testing::PrintToString(boxes.Texts());
    EXPECT_EQ(g_NotifyIdle, 0);  // the frame greys its view commands

    // Stop while the first calls are in progress, then continue.
    ASSERT_TRUE(Drive([&] { return Status(1) == "попытка"; }, 60000));
    ASSERT_TRUE(view->Commands().Dispatch(COpoveshView::ID_OPOV_STOP));
    EXPECT_EQ(g_NotifyIdle, 1);
    EXPECT_FALSE(view->Engine().Running());
    EXPECT_EQ(Status(1), "остановлено");
    ASSERT_TRUE(view->Commands().IsEnabled(COpoveshView::ID_OPOV_CONTINUE));
    // The stopped calls end on the lines before the job goes on.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(view->Commands().Dispatch(COpoveshView::ID_OPOV_CONTINUE));
    EXPECT_EQ(g_NotifyIdle, 0);

    ASSERT_TRUE(Drive([&] { return !view->Engine().Running(); })) << testing::PrintToString(boxes.Texts());
    EXPECT_EQ(g_bOpovRunning, 0);
    EXPECT_EQ(g_NotifyIdle, 1);  // the view commands are enabled again
    EXPECT_EQ(Status(1), "оповещен");
    EXPECT_EQ(Status(2), "оповещен");
    EXPECT_EQ(Status(3), "удалён");
    // Each row was seen calling before its outcome.
    for (long rec = 1; rec <= 2; ++rec) {
        const auto& seen = shown[rec];
        ASSERT_GE(seen.size(), 2u) << rec;
        EXPECT_NE(std::find(seen.begin(), seen.end(), "попытка"), seen.end()) << rec;
        EXPECT_EQ(seen.back(), "оповещен") << rec;
    }
    EXPECT_EQ(view->DocumentTitle(), "Всего 3.   Оповещено 2.   Не оповещено 1.");

    // The exported report holds the final outcomes.
    ASSERT_EQ(opened.size(), 1u);
    const std::string text = cp::Cp1251ToUtf8(testutil::ReadFile(opened[0]));
    EXPECT_NE(text.find("Оповещено :          2\r\nНе оповещено:          1"), std::string::npos) << text;
    EXPECT_NE(text.find("|Абрамов И П           |оповещен|"), std::string::npos) << text;
    EXPECT_NE(text.find("|Волков И П            |занято  |"), std::string::npos) << text;
    CFoxTblReport exported;
    ASSERT_TRUE(exported.Open(opened[0].substr(0, opened[0].size() - 4), UM_RDWR | UM_CP866));
    std::map<std::string, long> statusOf;
    for (bool on = exported.Rewind(); on; on = exported.Next())
        statusOf[txt::Trim(exported.m_Fam.GetString())] = exported.m_Status.GetLng();
    EXPECT_EQ(statusOf["Абрамов"], OPOV_STATUS_NOTIFIED);
    EXPECT_EQ(statusOf["Борисов"], OPOV_STATUS_NOTIFIED);
    EXPECT_EQ(statusOf["Волков"], OPOV_STATUS_BUSY);
}

}  // namespace
