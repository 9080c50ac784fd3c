// Palomir's dialogs are as wide as their captions: the about box and the
// register restore ("Восстановление базы данных из звуковых  файлов").
#include <gtest/gtest.h>

#include "CaptionCheck.h"
#include "TestUtil.h"
#include "viewer/AboutDlg.h"
#include "viewer/DlgRestory.h"

namespace {

TEST(PalomirCaptions, DialogsAreAsWideAsTheirCaptions) {
    testutil::TempDir root;
    testutil::ExpectDialogsAsWideAsTheirCaptions({
        {"about box", [] { return std::make_unique<viewer::CAboutDlg>(); }},
        {"restore", [&] { return std::make_unique<viewer::CDlgRestory>(root.Path()); }},
    });
}

}  // namespace
