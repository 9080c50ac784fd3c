// CConsoleMonitor: the console's job monitor without its window. It sets the
// start request for the job it was handed (MarkRemoteStart), watches the
// mailbox once a second (Check): the executor's heartbeat `trn_num` and
// notified count `opv_cnt` while it runs, and its end (`status` 2), which it
// acknowledges (`status` 0, `start` false, `trn_num` 0), counts, writes the end
// lines of "report.txt" and exports the report (JobReport). The stop clears
// the start request and writes the stop lines.
//
// The end is taken only for the job this monitor shows and only when it set
// the start request itself: `name_opv` must name the job. A job opened only
// for viewing is refreshed but never finished, so the end of another job is
// left for the console that handed it over.
#pragma once
#include <ctime>
#include <string>

#include "notify/job/JobReport.h"
#include "notify/tables/FoxTblExtstart.h"
#include "notify/tables/FoxTblReport.h"

// The flag of the console: 1 while no handed-over job runs.
extern int g_ConsoleIdle;

class CConsoleMonitor {
public:
    // Dropped: the executor gave the job up unfinished (Dovrel was started
    // again and its executor opened afresh): the rows left in a call are put
    // back in the queue and the job can be handed over again (HandOverAgain).
    // Stopped: the operator's stop withdrew the request.
    enum class Event { None, Progress, Finished, Dropped, Stopped };

    CConsoleMonitor() = default;

    // Shows the job in `folder` (its job table opened read-only); `handedOver`:
    // the job was just prepared and handed over, so the first tick requests its start.
    bool Open(const std::string& folder, bool handedOver);
    void Close();

    // The first tick of a handed-over job: `start` := true, `opv_cnt` := 0, when
    // the mailbox still names this job and is free; false otherwise (told).
    bool MarkRemoteStart(std::time_t now);
    // After a restart of the console: follows the job the mailbox still names
    // as started by this console (ResumableJob), as if it had set the request itself.
    bool Resume(const std::string& folder);
    // The job of the mailbox a console killed during its run left behind: a
    // job of this console's own head in "report.txt", not ended yet, whose
    // request is still set, taken or finished. "" none.
    static std::string ResumableJob(const std::string& dataRoot);
    // A dropped or stopped job handed over once more (the monitor's next tick requests its start).
    bool HandOverAgain();
    bool CanHandOverAgain() const { return m_dropped; }
    // A prepared job the mailbox could not take: "запуск" hands it over later.
    void MarkKept() { m_dropped = true; }
    // Rows left in a call (queue 1) go back to queue 2; how many.
    int RequeueInterrupted();
    // One tick. Progress: the heartbeat moved (Title() is the new caption).
    // Finished: the end was acknowledged, the end lines written and the report
    // exported (Summary(), ExportName()).
    Event Check(std::time_t now);
    // "остановить": the start request cleared, the stop lines written (Stopped).
    // A job the executor has already ended is finished instead (Finished), as
    // Check does it. After a stop the ticks watch on until the executor has
    // taken it, and acknowledge an end it wrote meanwhile, so the mailbox is
    // never left taken by an end nobody acknowledged.
    Event Stop(std::time_t now);
    // "статистика": the counts, also written as `opv_cnt`.
    std::string Statistics();
    // The exported report of the job in hand (its counts in the console's
    // words); its name without extension, "" when none was written.
    std::string MakeReportFile(std::time_t now);

    bool Pending() const { return m_pending; }
    bool Started() const { return m_started; }
    bool Watching() const { return m_watching; }
    const std::string& Folder() const { return m_folder; }
    const std::string& JobName() const { return m_name; }
    const std::string& Title() const { return m_title; }
    const std::string& Summary() const { return m_summary; }
    const std::string& ExportName() const { return m_export; }
    JobCounts Counts();
    CFoxTblReport& Table() { return m_table; }

    static const char* const kRunningTitle;   // "ДИСТАНЦИОННЫЙ ЗАПУСК ОПОВЕЩЕНИЯ"
    static const char* const kFinishedTitle;  // " ОПОВЕЩЕНИЕ ЗАВЕРШЕНО "
    static const char* const kDropped;        // told when the executor gave the job up

private:
    // Acknowledges the end the mailbox reports, counts, writes the end lines and the export.
    bool TakeEnd(CFoxTblExtstart& box, std::time_t now);

    std::string m_folder, m_name, m_title, m_summary, m_export;
    CFoxTblReport m_table;
    std::time_t m_tStart = 0;
    long m_lastTrn = 0;
    bool m_pending = false;   // handed over, start request still to set
    bool m_started = false;   // this monitor set the start request of its job
    bool m_watching = false;  // ticks look at the mailbox (off after a stop)
    bool m_dropped = false;   // not running and may be handed over (given up, or kept)
    bool m_stopping = false;  // stopped: watching until the executor has taken the stop
    bool m_everStarted = false;
};
