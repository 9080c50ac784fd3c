// Palomir's dialogs are as wide as their captions: the about box and the
// register restore ("Восстановление базы данных из звуковых  файлов").
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>
#include <memory>

#include "TestUtil.h"
#include "platform/qt/CaptionFit.h"
#include "viewer/AboutDlg.h"
#include "viewer/DlgRestory.h"

namespace {

TEST(PalomirCaptions, DialogsAreAsWideAsTheirCaptions) {
    CCaptionFit::Install();
    testutil::TempDir root;
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<QDialog>()>>> dialogs = {
        {"about box", [] { return std::make_unique<viewer::CAboutDlg>(); }},
        {"restore", [&] { return std::make_unique<viewer::CDlgRestory>(root.Path()); }},
    };
    for (const auto& [name, make] : dialogs) {
        SCOPED_TRACE(name);
        std::unique_ptr<QDialog> dialog = make();
        dialog->show();
        QCoreApplication::processEvents();
        EXPECT_GE(dialog->width(), CCaptionFit::Width(dialog->windowTitle()));
        dialog->hide();
    }
}

}  // namespace
