// The programs' windows on small screens, for their tests. The offscreen
// platform of this Qt takes no screen size option, only a configuration file
// read at start, so a test runs itself once per screen: the test program's own
// run starts one child run of the same test for each screen, configured with
// that screen, and each child checks the windows on it.
#pragma once
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SpawnedProgram.h"
#include "Screenshot.h"
#include "TestUtil.h"

namespace testutil {

struct ScreenCase {
    const char* name;
    // The screen as the offscreen platform takes it: its DPI scales the size
    // (1024x768 at 144 DPI leaves 683x512 for the windows), its device pixel
    // ratio does not (1024x768 at ratio 2 is a panel of 2048x1536 pixels).
    int width, height;
    int dpi;           // logical DPI (96: no scaling)
    double dpr;        // device pixel ratio
    double fontScale;  // the program's font made this much larger
};

// The operators' small screen, as the programs must fit it.
inline const std::vector<ScreenCase>& SmallScreens() {
    static const std::vector<ScreenCase> screens = {
        {"1024x768", 1024, 768, 96, 1.0, 1.0},
        {"1024x768 at 144 DPI", 1024, 768, 144, 1.0, 1.0},
    };
    return screens;
}

// The offscreen platform's configuration of one screen.
inline std::string ScreenConfig(const ScreenCase& c) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "{\"screens\": [{\"name\": \"small\", \"x\": 0, \"y\": 0, \"width\": %d, \"height\": %d, "
                  "\"logicalDpi\": %d, \"logicalBaseDpi\": 96, \"dpr\": %g}]}",
                  c.width, c.height, c.dpi, c.dpr);
    return text;
}

constexpr const char* kScreenCaseVariable = "LR_SMALL_SCREEN_CASE";

// The screen of this child run (null in the test program's own run).
inline const ScreenCase*& CurrentScreenCase() {
    static const ScreenCase* current = nullptr;
    return current;
}

// In a child run: the index of its screen in `screens`, with the font made as
// large as the screen's case says. In the test program's own run: runs the
// current test once per screen, each in a child run of its own, expects each
// to pass, and returns -1.
inline int ScreenOfThisRun(const std::vector<ScreenCase>& screens) {
    if (const char* which = std::getenv(kScreenCaseVariable)) {
        const int index = std::atoi(which);
        const ScreenCase& c = screens.at(static_cast<size_t>(index));
        CurrentScreenCase() = &c;
        if (c.fontScale != 1.0) {
            QFont font = QApplication::font();
            font.setPointSizeF(font.pointSizeF() * c.fontScale);
            QApplication::setFont(font);
        }
        return index;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    TempDir dir;
    for (size_t i = 0; i < screens.size(); ++i) {
        SCOPED_TRACE(screens[i].name);
        const std::string config = dir / ("screen" + std::to_string(i) + ".json");
        const std::string output = dir / ("screen" + std::to_string(i) + ".txt");
        WriteFile(config, ScreenConfig(screens[i]));
        const pid_t child = Spawn(self, {"--gtest_filter=" + filter},
                                  {{"QT_QPA_PLATFORM", "offscreen:configfile=" + config},
                                   {kScreenCaseVariable, std::to_string(i)}},
                                  output);
        EXPECT_GT(child, 0);
        if (child > 0) {
            EXPECT_EQ(WaitExit(child, 240000), 0) << ReadFile(output);
        }
    }
    return -1;
}

// The screen's free area, where the windows must stay.
inline QRect Available(const QWidget& w) {
    QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

inline std::string Describe(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return "\"" + b->text().toStdString() + "\"";
    return std::string(w->metaObject()->className()) + " " + w->objectName().toStdString();
}

// The controls an operator reaches with the mouse: buttons, edits, combos,
// spin boxes and sliders (not the parts of one).
inline bool IsControl(QWidget* w) {
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
           qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QSlider*>(w);
}

// Whether `w` lies inside a list or grid (its header buttons among them),
// `within` or one below it, which scrolls its own rows and columns.
inline bool InsideAList(QWidget* w, QWidget* within) {
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (qobject_cast<QAbstractScrollArea*>(p) && !qobject_cast<QScrollArea*>(p)) return true;
        if (p == within) break;
    }
    return false;
}

// The controls of `within` that are shown in `window` (on its current tab or
// page), less the parts of a control and of a list.
inline std::vector<QWidget*> VisibleControls(QWidget* within, QWidget* window) {
    std::vector<QWidget*> out;
    for (QWidget* w : within->findChildren<QWidget*>())
        if (IsControl(w) && w->isVisibleTo(window) && !IsControl(w->parentWidget()) && !InsideAList(w, within))
            out.push_back(w);
    return out;
}

// Where a window's rectangle (the screen's pixels) lies in device pixels, as
// Qt puts it: place and size each scaled and rounded.
inline QRect DevicePixels(const QRect& r, qreal scale) {
    return QRect(qRound(r.x() * scale), qRound(r.y() * scale), qRound(r.width() * scale), qRound(r.height() * scale));
}

// A window whose place and size were set in the screen's pixels (a dialog,
// not a window the platform maximised) lies within this run's screen in its
// device pixels too: at 144 DPI 683 pixels are 1025 device pixels of a
// 1024-pixel screen.
inline void ExpectDevicePixelsWithin(QWidget& window) {
    const ScreenCase* c = CurrentScreenCase();
    if (!c || !window.screen()) return;
    const QRect device = DevicePixels(window.frameGeometry(), window.screen()->devicePixelRatio());
    const QRect screen(0, 0, qRound(c->width * c->dpr), qRound(c->height * c->dpr));
    EXPECT_TRUE(screen.contains(device)) << "window in device pixels " << device.x() << "," << device.y() << " "
                                         << device.width() << "x" << device.height() << " on " << screen.width()
                                         << "x" << screen.height();
}

// The window fits `available`: its frame inside, and its smallest size with
// the frame no larger (a window manager never makes a window smaller than it
// asks to be).
inline void ExpectWindowWithin(QWidget& window, const QRect& available) {
    const QRect frame = window.frameGeometry();
    EXPECT_TRUE(available.contains(frame)) << "window " << frame.x() << "," << frame.y() << " " << frame.width()
                                           << "x" << frame.height() << " on " << available.width() << "x"
                                           << available.height();
    const QSize frameRoom = frame.size() - window.geometry().size();
    const QSize least = window.minimumSizeHint().expandedTo(window.minimumSize()) + frameRoom;
    EXPECT_LE(least.width(), available.width()) << "smallest width";
    EXPECT_LE(least.height(), available.height()) << "smallest height";
}

// The control is at least its smallest size and wholly in sight, once each
// pane around it that scrolls has scrolled to it.
inline void ExpectReachable(QWidget* w, const QRect& available) {
    SCOPED_TRACE(Describe(w));
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(p); area && area->widget()) {
            // The whole control, not only its text cursor (as ensureWidgetVisible takes it).
            const QPoint centre = w->mapTo(area->widget(), w->rect().center());
            area->ensureVisible(centre.x(), centre.y(), w->width() / 2 + 1, w->height() / 2 + 1);
            QApplication::processEvents();
        }
    }
    // Not squeezed by the window: at least its smallest size, or the size its form sets.
    QSize least = w->minimumSizeHint();
    if (w->minimumWidth() > 0) least.setWidth(w->minimumWidth());
    if (w->minimumHeight() > 0) least.setHeight(w->minimumHeight());
    least = least.boundedTo(w->maximumSize());
    EXPECT_GE(w->width(), least.width());
    EXPECT_GE(w->height(), least.height());
    EXPECT_TRUE(QRegion(w->rect()).subtracted(w->visibleRegion()).isEmpty())
        << "in sight: " << w->visibleRegion().boundingRect().width() << "x"
        << w->visibleRegion().boundingRect().height() << " of " << w->width() << "x" << w->height();
    EXPECT_TRUE(available.contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size())))
        << w->mapToGlobal(QPoint(0, 0)).x() << "," << w->mapToGlobal(QPoint(0, 0)).y() << " " << w->width() << "x"
        << w->height();
}

// Every control `within` shows in `window` can be reached; at least `atLeast` of them.
inline void ExpectEveryControlReachable(QWidget* within, QWidget* window, const QRect& available, size_t atLeast) {
    const std::vector<QWidget*> controls = VisibleControls(within, window);
    EXPECT_GE(controls.size(), atLeast);
    for (QWidget* w : controls) ExpectReachable(w, available);
}

inline QPushButton* ButtonWithText(QWidget* within, const char* text) {
    for (QPushButton* b : within->findChildren<QPushButton*>())
        if (b->text() == QString::fromUtf8(text)) return b;
    return nullptr;
}

// A dialog of a program, made over its main window.
struct DialogCase {
    const char* name;
    std::function<std::unique_ptr<QDialog>(QWidget* parent)> make;
    std::vector<const char*> buttons;  // buttons that must be among those in reach
};

// Opens each dialog over `parent` as the program does and checks that it
// opens within the screen's free area, asks for no more than that, and that
// every control it shows, its buttons among them, can be reached. Each
// dialog's picture as it opens goes into `pictures` as "<prefix>-<name>.png".
inline void ExpectDialogsWithinTheScreen(const std::vector<DialogCase>& cases, QWidget* parent,
                                         const std::string& pictures, const std::string& prefix) {
    const QRect available = Available(*parent);
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QDialog> dialog = c.make(parent);
        dialog->show();
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        std::string file = prefix + "-" + c.name + ".png";
        for (char& ch : file)
            if (ch == ' ' || ch == ',' || ch == '\'') ch = '-';
        EXPECT_TRUE(SavePicture(dialog->grab().toImage(), pictures + "/" + file)) << file;
        std::printf("%s: free %dx%d, dialog %dx%d, content at least %dx%d\n", c.name, available.width(),
                    available.height(), dialog->frameGeometry().width(), dialog->frameGeometry().height(),
                    dialog->minimumSizeHint().width(), dialog->minimumSizeHint().height());
        ExpectWindowWithin(*dialog, available);
        ExpectDevicePixelsWithin(*dialog);
        ExpectEveryControlReachable(dialog.get(), dialog.get(), available, 1);
        for (const char* text : c.buttons) {
            QPushButton* b = ButtonWithText(dialog.get(), text);
            EXPECT_TRUE(b && b->isVisibleTo(dialog.get())) << text;
        }
        dialog->hide();
    }
}

}  // namespace testutil
