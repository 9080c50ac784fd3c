#include "console/ConsoleMonitorView.h"

#include <QMenu>

#include "notify/JobReport.h"
#include "notify/OpoveshView.h"
#include "platform/Clock.h"
#include "platform/MessageService.h"

CConsoleMonitorView::CConsoleMonitorView(QWidget* parent) : CBrows(parent) {}

CConsoleMonitorView::~CConsoleMonitorView() {
    KillTimer(kTimer);
    SetTable(nullptr);
}

void CConsoleMonitorView::SetTitle(const std::string& title) {
    if (m_setTitle) m_setTitle(title);
}

void CConsoleMonitorView::ShowJob(const std::string& folder, bool handedOver) {
    KillTimer(kTimer);
    SetTable(nullptr);
    if (!m_monitor.Open(folder, handedOver)) {
        AfxMessageBox("Таблица отчёта не найдена:\r\n" + folder, MB_OK | MB_ICONEXCLAMATION, "Запуск оповещения");
        return;
    }
    MakeColumns();
    SetTable(&m_monitor.Table());
    SetTitle(CConsoleMonitor::kRunningTitle);
    m_bFirstTick = true;
    SetTimer(kTimer, handedOver ? 200 : 1000);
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
}

void CConsoleMonitorView::OnHandOverAgain() {
    if (!m_monitor.CanHandOverAgain()) return;
    KillTimer(kTimer);
    if (!m_monitor.HandOverAgain()) return;
    SetTitle(CConsoleMonitor::kRunningTitle);
    m_bFirstTick = true;
    SetTimer(kTimer, 200);
}

void CConsoleMonitorView::MakeColumns() {
    CFoxTblReport& r = m_monitor.Table();
    if (!m_bColumns) {
        RemoveAllColumns();
        AddColumn(&r.m_Fam, "Фамилия", 130);
        AddColumn(&r.m_Number1, "Номер", 110);
        AddCalcColumn(0, "Статус", 100);
        AddColumn(&r.m_Ochered, "Очередь", 60);
        if (r.FieldNo("NUM_LINE") > 0) AddColumn(&r.m_Num_line, "№", 25);
        AddColumn(&r.m_Cnt_zan, "Занято", 90);
        AddColumn(&r.m_Cnt_na, "Неотвечает", 100);
        AddColumn(&r.m_Cnt_nedo, "Недослушал", 100);
        AddColumn(&r.m_Opov_time, "Время оповещения", 160);
        AddColumn(&r.m_Lastupdate, "Последняя попытка", 160);
        AddColumn(&r.m_Sms_num, "Номер для SMS", 110);
        AddColumn(&r.m_Sms_time, "Время отправки SMS", 180);
        SetCursorColors(RGB(10, 10, 10), RGB(221, 221, 221));
        m_bColumns = true;
    }
}

void CConsoleMonitorView::OnTimer(UINT id) {
    if (id != kTimer) return;
    KillTimer(kTimer);
    if (m_bFirstTick) {
        m_bFirstTick = false;
        if (m_monitor.Pending()) m_monitor.MarkRemoteStart(Clock::Now());
        SetTable(&m_monitor.Table());
        if (m_monitor.Watching()) SetTimer(kTimer, 1000);
        return;
    }
    switch (m_monitor.Check(Clock::Now())) {
    case CConsoleMonitor::Event::Progress:
        SetTitle(m_monitor.Title());
        FillPage(true);
        break;
    case CConsoleMonitor::Event::Finished:
        SetTitle(m_monitor.Title());
        FillPage(true);
        if (m_finished) m_finished(m_monitor.Summary());
        AfxMessageBox(m_monitor.Summary(), MB_OK, "Запуск оповещения");
        if (!m_monitor.ExportName().empty()) OfferReport(m_monitor.ExportName());
        break;
    case CConsoleMonitor::Event::Dropped:
        SetTitle(m_monitor.Title());
        FillPage(true);
        if (m_dropped) m_dropped();
        AfxMessageBox(CConsoleMonitor::kDropped, MB_OK | MB_ICONEXCLAMATION, "Запуск оповещения");
        break;
    case CConsoleMonitor::Event::None: break;
    }
    if (m_monitor.Watching()) SetTimer(kTimer, 1000);
}

void CConsoleMonitorView::OnStop() {
    if (!StopEnabled()) return;
    KillTimer(kTimer);
    m_monitor.Stop(Clock::Now());
    FillPage(true);
}

void CConsoleMonitorView::OnStatistics() {
    AfxMessageBox(m_monitor.Statistics(), MB_OK, "Запуск оповещения");
}

std::string CConsoleMonitorView::OnMakeReportFile() {
    if (!m_monitor.Table().IsOpen()) return std::string();
    const std::string name = ::OnMakeReportFile(m_monitor.Table(), m_monitor.Folder(), Clock::Now());
    if (!name.empty()) OfferReport(name);
    return name;
}

void CConsoleMonitorView::Sort(int command) {
    CFoxTblReport& r = m_monitor.Table();
    switch (command) {
    case ID_SORT_NAME: SetTitle("Cортировка по фамилии"); SetTable(&r.m_tagFam); break;
    case ID_SORT_DEPT: SetTitle("Cортировка по отделу"); SetTable(&r.m_tagOtdel); break;
    case ID_SORT_TIME: SetTitle("Cортировка по времени"); SetTable(&r.m_tagOpov_time); break;
    case ID_SORT_STATUS: SetTitle("Cортировка по статусу"); SetTable(&r.m_tagStatus); break;
    default: break;
    }
}

std::string CConsoleMonitorView::GetCalcText(int column) {
    if (column != 2) return std::string();  // the third column, 0-based
    CFoxTblReport& r = m_monitor.Table();
    return OpovStatusText(static_cast<int>(r.m_Status.GetLng()), static_cast<int>(r.m_Ochered.GetLng()));
}

void CConsoleMonitorView::GetCellColors(CBrowsHeader* column, COLORREF* text, COLORREF* back) {
    (void)back;
    if (!column || column->m_nColumn != 3) return;
    CFoxTblReport& r = m_monitor.Table();
    *text = COpoveshView::StatusColor(r.m_Status.GetLng(), r.m_Ochered.GetLng(), *text);
}

QMenu* CConsoleMonitorView::BuildContextMenu() {
    auto* menu = new QMenu(this);
    QAction* stop = menu->addAction("остановить", [this] { OnStop(); });
    stop->setEnabled(StopEnabled());
    menu->addAction("запуск", [this] { OnHandOverAgain(); })->setEnabled(m_monitor.CanHandOverAgain());
    menu->addAction("дооповестить")->setEnabled(false);
    QMenu* sort = menu->addMenu("упорядочить по");
    sort->addAction("Ф.И.О", [this] { Sort(ID_SORT_NAME); });
    sort->addAction("отделу", [this] { Sort(ID_SORT_DEPT); });
    sort->addAction("времени", [this] { Sort(ID_SORT_TIME); });
    sort->addAction("статусу", [this] { Sort(ID_SORT_STATUS); });
    menu->addAction("статистика", [this] { OnStatistics(); });
    menu->addAction("Создать файл отчета", [this] { OnMakeReportFile(); });
    return menu;
}

void CConsoleMonitorView::OnRecordRButton(int x, int y) {
    QMenu* menu = BuildContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(mapToGlobal(QPoint(x, y)));
}
