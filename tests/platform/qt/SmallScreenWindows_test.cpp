// Dialogs and message boxes on the operators' small screen (1024x768 at 96
// and 144 DPI, each a run of its own: SmallScreen.h): a dialog the user
// maximises stays maximised whatever the room its fit goes by, and restored
// gets its size back; a box with a name wider than the screen wraps the name
// inside itself and stays within the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QWindow>
#include <QTimer>
#include <QVBoxLayout>
#include <string>

#include "SmallScreen.h"
#include "WindowManagerPlay.h"
#include "platform/qt/ScreenFit.h"
#include "platform/qt/QtMessageService.h"

namespace {

using testutil::Settle;

// A dialog as the programs make them: a caption, a text, OK and Cancel.
class CPlainDialog : public QDialog {
public:
    CPlainDialog() {
        setWindowTitle("Восстановление базы данных из звуковых  файлов");
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel("Папка звуковых файлов"));
        layout->addWidget(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel));
    }
};

TEST(WindowsOnSmallScreens, ADialogTheUserMaximisesStaysMaximisedAndRestoredGetsItsSizeBack) {
    if (testutil::ScreenOfThisRun(testutil::SmallScreens()) < 0) return;  // each screen was checked by a run of its own
    CScreenFit::Install();
    CPlainDialog dialog;
    dialog.resize(400, 300);
    dialog.show();
    Settle();
    const QRect before = testutil::ExpectMaximisedAndRestoredByTheWindowManager(dialog);
    const QRect available = testutil::Available(dialog);
    // Then put past the screen's corner, it is brought back within the room.
    dialog.move(available.bottomRight() - QPoint(100, 100));
    Settle();
    testutil::ExpectWindowWithin(dialog, available);

    // Full screen (as the platform makes it): the whole screen, and the size before once back.
    dialog.move(before.topLeft());
    Settle();
    const QRect placed = dialog.geometry();
    dialog.windowHandle()->setWindowStates(Qt::WindowFullScreen);
    Settle();
    EXPECT_TRUE(dialog.isFullScreen());
    EXPECT_EQ(dialog.geometry(), dialog.screen()->geometry());
    dialog.windowHandle()->setWindowStates(Qt::WindowNoState);
    Settle();
    EXPECT_FALSE(dialog.isFullScreen());
    EXPECT_EQ(dialog.geometry().size(), placed.size());

    // Shown maximised at once, it is not fitted out of that state.
    CPlainDialog shown;
    shown.showMaximized();
    Settle();
    EXPECT_TRUE(shown.isMaximized());
}

TEST(WindowsOnSmallScreens, ABoxWrapsANameWiderThanTheScreenInsideItself) {
    const int index = testutil::ScreenOfThisRun(testutil::SmallScreens());
    if (index < 0) return;
    CScreenFit::Install();
    QString folder;  // a folder's name of 170 characters, without a space
    while (folder.size() < 170) folder += "Запись_" + QString::number(folder.size());
    folder.truncate(170);
    const std::string text = "Папка /home/zvuk/" + folder.toStdString() + " не читается: нет доступа";
    const std::string caption = "Восстановление базы данных из звуковых  файлов";

    CQtMessageService service;
    bool seen = false;
    QTimer poll;
    testutil::WatchForTheFirstBox(poll, seen, [&](QMessageBox& boxRef) {
        QMessageBox* box = &boxRef;
        const QRect available = testutil::Available(*box);
        std::printf("%s: free %dx%d, box %dx%d\n", testutil::CurrentScreenCase()->name, available.width(),
                    available.height(), box->frameGeometry().width(), box->frameGeometry().height());
        EXPECT_TRUE(box->grab().save(QString(LR_SCREENSHOT_DIR) + "/long-name-box-" + QString::number(index) + ".png",
                                     "PNG"));
        testutil::ExpectWindowWithin(*box, available);
        testutil::ExpectDevicePixelsWithin(*box);
        auto* label = box->findChild<QLabel*>("qt_msgbox_label");
        EXPECT_NE(label, nullptr);
        if (label) {
            // Every character of the text, the name's among them.
            EXPECT_EQ(testutil::Shown(*label), text);
            // The label inside the box, and the text laid out inside the label.
            testutil::ExpectWholeInside(*label, *box);
            EXPECT_LE(label->heightForWidth(label->width()), label->height());
        }
        box->button(QMessageBox::Ok)->click();
    });
    poll.start(10);
    service.Show({text, caption, MB_OK | MB_ICONERROR});
    EXPECT_TRUE(seen);
}

}  // namespace
