// Brenvik: the remote-start console.
#include <QApplication>
#include <QMainWindow>

#include "platform/qt/QtApp.h"

int main(int argc, char** argv) {
    PrepareQtPlatform();
    QApplication app(argc, argv);
    InstallProgramServices("Регистратор", "Запуск оповещения", "KORTEN");
    QMainWindow frame;
    frame.setWindowTitle("Brenvik - KORTEN");
    frame.resize(1024, 700);
    frame.show();
    ArmAutoQuit();
    return app.exec();
}
