// CExtOpovCore: the logic of the external-base view (view 6) without a window.
// Once a tick it polls the control record "EXT_DBF\DBFS\start.dbf" (hand-over,
// start flag, weekly schedule), opens the base the record names and drives the
// one run engine over it (CNotifyRunEngine with RunPolicy::ExtBase() and the
// base's rows, CExtBaseRows); it writes its state and tick counter back.
// The operator's commands (flags, stop, import, report, re-notify, schedule)
// are here too; the view only shows them.
#pragma once
#include <array>
#include <functional>
#include <string>

#include "notify/extbase/ExtBaseImport.h"
#include "notify/extbase/ExtBaseRows.h"
#include "notify/extbase/ExtSchedule.h"
#include "notify/job/NotificationJob.h"
#include "notify/run/NotifyRunEngine.h"
#include "notify/tables/FoxTblStart.h"

class CExtOpovCore {
public:
    // `lines` and `switchCommand` for tests; by default the engine's lines and
    // the program's line-selection unit.
    explicit CExtOpovCore(INotifyLines* lines = nullptr, SwitchCommandFn switchCommand = {});
    ~CExtOpovCore();

    // Opens the control record and shows the empty base; false when the
    // control table cannot be opened.
    bool Open();
    bool IsOpen() { return m_control.IsOpen(); }

    // One tick: the control record polled, then one dispatch pass when calls
    // may be placed. Nothing while the operator's stop holds the view.
    void Tick();
    // The control record's poll: true when calls may be placed this tick.
    bool PollControlRecord();
    bool IsScheduleOpen();

    // ---- The run ----
    void OnStop();
    void OnContinue();
    bool Running() const { return m_engine.Running(); }
    int State() const { return m_nState; }
    int TickCounter() const { return m_nTick; }
    // The operator's "Остановить оповещение" holds the view until a re-notify or import.
    bool Halted() const { return m_bHalted; }

    // ---- The operator's commands ----
    void SetBusyFlag(bool on) { SetFlag(m_control.m_B_us, on); }
    void SetStartFlag(bool on) { SetFlag(m_control.m_Start, on); }
    void OnStopOpov();
    // The text of "Текущее состояние".
    std::string StateReport();
    // Import of a text file; the running base is stopped only when the file opens.
    ExtImportResult Import(const std::string& textFile, bool dosCode);
    // The report of the base the control record names: its path, "" on failure.
    std::string MakeReport();
    // "Дооповестить": false when no row was reset ("Оповещение окончено!").
    bool Renotify();
    // The schedule: for each day (0 Monday .. 6 Sunday) its start and end as
    // minutes after midnight (a malformed day gives 00:00-00:00).
    std::array<extbase::DayWindow, 7> Schedule();
    bool WriteSchedule(const std::array<extbase::DayWindow, 7>& days);

    // The caption the tick last gave.
    const std::string& Caption() const { return m_strCaption; }
    std::function<void(const std::string&)> onCaption;
    std::function<void()> onRefresh;  // the grid shows the base again

    CExtBaseRows& Rows() { return m_rows; }
    CNotifyRunEngine& Engine() { return m_engine; }
    CFoxTblStart& Control() { return m_control; }

private:
    void SetFlag(CFoxField& field, bool on);
    void SetCaption(const std::string& text);
    void ShowZero();
    void Refresh();
    std::string Command(const std::string& command);

    CFoxTblStart m_control;
    CExtBaseRows m_rows;
    SwitchCommandFn m_switch;
    CNotifyRunEngine m_engine;
    int m_nState = extbase::EXT_VIEW_RELEASED;
    int m_nTick = 0;
    bool m_bHalted = false;
    std::string m_strCaption;
};
