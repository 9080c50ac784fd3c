// Palomir: the recordings viewer.
//
//   Palomir [DATA_ROOT | restore]
//
// Without an argument the data root is the current folder. The exit status is
// 0 or the refusal's (palomir_exit in UsbApp.h). Environment for
// unattended runs: QT_QPA_PLATFORM=offscreen (chosen by itself without a
// display), LR_AUTO_ANSWER=1 (boxes and dialogs take their default answer),
// LR_AUTOQUIT_MS (ends the program after that time).
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <cstdlib>

#include "platform/Messages.h"
#include "platform/qt/DialogRunner.h"
#include "platform/qt/QtApp.h"
#include "viewer/DlgRestory.h"
#include "viewer/UsbApp.h"

namespace {
bool AutoAnswer() {
    const char* a = std::getenv("LR_AUTO_ANSWER");
    return a && *a && std::string(a) != "0";
}
}  // namespace

int main(int argc, char** argv) {
    PrepareQtPlatform();
    QApplication qapp(argc, argv);
    InstallProgramServices("USB работа с базами", "Palomir", "RER 1.18");
    SetProgramIcon("palomir");
    // Unattended runs: the restore dialog rebuilds at once (its default
    // button) and is left once its end is told; every other dialog is cancelled.
    if (AutoAnswer())
        SetDialogRunner([](QDialog& d) {
            if (auto* restore = dynamic_cast<viewer::CDlgRestory*>(&d)) return restore->RunUnattended();
            return static_cast<int>(IDCANCEL);
        });
    viewer::CUsbApp app;
    std::vector<std::string> args;
    // At most one argument is used; it is never taken for a document to open.
    if (argc > 1) args.emplace_back(argv[1]);
    if (app.InitInstance(args)) {
        ArmAutoQuit();
        qapp.exec();
    }
    return app.ExitInstance();
}
