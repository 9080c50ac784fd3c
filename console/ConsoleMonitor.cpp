/*
 * Follows one job folder through its remote run by polling the shared mailbox record and the job's
 * table. Open or Resume picks the job. MarkRemoteStart sets the start request once. Each Check
 * call reports progress, an end it acknowledges through TakeEnd, or a drop. Stop withdraws the
 * request and keeps watching until the executor reacts. m_started decides whether an end in the
 * mailbox is this monitor's to take. g_ConsoleIdle goes to 0 while a handed-over job is in hand
 * and back to 1 when it ends, is stopped or dropped, or cannot be started.
 */
#include "console/ConsoleMonitor.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "console/ConsoleJob.h"

#include "notify/job/NotificationJob.h"
#include "notify/remote/RemoteStartExecutor.h"
#include "notify/tables/FoxTblExtstart.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/DayLog.h"
#include "platform/MessageService.h"
#include "platform/PathResolver.h"
#include "platform/Text.h"

// Starts at 1 because no handed-over job runs when the program starts.
int g_ConsoleIdle = 1;

const char* const CConsoleMonitor::kRunningTitle = "ДИСТАНЦИОННЫЙ ЗАПУСК ОПОВЕЩЕНИЯ";
const char* const CConsoleMonitor::kFinishedTitle = " ОПОВЕЩЕНИЕ ЗАВЕРШЕНО ";
const char* const CConsoleMonitor::kDropped =
    "Дистанционный запуск прервал задание.\r\nНеоповещенные абоненты возвращены в очередь;\r\n"
    "задание можно передать снова (\"запуск\").";

namespace {
// Must match the head CConsoleJob::WriteConsoleHead writes, since ResumableJob recognises the
// console's jobs by it.
const char* const kConsoleHead = "--------- ДИСТАНЦИОННЫЙ ЗАПУСК ОПОВЕЩЕНИЯ --------";

// The minute a job folder is named after ("%y%m%d%H%M"), 0 for another name.
std::time_t JobTime(const std::string& name) {
    // Exactly ten digits are required, else 0. The two-digit year counts from 2000: tm_year counts
    // from 1900, so "24" becomes 124.
    if (name.size() != 10 || name.find_first_not_of("0123456789") != std::string::npos) return 0;
    std::tm t{};
    t.tm_year = 100 + std::stoi(name.substr(0, 2));
    t.tm_mon = std::stoi(name.substr(2, 2)) - 1;
    t.tm_mday = std::stoi(name.substr(4, 2));
    t.tm_hour = std::stoi(name.substr(6, 2));
    t.tm_min = std::stoi(name.substr(8, 2));
    // -1 lets mktime decide daylight saving. Out-of-range fields such as month 13 are normalised
    // by mktime, not refused.
    t.tm_isdst = -1;
    return std::mktime(&t);
}
}  // namespace

bool CConsoleMonitor::Open(const std::string& folder, bool handedOver) {
    // Every flag is reset, so a monitor reused for another job keeps nothing of the last one. The
    // flags are set even when the table then fails to open.
    Close();
    m_folder = folder;
    m_name = std::filesystem::path(folder).filename().string();
    m_pending = handedOver;
    m_started = false;
    m_dropped = false;
    m_everStarted = false;
    m_stopping = false;
    m_watching = true;
    m_lastTrn = 0;
    m_title = kRunningTitle;
    // Open only clears the idle flag, never sets it, so viewing a job leaves it as it was.
    if (handedOver) g_ConsoleIdle = 0;
    return m_table.Open(NotificationJob::ReportTablePath(folder), UM_DELE | UM_RDONLY | UM_CP866);
}

void CConsoleMonitor::Close() {
    if (m_table.IsOpen()) m_table.Close();
}

bool CConsoleMonitor::MarkRemoteStart(std::time_t now) {
    // Cleared first, so the start is tried once whether it succeeds or not.
    m_pending = false;
    CFoxTblExtstart box;
    // A mailbox that cannot be opened, reached or locked gives up without a message and marks the
    // console idle.
    if (!box.Open(CRemoteStartExecutor::MailboxPath(), UM_DELE | UM_RDWR) || !box.Goto(1) || !box.Edit()) {
        g_ConsoleIdle = 1;
        return false;
    }
    // The name written at preparation must still be ours and nothing else may
    // have been requested since.
    const ExtstartRecord values = box.Values();
    // The record must still carry this job's name and be Idle; otherwise the lock is released
    // unchanged and the operator is told.
    const bool ours = values.name == m_name && values.Idle();
    if (!ours) {
        box.Cancel();
        g_ConsoleIdle = 1;
        WriteConsoleLog("Запуск задания " + m_name + " не запрошен: дистанционный запуск занят");
        AfxMessageBox("Дистанционный запуск занят.\r\nЗадание подготовлено, но не передано.", MB_OK | MB_ICONEXCLAMATION,
                      "Запуск оповещения");
        return false;
    }
    m_tStart = now;
    box.m_Start = true;
    // The notified count is reset so this run's progress starts from nothing.
    box.m_Opv_cnt = 0;
    if (!box.Write()) {
        g_ConsoleIdle = 1;
        return false;
    }
    m_started = true;
    m_everStarted = true;
    // With m_lastTrn at 0, the first heartbeat value other than 0 counts as progress.
    m_lastTrn = 0;
    g_ConsoleIdle = 0;
    return true;
}

JobCounts CConsoleMonitor::Counts() {
    return m_table.IsOpen() ? CountJob(m_table) : JobCounts{};
}

CConsoleMonitor::Event CConsoleMonitor::Check(std::time_t now) {
    // Once a stop has been settled, ticks do nothing.
    if (!m_watching) return Event::None;
    CFoxTblExtstart box;
    // An unreadable mailbox only skips this tick; the next one tries again.
    if (!box.Open(CRemoteStartExecutor::MailboxPath(), UM_DELE | UM_RDWR) || !box.Goto(1)) return Event::None;
    // Both conditions are needed: this monitor set the request, and the record still names its
    // job.
    const bool mine = m_started && txt::Trim(box.m_Name_opv.GetString()) == m_name;
    if (m_stopping) {
        // After a stop: the executor acknowledges it (idle), or it had ended the
        // job just before, and that end is acknowledged here, since nobody else will.
        const bool ours = txt::Trim(box.m_Name_opv.GetString()) == m_name;
        // Here the name alone is tested, because Stop has already cleared m_started.
        if (ours && box.m_Status.GetLng() == EXTSTART_FINISHED) {
            if (!box.Edit()) return Event::None;
            box.m_Status = EXTSTART_IDLE;
            box.m_Start = false;
            box.m_Trn_num = 0;
            if (!box.Write()) return Event::None;
            WriteConsoleLog("Задание " + m_name + " окончено при остановке; окончание принято");
        } else if (ours && !box.Values().Idle()) {
            return Event::None;  // the executor has not seen the stop yet
        }
        // Reached when the end was acknowledged, when the executor is idle, or when the record
        // names another job; in each case watching ends.
        m_stopping = false;
        m_watching = false;
        return Event::None;
    }
    // Finished is tested before Idle, so a finished record of another job returns None here
    // instead of looking like a drop.
    if (box.m_Status.GetLng() == EXTSTART_FINISHED) {
        if (!mine) return Event::None;  // another console's job, or one this monitor did not start
        return TakeEnd(box, now) ? Event::Finished : Event::None;
    }
    if (!mine) return Event::None;
    if (box.Values().Idle()) {
        // Nobody but the executor clears the request without an end: it was opened
        // afresh and dropped the job. What was written stays; calls cut off are queued again.
        m_started = false;
        m_dropped = true;
        g_ConsoleIdle = 1;
        // Rows still in a call are put back in the queue before the stop lines are written.
        const int requeued = RequeueInterrupted();
        WriteConsoleLog(txt::Format("Задание %s прервано дистанционным запуском; возвращено в очередь: %d", m_name.c_str(),
                                requeued));
        // Without a known start time the run is written as starting and stopping now.
        NotificationJob::AppendStopLines(m_folder, m_tStart ? m_tStart : now, now, m_table.RecCount());
        m_title = "ОПОВЕЩЕНИЕ ПРЕРВАНО";
        return Event::Dropped;
    }
    const long trn = box.m_Trn_num.GetLng();
    // An unchanged heartbeat gives no event. A changed one sets the caption from the mailbox's
    // notified count and the table's record count.
    if (trn == m_lastTrn) return Event::None;
    m_lastTrn = trn;
    m_title = txt::Format("Оповещено %ld из %ld", box.m_Opv_cnt.GetLng(), m_table.RecCount());
    return Event::Progress;
}

bool CConsoleMonitor::TakeEnd(CFoxTblExtstart& box, std::time_t now) {
    // The end is acknowledged first. If the lock or write fails nothing else changes, and the next
    // tick finds the end again.
    if (!box.Edit()) return false;
    box.m_Status = EXTSTART_IDLE;
    box.m_Start = false;
    box.m_Trn_num = 0;
    if (!box.Write()) return false;
    m_started = false;
    m_title = kFinishedTitle;
    g_ConsoleIdle = 1;
    // For example, 125 seconds appear in the summary as 2 minutes 05 seconds.
    const long seconds = static_cast<long>(now - m_tStart);
    const JobCounts counts = Counts();
    // A second lock writes the final notified count. Its failure is ignored, since the end is
    // already taken.
    if (box.Goto(1) && box.Edit()) {
        box.m_Opv_cnt = counts.notified;
        box.Write();
    }
    m_summary = txt::Format("Оповещение окончено (%ld минут %02ld сек)\r\n", seconds / 60, seconds % 60) +
                txt::Format("ВСЕГО    : %ld\r\nОПОВЕЩЕНО: %ld\r\nУДАЛЕНО  : %ld\r\n", counts.total,
                            counts.notified, counts.removed);
    m_lastTrn = 0;
    NotificationJob::AppendEndLines(m_folder, m_tStart, now, m_table.RecCount());
    m_export = MakeReportFile(now);
    return true;
}

CConsoleMonitor::Event CConsoleMonitor::Stop(std::time_t now) {
    // Cleared so that a first tick after the stop cannot request a start.
    m_pending = false;
    CFoxTblExtstart box;
    const bool opened = box.Open(CRemoteStartExecutor::MailboxPath(), UM_DELE | UM_RDWR) && box.Goto(1);
    const bool ours = opened && m_started && txt::Trim(box.m_Name_opv.GetString()) == m_name;
    // The executor ended the job before the stop came: that is the job's end, and
    // it is acknowledged as every end is, or the mailbox would stay taken.
    if (ours && box.m_Status.GetLng() == EXTSTART_FINISHED && TakeEnd(box, now)) {
        m_watching = false;
        return Event::Finished;
    }
    // Only our own request is withdrawn; the monitor watches on until the
    // executor has seen the stop, so an end written meanwhile is acknowledged too.
    if (ours && box.Edit()) {
        box.m_Start = false;
        box.Write();
    }
    // When the record is not ours, watching stops at once. Otherwise the next ticks go through the
    // stopping branch of Check.
    m_stopping = ours;
    m_watching = ours;
    m_started = false;
    g_ConsoleIdle = 1;
    // The stop lines are written even when the mailbox could not be opened.
    NotificationJob::AppendStopLines(m_folder, m_tStart ? m_tStart : now, now, m_table.RecCount());
    return Event::Stopped;
}

std::string CConsoleMonitor::Statistics() {
    const JobCounts counts = Counts();
    CFoxTblExtstart box;
    // The count is written back only while this monitor holds the request; otherwise it is only
    // shown.
    if (m_started && box.Open(CRemoteStartExecutor::MailboxPath(), UM_DELE | UM_RDWR) && box.Goto(1) && box.Edit()) {
        box.m_Opv_cnt = counts.notified;
        box.Write();
    }
    return txt::Format("ВСЕГО    : %ld\nОПОВЕЩЕНО: %ld\nУДАЛЕНО  : %ld\n", counts.total, counts.notified,
                       counts.removed);
}

bool CConsoleMonitor::Resume(const std::string& folder) {
    // Opened with false, so no start is requested again; the request is already in the mailbox.
    if (!Open(folder, false)) return false;
    m_started = true;
    m_everStarted = true;
    m_tStart = JobTime(m_name);
    // A folder name that is not a minute gives 0, and the start is then taken as now.
    if (m_tStart <= 0) m_tStart = Clock::Now();
    g_ConsoleIdle = 0;
    WriteConsoleLog("Продолжено наблюдение за заданием " + m_name);
    return true;
}

std::string CConsoleMonitor::ResumableJob(const std::string& dataRoot) {
    const ExtstartRecord box = CFoxTblExtstart::Read(CRemoteStartExecutor::MailboxPath());
    const std::string& name = box.name;
    // The job is in hand when a start is requested or taken, or when the executor is running or
    // has ended it.
    const bool inHand = box.start || box.startOk || box.status == EXTSTART_RUNNING || box.status == EXTSTART_FINISHED;
    if (!box.opened || name.empty() || !inHand || !path::IsSafeName(name)) return std::string();
    const std::string folder = dataRoot + "report/" + name;
    std::ifstream in(NotificationJob::ReportTextPath(folder), std::ios::binary);
    if (!in) return std::string();
    // The report is read as CP1251 and converted, so it can be compared with the UTF-8 head.
    const std::string text = cp::Cp1251ToUtf8(std::string(std::istreambuf_iterator<char>(in), {}));
    // rfind at position 0 tests for a prefix. A report that already holds the end line is not
    // resumed.
    if (text.rfind(kConsoleHead, 0) != 0 || text.find("Время окончания оповещения") != std::string::npos)
        return std::string();
    return folder;
}

bool CConsoleMonitor::HandOverAgain() {
    // Only a dropped or kept job qualifies. If the mailbox is busy, m_dropped stays set, so
    // "запуск" can be tried again.
    if (!m_dropped || !CConsoleJob::HandOver(m_name)) return false;
    m_dropped = false;
    m_pending = true;
    m_watching = true;
    g_ConsoleIdle = 0;
    // A kept job handed over for the first time gets no repeat line, because it never started.
    if (m_everStarted) NotificationJob::AppendText(m_folder, "\r\nОПОВЕЩЕНИЕ ЗАПУЩЕНО ПОВТОРНО\r\n");
    return true;
}

int CConsoleMonitor::RequeueInterrupted() {
    CFoxTblReport rows;
    if (!rows.Open(NotificationJob::ReportTablePath(m_folder), UM_DELE | UM_RDWR | UM_CP866)) return 0;
    int n = 0;
    for (bool on = rows.Rewind(); on && !rows.Eof(); on = rows.Next()) {
        // Only rows in a call are changed. A row that cannot be locked is skipped, and only rows
        // actually written are counted.
        if (rows.m_Ochered.GetLng() != OPOV_QUEUE_CALLING || !rows.Edit()) continue;
        rows.m_Ochered = OPOV_QUEUE_WAITING;
        rows.m_Status = OPOV_STATUS_NONE;
        if (rows.Write()) ++n;
    }
    return n;
}

std::string CConsoleMonitor::MakeReportFile(std::time_t now) {
    // Without an open job table there is nothing to export, and "" is returned.
    if (!m_table.IsOpen()) return std::string();
    return OnMakeReportFile(m_table, m_folder, now, kNotNotifiedLabelConsole);
}
