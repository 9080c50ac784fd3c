// Palomir's main window on small screens, as the program opens it: maximised
// on its screen, its frame inside the screen's free area, and every control of
// the search pane and the player pane in sight or inside a pane that scrolls
// to it, at full size. Each screen is a run of this test of its own
// (SmallScreen.h). The windows' pictures go beside the test program.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>

#include "Screenshot.h"
#include "SmallScreen.h"
#include "ViewerFixture.h"
#include "engine/sound/FakeSoundDevice.h"
#include "viewer/MainFrame.h"
#include "viewer/PlayForm.h"
#include "viewer/SearchForm.h"
#include "viewer/UsbApp.h"

using namespace viewer;
using namespace viewertest;

namespace {

const std::vector<testutil::ScreenCase> kScreens = {
    {"1024x768", 1024, 768, 96, 1.0, 1.0},
    {"1280x1024 at 144 DPI", 1280, 1024, 144, 1.0, 1.0},
    {"1024x768 at 144 DPI", 1024, 768, 144, 1.0, 1.0},
    {"1024x768 at device pixel ratio 2", 1024, 768, 96, 2.0, 1.0},
    {"1024x768 with fonts twice as large", 1024, 768, 96, 1.0, 2.0},
};

TEST(MainWindowOnSmallScreens, OpensMaximisedAndEveryControlIsReachable) {
    const int index = testutil::ScreenOfThisRun(kScreens);
    if (index < 0) return;  // each screen was checked by a run of its own
    const testutil::ScreenCase& c = kScreens[static_cast<size_t>(index)];
    ViewerRoot root(SpeakLayout::Viewer);
    std::vector<Row> rows(30);
    for (size_t i = 0; i < rows.size(); ++i) rows[i].start = At(2025, 3, 1, 9, static_cast<int>(i), 0);
    root.Append(rows);
    CFakeSoundDevice fake;
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    CUsbApp app;
    app.m_pSoundDevice = &fake;
    ASSERT_TRUE(app.InitInstance({root.Root()}));  // shows the main window as the program does
    CMainFrame& frame = *app.m_pMainWnd;
    for (int i = 0; i < 3; ++i) QApplication::processEvents();

    QScreen* screen = frame.screen();
    ASSERT_TRUE(screen);
    const QRect available = screen->availableGeometry();
    std::printf("%s: screen %dx%d, free %dx%d, device pixel ratio %g, window %dx%d, smallest %dx%d\n",
                c.name, screen->geometry().width(), screen->geometry().height(), available.width(), available.height(),
                screen->devicePixelRatio(), frame.frameGeometry().width(), frame.frameGeometry().height(),
                frame.minimumSizeHint().width(), frame.minimumSizeHint().height());
    // The window as it opens, beside the test program for looking at.
    EXPECT_FALSE(testutil::SaveScreenshot(frame, LR_SCREENSHOT_DIR, "palomir-small-screen-" + std::to_string(index) + ".png")
                     .isNull());
    EXPECT_TRUE(frame.isMaximized());
    testutil::ExpectWindowWithin(frame, available);

    bool convert = false, atMost = false;
    for (QWidget* pane : {static_cast<QWidget*>(frame.SearchPane()), static_cast<QWidget*>(frame.Player())}) {
        for (QWidget* w : testutil::VisibleControls(pane, &frame)) {
            if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                convert = convert || b->text() == QString::fromUtf8("Конвертация");
                atMost = atMost || b->text() == QString::fromUtf8("менее");
            }
            testutil::ExpectReachable(w, available);
        }
    }
    EXPECT_TRUE(convert);
    EXPECT_TRUE(atMost);
    app.ExitInstance();
}

}  // namespace
