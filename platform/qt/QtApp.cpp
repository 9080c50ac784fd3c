/*
 * Start-up helpers. PrepareQtPlatform must run before the QApplication exists, and the other
 * helpers after it. InstallProgramServices wires the message service, the settings stores and the
 * title, switches to Russian and installs the screen-fit filter.
 */
#include "platform/qt/QtApp.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>
#include <cstdlib>

#include "platform/MessageService.h"
#include "platform/qt/FileDialogLocale.h"
#include "platform/qt/QtMessageService.h"
#include "platform/qt/QtSettingsStore.h"
#include "platform/qt/ScreenFit.h"

void PrepareQtPlatform() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // Offscreen is chosen only when all three variables are unset or empty, so an explicit
    // QT_QPA_PLATFORM is never overwritten.
    if ((!platform || !*platform) && (!display || !*display) && (!wayland || !*wayland))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

void InstallProgramServices(const std::string& registryKey, const std::string& application,
                            const std::string& title) {
    // The service is created once and owned by the application object. When that object destroys
    // it, the handler clears both the global service and this pointer, so a later call under a new
    // application makes a fresh one.
    static CQtMessageService* service = nullptr;
    if (!service) {
        service = new CQtMessageService(QCoreApplication::instance());
        QObject::connect(service, &QObject::destroyed, [] {
            SetMessageService(nullptr);
            service = nullptr;
        });
    }
    SetMessageService(service);
    SetAppTitle(title);
    InstallProgramSettings(registryKey, application);
    UseRussianLocale();
    CScreenFit::Install();
}

bool SetProgramIcon(const std::string& name) {
    Q_INIT_RESOURCE(ProgramIcons);  // the pictures live in this static library
    const QIcon icon(QString(":/icons/%1.png").arg(QString::fromStdString(name)));
    // A name with no matching resource gives an icon with no sizes, and the window icon is left
    // unchanged.
    if (icon.availableSizes().isEmpty()) return false;
    QApplication::setWindowIcon(icon);
    return true;
}

void UseRussianLocale() {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    LoadQtTranslations();
    CFileDialogLocale::Install();
}

bool LoadQtTranslations() {
    static QTranslator* translator = nullptr;
    // Only a successful load is remembered. After a failure the pointer stays null, and the next
    // call tries again.
    if (translator) return true;
    auto* t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QLocale(QLocale::Russian, QLocale::Russia), "qtbase", "_",
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    translator = t;
    return true;
}

void ArmAutoQuit() {
    const char* ms = std::getenv("LR_AUTOQUIT_MS");
    if (!ms || !*ms) return;
    // A non-number gives 0, and a negative value is raised to 0, so the timer fires as soon as the
    // event loop runs.
    int delay = std::atoi(ms);
    QTimer::singleShot(delay > 0 ? delay : 0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
}
