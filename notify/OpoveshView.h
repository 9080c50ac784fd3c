// COpoveshView: the run view, view 2 of Dovrel's frame. A grid over the job
// table of the job in g_strJobFolder that drives the one run engine
// (CNotifyRunEngine with RunPolicy::RunView()) once a second while the job
// runs; its context menu stops, continues, sorts, exports the report and
// opens the answer player. The run steps, counts and the exported report are
// the engine's and JobReport's; this view only shows them.
#pragma once
#include <memory>
#include <string>

#include "grid/Brows.h"
#include "notify/NotifyRunEngine.h"
#include "platform/ShellGlobals.h"

class CCommandRouter;
class QMenu;

// Where the run view's texts differ between the programs that show it.
struct RunViewTexts {
    std::string titleFormat = "Отчёт по оповещению от  %s  ";
    std::string notPending = "Абонент не оповещен!\r\nПрослушивание невозможно";
    std::string noAnswerFile = "Файл отсутствует!";
};

// The job's title as shown with "Открыть" (the start form sets it); empty: the folder name.
extern std::string g_strJobTitle;

class COpoveshView : public CBrows {
public:
    enum : UINT {
        ID_OPOV_STOP = 32828,
        ID_OPOV_CONTINUE = 32829,
        ID_OPOV_STATS = 32831,
        ID_SORT_NAME = 32845,
        ID_SORT_DEPT = 32846,
        ID_SORT_STATUS = 32849,
        ID_SORT_TIME = 32850,
        ID_MAKE_REPORT = 32852,
        ID_LISTEN_ANSWER = 32876,
    };
    static constexpr UINT kTimer = 1;
    static constexpr COLORREF kCalling = RGB(255, 0, 0);
    static constexpr COLORREF kNotified = RGB(0, 128, 0);
    static constexpr COLORREF kRemoved = RGB(250, 180, 180);

    // `lines` and `switchCommand` for tests; by default the engine's lines and
    // the program's line-selection unit (ProgramSwitchCommand).
    explicit COpoveshView(QWidget* parent = nullptr, INotifyLines* lines = nullptr,
                          SwitchCommandFn switchCommand = {}, RunViewTexts texts = RunViewTexts());
    ~COpoveshView() override;

    void OnInitialUpdate() override;
    void OnTimer(UINT id) override;
    void OnRecordRButton(int x, int y) override;
    void OnRecordDblClk(long recno) override;
    std::string GetCalcText(int column) override;
    void GetCellColors(CBrowsHeader* column, COLORREF* text, COLORREF* back) override;

    void OnStop();
    void OnContinue();
    void OnSortByName() { Sort(&m_engine.Table().m_tagFam, "Cортировка по фамилии"); }
    void OnSortByDept() { Sort(&m_engine.Table().m_tagOtdel, "Cортировка по отделу"); }
    void OnSortByTime() { Sort(&m_engine.Table().m_tagOpov_time, "Cортировка по времени"); }
    void OnSortByStatus() { Sort(&m_engine.Table().m_tagStatus, "Cортировка по статусу"); }
    // The exported report on request; returns its name without extension ("" none).
    std::string OnMakeReportFile();
    void OnListenAnswer();
    bool StopEnabled() const { return g_NotifyIdle == 0; }
    bool ContinueEnabled() const;

    // The text colour of the status column for a row (`fallback` otherwise).
    static COLORREF StatusColor(long status, long ochered, COLORREF fallback);

    CNotifyRunEngine& Engine() { return m_engine; }
    CCommandRouter& Commands() { return *m_pCommands; }
    QMenu* BuildContextMenu();
    // The rows the grid's page shows, one line each: record number, number
    // and the status column's text, separated by tabs (the control folder's
    // state for tests and demos).
    std::string ShownRowsText();
    // The frame's caption as this view last set it.
    const std::string& DocumentTitle() const { return m_strDocTitle; }
    const std::string& ViewTitle() const { return m_strTitle; }
    // The name of the report the operator chose to open (set instead of starting an editor in tests).
    std::function<void(const std::string& file)> m_openText;

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void SetDocTitle(const std::string& title);
    void ShowTable();
    void Sort(CFoxLocate* order, const char* title);

    RunViewTexts m_texts;
    CNotifyRunEngine m_engine;
    CCommandRouter* m_pCommands;
    bool m_bFirstShow = true;
    bool m_bFirstTick = false;
    std::string m_strTitle;
    std::string m_strDocTitle;
};
