/*
 * Builds the main window. The constructor registers the application's commands with the router and
 * then builds the menu; WM_COMMAND messages and menu actions both go through that router. The
 * registration view is created once, on demand, and it adds the remote-start command and the
 * before-exit step. Closing the window only hides it. OnExit sets m_bExiting before close(), so
 * closeEvent lets this one close through and the program ends.
 */
#include "shell/MainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QStyle>
#include <QSystemTrayIcon>

#include "platform/MessageService.h"
#include "shell/AboutDlg.h"
#include "shell/DovrelApp.h"
#include "shell/DovrelView.h"

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle("Dovrel");
    resize(1100, 720);
    // ID_REMOTE_START gets no handler here; CreateRegistrationView adds it, even though BuildMenu
    // already makes its menu action.
    m_commands.Add(ID_RUN_VIEWER, [] { App().StartViewer(); });
    m_commands.Add(ID_PROGRAM_UPDATE, [] { App().OnProgramUpdate(); });
    m_commands.Add(ID_APP_ABOUT, [this] { CAboutDlg::Run(this); });
    m_commands.Add(ID_APP_EXIT_ASK, [this] { OnExit(); });
    BuildMenu();
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::BuildMenu() {
    QMenuBar* bar = menuBar();
    bar->addAction(m_commands.MakeAction(ID_RUN_VIEWER, "Просмотр", this));
    QMenu* tools = bar->addMenu("Утилиты");
    tools->addAction(m_commands.MakeAction(ID_REMOTE_START, "Дистанционный запуск оповещения", this));
    // The action states are refreshed each time the menu opens, so they reflect handlers added
    // after the menu was built.
    connect(tools, &QMenu::aboutToShow, this, [this] { m_commands.UpdateActions(); });
    QMenu* help = bar->addMenu("Помощь");
    help->addAction(m_commands.MakeAction(ID_APP_ABOUT, "О программе", this));
    help->addAction(m_commands.MakeAction(ID_PROGRAM_UPDATE, "Обновление программы", this));
    connect(help, &QMenu::aboutToShow, this, [this] { m_commands.UpdateActions(); });
    bar->addAction(m_commands.MakeAction(ID_APP_EXIT_ASK, "Выход", this));
}

void CMainFrame::SetRegistrationView(QWidget* view) { setCentralWidget(view); }

CDovrelView* CMainFrame::CreateRegistrationView() {
    // The view is made only once; later calls return the existing one and do not add the command
    // or the exit step again.
    if (m_pView) return m_pView;
    m_pView = new CDovrelView(this);
    SetRegistrationView(m_pView);
    m_pView->SetFrameCommands(&m_commands);
    m_commands.Add(ID_REMOTE_START, [this] { m_pView->OnRemoteStart(); });
    // OnExit runs this before close(), so the view finishes its work while the window still
    // exists.
    m_beforeExit = [this] { m_pView->FinishForExit(); };
    // The initial update runs last, after the view is in the pane and holds the frame's command
    // router.
    m_pView->OnInitialUpdate();
    return m_pView;
}

bool CMainFrame::OnExit() {
    if (AfxMessageBox("Завершить работу Tormis?", MB_OKCANCEL) != IDOK) return false;
    // This must be set before close(): closeEvent accepts the close only when it is true and
    // otherwise hides the window.
    m_bExiting = true;
    if (m_beforeExit) m_beforeExit();
    if (m_tray) m_tray->hide();
    close();
    // close() alone would only close the window; this also ends the application's event loop with
    // code 0.
    QCoreApplication::exit(0);
    return true;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (m_bExiting) {
        event->accept();
        return;
    }
    // The window is never destroyed by its close box: it goes to the taskbar.
    event->ignore();
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        // The tray icon is created on the first close only and reused after that; ShowFromTray
        // just hides it.
        if (!m_tray) {
            m_tray = new QSystemTrayIcon(style()->standardIcon(QStyle::SP_ComputerIcon), this);
            m_tray->setToolTip("Развернуть окно регистратора");
            connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
                // Only a Trigger activation restores the window; other activation reasons are
                // ignored.
                if (r == QSystemTrayIcon::Trigger) ShowFromTray();
            });
        }
        m_tray->show();
        hide();
    } else {
        showMinimized();
    }
}

void CMainFrame::ShowFromTray() {
    if (m_tray) m_tray->hide();
    showNormal();
    activateWindow();
}

LRESULT CMainFrame::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // The WPARAM is taken as the command id; any other message is ignored, and 0 is always
    // returned.
    if (message == WM_COMMAND) m_commands.Dispatch(static_cast<UINT>(wParam));
    return 0;
}
