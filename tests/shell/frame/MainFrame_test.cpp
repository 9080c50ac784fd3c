// The main frame: the seven views (every one built; placeholders only for unknown numbers),
// the greying during a run and for a plain user, the start view, the close that
// hides the window and the exit command that ends the program.
#include <QEventLoop>
#include <QTimer>

#include "notify/extbase/ExtOpovView.h"
#include "platform/AccessCheck.h"
#include "shell/FrameFixture.h"
#include "shell/frame/MainFrame.h"
#include "shell/view/DovrelView.h"

namespace {

using frametest::FrameFixture;
using frametest::WaitUntil;

class MainFrameTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        app.m_nAutoStart = 1;
    }
};

TEST_F(MainFrameTest, SwitchesThroughAllSevenViewsMakingEachOnce) {
    CMainFrame frame;
    EXPECT_EQ(g_ActiveView, 1);
    for (int pass = 0; pass < 2; ++pass) {
        for (int n : {2, 3, 4, 5, 6, 7, 1}) {
            SCOPED_TRACE(n);
            if (n == 6) std::filesystem::create_directories(root / "EXT_DBF/DBFS");
            if (n == 6) testutil::WriteFile(root / "EXT_DBF/DBFS/start.dbf", "x");
            ASSERT_TRUE(frame.Commands().Dispatch(CMainFrame::ViewCommand(n)));
            EXPECT_EQ(g_ActiveView, n);
            ASSERT_NE(frame.View(n), nullptr);
            EXPECT_EQ(frame.ActiveView(), frame.View(n));
            if (n != 7) {
                frame.Commands().UpdateActions();
                EXPECT_TRUE(frame.Commands().IsChecked(CMainFrame::ViewCommand(n)));
            }
        }
        // Views 2 to 7 and the first slot, each made once; the second pass makes none.
        EXPECT_EQ(frame.ViewsCreated(), 7);
    }
    // Views 2 to 7 are built, the external base (6) among them.
    for (int n : {2, 3, 4, 5, 6, 7}) EXPECT_FALSE(CViewRegistry::IsPlaceholder(frame.View(n))) << n;
    EXPECT_NE(dynamic_cast<CExtOpovView*>(frame.View(6)), nullptr);
    // The view in front: its command does nothing; "Запуск автооповещения" is greyed.
    frame.SwitchView(7);
    EXPECT_FALSE(frame.Commands().IsEnabled(ID_VIEW_AUTOOPOV));
}

TEST_F(MainFrameTest, ARegisteredViewIsMadeOnceAndUpdatedAsItsNumberSays) {
    CMainFrame frame;
    std::map<int, int> made, updates;
    for (int n = 2; n <= 7; ++n)
        frame.Views().Add(n, {[&made, n](QWidget* p) { ++made[n]; return new QWidget(p); },
                              [&updates, n](QWidget*) { ++updates[n]; }});
    std::filesystem::create_directories(root / "EXT_DBF/DBFS");
    testutil::WriteFile(root / "EXT_DBF/DBFS/start.dbf", "x");
    for (int pass = 0; pass < 3; ++pass)
        for (int n = 2; n <= 7; ++n) {
            frame.Commands().Dispatch(CMainFrame::ViewCommand(n));
            frame.Commands().Dispatch(ID_VIEW_REGISTRATOR);
        }
    for (int n = 2; n <= 7; ++n) {
        EXPECT_EQ(made[n], 1) << n;
        // The subscriber and list views only when just made; the others on every switch.
        EXPECT_EQ(updates[n], n == 3 || n == 4 ? 1 : 3) << n;
    }
}

TEST_F(MainFrameTest, ViewCommandsAreGreyedWhileARunIsActive) {
    CMainFrame frame;
    g_NotifyIdle = 0;
    for (int n = 1; n <= 7; ++n) {
        EXPECT_FALSE(frame.Commands().IsEnabled(CMainFrame::ViewCommand(n))) << n;
        // A posted or dispatched command is ignored while greyed.
        EXPECT_FALSE(frame.Commands().Dispatch(CMainFrame::ViewCommand(n))) << n;
    }
    EXPECT_EQ(g_ActiveView, 1);
    EXPECT_EQ(frame.ViewsCreated(), 0);
    g_NotifyIdle = 1;
    for (int n = 1; n <= 7; ++n) EXPECT_TRUE(frame.Commands().IsEnabled(CMainFrame::ViewCommand(n))) << n;
    // "Запуск автооповещения" follows the automatic start setting as well.
    app.m_nAutoStart = 0;
    EXPECT_FALSE(frame.Commands().IsEnabled(ID_VIEW_AUTOOPOV));
}

TEST_F(MainFrameTest, EveryRestrictedCommandByLevel) {
    CMainFrame frame;
    struct Case {
        int level;
        bool abonents, lists, administrator, changePassword, cleaningRuns, editorOpens;
    } cases[] = {
        {ACCESS_FULL, true, true, false, true, true, true},
        {ACCESS_USER, false, false, true, false, false, false},
        {ACCESS_ADMIN, true, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        g_AccessLevel = c.level;
        EXPECT_EQ(frame.Commands().IsEnabled(ID_VIEW_ABONENTS), c.abonents);
        EXPECT_EQ(frame.Commands().IsEnabled(ID_VIEW_OPOVLISTS), c.lists);
        EXPECT_EQ(frame.Commands().IsEnabled(ID_ADMINISTRATOR), c.administrator);
        EXPECT_EQ(frame.Commands().IsEnabled(ID_CHANGE_PASSWORD), c.changePassword);
        EXPECT_TRUE(frame.Commands().IsEnabled(ID_CLEAN_DISK));

        // "Очистка диска": the question first, then the rights.
        boxes.Clear();
        int runs = 0;
        frame.Cleaning().m_nCloseDelayMs = 0;
        frame.Cleaning().m_prepare = [&runs](CThreadClean&) { ++runs; };
        ASSERT_TRUE(frame.Commands().Dispatch(ID_CLEAN_DISK));
        ASSERT_GE(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Requests()[0].flags, MB_OKCANCEL | MB_ICONQUESTION);
        EXPECT_EQ(runs, c.cleaningRuns ? 1 : 0);
        EXPECT_EQ(boxes.Contains(rights::kAdminOnly), !c.cleaningRuns);
        EXPECT_EQ(g_CleaningActive, 0);

        // The channel editor of the registration window.
        boxes.Clear();
        CDovrelView view;
        bool opened = false;
        view.m_runLineEditor = [&opened](const CDovrelView::LineEditRequest&) {
            opened = true;
            return IDCANCEL;
        };
        view.EditLineSettings(1);
        EXPECT_EQ(opened, c.editorOpens);
        if (!c.editorOpens) {
            ASSERT_EQ(boxes.Count(), 1u);
            EXPECT_EQ(boxes.Requests()[0].flags, MB_OK);
        }
    }
}

TEST_F(MainFrameTest, ExternalBaseViewNeedsItsStartTable) {
    CMainFrame frame;
    ASSERT_TRUE(frame.Commands().Dispatch(ID_VIEW_EXTOPOV));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{CMainFrame::kNoExtBase});
    EXPECT_EQ(boxes.Requests()[0].flags & MB_ICONMASK, MB_ICONERROR);
    EXPECT_EQ(g_ActiveView, 1);
}

TEST_F(MainFrameTest, StartViewSettingOpensItsViewThroughTheFrame) {
    std::filesystem::create_directories(root / "EXT_DBF/DBFS");
    testutil::WriteFile(root / "EXT_DBF/DBFS/start.dbf", "x");
    const struct {
        int setting, view;
    } cases[] = {{0, 1}, {1, 6}, {2, 5}, {3, 5}, {4, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        WriteProfileInt(kSettingsSection, "ZAPUSK_VID", c.setting);
        g_ActiveView = 1;
        boxes.Clear();
        CMainFrame frame;
        frame.CreateRegistrationView();
        EXPECT_EQ(g_ActiveView, 1);  // posted: the frame switches once the loop runs
        EXPECT_TRUE(WaitUntil([&] { return g_ActiveView == c.view; }, 5000));
        QCoreApplication::processEvents();
        EXPECT_EQ(g_ActiveView, c.view);
        EXPECT_EQ(frame.ActiveView(), frame.View(c.view));
        frame.RegistrationView()->FinishForExit();
        app.StopAllDevices();
    }
}

// Each view sets its own caption when it is shown: none of another view stays.
TEST_F(MainFrameTest, EachViewShownSetsItsOwnCaption) {
    CMainFrame frame;
    frame.CreateRegistrationView();
    const struct {
        int view;
        const char* caption;
    } steps[] = {
        {7, "Поток автозапуска НЕ СОЗДАН"},  // no contact unit: nothing armed, the view can be left
        {5, "Оповещение"},
        {1, "Окно регистрации"},
        {3, "Работа с абонентами "},
        {1, "Окно регистрации"},
        {4, "Списки оповещения "},
        {2, "Отчёт по оповещению от    "},
        {3, "Работа с абонентами "},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.view);
        ASSERT_TRUE(frame.Commands().Dispatch(CMainFrame::ViewCommand(step.view)));
        EXPECT_EQ(frame.windowTitle().toStdString(), step.caption);
    }
    frame.RegistrationView()->FinishForExit();
}

TEST_F(MainFrameTest, CloseHidesTheWindowAndOnlyTheExitCommandEndsTheProgram) {
    CMainFrame frame;
    frame.show();
    EXPECT_FALSE(frame.close());
    EXPECT_TRUE(frame.InTray());
    EXPECT_FALSE(frame.IsExiting());

    // "Выход" answered with Cancel leaves everything running.
    boxes.PushAnswer(IDCANCEL);
    EXPECT_TRUE(frame.Commands().Dispatch(ID_APP_EXIT_ASK));
    EXPECT_FALSE(frame.IsExiting());
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Завершить работу Tormis?"});

    // Answered with OK it ends the event loop.
    boxes.PushAnswer(IDOK);
    bool finished = false;
    frame.m_beforeExit = [&finished] { finished = true; };
    QEventLoop loop;
    frame.m_quit = [&loop](int code) { loop.exit(code); };
    QTimer::singleShot(0, &frame, [&frame] { frame.Commands().Dispatch(ID_APP_EXIT_ASK); });
    QTimer::singleShot(20000, &loop, [&loop] { loop.exit(99); });
    EXPECT_EQ(loop.exec(), 0);
    EXPECT_TRUE(frame.IsExiting());
    EXPECT_TRUE(finished);
    EXPECT_FALSE(frame.isVisible());
}

}  // namespace
