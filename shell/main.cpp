// Dovrel: the recorder and notification program.
#include <QApplication>

#include "platform/qt/QtApp.h"
#include "shell/DovrelApp.h"
#include "shell/MainFrame.h"

int main(int argc, char** argv) {
    PrepareQtPlatform();
    QApplication qapp(argc, argv);
    InstallProgramServices("Регистратор", "Dovrel", "Dovrel");

    CDovrelApp app;
    SetApp(&app);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

    CMainFrame* frame = nullptr;
    app.m_createMainWindow = [&frame] {
        frame = new CMainFrame;
        frame->setAttribute(Qt::WA_DeleteOnClose, false);
        frame->showMaximized();
        return true;
    };
    int code = 0;
    if (app.InitInstance(args)) {
        ArmAutoQuit();
        qapp.exec();
    }
    delete frame;
    code = app.ExitInstance();
    SetApp(nullptr);
    return code;
}
