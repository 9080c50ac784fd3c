// CConsoleMonitorView: the console's job monitor, a grid over the job table of
// the job it was given. Its timer drives CConsoleMonitor: 200 ms after a job
// was handed over the start request, then a check of the mailbox once a
// second; the caption texts go to the frame through `m_setTitle`. The columns,
// the status column's texts and colours, the sorts and the menu's common items
// are the run view's (CJobTableGrid).
#pragma once
#include <functional>
#include <string>

#include "console/ConsoleMonitor.h"
#include "notify/views/JobTableGrid.h"

class CConsoleMonitorView : public CJobTableGrid {
public:
    // Its own commands; the others are the job grid's.
    enum : UINT {
        ID_OPOV_RESUME = 32829,    // "запуск": OnHandOverAgain
        ID_OPOV_CONTINUE = 32830,  // "дооповестить": always greyed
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

    void OnStop();
    void OnStatistics();
    std::string OnMakeReportFile();
    bool StopEnabled() const { return g_ConsoleIdle == 0; }

    CConsoleMonitor& Monitor() { return m_monitor; }
    // The caption text (the frame shows it before " - KORTEN").
    std::function<void(const std::string&)> m_setTitle;
    // Told whenever a job may have been handed over, started, ended or
    // stopped (g_ConsoleIdle may have changed), before any message box.
    std::function<void()> m_stateChanged;
    // Told of each finished job (the control folder's state file).
    std::function<void(const std::string& summary)> m_finished;
    std::function<void()> m_dropped;

protected:
    CFoxTblReport& JobTable() override { return m_monitor.Table(); }
    void ShowTitle(const std::string& title) override { SetTitle(title); }

private:
    void SetTitle(const std::string& title);
    // What a tick or the stop found: the caption, the grid, the summary or the warning.
    void Show(CConsoleMonitor::Event event);
    void StateChanged();
    void MakeColumns();
    CConsoleMonitor m_monitor;
    bool m_bColumns = false;
    bool m_bFirstTick = false;
};
