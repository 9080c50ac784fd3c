// The check that dialogs are as wide as their captions, for the programs' tests.
#pragma once
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/qt/CaptionFit.h"
#include "platform/qt/ScreenFit.h"

namespace testutil {

using DialogMaker = std::pair<const char*, std::function<std::unique_ptr<QDialog>()>>;

// Makes and shows each dialog (named for the failure message), with the
// programs' dialog fitting installed, and checks its width.
inline void ExpectDialogsAsWideAsTheirCaptions(const std::vector<DialogMaker>& dialogs) {
    CScreenFit::Install();
    for (const auto& [name, make] : dialogs) {
        SCOPED_TRACE(name);
        std::unique_ptr<QDialog> dialog = make();
        dialog->show();
        QCoreApplication::processEvents();
        EXPECT_GE(dialog->width(), CCaptionFit::Width(dialog->windowTitle()));
        dialog->hide();
    }
}

}  // namespace testutil
