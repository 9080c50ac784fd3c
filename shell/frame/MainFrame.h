// Dovrel's main window: one pane that shows one of seven views, switched by the
// view commands (greyed while a notification run is active, so the operator
// cannot leave it); the main menu; administrator mode; the disk cleaning and
// its schedule; and the taskbar icon. Closing the window hides it to the
// taskbar (minimises it where the desktop has no notification area); only the
// exit command ends the program.
//
// Views: 1 the registration window (made at start-up); 2 to 7 made on first
// use from the view registry (a placeholder until a view is built) and kept.
// Each view sits in a pane that scrolls when the window is smaller than the
// view (the start form's 36 hot buttons on a small screen), and only the view
// shown sets the window's smallest size (CViewStack), so the window stays
// maximised within its screen in every view.
// Every command, a posted one included, runs only when its update handler
// enables it at that moment (CCommandRouter).
#pragma once
#include <QMainWindow>
#include <array>
#include <functional>
#include <memory>

#include "platform/qt/Commands.h"
#include "platform/qt/ViewCaption.h"
#include "platform/qt/Wnd.h"
#include "shell/admin/AdminAccess.h"
#include "shell/cleaning/CleanSchedule.h"
#include "shell/cleaning/DiskCleaning.h"
#include "shell/frame/ViewRegistry.h"

class CViewStack;
class QSystemTrayIcon;
class CDovrelView;
class CDlgSpy;

// Commands of the main menu and of the application.
constexpr UINT ID_RUN_VIEWER = 32782;       // "Просмотр"
constexpr UINT ID_CLEAN_DISK = 32784;       // "Очистка диска"
constexpr UINT ID_PROGRAM_UPDATE = 32879;   // "Обновление программы"
constexpr UINT ID_ADMINISTRATOR = 32881;    // "Администратор"
constexpr UINT ID_CHANGE_PASSWORD = 32882;  // "Смена пароля"
constexpr UINT ID_APP_ABOUT = 57664;        // "О программе"
constexpr UINT ID_APP_EXIT_ASK = 32883;     // "Выход"
constexpr UINT ID_SETTINGS = 32877;         // "Настройки"

class CMainFrame : public QMainWindow, public CWndBase {
    Q_OBJECT
public:
    static constexpr int kViewCount = 7;
    static constexpr UINT kCleaningTimer = 1;
    static const char* const kNoExtBase;  // "База start.dbf  отсутствует ..."
    static const char* const kDefaultCaption;  // "Dovrel": a view without a caption of its own

    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    CCommandRouter& Commands() { return m_commands; }
    // Makes the registration window, puts it into the pane and runs its initial
    // update (the recorders are discovered and started); the exit command then
    // has it finish the recordings before the window goes.
    CDovrelView* CreateRegistrationView();
    CDovrelView* RegistrationView() const { return m_pView; }

    // ---- Views ----
    // The view command of view 1..7, and the view of a command (0 for none).
    static UINT ViewCommand(int number);
    static int ViewNumber(UINT command);
    // Shows view n (1..7), making it on first use.
    void SwitchView(int number);
    // "Оповещение по внешней базе": the external base must open for writing first.
    void OnViewExtOpov();
    // "Дистанционный запуск оповещения" in the start form: the remote-start
    // executor's window, when the mailbox can be read.
    void OnRemoteStart();
    // The view objects in number order (null until made; view 1 is the registration window).
    QWidget* View(int number) const { return m_pViews[number - 1]; }
    QWidget* ActiveView() const;
    // How many views have been made so far (tests).
    int ViewsCreated() const { return m_nViewsCreated; }
    CViewRegistry& Views() { return m_views; }

    // ---- Commands of the application ----
    CAdminAccess& Admin() { return m_admin; }
    CDiskCleaning& Cleaning() { return m_cleaning; }
    // The line test dialog of the last "Шпион" (null before the first).
    CDlgSpy* Spy() const { return m_pSpy.get(); }
    // The schedule check of the frame's timer: posts WM_START_CLEANING when due.
    void CheckCleaningSchedule();

    // "Выход": asks, then ends the program; false when the operator cancelled.
    bool OnExit();
    // True once the exit command has been confirmed.
    bool IsExiting() const { return m_bExiting; }
    // Whether the window is hidden to the taskbar icon.
    bool InTray() const;
    // Called when the exit is confirmed, before the window goes (the registration
    // window finishes recordings and writes the register here).
    std::function<void()> m_beforeExit;
    // Ends the program's event loop (QCoreApplication::exit; tests end their own loop).
    std::function<void(int)> m_quit;

    void OnTimer(UINT id) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void AddCommands();
    void BuildMenu();
    void ShowFromTray();
    bool ViewCommandEnabled(int number) const;

    CCommandRouter m_commands;
    CViewStack* m_pane = nullptr;
    std::array<QWidget*, kViewCount> m_pViews{};
    int m_nViewsCreated = 0;
    CViewRegistry m_views;
    CAdminAccess m_admin;
    CDiskCleaning m_cleaning;
    CCleanSchedule m_schedule;
    QSystemTrayIcon* m_tray = nullptr;
    CDovrelView* m_pView = nullptr;
    std::unique_ptr<CDlgSpy> m_pSpy;
    bool m_bExiting = false;
};
