// Brenvik: the remote-start console. It prepares notification jobs, hands
// them to Dovrel's remote-start executor through the mailbox and follows them.
#include <QApplication>

#include "console/ConsoleApp.h"
#include "console/ConsoleControl.h"
#include "console/ConsoleFrame.h"
#include "platform/qt/QtApp.h"
#include "platform/qt/ScreenFit.h"

int main(int argc, char** argv) {
    PrepareQtPlatform();
    QApplication app(argc, argv);
    InstallProgramServices("Регистратор", "Запуск оповещения", "KORTEN");
    SetProgramIcon("brenvik");
    std::vector<std::string> args;
    // The arguments after the program's own name are handed on as strings.
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    CConsoleApp console;
    // When initialisation fails, no window is made and the process ends with ExitInstance's code.
    if (!console.InitInstance(args)) return console.ExitInstance();
    int code = 0;
    {
        // The frame and the control live in this block, so both are destroyed before ExitInstance
        // runs below.
        CConsoleFrame frame(console);
        CScreenFit::ResizeWithin(frame, QSize(1024, 700));
        frame.showMaximized();
        std::unique_ptr<CConsoleControl> control;
        const std::string folder = CConsoleControl::FolderFromEnvironment();
        // A control object exists only when the environment names a folder; otherwise the pointer
        // stays null.
        if (!folder.empty()) control = std::make_unique<CConsoleControl>(&frame, folder);
        ArmAutoQuit();
        code = app.exec();
    }
    const int exitCode = console.ExitInstance();
    // A non-zero code from the event loop wins over ExitInstance's code.
    return code != 0 ? code : exitCode;
}
