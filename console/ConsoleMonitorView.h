// CConsoleMonitorView: the console's job monitor, a grid over the job table of
// the job it was given. Its timer drives CConsoleMonitor: 200 ms after a job
// was handed over the start request, then a check of the mailbox once a
// second; the caption texts go to the frame through `m_setTitle`. The status
// column's texts and colours are the run view's (OpovStatusText,
// COpoveshView::StatusColor).
#pragma once
#include <functional>
#include <string>

#include "console/ConsoleMonitor.h"
#include "grid/Brows.h"

class QMenu;

class CConsoleMonitorView : public CBrows {
public:
    enum : UINT {
        ID_OPOV_STOP = 32828,
        ID_OPOV_CONTINUE = 32829,
        ID_OPOV_RESUME = 32830,
        ID_OPOV_STATS = 32831,
        ID_SORT_NAME = 32845,
        ID_SORT_DEPT = 32846,
        ID_SORT_STATUS = 32849,
        ID_SORT_TIME = 32850,
        ID_MAKE_REPORT = 32852,
    };
    static constexpr UINT kTimer = 1;

    explicit CConsoleMonitorView(QWidget* parent = nullptr);
    ~CConsoleMonitorView() override;

    // Shows the job in `folder`; `handedOver`: it was just handed to the mailbox.
    void ShowJob(const std::string& folder, bool handedOver);
    // After a restart: follows the job this console handed over before (CConsoleMonitor::Resume).
    void ResumeJob(const std::string& folder);
    // "запуск": a job the executor dropped is handed over again.
    void OnHandOverAgain();

    void OnTimer(UINT id) override;
    void OnRecordRButton(int x, int y) override;
    std::string GetCalcText(int column) override;
    void GetCellColors(CBrowsHeader* column, COLORREF* text, COLORREF* back) override;

    void OnStop();
    void OnStatistics();
    std::string OnMakeReportFile();
    void Sort(int command);
    bool StopEnabled() const { return g_ConsoleIdle == 0; }
    QMenu* BuildContextMenu();

    CConsoleMonitor& Monitor() { return m_monitor; }
    // The caption text (the frame shows it before " - KORTEN").
    std::function<void(const std::string&)> m_setTitle;
    // Told of each finished job (the control folder's state file).
    std::function<void(const std::string& summary)> m_finished;
    std::function<void()> m_dropped;

private:
    void SetTitle(const std::string& title);
    void MakeColumns();
    CConsoleMonitor m_monitor;
    bool m_bColumns = false;
    bool m_bFirstTick = false;
};
