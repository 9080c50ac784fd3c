// Dovrel: the recorder and notification program.
#include <QApplication>
#include <QMainWindow>

#include "platform/qt/QtApp.h"

int main(int argc, char** argv) {
    PrepareQtPlatform();
    QApplication app(argc, argv);
    InstallProgramServices("Регистратор", "Dovrel", "Dovrel");
    QMainWindow frame;
    frame.setWindowTitle("Dovrel");
    frame.resize(1024, 700);
    frame.show();
    ArmAutoQuit();
    return app.exec();
}
