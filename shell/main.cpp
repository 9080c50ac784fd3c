// Dovrel: the recorder and notification program.
//
//   Dovrel [DATA_ROOT]
//
// Exit status: 0 after a normal run (the exit command, a quit request of the
// desktop session, or SIGTERM, SIGINT, SIGHUP, each of which ends the program
// as the exit command does); a refused start has its own status (dovrel_exit
// in DovrelApp.h, listed in the README).
//
// Environment for unattended runs (tests, the demo): QT_QPA_PLATFORM=offscreen
// (chosen by itself without a display), LR_AUTO_ANSWER=1 (message boxes and
// dialogs take their default answer at once), LR_AUTOQUIT_MS (ends the program
// after that time, as the exit command does), LR_CONTROL_DIR (see ControlDir.h).
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QSessionManager>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "platform/Messages.h"
#include "platform/Text.h"
#include "platform/qt/DialogRunner.h"
#include "platform/qt/QtApp.h"
#include "platform/qt/QuitSignals.h"
#include "shell/app/DovrelApp.h"
#include "shell/frame/ControlDir.h"
#include "shell/frame/MainFrame.h"
#include "shell/view/DovrelView.h"

namespace {

// The executable's own name: the one-instance test counts the programs whose
// name holds it.
std::string OwnProgramName() {
    char buf[4096];
    ssize_t len = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (len <= 0) return "Dovrel";
    std::string path(buf, static_cast<size_t>(len));
    std::string name = path.substr(path.rfind('/') + 1);
    return name.empty() ? "Dovrel" : name;
}

bool AutoAnswer() {
    const char* a = std::getenv("LR_AUTO_ANSWER");
    return a && *a && std::string(a) != "0";
}

// Unattended runs: a dialog presses its default button (when it has an enabled
// one) instead of waiting for an operator, and is otherwise cancelled.
int PressDefaultButton(QDialog& dialog) {
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->isDefault() && b->isEnabled()) {
            b->click();
            break;
        }
    return dialog.result() == QDialog::Accepted ? IDOK : IDCANCEL;
}

}  // namespace

int main(int argc, char** argv) {
    PrepareQtPlatform();
    QApplication qapp(argc, argv);
    InstallProgramServices("Регистратор", "Dovrel", "Dovrel");
    SetProgramIcon("dovrel");
    if (AutoAnswer()) SetDialogRunner(PressDefaultButton);

    CDovrelApp app;
    SetApp(&app);
    app.m_strInstanceName = OwnProgramName();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

    CMainFrame* frame = nullptr;
    // A signal or the session's quit request ends the loop; the normal exit
    // path below then finishes the recordings and writes the register.
    CQuitSignals quitSignals([](int signo) {
        CDovrelApp::WriteLog(txt::Format("Получен сигнал %s: работа завершается", CQuitSignals::SignalName(signo)));
        QCoreApplication::exit(0);
    });
    QObject::connect(&qapp, &QGuiApplication::commitDataRequest, [](QSessionManager&) { QCoreApplication::exit(0); });
    // However the loop ends, recordings are finished while it still exists.
    QObject::connect(&qapp, &QCoreApplication::aboutToQuit, [&frame] {
        if (frame && frame->RegistrationView()) frame->RegistrationView()->FinishForExit();
    });
    app.m_createMainWindow = [&frame] {
        frame = new CMainFrame;
        frame->setAttribute(Qt::WA_DeleteOnClose, false);
        frame->CreateRegistrationView();
        frame->showMaximized();
        return true;
    };
    if (app.InitInstance(args)) {
        ArmAutoQuit();
        std::unique_ptr<CControlDir> control;
        if (std::string folder = CControlDir::FolderFromEnvironment(); !folder.empty() && frame)
            control = std::make_unique<CControlDir>(frame, folder);
        // A signal taken while the start-up still ran has ended nothing yet.
        if (!quitSignals.Requested()) qapp.exec();
    }
    // However the loop ended, no recording is lost: the ones in progress are
    // finished and every finished one is in the register before the window goes.
    if (frame && frame->RegistrationView()) frame->RegistrationView()->FinishForExit();
    delete frame;
    const int code = app.ExitInstance();
    SetApp(nullptr);
    return code;
}
