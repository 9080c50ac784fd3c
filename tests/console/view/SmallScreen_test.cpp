// Brenvik on the operators' small screen, 1024x768 at 96 and at 144 DPI (where
// the windows get 683x512 of the program's pixels), as the operator meets it:
// the main window opens maximised within the screen on the start form and
// stays so on the job monitor, every control of either page is in sight or
// inside a pane that scrolls to it, and each of its dialogs opens within the
// screen with all its buttons reachable. Each screen is a run of these tests
// of its own (SmallScreen.h).
#include <QPushButton>
#include <functional>
#include <memory>

#include "Screenshot.h"
#include "SmallScreen.h"
#include "console/ConsoleApp.h"
#include "console/ConsoleFrame.h"
#include "console/ConsoleMonitorView.h"
#include "notify/run/RunRig.h"
#include "notify/tables/FoxTblExtstart.h"
#include "notify/tables/SubscriberTables.h"
#include "notify/views/DlgStartOpov.h"
#include "notify/voice/DlgPleer.h"
#include "platform/qt/ScreenFit.h"
#include "shell/cleaning/DlgCleanDisk.h"
#include "shell/frame/AboutDlg.h"

namespace {
using namespace runtest;

class BrenvikOnSmallScreens : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        ASSERT_TRUE(CFoxTblExtstart::CreateMailbox(data.Dir("dbfs/extstart.dbf")));
        testutil::WriteFile(data.Dir("opovwave/msg.wav"), MessageFile(std::vector<uint8_t>(4000, 127)));
        DemoSubscriber s;
        s.fam = "Абрамов";
        s.number1 = "2000001";
        const long id = AddSubscriber(data.Dir("dbfs"), s);
        ASSERT_GT(id, 0);
        // A list on every hot button, with names as long as operators give them.
        for (int n = 1; n <= CConsoleFrame::kHotButtons; ++n)
            ASSERT_TRUE(AddList(root.Root(), n, "Сбор руководства смены " + std::to_string(n), "msg.wav", n, {id}));
        // As the program has them from its start-up.
        CScreenFit::Install();
    }
    void TearDown() override {
        g_ConsoleIdle = 1;
        JobTest::TearDown();
    }
    CConsoleApp app;
};

using testutil::ButtonWithText;
using testutil::ExpectEveryControlReachable;

TEST_F(BrenvikOnSmallScreens, TheMainWindowStaysMaximisedWithinTheScreenOnBothPages) {
    const int index = testutil::ScreenOfThisRun(testutil::SmallScreens());
    if (index < 0) return;  // each screen was checked by a run of its own
    CConsoleFrame frame(app);
    CScreenFit::ResizeWithin(frame, QSize(1024, 700));  // as the program opens it
    frame.showMaximized();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    const QRect available = testutil::Available(frame);
    EXPECT_FALSE(testutil::SaveScreenshot(frame, LR_SCREENSHOT_DIR,
                                          "brenvik-start-form-small-screen-" + std::to_string(index) + ".png")
                     .isNull());
    {
        SCOPED_TRACE("start form");
        EXPECT_FALSE(frame.MonitorShown());
        EXPECT_TRUE(frame.isMaximized());
        testutil::ExpectWindowWithin(frame, available);
        // 16 hot buttons, the two combos, "Оповестить" and "Открыть".
        ExpectEveryControlReachable(frame.centralWidget(), &frame, available, 20);
        for (const char* text : {"Оповестить", "Открыть", "Сбор руководства смены 16"})
            EXPECT_NE(ButtonWithText(frame.centralWidget(), text), nullptr) << text;
    }
    {
        SCOPED_TRACE("job monitor");
        StartChoice choice;
        ASSERT_EQ(frame.StartList(frame.StartCore().ListRecords()[0], choice), CConsoleJob::Result::Prepared);
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        ASSERT_TRUE(frame.MonitorShown());
        EXPECT_TRUE(frame.isMaximized());
        testutil::ExpectWindowWithin(frame, available);
        ExpectEveryControlReachable(frame.Monitor(), &frame, available, 0);
        // The monitor's grid paints every device pixel of its page: nothing of
        // the start form it replaced stays under its rows (at 144 DPI too).
        int first = -1;
        EXPECT_EQ(testutil::UnpaintedPixels(*frame.Monitor()->viewport(), frame.devicePixelRatio(), &first), 0)
            << "the first in device row " << first;
    }
}

TEST_F(BrenvikOnSmallScreens, EveryDialogOpensWithinTheScreenWithItsButtonsInReach) {
    const int index = testutil::ScreenOfThisRun(testutil::SmallScreens());
    if (index < 0) return;  // each screen was checked by a run of its own
    // The dialogs open over the maximised main window, as in the program.
    CConsoleFrame frame(app);
    frame.showMaximized();
    QApplication::processEvents();
    CFoxTblOpovesh reg;
    ASSERT_TRUE(reg.Open(data.Dir("dbfs/opovesh.dbf")) && reg.Goto(1));
    AboutTexts about;
    about.title = "О программе Brenvik";
    about.name = "Brenvik, версия 1.28";

    using D = std::unique_ptr<QDialog>;
    std::vector<testutil::DialogCase> cases = {
        {"start dialog",
         [&](QWidget* p) -> D {
             return std::make_unique<CDlgStartOpov>(root.Root(), reg, 1, p, StartOpovForm::Console());
         },
         {"Прослушать", "Изменить", "Отмена"}},
        {"message recorder", [](QWidget* p) -> D { return std::make_unique<CDlgPleer>(p); }, {"Сохранить", "Отмена"}},
        {"about box", [&](QWidget* p) -> D { return std::make_unique<CAboutDlg>(p, about); }, {"OK"}},
        {"disk cleaning", [](QWidget* p) -> D { return std::make_unique<CDlgCleanDisk>(nullptr, CCleanTexts(), p); },
         {"Остановить"}},
    };
    testutil::ExpectDialogsWithinTheScreen(cases, &frame, LR_SCREENSHOT_DIR,
                                           "brenvik-small-screen-" + std::to_string(index));
}

}  // namespace
