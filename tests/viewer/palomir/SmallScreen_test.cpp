// Palomir's main window on small screens, as the program opens it: maximised
// on its screen, its frame inside the screen's free area, and every control of
// the search pane and the player pane in sight or inside a pane that scrolls
// to it, at full size. Each screen is a run of this test program of its own on
// the offscreen platform configured with that screen (the platform takes its
// screens only at start). The windows' pictures go beside the test program.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <cstdlib>
#include <filesystem>

#include "Screenshot.h"
#include "SpawnedProgram.h"
#include "ViewerFixture.h"
#include "engine/sound/FakeSoundDevice.h"
#include "viewer/MainFrame.h"
#include "viewer/PlayForm.h"
#include "viewer/SearchForm.h"
#include "viewer/UsbApp.h"

using namespace viewer;
using namespace viewertest;

namespace {

struct ScreenCase {
    const char* name;
    // The screen as the offscreen platform takes it: its DPI scales the size
    // (1280x1024 at 144 DPI leaves 853x683 for the windows), its device pixel
    // ratio does not (1024x768 at ratio 2 is a panel of 2048x1536 pixels).
    int width, height;
    int dpi;            // logical DPI (96: no scaling)
    double dpr;         // device pixel ratio
    double fontScale;   // the program's font made this much larger
};
const ScreenCase kScreens[] = {
    {"1024x768", 1024, 768, 96, 1.0, 1.0},
    {"1280x1024 at 144 DPI", 1280, 1024, 144, 1.0, 1.0},
    {"1024x768 at device pixel ratio 2", 1024, 768, 96, 2.0, 1.0},
    {"1024x768 with fonts twice as large", 1024, 768, 96, 1.0, 2.0},
};
const char* const kCaseVariable = "LR_PALOMIR_SCREEN_CASE";

// The offscreen platform's configuration of one screen.
std::string ScreenConfig(const ScreenCase& c) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "{\"screens\": [{\"name\": \"small\", \"x\": 0, \"y\": 0, \"width\": %d, \"height\": %d, "
                  "\"logicalDpi\": %d, \"logicalBaseDpi\": 96, \"dpr\": %g}]}",
                  c.width, c.height, c.dpi, c.dpr);
    return text;
}

std::string Describe(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return "\"" + b->text().toStdString() + "\"";
    return std::string(w->metaObject()->className()) + " " + w->objectName().toStdString();
}

// The control is at least its smallest size and wholly in sight, once the
// pane around it (if it scrolls) has scrolled to it.
void ExpectReachable(QWidget* w, const QRect& available) {
    SCOPED_TRACE(Describe(w));
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(p)) {
            // The whole control, not only its text cursor (as ensureWidgetVisible takes it).
            const QPoint centre = w->mapTo(area->widget(), w->rect().center());
            area->ensureVisible(centre.x(), centre.y(), w->width() / 2 + 1, w->height() / 2 + 1);
            QApplication::processEvents();
            break;
        }
    }
    // Not squeezed by the window: at least its smallest size, or the fixed size its form gives it.
    const QSize least = w->minimumSizeHint().boundedTo(w->maximumSize());
    EXPECT_GE(w->width(), least.width());
    EXPECT_GE(w->height(), least.height());
    EXPECT_TRUE(QRegion(w->rect()).subtracted(w->visibleRegion()).isEmpty())
        << "in sight: " << w->visibleRegion().boundingRect().width() << "x"
        << w->visibleRegion().boundingRect().height() << " of " << w->width() << "x" << w->height();
    EXPECT_TRUE(available.contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size())))
        << w->mapToGlobal(QPoint(0, 0)).x() << "," << w->mapToGlobal(QPoint(0, 0)).y() << " " << w->width() << "x"
        << w->height();
}

// What the child run checks on its screen.
void CheckOnThisScreen(size_t index) {
    const ScreenCase& c = kScreens[index];
    if (c.fontScale != 1.0) {
        QFont font = QApplication::font();
        font.setPointSizeF(font.pointSizeF() * c.fontScale);
        QApplication::setFont(font);
    }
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
    EXPECT_TRUE(available.contains(frame.frameGeometry()));
    // A window manager never makes a window smaller than it asks to be: the
    // window's smallest size, with its frame, fits the screen too.
    const QSize frameRoom = frame.frameGeometry().size() - frame.geometry().size();
    const QSize least = frame.minimumSizeHint().expandedTo(frame.minimumSize()) + frameRoom;
    EXPECT_LE(least.width(), available.width());
    EXPECT_LE(least.height(), available.height());

    const auto isControl = [](QWidget* w) {
        return qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
               qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QSlider*>(w);
    };
    bool convert = false, atMost = false;
    for (QWidget* pane : {static_cast<QWidget*>(frame.SearchPane()), static_cast<QWidget*>(frame.Player())}) {
        for (QWidget* w : pane->findChildren<QWidget*>()) {
            if (!isControl(w) || !w->isVisibleTo(&frame) || isControl(w->parentWidget())) continue;  // not a part of one
            if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                convert = convert || b->text() == QString::fromUtf8("Конвертация");
                atMost = atMost || b->text() == QString::fromUtf8("менее");
            }
            ExpectReachable(w, available);
        }
    }
    EXPECT_TRUE(convert);
    EXPECT_TRUE(atMost);
    app.ExitInstance();
}

TEST(MainWindowOnSmallScreens, OpensMaximisedAndEveryControlIsReachable) {
    if (const char* which = std::getenv(kCaseVariable)) {
        CheckOnThisScreen(static_cast<size_t>(std::atoi(which)));
        return;
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    testutil::TempDir dir;
    for (size_t i = 0; i < std::size(kScreens); ++i) {
        SCOPED_TRACE(kScreens[i].name);
        const std::string config = dir / ("screen" + std::to_string(i) + ".json");
        const std::string output = dir / ("screen" + std::to_string(i) + ".txt");
        testutil::WriteFile(config, ScreenConfig(kScreens[i]));
        const pid_t child = testutil::Spawn(
            self, {"--gtest_filter=MainWindowOnSmallScreens.OpensMaximisedAndEveryControlIsReachable"},
            {{"QT_QPA_PLATFORM", "offscreen:configfile=" + config}, {kCaseVariable, std::to_string(i)}}, output);
        ASSERT_GT(child, 0);
        EXPECT_EQ(testutil::WaitExit(child, 120000), 0) << testutil::ReadFile(output);
    }
}

}  // namespace
