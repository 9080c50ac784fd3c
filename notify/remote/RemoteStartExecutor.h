// CRemoteStartExecutor: the remote-start executor without its window (the
// dialog CDlgRemouteAlarm shows it). It polls the mailbox "dbfs\extstart.dbf"
// once a second (Tick), takes the job the console Brenvik names there, runs
// it through the run engine with RunPolicy::RemoteStart() and keeps the
// mailbox up to date. The protocol, as both sides run it:
//
//   console:  name_opv := job; start := true, opv_cnt := 0
//   executor: start_ok := true, status := 1; while dialling trn_num (heartbeat,
//             +1 for a pass with a free line and for each outcome applied) and
//             opv_cnt (notified rows); at the end status := 2, start := false,
//             start_ok := false
//   console:  seeing status 2: status := 0, start := false, trn_num := 0
//   executor: back to waiting
//   stop:     the console clears start; the executor clears start_ok and
//             status, stops its lines; the rows keep their queues.
//
// Opening the executor (Open) writes ready := true and clears start, start_ok,
// status and trn_num, so a request made while it was closed is dropped.
//
// A job is taken only when its name is a plain folder name under "REPORT" and
// its job table opens; otherwise the request is cleared and the application
// log says why. The executor writes nothing into "report.txt" (the console
// does), sends nothing to the line-selection unit and leaves the run flags
// alone; it sets g_strJobFolder.
//
// User-interface thread only; a tick that comes while one is still in progress
// (a message box's loop) does nothing, so boxes are never stacked.
#pragma once
#include <array>
#include <memory>
#include <string>

#include "notify/run/NotifyLines.h"
#include "notify/run/NotifyRunEngine.h"
#include "notify/tables/FoxTblExtstart.h"

class CRemoteStartExecutor {
public:
    enum State { STATE_WAITING = 0, STATE_RUNNING = 1, STATE_FINISHED = 2 };
    // The display texts, in the order of the dialog's static controls 1133 to 1138.
    enum Text { TEXT_STATUS = 0, TEXT_EMPTY, TEXT_TOTAL, TEXT_NOTIFIED, TEXT_REMOVED, TEXT_HIDDEN, TEXT_COUNT };

    static const char* const kNoMailbox;  // "База extstart.dbf  отсутствует ..."

    // `lines` null: the line engine's lines.
    explicit CRemoteStartExecutor(INotifyLines* lines = nullptr, CSmsHandOff& handOff = SmsHandOff());
    ~CRemoteStartExecutor();
    CRemoteStartExecutor(const CRemoteStartExecutor&) = delete;
    CRemoteStartExecutor& operator=(const CRemoteStartExecutor&) = delete;

    // The mailbox of the data root (g_strRootDir).
    static std::string MailboxPath();
    // The check of the command before the dialog opens: the mailbox can be opened for reading.
    static bool MailboxReadable();

    // The dialog opens: the mailbox is opened and reset (ready, nothing started).
    // False when it cannot be opened or written.
    bool Open();
    // One tick of the one-second timer.
    void Tick();
    // "Отменить": ready := false, the lines stopped, the outcomes applied.
    void Exit();

    int GetState() const { return m_state; }
    const std::string& GetText(int which) const { return m_texts[static_cast<size_t>(which)]; }
    // The status line is red while waiting or running.
    bool StatusRed() const { return m_state != STATE_FINISHED; }
    CNotifyRunEngine& Engine() { return m_engine; }

private:
    RunPolicy MakePolicy();
    void TakeJob(const std::string& name);
    void RefuseJob(const std::string& why);
    void Heartbeat();
    void UpdateTotals(const JobCounts& counts, long rows);
    void OnJobEnded(const std::string& text);
    void OnStopped();

    std::unique_ptr<INotifyLines> m_ownLines;
    INotifyLines* m_lines;
    CFoxTblExtstart m_mailbox;
    CNotifyRunEngine m_engine;
    std::array<std::string, TEXT_COUNT> m_texts;
    int m_state = STATE_WAITING;
    bool m_inTick = false;
};
