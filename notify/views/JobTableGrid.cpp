// The job table's grid: columns, status text and colours, sorts and menu.
#include "notify/views/JobTableGrid.h"

#include <QMenu>

#include "notify/job/JobReport.h"
#include "notify/tables/FoxTblReport.h"
#include "platform/Process.h"
#include "platform/qt/Commands.h"

namespace {
// The status column among the grid's columns.
constexpr int kStatusColumn = 3;

// A sort command, its caption, and a pointer to the report table's member index that gives the
// order.
struct SortOrder {
    UINT command;
    const char* title;  // begins with a Latin "C"
    CFoxTag CFoxTblReport::*tag;
};
// Both Sort and the constructor's command registration walk this one table.
const SortOrder kSorts[] = {
    {CJobTableGrid::ID_SORT_NAME, "Cортировка по фамилии", &CFoxTblReport::m_tagFam},
    {CJobTableGrid::ID_SORT_DEPT, "Cортировка по отделу", &CFoxTblReport::m_tagOtdel},
    {CJobTableGrid::ID_SORT_TIME, "Cортировка по времени", &CFoxTblReport::m_tagOpov_time},
    {CJobTableGrid::ID_SORT_STATUS, "Cортировка по статусу", &CFoxTblReport::m_tagStatus},
};
}  // namespace

// The router is a child of the grid. Each sort command runs Sort with its own id and is enabled
// only while the job table is open.
CJobTableGrid::CJobTableGrid(QWidget* parent, JobGridOptions options) : CBrows(parent), m_options(std::move(options)) {
    m_pCommands = new CCommandRouter(this);
    auto table = [this] { return JobTable().IsOpen(); };
    for (const SortOrder& s : kSorts) m_pCommands->Add(s.command, [this, id = s.command] { Sort(id); }, table);
}

COLORREF CJobTableGrid::StatusColor(bool removed, bool calling, bool notified, COLORREF fallback) {
    // The tests run in priority order: a removed row is pale red even while it is being called,
    // e.g. removed and calling gives kRemoved.
    if (removed) return kRemoved;
    if (calling) return kCalling;
    if (notified) return kNotified;
    return fallback;
}

COLORREF CJobTableGrid::StatusColor(long status, long ochered, COLORREF fallback) {
    return StatusColor(ochered == OPOV_QUEUE_REMOVED, status == OPOV_STATUS_CALLING, status == OPOV_STATUS_NOTIFIED,
                       fallback);
}

std::string CJobTableGrid::StatusText(CFoxTblReport& r) {
    return OpovStatusText(static_cast<int>(r.m_Status.GetLng()), static_cast<int>(r.m_Ochered.GetLng()));
}

std::string CJobTableGrid::CalcText(int column, CFoxTblReport& r) {
    // Only the calculated column kStatusCalc has text; any other calculated column shows an empty
    // string.
    return column == kStatusCalc ? StatusText(r) : std::string();
}

void CJobTableGrid::CellColors(const CBrowsHeader* column, CFoxTblReport& r, COLORREF* text) {
    // Only the column numbered kStatusColumn is coloured, and the background is never touched;
    // other columns keep the text colour passed in.
    if (!column || column->m_nColumn != kStatusColumn) return;
    *text = StatusColor(r.m_Status.GetLng(), r.m_Ochered.GetLng(), *text);
}

std::string CJobTableGrid::GetCalcText(int column) { return CalcText(column, JobTable()); }

void CJobTableGrid::GetCellColors(CBrowsHeader* column, COLORREF* text, COLORREF*) {
    CellColors(column, JobTable(), text);
}

void CJobTableGrid::MakeJobColumns() {
    RemoveAllColumns();
    CFoxTblReport& r = JobTable();
    // FieldNo greater than 0 means the field exists. The "№" column needs only NUM_LINE, while the
    // wrong-code column needs both the option and CND_ERKOD.
    AddJobColumns(*this, r, r.FieldNo("NUM_LINE") > 0, m_options.wrongCodeColumn && r.FieldNo("CND_ERKOD") > 0);
}

void CJobTableGrid::AddJobColumns(CBrowsCore& grid, CFoxTblReport& r, bool lineColumn, bool wrongCodeColumn) {
    grid.AddColumn(&r.m_Fam, "Фамилия", 130);
    grid.AddColumn(&r.m_Number1, "Номер", 110);
    grid.AddCalcColumn(0, "Статус", 100);
    grid.AddColumn(&r.m_Ochered, "Очередь", 60);
    if (lineColumn) grid.AddColumn(&r.m_Num_line, "№", 25);
    grid.AddColumn(&r.m_Cnt_zan, "Занято", 90);
    grid.AddColumn(&r.m_Cnt_na, "Неотвечает", 100);
    grid.AddColumn(&r.m_Cnt_nedo, "Недослушал", 100);
    if (wrongCodeColumn) grid.AddColumn(&r.m_Cnd_erkod, "Невер. код", 100);
    grid.AddColumn(&r.m_Opov_time, "Время оповещения", 160);
    grid.AddColumn(&r.m_Lastupdate, "Последняя попытка", 160);
    grid.AddColumn(&r.m_Sms_num, "Номер для SMS", 110);
    grid.AddColumn(&r.m_Sms_time, "Время отправки SMS", 180);
    grid.SetCursorColors(RGB(10, 10, 10), RGB(221, 221, 221));
}

// An unknown command, or a closed table, changes neither the caption nor the grid.
void CJobTableGrid::Sort(UINT command) {
    CFoxTblReport& r = JobTable();
    if (!r.IsOpen()) return;
    for (const SortOrder& s : kSorts) {
        if (s.command != command) continue;
        ShowTitle(s.title);
        CFoxLocate& order = r.*s.tag;
        // Rewind puts the index on its first row, so that the grid opens at the top of the new
        // order. Without sortFromTop the record the table stands on is kept.
        if (m_options.sortFromTop) order.Rewind();
        SetTable(&order);
        return;
    }
}

QMenu* CJobTableGrid::BuildContextMenu() {
    // The fixed items and the view's own items are assembled in the order that JobGridOptions
    // documents.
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

void CJobTableGrid::OpenText(const std::string& file) {
    // Tests set m_openText to catch the file name instead of opening a viewer.
    if (m_openText)
        m_openText(file);
    else
        proc::OpenInTextViewerOrTell(file);
}

void CJobTableGrid::OfferToOpen(const std::string& name) {
    // The text is opened only when OfferReport returns true.
    if (OfferReport(name)) OpenText(name + ".txt");
}
