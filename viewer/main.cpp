// Palomir: the recordings viewer.
#include <QApplication>
#include <QMainWindow>

#include "platform/qt/QtApp.h"

int main(int argc, char** argv) {
    PrepareQtPlatform();
    QApplication app(argc, argv);
    InstallProgramServices("USB работа с базами", "Palomir", "Palomir");
    QMainWindow frame;
    frame.setWindowTitle("Palomir");
    frame.resize(1024, 700);
    frame.show();
    ArmAutoQuit();
    return app.exec();
}
