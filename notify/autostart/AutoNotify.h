// CAutoNotify: the automatic notification without a window (the logic of
// COpov739View). Armed by "Автозапуск": 1 waits for the contact unit's start
// request, 2 serves the TCP command server (Opv739Protocol.h). A start makes a
// job from one list of `opovesh` and runs it through the one run engine with
// RunPolicy::AutoStart(); when the job ends or is stopped the view is armed
// again and waits for the next start.
//
// Job state: 0 waiting, 1 starting, 2 running. Tick() is timer 1 of the view;
// the timer's next period is told through TimerFn (0: stopped).
//
// The grid shows the job's table from its start to its end or stop; before
// (set-up) and after, the job's table is closed and the grid shows the data
// root's "dbfs/report.dbf" when there is one, otherwise no rows and the text.
#pragma once
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "notify/run/NotifyRunEngine.h"
#include "notify/tcp/Opv739Protocol.h"

class CContactUnit;
class CPhoneLine;

class CAutoNotify : public IOpv739Host {
public:
    using TimerFn = std::function<void(int ms)>;
    // autoStart: the "Автозапуск" setting; unit: the program's contact unit (for 1);
    // lines and switchCommand: as the run engine takes them.
    CAutoNotify(int autoStart, CContactUnit* unit, INotifyLines* lines = nullptr,
                SwitchCommandFn switchCommand = {}, CSmsHandOff& handOff = SmsHandOff());
    ~CAutoNotify() override;

    void SetTimerFn(TimerFn fn) { m_timer = std::move(fn); }
    // The view redraws (grid text, status text changed).
    void SetRedrawFn(std::function<void()> fn) { m_redraw = std::move(fn); }
    // The document title (the main window's caption).
    void SetTitleFn(std::function<void(const std::string&)> fn) { m_title = std::move(fn); }
    // The server's protocol (Автозапуск 2): job replies and statistics go through it.
    void SetProtocol(COpv739Protocol* protocol) { m_protocol = protocol; }
    // The siren lines (CEngineApp::GetOpovLines).
    void SetSirenLines(std::vector<CPhoneLine*> lines) { m_sirens = std::move(lines); }

    // Set-up of the view: logs the wait, arms by "Автозапуск" (the server itself
    // is listened on by the view), both modems idle.
    void Arm();
    // Timer 1. A tick that comes while an earlier one waits in a message box is
    // skipped, so the boxes of a missing message are never stacked.
    void Tick();
    // "Остановить  текущее оповещение" (also "OPV739_STOP" and a closing starting client).
    void StopCurrent() override;
    // "Остановить автозапуск": the job stopped, nothing armed any more.
    void StopAutoStart();
    // The listening port could not be had (shown and logged).
    void ListenFailed(int port, const std::string& error);

    // ---- IOpv739Host ----
    int JobState() const override { return m_nJobState; }
    void RequestStart(int listNumber) override;
    std::string Catalogue() override;
    void StartAllSirens(int a, int b, const std::string& idents) override;
    void ShowStatus(const std::string& text) override;

    // The list catalogue of `opovesh`: "%s \t%6d\r" a list.
    static std::string BuildCatalogue();

    // ---- State ----
    int AutoStart() const { return m_nAutoStart; }
    bool Armed() const { return m_bArmed; }
    bool CanStopCurrent() const { return !m_bArmed; }
    const std::string& StatusText() const { return m_status; }
    const std::string& GridText() const { return m_gridText; }
    const std::string& Statistics() const { return m_protocol ? m_protocol->Statistics() : m_statistics; }
    int RequestedList() const { return m_nRequested; }
    int TimerMs() const { return m_timerMs; }
    CNotifyRunEngine& Engine() { return m_engine; }
    // The table the grid shows: the job's while it runs, otherwise the data
    // root's "dbfs/report.dbf" (read only) when it could be opened; null: none.
    CFoxTblReport* ShownTable();
    // Changes whenever the table shown is opened (set-up, a job's start, its
    // end, a stop) or is to be shown anew from its first record; while it
    // stays, a redraw keeps the grid's cursor on its record.
    long TableShowing() const { return m_nTableShowing; }

private:
    void Start();
    // The job folder of this minute: 0 none, 1 made, 2 made but the line-selection unit's answer was odd.
    int CreateAutoJob();
    void OnJobEnded(const std::string& text);
    // The job's table closed, the data root's "dbfs/report.dbf" opened anew when it exists.
    void ShowWaitingTable();
    void SetTimer(int ms);
    void Say(const std::string& text, bool log = true);  // status and grid text, logged
    void Reply(const std::string& bytes);
    void Redraw();
    void SetStatistics(const std::string& text);

    int m_nAutoStart;
    CContactUnit* m_unit;
    SwitchCommandFn m_switch;
    CNotifyRunEngine m_engine;
    CFoxTblReport m_waitingTable;  // the data root's "dbfs/report.dbf"
    COpv739Protocol* m_protocol = nullptr;
    std::vector<CPhoneLine*> m_sirens;
    TimerFn m_timer;
    std::function<void()> m_redraw;
    std::function<void(const std::string&)> m_title;

    std::string m_status;
    std::string m_gridText;
    std::string m_statistics;
    int m_nRequested = 0;
    int m_nJobState = 0;
    bool m_bArmed = false;
    int m_nAlarm = 0;
    int m_timerMs = 0;
    std::time_t m_tmNoted = 0;
    bool m_bInTick = false;  // a message box of a tick runs its own event loop
    long m_nTableShowing = 0;
};
