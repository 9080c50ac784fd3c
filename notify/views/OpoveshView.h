// COpoveshView: the run view, view 2 of Dovrel's frame. A grid over the job
// table of the job in g_strJobFolder that drives the one run engine
// (CNotifyRunEngine with RunPolicy::RunView()) once a second while the job
// runs; its context menu stops, continues, sorts, exports the report and
// opens the answer player. The run steps, counts and the exported report are
// the engine's and JobReport's; the columns, status colours, sorts and the
// menu's common items are the job grid's (CJobTableGrid); this view only shows them.
#pragma once
#include <memory>
#include <string>

#include "notify/run/NotifyRunEngine.h"
#include "notify/views/JobTableGrid.h"
#include "platform/ShellGlobals.h"
#include "platform/qt/ViewCaption.h"

// Where the run view's texts differ between the programs that show it.
struct RunViewTexts {
    std::string titleFormat = "Отчёт по оповещению от  %s  ";
    std::string notPending = "Абонент не оповещен!\r\nПрослушивание невозможно";
    std::string noAnswerFile = "Файл отсутствует!";
};

// The job's title as shown with "Открыть" (the start form sets it); empty: the folder name.
extern std::string g_strJobTitle;

class COpoveshView : public CJobTableGrid, public IViewCaption {
public:
    std::string ViewCaption() const override { return m_strDocTitle.empty() ? m_strTitle : m_strDocTitle; }
    // Its own commands; the others are the job grid's.
    enum : UINT {
        ID_OPOV_CONTINUE = 32829,
        ID_LISTEN_ANSWER = 32876,
    };
    static constexpr UINT kTimer = 1;

    // `lines` and `switchCommand` for tests; by default the engine's lines and
    // the program's line-selection unit (ProgramSwitchCommand).
    explicit COpoveshView(QWidget* parent = nullptr, INotifyLines* lines = nullptr,
                          SwitchCommandFn switchCommand = {}, RunViewTexts texts = RunViewTexts());
    ~COpoveshView() override;

    void OnInitialUpdate() override;
    void OnTimer(UINT id) override;
    void OnRecordRButton(int x, int y) override;
    void OnRecordDblClk(long recno) override;

    void OnStop();
    void OnContinue();
    void OnSortByName() { Sort(ID_SORT_NAME); }
    void OnSortByDept() { Sort(ID_SORT_DEPT); }
    void OnSortByTime() { Sort(ID_SORT_TIME); }
    void OnSortByStatus() { Sort(ID_SORT_STATUS); }
    // The exported report on request; returns its name without extension ("" none).
    std::string OnMakeReportFile();
    void OnListenAnswer();
    bool StopEnabled() const { return g_NotifyIdle == 0; }
    bool ContinueEnabled() const;

    CNotifyRunEngine& Engine() { return m_engine; }
    // The rows the grid's page shows, one line each: record number, number
    // and the status column's text, separated by tabs (the control folder's
    // state for tests and demos).
    std::string ShownRowsText();
    // The frame's caption as this view last set it.
    const std::string& DocumentTitle() const { return m_strDocTitle; }
    const std::string& ViewTitle() const { return m_strTitle; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    CFoxTblReport& JobTable() override { return m_engine.Table(); }
    void ShowTitle(const std::string& title) override { SetDocTitle(title); }

private:
    void SetDocTitle(const std::string& title);
    void ShowTable();

    RunViewTexts m_texts;
    CNotifyRunEngine m_engine;
    bool m_bFirstShow = true;
    bool m_bFirstTick = false;
    std::string m_strTitle;
    std::string m_strDocTitle;
};
