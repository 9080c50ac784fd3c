/*
 * The main window's behaviour: a command router holds each menu command's handler with its enable
 * and check predicates, and the menu actions are refreshed from it whenever a menu opens or the
 * view changes. Views come from the view registry on first use, are kept in m_pViews and shown in
 * the pane, and the shown number is kept in the global g_ActiveView, which the predicates read.
 * The cleaning timer checks the schedule and re-arms itself, posting a message so the cleaning
 * runs outside the timer handler. CreateRegistrationView must run after construction: it makes
 * view 1 and adds the remote-start command and the exit hook. Closing hides the window unless the
 * exit command was confirmed.
 */
#include "shell/frame/MainFrame.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QStyle>
#include <QSystemTrayIcon>

#include "notify/remote/DlgRemouteAlarm.h"
#include "notify/request/ExternalRequestHandler.h"
#include "platform/AccessCheck.h"
#include "platform/Clock.h"
#include "platform/DataRoot.h"
#include "platform/MessageService.h"
#include "platform/PathResolver.h"
#include "platform/Settings.h"
#include "platform/ShellGlobals.h"
#include "platform/qt/ScreenFit.h"
#include "shell/app/DovrelApp.h"
#include "shell/channels/DlgLineEdit.h"
#include "shell/frame/AboutDlg.h"
#include "shell/settings/DlgMainSetup.h"
#include "shell/spy/DlgSpy.h"
#include "shell/view/DovrelView.h"

// Window title used whenever the shown view does not implement IViewCaption.
const char* const CMainFrame::kDefaultCaption = "Dovrel";
const char* const CMainFrame::kNoExtBase =
    "База start.dbf  отсутствует ,повреждена или нет доступа!!!\r\nРабота невозможна.";

namespace {

// The view commands in view-number order.
constexpr UINT kViewCommands[CMainFrame::kViewCount] = {
    ID_VIEW_REGISTRATOR, ID_VIEW_OPOVESH, ID_VIEW_ABONENTS, ID_VIEW_OPOVLISTS,
    ID_VIEW_OPOVSTART,   ID_VIEW_EXTOPOV, ID_VIEW_AUTOOPOV,
};

// Views that get their initial update on every switch to them; the subscriber
// and list views (3, 4) get it only when just made, the registration window never.
bool InitialUpdateEveryTime(int number) { return number == 2 || number == 5 || number == 6 || number == 7; }

}  // namespace

// The member initialisers read App()'s tables, so the application object must already be set when
// the frame is built.
CMainFrame::CMainFrame(QWidget* parent)
    : QMainWindow(parent),
      m_admin(App().m_tblFinger),
      m_cleaning(App().m_tblLines, App().m_tblSpeak),
      m_schedule(kSettingsSection) {
    setWindowTitle(kDefaultCaption);
    // Not maximised, the window still fits its screen.
    CScreenFit::ResizeWithin(*this, QSize(1100, 720));
    // View 1 counts as active before it exists, so SwitchView(1) returns at once until another
    // view has been shown; CreateRegistrationView fills slot 0.
    g_ActiveView = 1;
    m_pane = new CViewStack(this);
    setCentralWidget(m_pane);
    // The registry must be filled before any SwitchView calls Create, or every view would come out
    // as a placeholder.
    RegisterDovrelViews(m_views);
    AddCommands();
    BuildMenu();
    // The first check of the cleaning schedule 10 s after start, then every minute.
    SetTimer(kCleaningTimer, CCleanSchedule::kFirstCheckMs);
}

CMainFrame::~CMainFrame() = default;

// Maps 1..7 to the table by offset, e.g. 3 gives kViewCommands[2], ID_VIEW_ABONENTS; anything
// outside that range gives 0.
UINT CMainFrame::ViewCommand(int number) {
    return number >= 1 && number <= kViewCount ? kViewCommands[number - 1] : 0;
}

// Linear search of the same table; an unknown command gives 0, which is never a view number.
int CMainFrame::ViewNumber(UINT command) {
    for (int n = 1; n <= kViewCount; ++n)
        if (kViewCommands[n - 1] == command) return n;
    return 0;
}

// Views 3 and 4 also need administrator rights. View 7 also needs a nonzero auto-start source and
// is disabled while it is shown, since it has no checked state. Every view command is disabled
// while g_NotifyIdle is zero.
bool CMainFrame::ViewCommandEnabled(int number) const {
    switch (number) {
    case 3:
    case 4: return g_NotifyIdle && rights::AdminCommandEnabled();
    // Greyed during a run too: opening it would leave the run.
    case 7: return App().m_nAutoStart != 0 && g_ActiveView != 7 && g_NotifyIdle;
    default: return g_NotifyIdle != 0;
    }
}

// Every view command gets an enable predicate bound to its own number, captured by value so each
// lambda keeps its n.
void CMainFrame::AddCommands() {
    m_commands.Add(ID_RUN_VIEWER, [] { App().StartViewer(); });
    m_commands.Add(ID_PROGRAM_UPDATE, [] { App().OnProgramUpdate(); });
    m_commands.Add(ID_APP_ABOUT, [this] { CAboutDlg::Run(this); });
    m_commands.Add(ID_APP_EXIT_ASK, [this] { OnExit(); });
    m_commands.Add(ID_CLEAN_DISK, [this] { m_cleaning.OnCleanDiskNow(this); });
    m_commands.Add(ID_ADMINISTRATOR, [this] { m_admin.OnAdministrator(); }, &CAdminAccess::AdministratorEnabled);
    m_commands.Add(ID_SETTINGS, [this] { CDlgMainSetup::OnSettings(this); }, [] { return g_NotifyIdle != 0; });
    m_commands.Add(ID_SPY, [this] { CDlgSpy::OnSpy(m_pSpy); }, &CDlgSpy::SpyEnabled, &CDlgSpy::SpyChecked);
    m_commands.Add(ID_CHANGE_PASSWORD, [this] { m_admin.OnChangePassword(); }, &CAdminAccess::ChangePasswordEnabled);
    for (int n = 1; n <= kViewCount; ++n) {
        // Both branches are wrapped in std::function because the two lambdas have different types
        // and could not otherwise share the conditional. View 6 goes through the file check first.
        auto handler = n == 6 ? std::function<void()>([this] { OnViewExtOpov(); })
                              : std::function<void()>([this, n] { SwitchView(n); });
        std::function<bool()> checked;
        // View 7 keeps an empty check predicate, so its action shows no checked mark.
        if (n != 7) checked = [n] { return g_ActiveView == n; };
        m_commands.Add(kViewCommands[n - 1], handler, [this, n] { return ViewCommandEnabled(n); }, checked);
    }
}

void CMainFrame::BuildMenu() {
    QMenuBar* bar = menuBar();
    // Each action is made from the router by id, so a menu item and a posted WM_COMMAND reach the
    // same handler.
    auto item = [this](QMenu* menu, UINT id, const char* text) { menu->addAction(m_commands.MakeAction(id, text, this)); };
    auto menu = [this, bar](const char* title) {
        QMenu* m = bar->addMenu(title);
        // Refreshing when a menu opens makes the enabled and checked marks reflect g_ActiveView
        // and g_NotifyIdle at that moment.
        connect(m, &QMenu::aboutToShow, this, [this] { m_commands.UpdateActions(); });
        return m;
    };
    bar->addAction(m_commands.MakeAction(ID_RUN_VIEWER, "Просмотр", this));
    QMenu* tools = menu("Утилиты");
    item(tools, ID_CLEAN_DISK, "Очистка диска");
    item(tools, ID_VIEW_EXTOPOV, "Оповещение по внешней базе");
    item(tools, ID_REMOTE_START, "Дистанционный запуск оповещения");
    item(tools, ID_VIEW_AUTOOPOV, "Запуск автооповещения");
    QMenu* accessMenu = menu("Доступ");
    item(accessMenu, ID_ADMINISTRATOR, "Администратор");
    item(accessMenu, ID_CHANGE_PASSWORD, "Смена пароля");
    QMenu* lists = menu("Списки");
    item(lists, ID_VIEW_ABONENTS, "Абонентов");
    item(lists, ID_VIEW_OPOVLISTS, "Оповещения");
    QMenu* show = menu("Отобразить");
    item(show, ID_VIEW_REGISTRATOR, "Регистратор");
    item(show, ID_VIEW_OPOVSTART, "Оповещение");
    bar->addAction(m_commands.MakeAction(ID_SETTINGS, "Настройки", this));
    QMenu* help = menu("Помощь");
    item(help, ID_APP_ABOUT, "О программе");
    item(help, ID_PROGRAM_UPDATE, "Обновление программы");
    bar->addAction(m_commands.MakeAction(ID_APP_EXIT_ASK, "Выход", this));
    // Sets the first states, including those of the top-level bar actions, which no menu
    // refreshes.
    m_commands.UpdateActions();
}

// A second call returns the existing view. Storing it in slot 0 lets View(1) and SwitchView reach
// it without the registry, which has no entry for 1.
CDovrelView* CMainFrame::CreateRegistrationView() {
    if (m_pView) return m_pView;
    m_pView = new CDovrelView(m_pane);
    m_pViews[0] = m_pView;
    m_pane->AddView(m_pView);
    m_pane->ShowView(m_pView);
    m_pView->SetFrameCommands(&m_commands);
    m_pView->m_runLineEditor = &CDlgLineEdit::Run;
    // In the registration window the command only says where it belongs; in the
    // notification start form it opens the remote-start executor.
    m_commands.Add(
        ID_REMOTE_START,
        [this] {
            // Decided when the command runs, so the same command serves view 1 and view 5.
            if (g_ActiveView == 1)
                m_pView->OnRemoteStart();
            else
                OnRemoteStart();
        },
        [] { return g_ActiveView == 1 || g_ActiveView == 5; });
    // OnExit runs this before close(), so recordings are finished while the view still exists.
    m_beforeExit = [this] { m_pView->FinishForExit(); };
    // Hot-line callers' requests are served on the window's one-second tick.
    m_pView->m_serveLine = [](CPhoneLine& line) { ExternalRequests().RunExternalSender(line); };
    // Runs after the commands and hooks above are set, since the initial update may use them.
    m_pView->OnInitialUpdate();
    return m_pView;
}

QWidget* CMainFrame::ActiveView() const { return m_pane->CurrentView(); }

// Out-of-range numbers and the view already shown are ignored. E.g. the first switch to 3 creates
// it and runs its initial update; the next switch to 3 only shows it; each switch to 5 runs the
// update again.
void CMainFrame::SwitchView(int number) {
    if (number < 1 || number > kViewCount || number == g_ActiveView) return;
    QWidget*& slot = m_pViews[number - 1];
    // Taken before the slot is filled, so the initial-update decision below knows the view was
    // just made.
    const bool made = slot == nullptr;
    if (made) {
        slot = m_views.Create(number, m_pane);
        m_pane->AddView(slot);
        ++m_nViewsCreated;
    }
    m_pane->ShowView(slot);
    g_ActiveView = number;
    // View 1 is left out: its initial update runs only in CreateRegistrationView.
    if (number != 1 && (made || InitialUpdateEveryTime(number))) m_views.InitialUpdate(number, slot);
    // The view shown sets the caption, so none of another view stays behind.
    const auto* caption = dynamic_cast<const IViewCaption*>(slot);
    setWindowTitle(QString::fromStdString(caption ? caption->ViewCaption() : std::string(kDefaultCaption)));
    // Refreshes the actions so that, for example, view 7's command is disabled once view 7 is
    // shown.
    m_commands.UpdateActions();
}

// The file is only opened read-write as a probe and closed at once; when it does not open, the
// message is shown and the view stays as it was.
void CMainFrame::OnViewExtOpov() {
    const std::string file = path::Resolve(g_strRootDir + "\\EXT_DBF\\DBFS\\start.dbf");
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        AfxMessageBox(kNoExtBase, MB_OK | MB_ICONERROR);
        return;
    }
    ::close(fd);
    SwitchView(6);
}

void CMainFrame::OnRemoteStart() { CDlgRemouteAlarm::Start(this); }

// Re-arms the timer on every check with the interval NextCheckMs gives for the outcome; the posted
// WM_START_CLEANING reaches OnWindowMessage after this handler returns.
void CMainFrame::CheckCleaningSchedule() {
    const bool due = m_schedule.Check(Clock::Now());
    // The cleaning starts after this handler has returned.
    if (due) PostMessage(GetSafeHwnd(), WM_START_CLEANING);
    SetTimer(kCleaningTimer, CCleanSchedule::NextCheckMs(due));
}

void CMainFrame::OnTimer(UINT id) {
    if (id == kCleaningTimer) CheckCleaningSchedule();
}

// m_bExiting is set before close() so closeEvent accepts instead of hiding to the taskbar; m_quit
// replaces QCoreApplication::exit when it is set.
bool CMainFrame::OnExit() {
    if (AfxMessageBox("Завершить работу Tormis?", MB_OKCANCEL) != IDOK) return false;
    m_bExiting = true;
    if (m_beforeExit) m_beforeExit();
    if (m_tray) m_tray->hide();
    close();
    if (m_quit)
        m_quit(0);
    else
        QCoreApplication::exit(0);
    return true;
}

// With an icon made, hidden window and visible icon means the taskbar; without one, a minimised
// window counts.
bool CMainFrame::InTray() const { return m_tray ? m_tray->isVisible() && !isVisible() : isMinimized(); }

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (m_bExiting) {
        event->accept();
        return;
    }
    // The window is never destroyed by its close box: it goes to the taskbar.
    event->ignore();
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        if (!m_tray) {
            // The program's own icon, the one its windows show.
            const QIcon icon = windowIcon().isNull() ? style()->standardIcon(QStyle::SP_ComputerIcon) : windowIcon();
            m_tray = new QSystemTrayIcon(icon, this);
            m_tray->setToolTip("Развернуть окно регистратора");
            // The icon is made once and reused; only a single click (Trigger) brings the window
            // back.
            connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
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

// WM_COMMAND carries the command id in wParam and goes through the router, so its enable predicate
// still applies; the result is 0 for every message.
LRESULT CMainFrame::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) m_commands.Dispatch(static_cast<UINT>(wParam));
    if (message == WM_START_CLEANING) m_cleaning.OnCleanDisk(this);
    return 0;
}
