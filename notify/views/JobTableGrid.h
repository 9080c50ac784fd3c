// CJobTableGrid: the grid over a notification job table ("report.dbf") that
// Dovrel's run view (COpoveshView) and Brenvik's job monitor
// (CConsoleMonitorView) share: the job table's columns, the status column's
// text and colours, the four sorts with their captions and the context menu's
// common items. A view derives from it, hands it the job table and where its
// caption goes, registers the commands only it has (stop, continue, the
// statistics, the export) and names its own menu items in JobGridOptions.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "grid/Brows.h"
#include "notify/views/GridMenu.h"

class CCommandRouter;
class CFoxLocate;
class CFoxTblReport;
class QMenu;

// Where the job grids of the two programs differ.
struct JobGridOptions {
    // The "Невер. код" column when the job table has the field CND_ERKOD; the
    // job monitor never shows it.
    bool wrongCodeColumn = true;
    // A sort shows the new order from its first row; otherwise the cursor row stays.
    bool sortFromTop = true;
    // The context menu is "остановить", `menuAfterStop`, "упорядочить по",
    // "статистика", "Создать файл отчета" and `menuAtEnd`.
    std::vector<GridMenuItem> menuAfterStop;
    std::vector<GridMenuItem> menuAtEnd;
};

class CJobTableGrid : public CBrows {
public:
    // The commands both programs' menus have, with the same numbers.
    enum : UINT {
        ID_OPOV_STOP = 32828,
        ID_OPOV_STATS = 32831,
        ID_SORT_NAME = 32845,
        ID_SORT_DEPT = 32846,
        ID_SORT_STATUS = 32849,
        ID_SORT_TIME = 32850,
        ID_MAKE_REPORT = 32852,
    };
    // Text colours of the status column.
    static constexpr COLORREF kCalling = RGB(255, 0, 0);
    static constexpr COLORREF kNotified = RGB(0, 128, 0);
    static constexpr COLORREF kRemoved = RGB(250, 180, 180);

    // The status column's text colour: red while called, green once notified,
    // pale red for a removed row over either of them; `fallback` otherwise.
    static COLORREF StatusColor(bool removed, bool calling, bool notified, COLORREF fallback);
    // The same for a job table's row (`status`, `ochered`).
    static COLORREF StatusColor(long status, long ochered, COLORREF fallback);

    // The job table's columns in a grid: "Фамилия", "Номер", the computed
    // "Статус" (the calculated column kStatusCalc), "Очередь", "№" when
    // `lineColumn`, the counts, "Невер. код" when `wrongCodeColumn`, the times and SMS.
    static void AddJobColumns(CBrowsCore& grid, CFoxTblReport& r, bool lineColumn, bool wrongCodeColumn);
    static constexpr int kStatusCalc = 2;
    // The status of the row `r` stands on (OpovStatusText).
    static std::string StatusText(CFoxTblReport& r);
    // The two hooks of a grid over a job table, `r` standing on the row read:
    // the computed column's text (the status in kStatusCalc) and the status
    // column's text colour (StatusColor). Every grid of a job table takes them.
    static std::string CalcText(int column, CFoxTblReport& r);
    static void CellColors(const CBrowsHeader* column, CFoxTblReport& r, COLORREF* text);

    // The third column's text: the row's status.
    std::string GetCalcText(int column) override;
    // Colours the status column's text (StatusColor).
    void GetCellColors(CBrowsHeader* column, COLORREF* text, COLORREF* back) override;

    // "упорядочить по" (ID_SORT_NAME ... ID_SORT_STATUS): the caption names the
    // order ("Cортировка по ..."), the grid shows the job table in it. Nothing
    // while no job table is open.
    void Sort(UINT command);

    CCommandRouter& Commands() { return *m_pCommands; }
    // Opens a text file (a report) in the text viewer; set to catch it instead (tests).
    std::function<void(const std::string& file)> m_openText;
    // The context menu (JobGridOptions), its items in the state of their commands.
    QMenu* BuildContextMenu();

protected:
    CJobTableGrid(QWidget* parent, JobGridOptions options);

    // The job table shown (open or not).
    virtual CFoxTblReport& JobTable() = 0;
    // Where a caption goes: the frame's title.
    virtual void ShowTitle(const std::string& title) = 0;

    void OpenText(const std::string& file);
    // The exported report `name` (without extension) made: the operator is
    // told, and his OK opens its text.
    void OfferToOpen(const std::string& name);

    // Replaces the columns by the job table's (the table open).
    void MakeJobColumns();

    CCommandRouter* m_pCommands;

private:
    JobGridOptions m_options;
};
