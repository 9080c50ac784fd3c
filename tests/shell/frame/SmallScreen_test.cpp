// Dovrel on the operators' small screen, 1024x768 at 96 and at 144 DPI (where
// the windows get 683x512 of the program's pixels), as the operator meets it:
// the main window stays maximised within the screen in each of its seven
// views, and leaving the start form gives the window back the size of the view
// shown; every control of a view (the start form's 36 hot buttons,
// "Оповестить", "Открыть") is in sight or inside a pane that scrolls to it; and
// every dialog opens within the screen with all its buttons reachable. Each
// screen is a run of these tests of its own (SmallScreen.h); the windows'
// pictures go beside the test program.
#include <QDialog>
#include <QFileDialog>
#include <QPushButton>
#include <functional>
#include <memory>

#include "Screenshot.h"
#include "SmallScreen.h"
#include "notify/directory/DlgAbonEdit.h"
#include "notify/directory/DlgSearchParam.h"
#include "notify/extbase/DlgRaspExtOpv.h"
#include "notify/lists/DlgFormirSpiska.h"
#include "notify/lists/DlgHotBtnSet.h"
#include "notify/remote/DlgRemouteAlarm.h"
#include "notify/tables/FoxTblOpovesh.h"
#include "notify/tables/SubscriberTables.h"
#include "notify/views/DlgEndOpovSpis.h"
#include "notify/views/DlgPukPleer.h"
#include "notify/views/DlgStartOpov.h"
#include "notify/views/OpovStartView.h"
#include "notify/voice/DlgFileName.h"
#include "notify/voice/DlgOpovFileGet.h"
#include "notify/voice/DlgPleer.h"
#include "platform/qt/ScreenFit.h"
#include "shell/FrameFixture.h"
#include "shell/admin/DlgPasswd.h"
#include "shell/channels/DlgLineEdit.h"
#include "shell/channels/DlgTlfSheet.h"
#include "shell/cleaning/DlgCleanDisk.h"
#include "shell/frame/AboutDlg.h"
#include "shell/frame/MainFrame.h"
#include "shell/settings/DlgMainSetup.h"
#include "shell/spy/DlgSpy.h"
#include "shell/tables/FoxTblDevs.h"
#include "shell/tables/FoxTblLines.h"
#include "shell/view/DlgAppendDevs.h"

namespace {

using frametest::FrameFixture;

class DovrelOnSmallScreens : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        for (const char* d : {"spisopov", "opovwave", "REPORT", "EXT_DBF/DBFS"})
            std::filesystem::create_directories(root / d);
        ASSERT_TRUE(CreateAbonentTable(root / "dbfs"));
        ASSERT_TRUE(CreateOpoveshTable(root / "dbfs"));
        ASSERT_NE(AddRecorderDevice(root / "dbfs", "00000001", "PIPE"), 0);
        // A list on every hot button, with names as long as operators give them.
        DemoSubscriber s;
        s.fam = "Ёлкина";
        s.name = "Анна";
        s.number1 = "84957001234";
        subscriber = AddSubscriber(root / "dbfs", s);
        ASSERT_NE(subscriber, 0);
        for (int n = 1; n <= COpovStartCore::kHotButtons; ++n)
            ASSERT_TRUE(AddList(root.Root(), n, "Сбор руководства смены " + std::to_string(n), "сбор.wav", n,
                                {subscriber}));
        testutil::WriteFile(root / "EXT_DBF/DBFS/start.dbf", "x");
        app.m_nAutoStart = 1;
        // As the program has them from its start-up.
        CScreenFit::Install();
    }

    long subscriber = 0;
};

using testutil::ButtonWithText;
using testutil::ExpectEveryControlReachable;

TEST_F(DovrelOnSmallScreens, TheMainWindowStaysMaximisedWithinTheScreenInEveryView) {
    const int index = testutil::ScreenOfThisRun(testutil::SmallScreens());
    if (index < 0) return;  // each screen was checked by a run of its own
    CMainFrame frame;
    frame.CreateRegistrationView();
    frame.showMaximized();  // as the program shows it
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    const QRect available = testutil::Available(frame);
    const QSize leastOfView1 = frame.minimumSizeHint();

    // Through every view, to the start form and back more than once.
    for (int n : {1, 5, 1, 2, 3, 4, 5, 6, 7, 5, 1}) {
        SCOPED_TRACE("view " + std::to_string(n));
        ASSERT_TRUE(frame.Commands().Dispatch(CMainFrame::ViewCommand(n)));
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        ASSERT_EQ(g_ActiveView, n);
        std::printf("%s, view %d: free %dx%d, window %dx%d, smallest %dx%d\n", testutil::SmallScreens()[index].name,
                    n, available.width(), available.height(), frame.frameGeometry().width(),
                    frame.frameGeometry().height(), frame.minimumSizeHint().width(), frame.minimumSizeHint().height());
        EXPECT_TRUE(frame.isMaximized());
        testutil::ExpectWindowWithin(frame, available);
        // Leaving a view gives its smallest size back.
        if (n == 1) {
            EXPECT_EQ(frame.minimumSizeHint().width(), leastOfView1.width());
            EXPECT_EQ(frame.minimumSizeHint().height(), leastOfView1.height());
        }
        ExpectEveryControlReachable(frame.ActiveView(), &frame, available, 0);
    }

    // The start form: all 36 hot buttons, "Оповестить" and "Открыть", whole and in reach.
    ASSERT_TRUE(frame.Commands().Dispatch(CMainFrame::ViewCommand(5)));
    QApplication::processEvents();
    auto* start = dynamic_cast<COpovStartView*>(frame.ActiveView());
    ASSERT_NE(start, nullptr);
    EXPECT_FALSE(testutil::SaveScreenshot(frame, LR_SCREENSHOT_DIR,
                                          "dovrel-start-form-small-screen-" + std::to_string(index) + ".png")
                     .isNull());
    for (int b = 1; b <= COpovStartCore::kHotButtons; ++b) {
        SCOPED_TRACE("hot button " + std::to_string(b));
        EXPECT_TRUE(start->HotButton(b)->isEnabled());
        testutil::ExpectReachable(start->HotButton(b), available);
    }
    for (const char* text : {"Оповестить", "Открыть"}) {
        QPushButton* b = ButtonWithText(start, text);
        ASSERT_NE(b, nullptr) << text;
        testutil::ExpectReachable(b, available);
    }
    testutil::ExpectReachable(start->Lists(), available);
    testutil::ExpectReachable(start->Jobs(), available);
}

TEST_F(DovrelOnSmallScreens, EveryDialogOpensWithinTheScreenWithItsButtonsInReach) {
    const int index = testutil::ScreenOfThisRun(testutil::SmallScreens());
    if (index < 0) return;  // each screen was checked by a run of its own
    // The dialogs open over the maximised main window, as in the program.
    CMainFrame frame;
    frame.showMaximized();
    QApplication::processEvents();
    CFoxTblOpovesh reg;
    ASSERT_TRUE(reg.Rewind());
    CFoxTblLines lines;
    CFoxTblDevs devs;
    MainSetupHooks hooks;

    using D = std::unique_ptr<QDialog>;
    std::vector<testutil::DialogCase> cases = {
        {"settings sheet", [&](QWidget* p) -> D { return std::make_unique<CDlgMainSetup>(hooks, false, p); }, {"Отмена"}},
        {"settings sheet, automatic start only",
         [&](QWidget* p) -> D { return std::make_unique<CDlgMainSetup>(hooks, true, p); }, {"Отмена"}},
        {"channel editor", [](QWidget* p) -> D { return std::make_unique<CDlgLineEdit>(1, false, p); }, {"Отмена"}},
        {"channel sheet of a telephone line",
         [&](QWidget* p) -> D { return std::make_unique<CDlgTlfSheet>(lines, 1, 1, false, p); }, {"Отмена"}},
        {"channel sheet of a siren line",
         [&](QWidget* p) -> D { return std::make_unique<CDlgTlfSheet>(lines, 1, 6, false, p); }, {"Отмена"}},
        {"activation by level", [&](QWidget* p) -> D { return std::make_unique<CDlgTlfSheet>(lines, 1, 5, false, p); },
         {"Отмена"}},
        {"microphone input", [&](QWidget* p) -> D { return std::make_unique<CDlgTlfSheet>(lines, 1, 7, false, p); },
         {"Отмена"}},
        {"line test", [](QWidget* p) -> D { return std::make_unique<CDlgSpy>(nullptr, p); }, {"СИРЕНА"}},
        {"password", [](QWidget* p) -> D { return std::make_unique<CDlgPasswd>(p); }, {}},
        {"new recorders", [&](QWidget* p) -> D { return std::make_unique<CDlgAppendDevs>(devs, "PIPE2", p); },
         {"Добавить", "Заменить", "Удалить", "Выход"}},
        {"disk cleaning", [](QWidget* p) -> D { return std::make_unique<CDlgCleanDisk>(nullptr, CCleanTexts(), p); },
         {"Остановить"}},
        {"about box", [](QWidget* p) -> D { return std::make_unique<CAboutDlg>(p); }, {"OK"}},
        {"subscriber card", [](QWidget* p) -> D { return std::make_unique<CDlgAbonEdit>(1, p); }, {}},
        {"subscriber search", [](QWidget* p) -> D { return std::make_unique<CDlgSearchParam>(p); }, {"Поиск", "Отмена"}},
        {"external base schedule",
         [](QWidget* p) -> D { return std::make_unique<CDlgRaspExtOpv>(std::array<extbase::DayWindow, 7>{}, p); }, {}},
        {"list builder", [&](QWidget* p) -> D { return std::make_unique<CDlgFormirSpiska>(root.Root(), &reg, false, p); },
         {"Сохранить", "Отмена", "Записать", "Горячая кнопка", "Прослушать", "<--ВСЁ"}},
        {"list builder, new list",
         [&](QWidget* p) -> D { return std::make_unique<CDlgFormirSpiska>(root.Root(), &reg, true, p); },
         {"Сохранить", "Отмена"}},
        {"hot button choice",
         [](QWidget* p) -> D { return std::make_unique<CDlgHotBtnSet>(3, "Сбор руководства смены 3", 1, p); },
         {"Очистить", "Отмена"}},
        {"start dialog", [&](QWidget* p) -> D { return std::make_unique<CDlgStartOpov>(root.Root(), reg, 1, p); },
         {"Прослушать", "Изменить", "Отмена"}},
        {"list thinning", [this](QWidget* p) -> D { return std::make_unique<CDlgEndOpovSpis>(root.Root(), p); }, {}},
        {"remote start", [](QWidget* p) -> D { return std::make_unique<CDlgRemouteAlarm>(p); }, {"Отменить"}},
        {"answer player", [](QWidget* p) -> D { return std::make_unique<CDlgPukPleer>(p); }, {}},
        {"message recorder", [](QWidget* p) -> D { return std::make_unique<CDlgPleer>(p); }, {"Сохранить", "Отмена"}},
        {"message file name", [this](QWidget* p) -> D { return std::make_unique<CDlgFileName>(root.Root(), p); },
         {"OK", "Отмена"}},
        {"message chooser", [this](QWidget* p) -> D { return std::make_unique<CDlgOpovFileGet>(root.Root(), p); },
         {"OK", "Отмена"}},
        // The external base's import takes its file through Qt's own file dialog.
        {"file dialog",
         [this](QWidget* p) -> D {
             auto dialog = std::make_unique<QFileDialog>(p, QString(), QString::fromStdString(root.Root()));
             dialog->setOption(QFileDialog::DontUseNativeDialog);  // as the programs have it
             return dialog;
         },
         {}},
    };
    testutil::ExpectDialogsWithinTheScreen(cases, &frame, LR_SCREENSHOT_DIR,
                                           "dovrel-small-screen-" + std::to_string(index));
}

}  // namespace
