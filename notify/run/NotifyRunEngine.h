// CNotifyRunEngine: the run steps of a notification job, with no window.
// Every front end that dials a job table drives this one engine: the run view
// (once a second), the remote-start executor, the automatic notification.
// What differs between them is a RunPolicy (see notify/README.md); the steps
// themselves exist only here.
//
// A tick (DispatchCalls):
//   1. nothing while the job is not running;
//   2. ApplyCallResults: the outcomes that came since the last tick, in order;
//   3. the SMS feed (SmsFeed.h);
//   4. in an SMS-only job: the end once both modems are idle; nothing more;
//   5. while a free notification line exists: the next pending row of the
//      "Ochered" order (queue 0, then 2, 3, 4; in a queue oldest `lastupdate`
//      first) gets a call on a free line that takes its number, moves to queue
//      1 with status 7; a row no free line takes now is skipped in this pass,
//      one no line can ever take is finished as not notified (queue 8);
//   6. no pending row, no call in progress, both modems idle: the job ends.
//
// A call that ends without a verdict (-1, unknown codes) counts against the
// no-answer limit, so a cause that stays with a number still lets the job end.
//
// Outcomes come as WM_CALL_RESULT (code, record number) posted by the lines to
// a window handle of the job: each job opened gets a handle of its own, and
// the outcomes are queued without a limit with the job's identity, so a late
// outcome of another job is never applied to this one.
//
// All calls on the user-interface thread (or one thread of a test).
#pragma once
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/calls/DiallingSettings.h"
#include "notify/job/JobReport.h"
#include "notify/job/NotificationJob.h"
#include "notify/run/NotifyLines.h"
#include "notify/run/NotifyRowStore.h"
#include "notify/run/SmsFeed.h"
#include "notify/tables/FoxTblReport.h"
#include "platform/WindowMsg.h"

// The retry limits of section "Регистратор" (0 = no limit) and the short-number
// bound: the program's dialling settings (their defaults live there alone).
struct RetryLimits {
    int busy;       // Занято
    int noAnswer;   // Неотвечает
    int hungUp;     // Недослушал
    int wrongCode;  // ОшибкаДТМФ
    int naborMini;  // NaborMini
    RetryLimits() : RetryLimits(DiallingSettings()) {}
    explicit RetryLimits(const DiallingSettings& d)
        : busy(d.zanyato), noAnswer(d.neotvechaet), hungUp(d.nedoslushal), wrongCode(d.oshibkaDtmf),
          naborMini(d.naborMini) {}
    static RetryLimits FromProfile() { return RetryLimits(DiallingSettings::ReadFromProfile()); }
};

// Where a front end's run differs from the run view's.
struct RunPolicy {
    enum class LogTo { AppLog, OpvLog, None };
    // Code 10 (wrong code) is counted under ОшибкаДТМФ; otherwise it gives no verdict.
    bool countWrongCode = true;
    // Where the "// недослушал" lines go.
    LogTo hungUpLog = LogTo::AppLog;
    // Numbers of at most this many characters are not dialled on a line outside a
    // mini exchange; -1: the NaborMini limit.
    int shortNumberBound = -1;
    // An empty `number1` takes `number2`.
    bool secondNumberWhenEmpty = true;
    // Which modems the job's SMS go through.
    SmsFeedOptions sms;
    // Shown when a row is to be called and no message is loaded.
    std::string noMessageText = "Файл оповещения не найден";
    // The run sets g_bOpovRunning, g_NotifyIdle and g_bSmsOnly.
    bool programFlags = true;
    // With programFlags: the end or stop of a run sets g_NotifyIdle (the automatic
    // notification stays armed, so the frame's commands stay greyed).
    bool idleAfterRun = true;
    // An unclear answer of the line-selection unit to "lines off" at a stop goes to
    // the notification log instead of a message box.
    bool stopAnswerToOpvLog = false;
    // The end shows its message box and writes the exported report.
    bool endMessageBox = true;
    bool exportAtEnd = true;
    // Called before each outcome is applied (the executor's heartbeat).
    std::function<void()> beforeOutcome;
    // Called on every tick after the outcomes are applied, with the job's counts
    // and its number of rows (the executor's notified count in its mailbox).
    std::function<void(const JobCounts&, long rows)> afterOutcomes;
    // Called once on a tick that found a free notification line (the executor's heartbeat).
    std::function<void()> freeLineFound;
    // A row of the criterion "Ввод кода абонентом" is called with its code; otherwise
    // no call asks for a code (the executor).
    bool askCode = true;
    // The run sends "lines on"/"lines off" to the line-selection unit.
    bool linesUnit = true;
    // The start, stop, continue and end lines go into "report.txt".
    bool jobLog = true;
    // A stop marks the calls in progress "остановлено" in queue 2; otherwise
    // the rows keep their queues.
    bool stopMarksCalling = true;
    // A stop waits this long after stopping the lines before it applies the outcomes.
    int stopSettleMs = 0;
    // A stop logs the line-selection unit's "OK" to "lines off" in the notification log.
    bool logLinesOffOk = false;

    static RunPolicy RunView();        // the run view
    static RunPolicy RemoteStart();    // the remote-start executor
    static RunPolicy AutoStart();      // the automatic notification
    static RunPolicy ExtBase();        // the external base (its own rows: ExtBaseRows.h)
};

// What the front end is told (all optional).
struct RunHooks {
    std::function<void(bool keepCursor)> refresh;        // the grid shows the table again
    std::function<void(const std::string&)> title;       // the counts text for the caption
    std::function<void(const std::string&)> ended;       // the job ended (its end text)
    std::function<void(const std::string&)> exported;    // the exported report (its name without
                                                          // extension) that the operator chose to open
};

class CNotifyRunEngine {
public:
    CNotifyRunEngine(RunPolicy policy = RunPolicy::RunView(), INotifyLines* lines = nullptr,
                     SwitchCommandFn switchCommand = {}, CSmsHandOff& handOff = SmsHandOff());
    ~CNotifyRunEngine();
    CNotifyRunEngine(const CNotifyRunEngine&) = delete;
    CNotifyRunEngine& operator=(const CNotifyRunEngine&) = delete;

    void SetHooks(RunHooks hooks) { m_hooks = std::move(hooks); }
    void SetLimits(const RetryLimits& limits) { m_limits = limits; }
    const RetryLimits& Limits() const { return m_limits; }

    // Opens the job table of `jobFolder` (reading and writing, CP866 text) and
    // gives the job a new result window; outcomes of the job before are dropped.
    // The job's flags (SMS only) are its own, read from its folder.
    bool OpenJob(const std::string& jobFolder);
    // Starts the run of the job just opened (a new job): running, the message loaded.
    bool Begin(bool smsOnly);
    // Runs over rows of another table (the external base) instead of a job:
    // a new result window, outcomes before dropped. `rows` outlives the run.
    void OpenRows(INotifyRowStore& rows);
    // Runs again over the rows as they are (the external base's continue; the
    // front end speaks to the line-selection unit itself).
    bool Resume();

    // ---- The run steps ----
    void DispatchCalls();
    void ApplyCallResults();
    // Reads the job's own "sound.wav" without its first 340 bytes; a missing or
    // short file leaves no samples. Takes the start time. False without samples
    // (an SMS-only job needs none).
    bool LoadMessageSound();

    // Stop: "lines off", the calls stopped, the outcomes applied, the calls in
    // progress marked "остановлено" in queue 2, the stop lines in "report.txt".
    void Stop();
    enum class ContinueResult { Continued, NothingToRestart, Declined, NotOpen, AlreadyRunning };
    // Continue: applies the outcomes that came since the stop, restarts the rows
    // of status 7, 2, 3, 9, 10 in queue 0, loads the job's own message and runs again.
    ContinueResult Continue();

    // ---- State ----
    bool Running() const { return m_bRunning; }
    bool SmsOnly() const { return m_bSmsOnly; }
    bool HasSamples() const { return !m_samples.empty(); }
    const std::string& JobFolder() const { return m_folder; }
    CFoxTblReport& Table() { return m_report; }
    std::time_t StartTime() const { return m_tmStart; }
    // The job's counts, kept up to date by the steps (the caption shows them every
    // tick, so the table is not walked for them).
    const JobCounts& Counts() const { return m_counts; }
    HWND ResultWindow() const;
    // The commands' enable states.
    bool CanStop() const { return m_bRunning; }
    bool CanContinue() const { return !m_bRunning && !m_folder.empty(); }

    // Queues an outcome for the job `jobSerial` (the result window does this).
    void OnCallResult(uint64_t jobSerial, int code, long record);
    uint64_t JobSerial() const { return m_jobSerial; }
    size_t PendingResults() const;

private:
    class CResultSink;
    struct Outcome {
        uint64_t job;
        int code;
        long record;
    };

    class CJobRows;
    void ApplyOne(int code, long record);
    RowPrep PrepareJobCall(long record, OpovLine& line, RowCall& call);
    // The row the table stands on is not notified: no line can ever dial it (queue 8, `status` the reason).
    void FinishUndialled(int status, long now);
    // The current row's part in the counts: taken out before a change, put back after it.
    void Uncount();
    void Count();
    void Recount();
    // A line number the job table's `num_line` cannot hold: logged once a job.
    void LineNotKept(int line);
    void CountOutcome(int which, int limit, int queue, const std::string& second);
    // The next row to call of the "Ochered" order that is not in `skipped`: its record, 0 none.
    long NextRowToCall(const std::set<long>& skipped);
    bool AnyCalling();
    void EndJob(bool smsOnly);
    void SetRunning(bool running);
    void WriteHungUpLog(const std::string& text);
    void Refresh(bool keepCursor);
    std::string LinesCommand(const std::string& command);

    RunPolicy m_policy;
    std::unique_ptr<INotifyLines> m_ownLines;
    INotifyLines* m_lines;
    SwitchCommandFn m_switch;
    CSmsHandOff& m_handOff;
    RunHooks m_hooks;
    RetryLimits m_limits;

    CFoxTblReport m_report;
    std::unique_ptr<CJobRows> m_jobRows;
    INotifyRowStore* m_rows = nullptr;  // the job's rows, or the front end's
    std::string m_folder;
    uint64_t m_jobSerial = 0;
    std::unique_ptr<CResultSink> m_sink;
    mutable std::mutex m_queueMutex;
    std::deque<Outcome> m_queue;

    JobCounts m_counts;
    std::vector<uint8_t> m_samples;
    std::time_t m_tmStart = 0;
    bool m_bRunning = false;
    bool m_bSmsOnly = false;
    bool m_bLineNotKeptLogged = false;
};
