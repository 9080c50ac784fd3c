// The job table's grid: columns, status text and colours, sorts and menu.
#include "notify/JobTableGrid.h"

#include <QMenu>

#include "notify/FoxTblReport.h"
#include "notify/JobReport.h"
#include "platform/Process.h"
#include "platform/qt/Commands.h"

namespace {
// The computed status column: its number among the computed columns (0-based,
// the third column whatever columns the table lacks) and among the grid's columns.
constexpr int kStatusCalc = 2;
// This is 1-based, as CBrowsHeader::m_nColumn is. It stays 3 because the optional NUM_LINE and
// CND_ERKOD columns are added after the status column.
constexpr int kStatusColumn = 3;

// Ties a menu command to the title it shows and to the table's tag, so the constructor and Sort
// work from the one kSorts table.
struct SortOrder {
    UINT command;
    const char* title;  // begins with a Latin "C"
    CFoxTag CFoxTblReport::*tag;
};
const SortOrder kSorts[] = {
    {CJobTableGrid::ID_SORT_NAME, "Cортировка по фамилии", &CFoxTblReport::m_tagFam},
    {CJobTableGrid::ID_SORT_DEPT, "Cортировка по отделу", &CFoxTblReport::m_tagOtdel},
    {CJobTableGrid::ID_SORT_TIME, "Cортировка по времени", &CFoxTblReport::m_tagOpov_time},
    {CJobTableGrid::ID_SORT_STATUS, "Cортировка по статусу", &CFoxTblReport::m_tagStatus},
};
}  // namespace

// Each sort command is registered with the job table being open as its condition, and each handler
// captures its own command id by value.
CJobTableGrid::CJobTableGrid(QWidget* parent, JobGridOptions options) : CBrows(parent), m_options(std::move(options)) {
    m_pCommands = new CCommandRouter(this);
    auto table = [this] { return JobTable().IsOpen(); };
    for (const SortOrder& s : kSorts) m_pCommands->Add(s.command, [this, id = s.command] { Sort(id); }, table);
}

// Colours are checked in order: removed first, then calling, then notified. A row that is removed
// and also calling gets kRemoved.
COLORREF CJobTableGrid::StatusColor(bool removed, bool calling, bool notified, COLORREF fallback) {
    if (removed) return kRemoved;
    if (calling) return kCalling;
    if (notified) return kNotified;
    return fallback;
}

COLORREF CJobTableGrid::StatusColor(long status, long ochered, COLORREF fallback) {
    return StatusColor(ochered == OPOV_QUEUE_REMOVED, status == OPOV_STATUS_CALLING, status == OPOV_STATUS_NOTIFIED,
                       fallback);
}

// Only the status calculation gets text; any other number gives an empty string. The text comes
// from the job table's current record, so it must be called while the table stands on the row
// being cached.
std::string CJobTableGrid::GetCalcText(int column) {
    if (column != kStatusCalc) return std::string();
    CFoxTblReport& r = JobTable();
    return OpovStatusText(static_cast<int>(r.m_Status.GetLng()), static_cast<int>(r.m_Ochered.GetLng()));
}

// Only the text colour of the status column is changed. The back colour and all other columns keep
// the values the caller passed in.
void CJobTableGrid::GetCellColors(CBrowsHeader* column, COLORREF* text, COLORREF*) {
    if (!column || column->m_nColumn != kStatusColumn) return;
    CFoxTblReport& r = JobTable();
    *text = StatusColor(r.m_Status.GetLng(), r.m_Ochered.GetLng(), *text);
}

// The columns are rebuilt from scratch. Optional columns are added only when the table has the
// field (FieldNo > 0), and CND_ERKOD also needs the wrongCodeColumn option.
void CJobTableGrid::MakeJobColumns() {
    CFoxTblReport& r = JobTable();
    RemoveAllColumns();
    AddColumn(&r.m_Fam, "Фамилия", 130);
    AddColumn(&r.m_Number1, "Номер", 110);
    AddCalcColumn(0, "Статус", 100);
    AddColumn(&r.m_Ochered, "Очередь", 60);
    if (r.FieldNo("NUM_LINE") > 0) AddColumn(&r.m_Num_line, "№", 25);
    AddColumn(&r.m_Cnt_zan, "Занято", 90);
    AddColumn(&r.m_Cnt_na, "Неотвечает", 100);
    AddColumn(&r.m_Cnt_nedo, "Недослушал", 100);
    if (m_options.wrongCodeColumn && r.FieldNo("CND_ERKOD") > 0) AddColumn(&r.m_Cnd_erkod, "Невер. код", 100);
    AddColumn(&r.m_Opov_time, "Время оповещения", 160);
    AddColumn(&r.m_Lastupdate, "Последняя попытка", 160);
    AddColumn(&r.m_Sms_num, "Номер для SMS", 110);
    AddColumn(&r.m_Sms_time, "Время отправки SMS", 180);
    SetCursorColors(RGB(10, 10, 10), RGB(221, 221, 221));
}

// Does nothing for a closed table or an unknown command. With sortFromTop the order is rewound
// before SetTable; otherwise it keeps its current record.
void CJobTableGrid::Sort(UINT command) {
    CFoxTblReport& r = JobTable();
    if (!r.IsOpen()) return;
    for (const SortOrder& s : kSorts) {
        if (s.command != command) continue;
        ShowTitle(s.title);
        CFoxLocate& order = r.*s.tag;
        if (m_options.sortFromTop) order.Rewind();
        SetTable(&order);
        return;
    }
}

// Menu order: stop, the caller's items, the sort submenu, statistics, report, then the caller's
// closing items.
QMenu* CJobTableGrid::BuildContextMenu() {
    std::vector<GridMenuItem> items{{"остановить", ID_OPOV_STOP}};
    items.insert(items.end(), m_options.menuAfterStop.begin(), m_options.menuAfterStop.end());
    items.push_back({"упорядочить по",
                     {{"Ф.И.О", ID_SORT_NAME}, {"отделу", ID_SORT_DEPT}, {"времени", ID_SORT_TIME},
                      {"статусу", ID_SORT_STATUS}}});
    items.push_back({"статистика", ID_OPOV_STATS});
    items.push_back({"Создать файл отчета", ID_MAKE_REPORT});
    items.insert(items.end(), m_options.menuAtEnd.begin(), m_options.menuAtEnd.end());
    return BuildGridMenu(*m_pCommands, items, this);
}

// When m_openText is set it replaces the text viewer.
void CJobTableGrid::OpenText(const std::string& file) {
    if (m_openText)
        m_openText(file);
    else
        proc::OpenInTextViewer(file);
}

// The report is opened as name plus ".txt", and only when OfferReport returns true.
void CJobTableGrid::OfferToOpen(const std::string& name) {
    if (OfferReport(name)) OpenText(name + ".txt");
}
