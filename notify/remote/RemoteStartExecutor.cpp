// The remote-start executor's mailbox protocol around the run engine.
#include "notify/remote/RemoteStartExecutor.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "notify/job/NotificationJob.h"
#include "platform/Clock.h"
#include "platform/DataRoot.h"
#include "platform/DayLog.h"
#include "platform/PathResolver.h"
#include "platform/Text.h"

const char* const CRemoteStartExecutor::kNoMailbox =
    "База extstart.dbf  отсутствует ,повреждена или нет доступа!!!\r\nРабота невозможна.";

namespace {

// The caller's lines when given; otherwise line-engine lines owned by the executor through own.
INotifyLines* LinesOrOwn(INotifyLines* lines, std::unique_ptr<INotifyLines>& own) {
    if (lines) return lines;
    own = std::make_unique<CEngineLines>();
    return own.get();
}

}  // namespace

CRemoteStartExecutor::CRemoteStartExecutor(INotifyLines* lines, CSmsHandOff& handOff)
    : m_lines(LinesOrOwn(lines, m_ownLines)), m_engine(MakePolicy(), m_lines, {}, handOff) {
    // Only the job-ended hook is set; it writes the end to the mailbox and moves the state to
    // finished.
    m_engine.SetHooks(RunHooks{{}, {}, [this](const std::string& text) { OnJobEnded(text); }, {}});
}

CRemoteStartExecutor::~CRemoteStartExecutor() = default;

RunPolicy CRemoteStartExecutor::MakePolicy() {
    RunPolicy policy = RunPolicy::RemoteStart();
    // The heartbeat runs before each outcome is applied and whenever a free line is found, which
    // are the +1 steps of trn_num the console watches.
    policy.beforeOutcome = [this] { Heartbeat(); };
    policy.freeLineFound = [this] { Heartbeat(); };
    policy.afterOutcomes = [this](const JobCounts& counts, long rows) { UpdateTotals(counts, rows); };
    return policy;
}

std::string CRemoteStartExecutor::MailboxPath() { return path::Resolve(g_strRootDir + "DBFS\\extstart.dbf"); }

bool CRemoteStartExecutor::MailboxReadable() {
    // Only opening for reading is tried, and the descriptor is closed at once.
    const int fd = ::open(MailboxPath().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool CRemoteStartExecutor::Open() {
    if (!m_mailbox.Open(MailboxPath(), UM_DELE | UM_RDWR)) return false;
    // Row 1 holds the whole mailbox; when it is missing or cannot be edited nothing is reset and
    // the state stays as it was.
    if (!m_mailbox.Goto(1) || !m_mailbox.Edit()) return false;
    m_mailbox.m_Ready = true;
    m_mailbox.m_Start = false;
    m_mailbox.m_Start_ok = false;
    m_mailbox.m_Status = static_cast<int>(EXTSTART_IDLE);
    m_mailbox.m_Trn_num = 0;
    if (!m_mailbox.Write()) return false;
    SmsHandOff().SetIdle();
    // Waiting is set only after the reset has been written.
    m_state = STATE_WAITING;
    return true;
}

void CRemoteStartExecutor::Heartbeat() {
    if (!m_mailbox.IsOpen() || !m_mailbox.Goto(1) || !m_mailbox.Edit()) return;
    // The counter is advanced from its stored value, so it keeps counting from what the console
    // last saw.
    m_mailbox.m_Trn_num = NextHeartbeat(m_mailbox.m_Trn_num.GetLng());
    m_mailbox.Write();
}

void CRemoteStartExecutor::UpdateTotals(const JobCounts& counts, long rows) {
    if (m_mailbox.Goto(1) && m_mailbox.Edit()) {
        // The mailbox gets only the notified count; all three counts go to the display, padded so
        // the colons line up.
        m_mailbox.m_Opv_cnt = counts.notified;
        m_mailbox.Write();
    }
    m_texts[TEXT_TOTAL] = txt::Format("ВСЕГО    : %ld", rows);
    m_texts[TEXT_NOTIFIED] = txt::Format("ОПОВЕЩЕНО: %ld", counts.notified);
    m_texts[TEXT_REMOVED] = txt::Format("УДАЛЕНО  : %ld", counts.removed);
}

void CRemoteStartExecutor::RefuseJob(const std::string& why) {
    // An empty reason writes no log line.
    if (!why.empty()) WriteAppLog(why);
    if (m_mailbox.Goto(1) && m_mailbox.Edit()) {
        // Clearing start as well as start_ok tells the console the request was not taken and keeps
        // the next tick from trying it again.
        m_mailbox.m_Start = false;
        m_mailbox.m_Start_ok = false;
        m_mailbox.Write();
    }
}

void CRemoteStartExecutor::TakeJob(const std::string& name) {
    if (name.empty()) {
        RefuseJob("");
        return;
    }
    // The name comes from another program: it must be one folder under "REPORT".
    std::string folder;
    std::string why;
    // The name must be a single safe name that resolves inside the data root's REPORT folder; the
    // resolved path becomes the job folder.
    if (!path::IsSafeName(name) || !path::ResolveInside(path::Resolve(g_strRootDir + "REPORT"), name, folder, &why)) {
        RefuseJob(txt::Format("Дистанционный запуск: недопустимое имя задания \"%s\"", name.c_str()));
        return;
    }
    // The global job folder is set before the job table is opened.
    g_strJobFolder = folder;
    if (!m_engine.OpenJob(folder)) {
        RefuseJob(txt::Format("Дистанционный запуск: нет таблицы задания %s", folder.c_str()));
        return;
    }
    m_engine.Table().Rewind();
    // start_ok and status running are written before Begin, so the console sees the job taken
    // before the first call.
    if (m_mailbox.Goto(1) && m_mailbox.Edit()) {
        m_mailbox.m_Start_ok = true;
        m_mailbox.m_Status = static_cast<int>(EXTSTART_RUNNING);
        m_mailbox.Write();
    }
    m_state = STATE_RUNNING;
    m_engine.Begin(false);
}

void CRemoteStartExecutor::OnJobEnded(const std::string& text) {
    // Called from the engine's job-ended hook; the end text replaces the status line and the total
    // is cleared, while notified and removed stay until the console acknowledges.
    m_state = STATE_FINISHED;
    if (m_mailbox.Goto(1) && m_mailbox.Edit()) {
        m_mailbox.m_Opv_cnt = m_engine.Counts().notified;
        m_mailbox.m_Status = static_cast<int>(EXTSTART_FINISHED);
        m_mailbox.m_Start = false;
        m_mailbox.m_Start_ok = false;
        m_mailbox.Write();
    }
    m_texts[TEXT_STATUS] = text;
    m_texts[TEXT_TOTAL].clear();
}

void CRemoteStartExecutor::OnStopped() {
    if (m_mailbox.Goto(1) && m_mailbox.Edit()) {
        m_mailbox.m_Start = false;
        // Status goes back to idle, not finished, so no acknowledgement is awaited after a stop.
        m_mailbox.m_Status = static_cast<int>(EXTSTART_IDLE);
        m_mailbox.m_Start_ok = false;
        m_mailbox.Write();
    }
    m_state = STATE_WAITING;
    // The lines stopped, a second for their outcomes, the outcomes applied; the rows keep their queues.
    m_engine.Stop();
}

void CRemoteStartExecutor::Tick() {
    // The guard makes a tick that arrives inside another tick's message box return at once; a
    // closed mailbox makes every tick do nothing.
    if (m_inTick || !m_mailbox.IsOpen()) return;
    m_inTick = true;
    const std::time_t now = Clock::Now();
    if (m_mailbox.Goto(1)) {
        bool start = m_mailbox.m_Start.GetLng() != 0;
        // A request is taken only when start is set and start_ok still clear, so a taken job is
        // not taken twice; start is read again because TakeJob may have cleared it and moved off
        // row 1.
        if (start && m_mailbox.m_Start_ok.GetLng() == 0) {
            TakeJob(txt::Trim(m_mailbox.m_Name_opv.GetString()));
            start = m_mailbox.Goto(1) && m_mailbox.m_Start.GetLng() != 0;
        }
        switch (m_state) {
        case STATE_WAITING:
            m_texts[TEXT_STATUS] =
                "Ожидание дистанционного запуска оповещения " + Clock::Format("%H:%M:%S", now);
            break;
        case STATE_RUNNING:
            m_texts[TEXT_STATUS] = "ВНИМАНИЕ! Идет оповещение !";
            // While start stays set the engine keeps dialling; the console clearing it stops the
            // run in this same tick.
            if (start)
                m_engine.DispatchCalls();
            else
                OnStopped();
            break;
        case STATE_FINISHED:
            // The console has read the end once it sets the status back to 0.
            if (m_mailbox.Goto(1) && m_mailbox.m_Status.GetLng() == EXTSTART_IDLE) {
                // Only notified and removed are cleared here; the total was cleared at the end and
                // the status is rewritten by the next waiting tick.
                m_state = STATE_WAITING;
                m_texts[TEXT_NOTIFIED].clear();
                m_texts[TEXT_REMOVED].clear();
            }
            break;
        default: break;
        }
    }
    m_inTick = false;
}

void CRemoteStartExecutor::Exit() {
    // ready is written false only when the mailbox is open; the lines are reset and pending
    // outcomes applied in either case.
    if (m_mailbox.IsOpen() && m_mailbox.Goto(1) && m_mailbox.Edit()) {
        m_mailbox.m_Ready = false;
        m_mailbox.Write();
    }
    m_lines->ResetLines();
    m_engine.ApplyCallResults();
}
