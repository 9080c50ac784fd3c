// Dovrel's main window: one pane that shows the registration window (the other
// views come with the notification part), the main menu, and the taskbar icon.
// Closing the window hides it to the taskbar (minimises it where the desktop has
// no notification area); only the exit command ends the program.
#pragma once
#include <QMainWindow>

#include "platform/qt/Commands.h"
#include "platform/qt/Wnd.h"

class QSystemTrayIcon;
class CDovrelView;

// Commands of the main menu and of the application.
constexpr UINT ID_RUN_VIEWER = 32782;      // "Просмотр"
constexpr UINT ID_PROGRAM_UPDATE = 32879;  // "Обновление программы"
constexpr UINT ID_APP_ABOUT = 57664;       // "О программе"
constexpr UINT ID_APP_EXIT_ASK = 32883;    // "Выход"

class CMainFrame : public QMainWindow, public CWndBase {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    CCommandRouter& Commands() { return m_commands; }
    // Puts the registration window into the pane.
    void SetRegistrationView(QWidget* view);
    // Makes the registration window, puts it into the pane and runs its initial
    // update (the recorders are discovered and started); the exit command then
    // has it finish the recordings before the window goes.
    CDovrelView* CreateRegistrationView();
    CDovrelView* RegistrationView() const { return m_pView; }
    // "Выход": asks, then ends the program; false when the operator cancelled.
    bool OnExit();
    // True once the exit command has been confirmed.
    bool IsExiting() const { return m_bExiting; }
    // Called when the exit is confirmed, before the window goes (the registration
    // window finishes recordings and writes the register here).
    std::function<void()> m_beforeExit;

protected:
    void closeEvent(QCloseEvent* event) override;
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void BuildMenu();
    void ShowFromTray();

    CCommandRouter m_commands;
    QSystemTrayIcon* m_tray = nullptr;
    CDovrelView* m_pView = nullptr;
    bool m_bExiting = false;
};
