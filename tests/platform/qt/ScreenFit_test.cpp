// The windows' fit to their screen (the offscreen platform's own screen here;
// the programs' tests take 1024x768 at 96 and 144 DPI): a dialog larger than
// its screen's room opens within it with its content in a scrolling pane, once
// however often it is shown, and still works as a dialog, its closing row of
// buttons kept in sight below the pane; a dialog that fits is
// left as it is; a view stack asks for the room of the view shown only.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include "platform/qt/ScreenFit.h"

namespace {

// A dialog whose buttons need `size` at the least, with OK (the default button) last.
class CBigDialog : public QDialog {
public:
    explicit CBigDialog(QSize size) {
        auto* grid = new QGridLayout(this);
        for (int i = 0; i < 4; ++i) {
            auto* b = new QPushButton(QString::number(i), this);
            b->setMinimumSize(size.width() / 2, size.height() / 3);
            grid->addWidget(b, i / 2, i % 2);
        }
        ok = new QPushButton("OK", this);
        ok->setDefault(true);
        grid->addWidget(ok, 2, 1);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    }
    QPushButton* ok;
};

QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

TEST(ScreenFit, ADialogLargerThanItsScreenOpensWithinItAndItsContentScrolls) {
    CScreenFit::Install();
    const QRect available = Available();
    CBigDialog dialog(available.size() + QSize(400, 300));
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        dialog.show();
        QApplication::processEvents();
        EXPECT_TRUE(CScreenFit::Scrolls(dialog));
        EXPECT_TRUE(available.contains(dialog.frameGeometry()));
        EXPECT_LE(dialog.minimumSizeHint().width(), available.width());
        EXPECT_LE(dialog.minimumSizeHint().height(), available.height());
        // One pane however often the dialog is shown; the buttons at full size inside it.
        ASSERT_EQ(dialog.findChildren<QScrollArea*>().size(), 1);
        QScrollArea* pane = dialog.findChildren<QScrollArea*>().front();
        EXPECT_TRUE(pane->widget()->isAncestorOf(dialog.ok));
        EXPECT_GE(dialog.ok->width(), dialog.ok->minimumWidth());
        // Scrolled to, OK is in sight, and Enter still presses it.
        pane->ensureWidgetVisible(dialog.ok, 0, 0);
        QApplication::processEvents();
        EXPECT_TRUE(QRegion(dialog.ok->rect()).subtracted(dialog.ok->visibleRegion()).isEmpty());
        QTest::keyClick(&dialog, Qt::Key_Return);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        dialog.hide();
    }
}

TEST(ScreenFit, TheRowOfButtonsThatEndsADialogStaysInSightBelowThePane) {
    CScreenFit::Install();
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* big = new QLabel("содержимое");
    big->setMinimumSize(Available().size() + QSize(300, 300));
    layout->addWidget(big);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    dialog.show();
    QApplication::processEvents();
    ASSERT_TRUE(CScreenFit::Scrolls(dialog));
    QScrollArea* pane = dialog.findChild<QScrollArea*>();
    ASSERT_TRUE(pane);
    EXPECT_TRUE(pane->isAncestorOf(big));
    EXPECT_FALSE(pane->isAncestorOf(buttons));
    EXPECT_TRUE(Available().contains(dialog.frameGeometry()));
    // OK and Cancel in sight without any scrolling.
    for (QAbstractButton* b : buttons->buttons()) {
        EXPECT_TRUE(QRegion(b->rect()).subtracted(b->visibleRegion()).isEmpty());
        EXPECT_TRUE(Available().contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size())));
    }
}

TEST(ScreenFit, ADialogThatFitsIsLeftAsItIs) {
    CScreenFit::Install();
    CBigDialog dialog(QSize(300, 150));
    dialog.resize(400, 200);
    dialog.show();
    QApplication::processEvents();
    EXPECT_FALSE(CScreenFit::Scrolls(dialog));
    EXPECT_TRUE(dialog.findChildren<QScrollArea*>().isEmpty());
    EXPECT_EQ(dialog.size(), QSize(400, 200));
    // Asked to be larger than the screen, it is kept within it.
    dialog.hide();
    dialog.resize(Available().size() + QSize(100, 100));
    dialog.show();
    QApplication::processEvents();
    EXPECT_FALSE(CScreenFit::Scrolls(dialog));
    EXPECT_TRUE(Available().contains(dialog.frameGeometry()));
}

TEST(ScreenFit, AViewStackAsksForTheRoomOfTheViewShownOnly) {
    QMainWindow window;
    auto* stack = new CViewStack(&window);
    window.setCentralWidget(stack);
    auto* small = new QLabel("малый вид");
    auto* large = new QWidget;
    large->setMinimumSize(Available().size() + QSize(200, 200));
    stack->AddView(small);
    stack->AddView(large);
    stack->ShowView(small);
    window.show();
    QApplication::processEvents();
    const QSize leastWithSmall = window.minimumSizeHint();
    stack->ShowView(large);
    QApplication::processEvents();
    EXPECT_EQ(stack->CurrentView(), large);
    // The large view scrolls in its pane; the window may stay as small as before.
    EXPECT_LE(window.minimumSizeHint().width(), Available().width());
    EXPECT_LE(window.minimumSizeHint().height(), Available().height());
    EXPECT_EQ(stack->PaneOf(large)->Form(), large);
    stack->ShowView(small);
    QApplication::processEvents();
    EXPECT_EQ(window.minimumSizeHint(), leastWithSmall);
}

TEST(ScreenFit, AWindowNotMaximisedIsNoLargerThanItsScreen) {
    QWidget window;
    CScreenFit::ResizeWithin(window, Available().size() + QSize(300, 300));
    EXPECT_LE(window.width(), Available().width());
    EXPECT_LE(window.height(), Available().height());
    CScreenFit::ResizeWithin(window, QSize(200, 100));
    EXPECT_EQ(window.size(), QSize(200, 100));
}

// The room a window's own area may take inside its window manager's frame:
// the frame within the free area, also once Qt has scaled and rounded the
// window's place and size to device pixels, wherever in the room it stands.
TEST(ScreenFit, TheRoomKeepsTheFrameWithinTheFreeAreaInDevicePixelsToo) {
    struct Case {
        const char* name;
        QRect available;  // the screen's pixels
        QMargins frame;
        qreal scale;
        QRect device;  // the free area in device pixels
        QRect room;
    } cases[] = {
        {"96 DPI, no frame", QRect(0, 0, 1024, 768), QMargins(), 1.0, QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 768)},
        {"96 DPI, a dialog's frame", QRect(0, 0, 1024, 768), QMargins(4, 30, 4, 4), 1.0, QRect(0, 0, 1024, 768),
         QRect(4, 30, 1016, 734)},
        {"ratio 2", QRect(0, 0, 512, 384), QMargins(2, 15, 2, 2), 2.0, QRect(0, 0, 1024, 768),
         QRect(2, 15, 508, 367)},
        // 1024 device pixels are 683 of the screen's, and 683 are 1025 device pixels.
        {"144 DPI, no frame", QRect(0, 0, 683, 512), QMargins(), 1.5, QRect(0, 0, 1024, 768), QRect(0, 0, 682, 511)},
        {"144 DPI, a dialog's frame", QRect(0, 0, 683, 512), QMargins(3, 20, 3, 3), 1.5, QRect(0, 0, 1024, 768),
         QRect(3, 20, 676, 488)},
        {"144 DPI, a panel of 36 device pixels on top", QRect(0, 24, 683, 488), QMargins(3, 20, 3, 3), 1.5,
         QRect(0, 36, 1024, 732), QRect(3, 44, 676, 464)},
        {"120 DPI", QRect(0, 0, 819, 614), QMargins(2, 18, 2, 2), 1.25, QRect(0, 0, 1024, 768),
         QRect(2, 18, 814, 592)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect room = CScreenFit::RoomWithin(c.available, c.frame, c.scale);
        EXPECT_EQ(room, c.room);
        // Wherever a window of the room's size or smaller stands in it, its frame's device pixels are in the free area.
        for (const QSize size : {room.size(), room.size() - QSize(1, 1), room.size() / 2})
            for (int dx = 0; dx <= room.width() - size.width(); ++dx)
                for (const int dy : {0, (room.height() - size.height()) / 2, room.height() - size.height()}) {
                    const QRect frame = QRect(room.topLeft() + QPoint(dx, dy), size).marginsAdded(c.frame);
                    const QRect device(qRound(frame.x() * c.scale), qRound(frame.y() * c.scale),
                                       qRound(frame.width() * c.scale), qRound(frame.height() * c.scale));
                    ASSERT_TRUE(c.device.contains(device)) << size.width() << "x" << size.height() << " at " << dx
                                                           << "," << dy << ": " << device.right() << ","
                                                           << device.bottom();
                }
    }
}

// A dialog shown is moved and made smaller only as much as its frame needs to
// lie within the room: one the window manager framed, or put past an edge.
TEST(ScreenFit, ADialogShownIsKeptWithinItsRoom) {
    const QRect available(0, 0, 683, 512);
    const QMargins frame(3, 20, 3, 3);
    struct Case {
        const char* name;
        QRect geometry, kept;
    } cases[] = {
        {"within", QRect(100, 100, 300, 200), QRect(100, 100, 300, 200)},
        {"as wide as the free area less the main window's frame", QRect(0, 13, 683, 499), QRect(3, 20, 676, 488)},
        {"past the right edge", QRect(400, 100, 300, 200), QRect(379, 100, 300, 200)},
        {"past the bottom", QRect(100, 400, 300, 200), QRect(100, 308, 300, 200)},
        {"above the top", QRect(100, 5, 300, 200), QRect(100, 20, 300, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CScreenFit::KeptWithin(c.geometry, frame, available, 1.5), c.kept);
    }
}

}  // namespace
