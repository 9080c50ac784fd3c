// Palomir's restore dialog on the operators' small screen (1024x768 at 96 and
// 144 DPI, each a run of its own: SmallScreen.h): maximised from its title bar
// under a window manager it stays maximised and restored gets its size back;
// a rebuild refused for a data root whose folder's name (170 characters
// without a blank) is wider than the screen names it whole in a box that
// stays within the screen, and the dialog, its status line naming it too,
// stays within the screen.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <string>

#include "SmallScreen.h"
#include "WindowManagerPlay.h"
#include "WorkersFixture.h"
#include "platform/qt/QtMessageService.h"
#include "platform/qt/ScreenFit.h"
#include "shell/tables/RecorderTables.h"
#include "viewer/DlgRestory.h"

using namespace workerstest;

namespace {

TEST(RestoreOnSmallScreens, MaximisedStaysMaximisedAndRestoredGetsItsSizeBack) {
    if (testutil::ScreenOfThisRun(testutil::SmallScreens()) < 0) return;  // each screen was checked by a run of its own
    CScreenFit::Install();
    CScriptedMessageService boxes;
    CMessageServiceScope scope{&boxes};
    ViewerRoot root;
    viewer::CDlgRestory dlg(root.Root());
    dlg.show();
    testutil::ExpectMaximisedAndRestoredByTheWindowManager(dlg);
    testutil::ExpectWindowWithin(dlg, testutil::Available(dlg));
}

TEST(RestoreOnSmallScreens, ARefusalNamesAFolderWiderThanTheScreenWholeWithinTheScreen) {
    if (testutil::ScreenOfThisRun(testutil::SmallScreens()) < 0) return;
    CScreenFit::Install();
    CQtMessageService service;
    CMessageServiceScope scope{&service};
    ViewerRoot r;
    std::string folder;  // 170 characters without a blank
    while (folder.size() < 170) folder += "Zapis_" + std::to_string(folder.size());
    folder.resize(170);
    const std::string deep = r.Root() + "/" + folder;
    std::filesystem::create_directories(deep + "/zvuk");  // nothing to rebuild from
    std::filesystem::create_directories(deep + "/dbfs");
    ASSERT_TRUE(CreateFingerTable(deep + "/dbfs"));

    viewer::CDlgRestory dlg(r.Root());
    dlg.OnBrowse(deep + "/zvuk");
    ASSERT_EQ(dlg.DataRoot(), deep);
    // The box answered: the dialog stays open, its status naming the folder.
    auto checkTheDialog = [&] {
        testutil::Settle();
        SCOPED_TRACE("the dialog");
        EXPECT_NE(dlg.Status().find(deep), std::string::npos) << dlg.Status();
        testutil::ExpectWindowWithin(dlg, testutil::Available(dlg));
        testutil::ExpectDevicePixelsWithin(dlg);
        bool status = false;
        for (QLabel* l : dlg.findChildren<QLabel*>())
            if (testutil::Shown(*l) == dlg.Status()) {
                status = true;
                testutil::ExpectWholeInside(*l, dlg);
            }
        EXPECT_TRUE(status) << "a status line showing " << dlg.Status();
        dlg.done(IDCANCEL);
    };
    bool seen = false;
    QTimer poll;
    testutil::WatchForTheFirstBox(poll, seen, [&](QMessageBox& boxRef) {
        QMessageBox* box = &boxRef;
        SCOPED_TRACE("the box");
        const QRect available = testutil::Available(*box);
        testutil::ExpectWindowWithin(*box, available);
        testutil::ExpectDevicePixelsWithin(*box);
        auto* label = box->findChild<QLabel*>("qt_msgbox_label");
        EXPECT_NE(label, nullptr);
        if (label) {
            EXPECT_NE(testutil::Shown(*label).find(deep), std::string::npos) << testutil::Shown(*label);
            testutil::ExpectWholeInside(*label, *box);
        }
        box->button(QMessageBox::Ok)->click();
        QTimer::singleShot(0, &dlg, checkTheDialog);
    });
    QTimer::singleShot(0, &dlg, [&] {
        poll.start(10);
        dlg.OnRestore();
    });
    dlg.exec();
    EXPECT_TRUE(seen) << "a box";
    EXPECT_EQ(dlg.Result(), viewer::RestoreResult::NothingToRestore);
}

}  // namespace
