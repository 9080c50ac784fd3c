/*
 * Shows a job's table in the grid and drives CConsoleMonitor from a one-shot timer. Each tick
 * kills the timer, runs one step and re-arms it for a second only while the monitor is watching,
 * so a message box shown during a tick holds back the next one. ShowJob, ResumeJob and
 * OnHandOverAgain restart with a first tick that requests a pending job's start. Later ticks call
 * Check, and Show turns the event into caption, grid refresh, callbacks and messages. The frame
 * follows along through the optional callbacks m_setTitle, m_stateChanged, m_finished and
 * m_dropped.
 */
#include "console/ConsoleMonitorView.h"

#include "notify/job/JobReport.h"
#include "platform/Clock.h"
#include "platform/MessageService.h"
#include "platform/qt/Commands.h"

namespace {
JobGridOptions MonitorGrid() {
    JobGridOptions o;
    o.wrongCodeColumn = false;
    o.sortFromTop = false;
    // These commands are the ones offered in the grid's menu after a stop.
    o.menuAfterStop = {{"запуск", CConsoleMonitorView::ID_OPOV_RESUME},
                       {"дооповестить", CConsoleMonitorView::ID_OPOV_CONTINUE}};
    return o;
}
}  // namespace

CConsoleMonitorView::CConsoleMonitorView(QWidget* parent) : CJobTableGrid(parent, MonitorGrid()) {
    m_pCommands->Add(ID_OPOV_STOP, [this] { OnStop(); }, [this] { return StopEnabled(); });
    m_pCommands->Add(ID_OPOV_RESUME, [this] { OnHandOverAgain(); }, [this] { return m_monitor.CanHandOverAgain(); });
    // "дооповестить" is listed, but its command does nothing and is never enabled.
    m_pCommands->Add(ID_OPOV_CONTINUE, [] {}, [] { return false; });
    m_pCommands->Add(ID_OPOV_STATS, [this] { OnStatistics(); });
    m_pCommands->Add(ID_MAKE_REPORT, [this] { OnMakeReportFile(); });
}

CConsoleMonitorView::~CConsoleMonitorView() {
    KillTimer(kTimer);
    SetTable(nullptr);
}

void CConsoleMonitorView::SetTitle(const std::string& title) {
    if (m_setTitle) m_setTitle(title);
}

void CConsoleMonitorView::StateChanged() {
    if (m_stateChanged) m_stateChanged();
}

void CConsoleMonitorView::ShowJob(const std::string& folder, bool handedOver) {
    // The timer and the grid's table are released before Open, because Open closes the table the
    // grid still points at.
    KillTimer(kTimer);
    SetTable(nullptr);
    if (!m_monitor.Open(folder, handedOver)) {
        // On failure the timer stays off and the grid stays empty.
        AfxMessageBox("Таблица отчёта не найдена:\r\n" + folder, MB_OK | MB_ICONEXCLAMATION, "Запуск оповещения");
        return;
    }
    MakeColumns();
    SetTable(&m_monitor.Table());
    SetTitle(CConsoleMonitor::kRunningTitle);
    m_bFirstTick = true;
    // A handed-over job gets its first tick after 200 ms, so its start request is set quickly; a
    // viewed job waits a second.
    SetTimer(kTimer, handedOver ? 200 : 1000);
    StateChanged();
}

void CConsoleMonitorView::ResumeJob(const std::string& folder) {
    KillTimer(kTimer);
    SetTable(nullptr);
    if (!m_monitor.Resume(folder)) return;
    MakeColumns();
    SetTable(&m_monitor.Table());
    SetTitle(CConsoleMonitor::kRunningTitle);
    m_bFirstTick = true;
    SetTimer(kTimer, 200);
    StateChanged();
}

void CConsoleMonitorView::OnHandOverAgain() {
    if (!m_monitor.CanHandOverAgain()) return;
    KillTimer(kTimer);
    if (!m_monitor.HandOverAgain()) return;
    SetTitle(CConsoleMonitor::kRunningTitle);
    m_bFirstTick = true;
    SetTimer(kTimer, 200);
    StateChanged();
}

void CConsoleMonitorView::MakeColumns() {
    // The columns are built once for the life of the view, and later jobs reuse them.
    if (!m_bColumns) {
        MakeJobColumns();
        m_bColumns = true;
    }
}

void CConsoleMonitorView::OnTimer(UINT id) {
    if (id != kTimer) return;
    KillTimer(kTimer);
    // The first tick never calls Check. It only requests a pending start and shows the table
    // again.
    if (m_bFirstTick) {
        m_bFirstTick = false;
        if (m_monitor.Pending()) m_monitor.MarkRemoteStart(Clock::Now());
        StateChanged();
        SetTable(&m_monitor.Table());
        // Open always sets watching, so this re-arms the timer unless the monitor has stopped
        // watching.
        if (m_monitor.Watching()) SetTimer(kTimer, 1000);
        return;
    }
    Show(m_monitor.Check(Clock::Now()));
    if (m_monitor.Watching()) SetTimer(kTimer, 1000);
}

void CConsoleMonitorView::Show(CConsoleMonitor::Event event) {
    StateChanged();  // before the end's message box waits for the operator
    switch (event) {
    case CConsoleMonitor::Event::Progress:
        SetTitle(m_monitor.Title());
        FillPage(true);
        break;
    case CConsoleMonitor::Event::Finished:
        SetTitle(m_monitor.Title());
        FillPage(true);
        if (m_finished) m_finished(m_monitor.Summary());
        AfxMessageBox(m_monitor.Summary(), MB_OK, "Запуск оповещения");
        if (!m_monitor.ExportName().empty()) OfferToOpen(m_monitor.ExportName());
        break;
    case CConsoleMonitor::Event::Dropped:
        SetTitle(m_monitor.Title());
        FillPage(true);
        if (m_dropped) m_dropped();
        AfxMessageBox(CConsoleMonitor::kDropped, MB_OK | MB_ICONEXCLAMATION, "Запуск оповещения");
        break;
    // A stop only refreshes the grid; the caption is left as it was.
    case CConsoleMonitor::Event::Stopped: FillPage(true); break;
    case CConsoleMonitor::Event::None: break;
    }
}

void CConsoleMonitorView::OnStop() {
    if (!StopEnabled()) return;
    KillTimer(kTimer);
    // Stop's event goes through Show like a tick's, so a job the executor had already ended shows
    // its summary here.
    Show(m_monitor.Stop(Clock::Now()));
    // The mailbox is watched on until the executor has taken the stop.
    if (m_monitor.Watching()) SetTimer(kTimer, 1000);
}

void CConsoleMonitorView::OnStatistics() {
    AfxMessageBox(m_monitor.Statistics(), MB_OK, "Запуск оповещения");
}

std::string CConsoleMonitorView::OnMakeReportFile() {
    const std::string name = m_monitor.MakeReportFile(Clock::Now());
    // The name is also returned, for callers that need the exported file.
    if (!name.empty()) OfferToOpen(name);
    return name;
}

void CConsoleMonitorView::OnRecordRButton(int x, int y) {
    PopupGridMenu(BuildContextMenu(), mapToGlobal(QPoint(x, y)));
}
