/*
 * Builds the console's main window: a view stack holding a start form and the job monitor, plus
 * the menu. The start form has hot buttons, the list combo with "Оповестить" and the report-folder
 * combo with "Открыть". Every way to start a list (hot button, combo or control command) ends in
 * StartList. StartList prepares a job, tries to hand it over, adds it as the newest report entry
 * and switches to the monitor. g_ConsoleIdle gates starting and the start form, and g_strJobFolder
 * holds the folder the monitor shows. A timer, killed and rearmed in OnTimer, checks the
 * disk-cleaning schedule.
 */
#include "console/ConsoleFrame.h"

#include <QApplication>
#include <filesystem>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "console/ConsoleApp.h"
#include "console/ConsoleMonitor.h"
#include "console/ConsoleMonitorView.h"
#include "notify/views/DlgStartOpov.h"
#include "platform/Clock.h"
#include "platform/DataRoot.h"
#include "platform/MessageService.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "platform/qt/DialogRunner.h"
#include "platform/qt/ScreenFit.h"
#include "shell/cleaning/CleanSchedule.h"
#include "shell/cleaning/DiskCleaning.h"
#include "shell/frame/AboutDlg.h"
#include "shell/tables/FoxTblLines.h"
#include "shell/tables/FoxTblSpeak.h"

namespace {
// Id of the cleaning timer; OnTimer ignores any other id.
constexpr UINT kCleanTimer = 7;
}

CConsoleFrame::CConsoleFrame(CConsoleApp& app, QWidget* parent)
    : QMainWindow(parent), m_app(app), m_start(g_strRootDir) {
    m_pStack = new CViewStack(this);
    setCentralWidget(m_pStack);

    m_pForm = new QWidget;
    auto* layout = new QVBoxLayout(m_pForm);
    auto* grid = new QGridLayout;
    // Buttons are laid out four to a row, so button 6 goes to row 1, column 1. Each one captures
    // its own 1-based number and stays disabled until FillStartForm sets its text and state.
    for (int n = 1; n <= kHotButtons; ++n) {
        auto* b = new QPushButton(m_pForm);
        b->setMinimumHeight(48);
        b->setEnabled(false);
        grid->addWidget(b, (n - 1) / 4, (n - 1) % 4);
        QObject::connect(b, &QPushButton::clicked, m_pForm, [this, n] { OnHotButton(n); });
        m_buttons[static_cast<size_t>(n - 1)] = b;
    }
    layout->addLayout(grid);
    layout->addWidget(new QLabel("Списки оповещения", m_pForm));
    auto* row1 = new QHBoxLayout;
    m_pLists = new QComboBox(m_pForm);
    auto* notify = new QPushButton("Оповестить", m_pForm);
    QObject::connect(notify, &QPushButton::clicked, m_pForm, [this] { OnNotifyList(); });
    row1->addWidget(m_pLists, 1);
    row1->addWidget(notify);
    layout->addLayout(row1);
    layout->addWidget(new QLabel("Файлы отчётов", m_pForm));
    auto* row2 = new QHBoxLayout;
    m_pJobs = new QComboBox(m_pForm);
    auto* open = new QPushButton("Открыть", m_pForm);
    QObject::connect(open, &QPushButton::clicked, m_pForm, [this] { OnOpenReport(); });
    row2->addWidget(m_pJobs, 1);
    row2->addWidget(open);
    layout->addLayout(row2);
    layout->addStretch(1);
    m_pStack->AddView(m_pForm);

    m_pMonitor = new CConsoleMonitorView;
    // Titles from the monitor go through SetDocTitle, so m_title and the caption change together.
    m_pMonitor->m_setTitle = [this](const std::string& t) { SetDocTitle(t); };
    m_pStack->AddView(m_pMonitor);

    m_pStartAction = menuBar()->addAction("Окно запуска оповещения", [this] { ShowStartForm(); });
    m_pStartAction->setCheckable(true);
    QMenu* help = menuBar()->addMenu("Помощь");
    help->addAction("О программе", [this] { OnAbout(); });
    help->addAction("Выход", [this] { OnExit(); });
    // Menu state depends on g_ConsoleIdle, which changes outside this window, so it is refreshed
    // whenever the menu bar is hovered.
    QObject::connect(menuBar(), &QMenuBar::hovered, this, [this] { UpdateMenu(); });
    // "Окно запуска оповещения" follows the job at once, not at the menu's next hover.
    m_pMonitor->m_stateChanged = [this] { UpdateMenu(); };
    // With no close button, closeEvent below also refuses every close except the one OnExit asks
    // for.
    setWindowFlag(Qt::WindowCloseButtonHint, false);

    m_lines = std::make_unique<CFoxTblLines>();
    m_speak = std::make_unique<CFoxTblSpeak>();
    // The cleaning object is given references to both tables, so they are created before it.
    m_cleaning = std::make_unique<CDiskCleaning>(*m_lines, *m_speak);
    SetDocTitle("Brenvik");
    FillStartForm();
    // A job this console handed over before it was ended is followed to its end.
    const std::string resumable = CConsoleMonitor::ResumableJob(g_strRootDir);
    if (!resumable.empty()) {
        g_strJobFolder = resumable;
        m_lastJob = std::filesystem::path(resumable).filename().string();
        m_lastHandedOver = true;
        m_pStack->ShowView(m_pMonitor);
        m_pMonitor->ResumeJob(resumable);
    }
    // The first schedule check comes after kFirstCheckMs; OnTimer rearms the timer from then on.
    SetTimer(kCleanTimer, CCleanSchedule::kFirstCheckMs);
}

CConsoleFrame::~CConsoleFrame() { KillTimer(kCleanTimer); }

void CConsoleFrame::SetDocTitle(const std::string& title) {
    m_title = title;
    setWindowTitle(QString::fromStdString(title + " - KORTEN"));
}

void CConsoleFrame::UpdateMenu() {
    // The start item is usable only while idle, and it is checked only while the form is the
    // current view.
    m_pStartAction->setEnabled(g_ConsoleIdle == 1);
    m_pStartAction->setChecked(m_pStack->CurrentView() == m_pForm);
}

void CConsoleFrame::FillStartForm() {
    m_start.FillLists();
    for (int n = 1; n <= kHotButtons; ++n) {
        const auto& hb = m_start.HotButtons()[static_cast<size_t>(n - 1)];
        m_buttons[static_cast<size_t>(n - 1)]->setText(QString::fromStdString(hb.text));
        m_buttons[static_cast<size_t>(n - 1)]->setEnabled(hb.enabled);
    }
    m_pLists->clear();
    for (const std::string& name : m_start.ListNames()) m_pLists->addItem(QString::fromStdString(name));
    m_pJobs->clear();
    for (const std::string& entry : m_start.JobEntries()) m_pJobs->addItem(QString::fromStdString(entry));
}

CConsoleJob::Result CConsoleFrame::StartList(long record, const StartChoice& choice) {
    // While a handed-over job runs the start form is out of reach: its job stays the monitor's.
    if (g_ConsoleIdle != 1) return CConsoleJob::Result::Refused;
    CConsoleJob job(g_strRootDir);
    const CConsoleJob::Result result = job.Prepare(record, choice, m_app.SwitchCommand(), Clock::Now());
    // BadList and Refused leave no job to show, so the last-job fields and the combo stay
    // unchanged. CopyFailed still goes on to the monitor, as not handed over.
    if (result == CConsoleJob::Result::BadList || result == CConsoleJob::Result::Refused) return result;
    m_lastJob = job.JobName();
    // HandOver is tried only for a Prepared job. If it fails, the job counts as prepared but not
    // handed over, and the monitor then marks it kept.
    m_lastHandedOver = result == CConsoleJob::Result::Prepared && CConsoleJob::HandOver(job.JobName());
    m_pJobs->insertItem(0, QString::fromStdString(COpovStartCore::EntryOfFolder(job.JobName())));
    ShowMonitor(g_strJobFolder, m_lastHandedOver);
    if (result == CConsoleJob::Result::Prepared && !m_lastHandedOver) m_pMonitor->Monitor().MarkKept();
    return result;
}

void CConsoleFrame::OnStartList(long record) {
    // A record of zero or below means no list; the start goes ahead only when the dialog ends with
    // OK.
    if (record <= 0) return;
    CDlgStartOpov dlg(g_strRootDir, m_start.Register(), record, this, StartOpovForm::Console());
    if (RunModal(dlg) != IDOK) return;
    StartList(record, dlg.Core().Choice());
}

void CConsoleFrame::OnHotButton(int n) {
    const long record = m_start.HotListRecord(n);
    if (record > 0) OnStartList(record);
}

void CConsoleFrame::OnNotifyList() {
    const int index = m_pLists->currentIndex();
    // An empty combo gives index -1, and any index outside ListRecords is ignored.
    if (index < 0 || index >= static_cast<int>(m_start.ListRecords().size())) return;
    OnStartList(m_start.ListRecords()[static_cast<size_t>(index)]);
}

void CConsoleFrame::OnOpenReport() {
    const std::string folder = COpovStartCore::FolderOfEntry(m_pJobs->currentText().toStdString());
    // An entry that maps to no folder yields an empty string, and nothing opens; an opened report
    // is always shown as not handed over.
    if (folder.empty()) return;
    g_strJobFolder = g_strRootDir + "report/" + folder;
    ShowMonitor(g_strJobFolder, false);
}

void CConsoleFrame::ShowStartForm() {
    // While a handed-over job runs, the form cannot be brought back.
    if (g_ConsoleIdle != 1) return;
    m_pStack->ShowView(m_pForm);
    SetDocTitle("Brenvik");
    UpdateMenu();
}

void CConsoleFrame::ShowMonitor(const std::string& folder, bool handedOver) {
    m_pStack->ShowView(m_pMonitor);
    m_pMonitor->ShowJob(folder, handedOver);
    UpdateMenu();
}

bool CConsoleFrame::MonitorShown() const { return m_pStack->CurrentView() == m_pMonitor; }

void CConsoleFrame::OnAbout() {
    AboutTexts texts;
    texts.title = "О программе Brenvik";
    texts.name = "Brenvik, версия 1.28";
    CAboutDlg::Run(this, texts);
}

void CConsoleFrame::OnExit() {
    // m_bExiting lets closeEvent accept this one close; QApplication::exit then ends the event
    // loop with code 0.
    m_bExiting = true;
    close();
    QApplication::exit(0);
}

void CConsoleFrame::closeEvent(QCloseEvent* event) {
    if (m_bExiting)
        event->accept();
    else
        event->ignore();  // no close button: "Выход" ends the program
}

void CConsoleFrame::OnTimer(UINT id) {
    if (id != kCleanTimer) return;
    // The timer is killed while the check and any cleaning run, so it cannot fire in their midst.
    // It is rearmed afterwards with an interval chosen by whether cleaning was due.
    KillTimer(kCleanTimer);
    const bool due = CCleanSchedule(kSettingsSection).Check(Clock::Now());
    if (due) m_cleaning->OnCleanDisk(this);
    SetTimer(kCleanTimer, CCleanSchedule::NextCheckMs(due));
}
