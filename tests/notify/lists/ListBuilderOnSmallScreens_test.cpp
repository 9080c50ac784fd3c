// The list builder on the operators' small screen (1024x768 at 96 and 144 DPI,
// each a run of its own: SmallScreen.h): maximised from its title bar under a
// window manager it stays maximised, and restored it gets its size back.
#include <gtest/gtest.h>

#include "SmallScreen.h"
#include "WindowManagerPlay.h"
#include "notify/NotifyFixture.h"
#include "notify/lists/DlgFormirSpiska.h"
#include "platform/qt/ScreenFit.h"

namespace {

class ListBuilderOnSmallScreens : public notifytest::NotifyFixture {};

TEST_F(ListBuilderOnSmallScreens, MaximisedStaysMaximisedAndRestoredGetsItsSizeBack) {
    if (testutil::ScreenOfThisRun(testutil::SmallScreens()) < 0) return;  // each screen was checked by a run of its own
    CScreenFit::Install();
    Add("Абрамов", "1");
    ASSERT_TRUE(AddList(root.Root(), 1, "Сбор руководства смены 3", "сбор.wav", 0, {}));
    CFoxTblOpovesh reg;
    ASSERT_TRUE(reg.Rewind());
    for (const bool newList : {false, true}) {
        SCOPED_TRACE(newList ? "a new list" : "a list edited");
        CDlgFormirSpiska dlg(root.Root(), &reg, newList);
        dlg.show();
        testutil::ExpectMaximisedAndRestoredByTheWindowManager(dlg);
        testutil::ExpectWindowWithin(dlg, testutil::Available(dlg));
    }
}

}  // namespace
