// The run steps of a notification job.
#include "notify/run/NotifyRunEngine.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "engine/EngineApp.h"
#include "engine/calls/CallResult.h"
#include "notify/job/JobReport.h"
#include "platform/Clock.h"
#include "platform/DayLog.h"
#include "platform/MessageService.h"
#include "platform/Settings.h"
#include "platform/ShellGlobals.h"
#include "platform/Text.h"

namespace {

constexpr size_t kWaveHeader = 340;  // the message file's bytes before its samples
constexpr int kCounterMax = 99;

const char* const kNedo = "// недослушал.........";
const char* const kNedo1 = "// недослушал 1";
const char* const kNedo2 = "// недослушал 2";

// The port setting defaults to "0". A value of 0 turns off every "lines on" and "lines off"
// command below.
int LineSelectionPort() { return txt::Atoi(GetProfileString(kSettingsSection, "Перехват_отбор", "0")); }

}  // namespace

// The run view uses every RunPolicy default unchanged.
RunPolicy RunPolicy::RunView() { return RunPolicy(); }

RunPolicy RunPolicy::RemoteStart() {
    RunPolicy p;
    p.countWrongCode = false;
    p.hungUpLog = LogTo::None;
    // A fixed bound of 4 replaces the profile's short-number length, because PrepareJobCall reads
    // the profile value only when this bound is negative.
    p.shortNumberBound = 4;
    p.secondNumberWhenEmpty = false;
    p.sms.modem2 = false;
    p.sms.stepOverOther = false;
    p.sms.pollOnReachingZero = true;
    p.askCode = false;
    p.noMessageText = "Файл оповещения не найден";
    // The executor leaves the run flags alone; it sets the job folder itself.
    p.programFlags = false;
    p.endMessageBox = false;
    p.exportAtEnd = false;
    // The console writes "report.txt" and the executor never speaks to the
    // line-selection unit.
    p.linesUnit = false;
    p.jobLog = false;
    // A stop stops the lines and keeps the rows' queues; outcomes of the stopped
    // calls get a second to come in.
    p.stopMarksCalling = false;
    p.stopSettleMs = 1000;
    return p;
}

RunPolicy RunPolicy::AutoStart() {
    RunPolicy p;
    p.hungUpLog = LogTo::OpvLog;
    p.noMessageText = "Файл оповещения не найден 222";
    p.endMessageBox = false;
    p.exportAtEnd = false;
    p.idleAfterRun = false;
    p.stopAnswerToOpvLog = true;
    return p;
}

RunPolicy RunPolicy::ExtBase() {
    RunPolicy p;
    p.hungUpLog = LogTo::None;
    p.askCode = false;
    // The external base's view keeps g_NotifyIdle itself; g_bOpovRunning belongs to jobs.
    p.programFlags = false;
    p.endMessageBox = false;
    p.exportAtEnd = false;
    p.jobLog = false;
    p.stopAnswerToOpvLog = true;
    p.logLinesOffOk = true;
    p.stopSettleMs = 50;
    return p;
}

// The job table as the engine's rows: the steps below over "report.dbf".
class CNotifyRunEngine::CJobRows : public INotifyRowStore {
public:
    // Each step forwards to the engine's own members over m_report, so this store works only on
    // the table that OpenJob opened.
    explicit CJobRows(CNotifyRunEngine& engine) : m_e(engine) {}
    bool IsOpen() const override { return m_e.m_report.IsOpen(); }
    long RowCount() override { return m_e.m_report.RecCount(); }
    long NextRowToCall(const std::set<long>& skipped) override { return m_e.NextRowToCall(skipped); }
    bool AnyCalling() override { return m_e.AnyCalling(); }
    // The lines argument is not used, because PrepareJobCall consults m_lines itself.
    RowPrep PrepareCall(long record, OpovLine& line, INotifyLines&, RowCall& call) override {
        return m_e.PrepareJobCall(record, line, call);
    }
    // Only the update time changes; the queue and status stay, so the row is offered again on a
    // later pass.
    void CallRefused(long record) override {
        CFoxTblReport& r = m_e.m_report;
        if (r.Goto(record) && r.Edit()) {
            r.m_Lastupdate = static_cast<long>(Clock::Now());
            r.Write();
        }
    }
    void MarkCalling(long record, const OpovLine& line) override {
        CFoxTblReport& r = m_e.m_report;
        if (r.Goto(record) && r.Edit()) {
            r.m_Ochered = static_cast<int>(OPOV_QUEUE_CALLING);
            r.m_Status = static_cast<int>(OPOV_STATUS_CALLING);
            r.m_Lastupdate = static_cast<long>(Clock::Now());
            // A job table an earlier version made, still held by another program
            // (so not widened), cannot take a line above 99: the call goes on without it.
            if (r.m_Num_line.Holds(line.number))
                r.m_Num_line = line.number;
            else
                m_e.LineNotKept(line.number);
            r.Write();
        }
    }
    void ApplyOutcome(int code, long record, const RetryLimits&) override { m_e.ApplyOne(code, record); }
    // Each pass seeks the first row in queue 1 or above. If it is calling, it is moved to the
    // waiting queue 2 with stopped status, which takes it out of queue 1 for the next seek. The
    // loop ends at the first row that is not calling, or at a failed edit or write.
    void StopCalls() override {
        CFoxTblReport& r = m_e.m_report;
        while (m_e.m_policy.stopMarksCalling && r.m_tagOchered.Seek(">=", "1") &&
               r.m_Ochered.GetLng() == OPOV_QUEUE_CALLING) {
            if (!r.Edit()) break;
            r.m_Status = static_cast<int>(OPOV_STATUS_STOPPED);
            r.m_Ochered = static_cast<int>(OPOV_QUEUE_WAITING);
            if (!r.Write()) break;
        }
        m_e.Recount();
    }
    void FeedSms(CSmsHandOff& handOff) override {
        FeedSmsFromReport(m_e.m_report, m_e.m_folder, m_e.m_bSmsOnly, m_e.m_policy.sms, handOff);
    }

private:
    CNotifyRunEngine& m_e;
};

// The job's result window: every WM_CALL_RESULT posted to it is queued with the job's identity.
class CNotifyRunEngine::CResultSink : public IWindowSink {
public:
    // The window is registered for the sink's whole lifetime, and every result it receives carries
    // the job serial fixed here.
    CResultSink(CNotifyRunEngine& engine, uint64_t job) : m_engine(engine), m_job(job) {
        m_hwnd = RegisterWindowSink(this);
    }
    ~CResultSink() override { UnregisterWindowSink(m_hwnd); }
    void PostWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        // wParam carries the outcome code and lParam the record number. Other messages are
        // ignored.
        if (message == WM_CALL_RESULT)
            m_engine.OnCallResult(m_job, static_cast<int>(static_cast<LPARAM>(wParam)), static_cast<long>(lParam));
    }
    HWND Handle() const { return m_hwnd; }

private:
    CNotifyRunEngine& m_engine;
    uint64_t m_job;
    HWND m_hwnd = 0;
};

CNotifyRunEngine::CNotifyRunEngine(RunPolicy policy, INotifyLines* lines, SwitchCommandFn switchCommand,
                                   CSmsHandOff& handOff)
    : m_policy(std::move(policy)),
      m_lines(lines),
      m_switch(std::move(switchCommand)),
      m_handOff(handOff),
      m_limits(RetryLimits::FromProfile()),
      m_report("report", UM_DELE | UM_RDWR | UM_CP866),
      m_jobRows(std::make_unique<CJobRows>(*this)) {
    // When no lines are given, the engine owns a CEngineLines and uses it.
    if (!m_lines) {
        m_ownLines = std::make_unique<CEngineLines>();
        m_lines = m_ownLines.get();
    }
    m_handOff.SetIdle();
}

// The sink is unregistered first, so no result can be queued while the rest of the engine is being
// destroyed.
CNotifyRunEngine::~CNotifyRunEngine() { m_sink.reset(); }

HWND CNotifyRunEngine::ResultWindow() const { return m_sink ? m_sink->Handle() : 0; }

void CNotifyRunEngine::OnCallResult(uint64_t jobSerial, int code, long record) {
    // The lock is shared with ApplyCallResults, which swaps the whole queue out under it.
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_queue.push_back({jobSerial, code, record});
}

size_t CNotifyRunEngine::PendingResults() const {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return m_queue.size();
}

namespace {
// Shared by every engine, so serials are unique across engines; the first job gets 1.
uint64_t s_nextSerial = 0;
}  // namespace

bool CNotifyRunEngine::OpenJob(const std::string& jobFolder) {
    // The old sink is dropped and the queue cleared before the new serial is issued, and any late
    // outcome of the old job is filtered out by serial in ApplyCallResults.
    m_sink.reset();  // outcomes of the job before go nowhere from here on
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.clear();
    }
    m_report.Close();
    m_rows = m_jobRows.get();
    m_folder = jobFolder;
    m_jobSerial = ++s_nextSerial;
    m_sink = std::make_unique<CResultSink>(*this, m_jobSerial);
    m_samples.clear();
    // Every job-level flag comes from the job opened, none from the job before.
    m_bSmsOnly = NotificationJob::IsSmsOnly(jobFolder);
    if (m_policy.programFlags) {
        g_strJobFolder = jobFolder;
        g_bSmsOnly = m_bSmsOnly ? 1 : 0;
    }
    EngineApp().SetJobFolder(jobFolder);
    const std::string table = NotificationJob::ReportTablePath(jobFolder);
    m_bLineNotKeptLogged = false;
    // A job table of an earlier version gets line numbers of three digits, while nobody else has it open.
    if (CFoxTblReport::WidenLineNumbers(table).result == FoxWiden::InUse)
        WriteAppLog("Таблица " + table + " открыта другой программой: номера линий выше 99 в неё не записываются");
    const bool ok = m_report.Open(table, UM_DELE | UM_RDWR | UM_CP866);
    // If the open failed, Recount leaves the counts at zero.
    Recount();
    return ok;
}

// The job table is closed, so Recount is not needed and the counts start at zero. The given store
// must outlive its use through m_rows.
void CNotifyRunEngine::OpenRows(INotifyRowStore& rows) {
    m_sink.reset();
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.clear();
    }
    m_report.Close();
    m_rows = &rows;
    m_folder.clear();
    m_jobSerial = ++s_nextSerial;
    m_sink = std::make_unique<CResultSink>(*this, m_jobSerial);
    m_samples.clear();
    m_bSmsOnly = false;
    m_counts = JobCounts();
}

// Resume starts rows opened by OpenRows. It loads no message sound, because m_samples stays
// cleared.
bool CNotifyRunEngine::Resume() {
    if (!m_rows || !m_rows->IsOpen()) return false;
    m_handOff.SetIdle();
    SetRunning(true);
    m_tmStart = Clock::Now();
    return true;
}

void CNotifyRunEngine::LineNotKept(int line) {
    // Logged once per job; OpenJob resets the flag.
    if (m_bLineNotKeptLogged) return;
    m_bLineNotKeptLogged = true;
    WriteAppLog(txt::Format("Линия %d не записана в num_line таблицы %s (поле в две цифры)", line,
                            m_report.Path().c_str()));
}

void CNotifyRunEngine::Recount() { m_counts = m_report.IsOpen() ? CountJob(m_report) : JobCounts(); }

// Uncount runs before a row changes and Count after it is written, so m_counts follows each change
// without a full recount. Only done-and-notified rows and removed rows are counted.
void CNotifyRunEngine::Uncount() {
    const long q = m_report.m_Ochered.GetLng();
    if (q == OPOV_QUEUE_DONE && m_report.m_Opov_ok.GetLng()) --m_counts.notified;
    if (q == OPOV_QUEUE_REMOVED) --m_counts.removed;
}

void CNotifyRunEngine::Count() {
    const long q = m_report.m_Ochered.GetLng();
    if (q == OPOV_QUEUE_DONE && m_report.m_Opov_ok.GetLng()) ++m_counts.notified;
    if (q == OPOV_QUEUE_REMOVED) ++m_counts.removed;
}

void CNotifyRunEngine::SetRunning(bool running) {
    m_bRunning = running;
    EngineApp().SetNotifyRunActive(running);
    if (m_policy.programFlags) {
        g_bOpovRunning = running ? 1 : 0;
        // The idle flag is set to 0 on start, but set back to 1 on stop only when the policy has
        // idleAfterRun.
        if (running || m_policy.idleAfterRun) g_NotifyIdle = running ? 0 : 1;
    }
}

bool CNotifyRunEngine::Begin(bool smsOnly) {
    if (!m_report.IsOpen()) return false;
    m_bSmsOnly = smsOnly;
    if (m_policy.programFlags) g_bSmsOnly = smsOnly ? 1 : 0;
    m_handOff.SetIdle();
    SetRunning(true);
    LoadMessageSound();
    return true;
}

// The first kWaveHeader bytes are skipped. A missing file, or one of 340 bytes or fewer, leaves no
// samples, and the result is then false unless the job is SMS-only.
bool CNotifyRunEngine::LoadMessageSound() {
    if (!m_bSmsOnly) {
        m_samples.clear();
        std::ifstream in(NotificationJob::SoundPath(m_folder), std::ios::binary);
        std::string bytes;
        if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (bytes.size() > kWaveHeader) m_samples.assign(bytes.begin() + kWaveHeader, bytes.end());
    }
    // The start time is reset here, so EndJob measures from the latest load.
    m_tmStart = Clock::Now();
    if (m_policy.programFlags) g_NotifyIdle = 0;
    return m_bSmsOnly || !m_samples.empty();
}

void CNotifyRunEngine::Refresh(bool keepCursor) {
    if (m_hooks.refresh) m_hooks.refresh(keepCursor);
}

void CNotifyRunEngine::WriteHungUpLog(const std::string& text) {
    switch (m_policy.hungUpLog) {
        case RunPolicy::LogTo::AppLog: WriteAppLog(text); break;
        case RunPolicy::LogTo::OpvLog: WriteOpvLog(text); break;
        case RunPolicy::LogTo::None: break;
    }
}

std::string CNotifyRunEngine::LinesCommand(const std::string& command) {
    return m_switch ? m_switch(command) : std::string();
}

void CNotifyRunEngine::ApplyCallResults() {
    std::deque<Outcome> batch;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        // Swapping under the lock lets results keep arriving while the batch is applied without
        // holding it.
        batch.swap(m_queue);
    }
    if (batch.empty()) return;
    for (const Outcome& o : batch) {
        // Results queued before an OpenJob or OpenRows still carry the old serial and are dropped
        // here.
        if (o.job != m_jobSerial) continue;  // an outcome of another job
        if (m_policy.beforeOutcome) m_policy.beforeOutcome();
        if (m_rows) m_rows->ApplyOutcome(o.code, o.record, m_limits);
    }
    Refresh(true);
}

void CNotifyRunEngine::ApplyOne(int code, long record) {
    CFoxTblReport& r = m_report;
    // A record number of 0 or less, a record that cannot be reached, or a deleted row is ignored.
    if (record <= 0 || !r.Goto(record) || r.Deleted()) return;
    // These fields are read before Edit, and the count lambda uses the trimmed second number to
    // decide on a fall-back.
    const int krit = static_cast<int>(r.m_Krit_opov.GetLng());
    const bool vip = r.m_Vip.GetLng() != 0;
    const std::string second = txt::Trim(r.m_Number2.GetString());
    if (!r.Edit()) return;
    Uncount();
    r.m_Status = 0;
    const long now = static_cast<long>(Clock::Now());

    // The retry rule of a counted outcome: counter, limit, retry queue, the counters a fall-back resets.
    auto count = [&](CFoxField& counter, int limit, int queue, std::initializer_list<CFoxField*> resets,
                     const char* usedUpLog) {
        const long c = counter.GetLng() + 1;
        const bool usedUp = limit != 0 && c >= limit;
        const bool fallBack = usedUp && !second.empty();
        if (c <= kCounterMax && !fallBack) counter = c;
        if (!usedUp) {
            r.m_Ochered = queue;
            return;
        }
        if (usedUpLog) WriteHungUpLog(usedUpLog);
        if (!fallBack) {
            r.m_Ochered = static_cast<int>(OPOV_QUEUE_REMOVED);
            return;
        }
        r.m_Ochered = static_cast<int>(OPOV_QUEUE_RETRY);
        r.m_Number1 = second;
        r.m_Number2 = "";
        for (CFoxField* f : resets) *f = 0;
    };
    auto notified = [&] {
        r.m_Opov_time = now;
        r.m_Opov_ok = true;
        r.m_Ochered = static_cast<int>(OPOV_QUEUE_DONE);
        r.m_Status = static_cast<int>(OPOV_STATUS_NOTIFIED);
    };
    auto noAnswer = [&] {
        r.m_Status = static_cast<int>(OPOV_STATUS_NO_ANSWER);
        int l = m_limits.noAnswer;
        // A VIP row with no no-answer limit gets a limit of 5.
        if (vip && l == 0) l = 5;
        count(r.m_Cnt_na, l, OPOV_QUEUE_NO_ANSWER, {&r.m_Cnt_zan, &r.m_Cnt_na, &r.m_Cnt_nedo}, nullptr);
    };
    auto noVerdict = [&] {
        // A call that ended without a verdict (the end of the dial string, an
        // unknown code) counts as a call nobody answered: when its cause stays,
        // the row ends as an unanswered one and the job still ends. An outcome
        // of a row that is not in a call changes nothing.
        if (r.m_Ochered.GetLng() == OPOV_QUEUE_CALLING) noAnswer();
    };

    switch (code) {
        case CALL_RESULT_NOTIFIED: notified(); break;
        case CALL_RESULT_BUSY: {
            r.m_Status = static_cast<int>(OPOV_STATUS_BUSY);
            int l = m_limits.busy;
            // For VIP rows, busy limits from 1 to 9 are raised to 10; a limit of 0 (unlimited) or
            // 10 and above stays as it is.
            if (vip && l >= 1 && l <= 9) l = 10;
            count(r.m_Cnt_zan, l, OPOV_QUEUE_RETRY, {&r.m_Cnt_zan, &r.m_Cnt_na, &r.m_Cnt_nedo, &r.m_Cnd_erkod}, nullptr);
            break;
        }
        case CALL_RESULT_NO_ANSWER: noAnswer(); break;
        case CALL_RESULT_NO_DIAL_TONE:
            r.m_Ochered = static_cast<int>(OPOV_QUEUE_WAITING);
            r.m_Status = static_cast<int>(OPOV_STATUS_NO_DIAL_TONE);
            break;
        case CALL_RESULT_NO_EXCHANGE:
            r.m_Ochered = static_cast<int>(OPOV_QUEUE_WAITING);
            r.m_Status = static_cast<int>(OPOV_STATUS_NO_EXCHANGE);
            break;
        case CALL_RESULT_HUNG_UP: {
            WriteHungUpLog(kNedo);
            r.m_Status = static_cast<int>(OPOV_STATUS_HUNG_UP);
            // Under the pick-up criterion, hanging up still counts as notified.
            if (krit == OPOV_CRIT_PICKUP) {
                notified();
                break;
            }
            int l = m_limits.hungUp;
            if (vip && l == 0) l = 5;
            // With a limit of 0, the hang-up is never used up and the row waits in the waiting
            // queue instead of the retry queue.
            if (l == 0) WriteHungUpLog(kNedo1);
            count(r.m_Cnt_nedo, l, l == 0 ? OPOV_QUEUE_WAITING : OPOV_QUEUE_RETRY,
                  {&r.m_Cnt_zan, &r.m_Cnt_nedo, &r.m_Cnt_na}, kNedo2);
            break;
        }
        case CALL_RESULT_INTERRUPTED:
            // The line's device failed, not the number: the call waits again in queue 2.
            if (r.m_Ochered.GetLng() == OPOV_QUEUE_CALLING) r.m_Ochered = static_cast<int>(OPOV_QUEUE_WAITING);
            break;
        case CALL_RESULT_WRONG_CODE:
            if (m_policy.countWrongCode) {
                r.m_Status = static_cast<int>(OPOV_STATUS_WRONG_CODE);
                int l = m_limits.wrongCode;
                if (vip && l >= 1 && l <= 9) l = 10;
                count(r.m_Cnd_erkod, l, OPOV_QUEUE_RETRY, {&r.m_Cnd_erkod, &r.m_Cnt_na, &r.m_Cnt_nedo}, nullptr);
            } else {
                noVerdict();
            }
            break;
        default: noVerdict(); break;
    }
    r.Write();
    // A VIP row in any queue below the removed one is moved to the first queue. It takes a second
    // write.
    if (vip && r.m_Ochered.GetLng() < OPOV_QUEUE_REMOVED && r.Edit()) {
        r.m_Ochered = static_cast<int>(OPOV_QUEUE_FIRST);
        r.Write();
    }
    Count();
}

long CNotifyRunEngine::NextRowToCall(const std::set<long>& skipped) {
    // Queue 0 first, then the waiting queues 2 to 4; queue 1 (calls in progress)
    // and the rows this pass could not dial are stepped over.
    CFoxTag& order = m_report.m_tagOchered;
    // The tag orders rows by queue. At a calling row, seeking ">= 2" jumps past all of queue 1 in
    // one step. The report is left positioned on the record returned.
    for (bool on = order.Rewind(); on && !m_report.Eof();) {
        if (m_report.m_Ochered.GetLng() == OPOV_QUEUE_CALLING) {
            on = order.Seek(">=", "2") != 0;
            continue;
        }
        const long record = m_report.RecNo();
        if (!skipped.count(record)) return record;
        on = order.Next();
    }
    return 0;
}

// True when any row sits in queue 1.
bool CNotifyRunEngine::AnyCalling() { return m_report.m_tagOchered.Seek("=", "1") != 0; }

void CNotifyRunEngine::DispatchCalls() {
    if (!m_bRunning || !m_rows) return;
    // Outcomes are applied first, so the queues, counts and SMS feed all see the current rows. An
    // SMS-only job ends once the hand-off is idle.
    ApplyCallResults();
    if (m_policy.afterOutcomes) m_policy.afterOutcomes(m_counts, m_rows->RowCount());
    m_rows->FeedSms(m_handOff);
    if (m_bSmsOnly) {
        Refresh(false);
        if (m_handOff.Idle()) EndJob(true);
        return;
    }
    OpovLine line = m_lines->FindFreeOpovLine();
    // With no free line, nothing happens on this tick, and the title is not updated.
    if (!line) return;
    if (m_policy.freeLineFound) m_policy.freeLineFound();
    if (m_hooks.title) m_hooks.title(CountsText(m_counts, false));
    // A row no free line can take now is left for a later pass; the others go on.
    std::set<long> skipped;
    // The free line is asked for again on each iteration, so the pass ends when the lines run out
    // or no row is left.
    while ((line = m_lines->FindFreeOpovLine())) {
        const long record = m_rows->NextRowToCall(skipped);
        if (record <= 0) {
            // The job ends only when no row waits, none was skipped on this pass, none is in a
            // call, and the SMS hand-off is idle.
            if (skipped.empty() && !m_rows->AnyCalling() && m_handOff.Idle()) EndJob(false);
            return;
        }
        RowCall call;
        const RowPrep prep = m_rows->PrepareCall(record, line, *m_lines, call);
        // EndPass stops this tick only; the job is not ended.
        if (prep == RowPrep::EndPass) return;
        if (prep == RowPrep::Skip) {
            skipped.insert(record);
            continue;
        }
        if (prep == RowPrep::Finished) {
            Refresh(true);
            continue;
        }
        // The record number is passed as the cookie and comes back as lParam, which ApplyOne uses
        // to find the row.
        if (!m_lines->StartOpovCall(line, call.number, ResultWindow(), static_cast<int>(record), call.samples,
                                    call.count, call.record, call.code)) {
            // The line refused the call (its device failed): the row waits for a later pass.
            m_rows->CallRefused(record);
            // The pass ends at the first refused call.
            return;
        }
        m_rows->MarkCalling(record, line);
        Refresh(true);
    }
}

RowPrep CNotifyRunEngine::PrepareJobCall(long record, OpovLine& line, RowCall& call) {
    CFoxTblReport& r = m_report;
    if (!r.Goto(record)) return RowPrep::EndPass;
    // The policy's bound applies when it is 0 or more; otherwise the profile's naborMini is used.
    const int shortBound = m_policy.shortNumberBound >= 0 ? m_policy.shortNumberBound : m_limits.naborMini;
    const long now = static_cast<long>(Clock::Now());
    std::string number = txt::Trim(r.m_Number1.GetString());
    // An empty first number is replaced by the second, which is written as the first. When both
    // are empty, the row is finished and removed with no-exchange status.
    if (number.empty() && m_policy.secondNumberWhenEmpty) {
        number = txt::Trim(r.m_Number2.GetString());
        if (number.empty()) {
            FinishUndialled(OPOV_STATUS_NO_EXCHANGE, now);
            return RowPrep::Finished;
        }
        if (!r.Edit()) return RowPrep::EndPass;
        r.m_Number1 = number;
        r.m_Number2 = "";
        if (!r.Write()) return RowPrep::EndPass;
    }
    // A line takes the number unless it may not dial "8..." and the number
    // begins with "8", or the number is short and the line is not behind a mini
    // exchange. An empty number is never dialled.
    const bool eight = !number.empty() && number[0] == '8';
    // Example: with a bound of 4, "1234" is short, so only lines behind a mini exchange take it,
    // and "81234567" is refused by an net8 line.
    const bool isShort = static_cast<int>(txt::Length(number)) <= shortBound;
    auto takes = [&](const OpovLine& l) { return !number.empty() && !(eight && l.net8) && (!isShort || l.enmini); };
    if (!takes(line)) {
        // Another free line that takes it; failing that, whether any line ever could.
        bool any = false, anyTrunk = false, freeTrunk = false;
        OpovLine other;
        // any records whether some line, busy or free, could take the number; other is the first
        // free line that can.
        for (const OpovLine& l : m_lines->NotifyLines()) {
            anyTrunk = anyTrunk || !l.net8;
            freeTrunk = freeTrunk || (l.free && !l.net8);
            if (!takes(l)) continue;
            any = true;
            if (l.free && !other) other = l;
        }
        if (!other) {
            if (!any) {
                // No line can ever take it: not notified, with its reason.
                FinishUndialled(eight && !anyTrunk ? OPOV_STATUS_NO_EXCHANGE : OPOV_STATUS_NO_DIAL_TONE, now);
                return RowPrep::Finished;
            }
            // A busy line could: the row waits for a later pass.
            const int why = eight && line.net8 && !freeTrunk ? OPOV_STATUS_NO_EXCHANGE : OPOV_STATUS_NO_DIAL_TONE;
            // The status is written only when it changes, so the row is not rewritten on every
            // pass.
            if (r.m_Status.GetLng() != why && r.Edit()) {
                r.m_Lastupdate = now;
                r.m_Status = why;
                r.Write();
            }
            return RowPrep::Skip;
        }
        // line is a reference, so DispatchCalls starts the call on the replacement line.
        line = other;
    }
    if (m_policy.askCode && r.m_Krit_opov.GetLng() == OPOV_CRIT_CODE) {
        const std::string kod = txt::Trim(r.m_Kod_otv.GetString());
        // A code is set only when it reads as a nonzero number.
        if (txt::Atoi(kod) != 0) call.code = kod;
    }
    // A missing message is checked after the line is chosen. The row stays unchanged, and the box
    // appears on each pass that reaches a row.
    if (m_samples.empty()) {
        AfxMessageBox(m_policy.noMessageText);
        return RowPrep::EndPass;
    }
    call.number = number;
    call.samples = m_samples.data();
    call.count = static_cast<int>(m_samples.size());
    // Job calls are never recorded.
    call.record = false;
    return RowPrep::Call;
}

void CNotifyRunEngine::FinishUndialled(int status, long now) {
    CFoxTblReport& r = m_report;
    if (!r.Edit()) return;
    Uncount();
    r.m_Lastupdate = now;
    r.m_Status = status;
    // The removed queue takes the row out of every later pass; Uncount and Count around the write
    // keep the counts right.
    r.m_Ochered = static_cast<int>(OPOV_QUEUE_REMOVED);
    r.Write();
    Count();
}

void CNotifyRunEngine::EndJob(bool smsOnly) {
    SetRunning(false);
    Recount();
    const std::time_t now = Clock::Now();
    long secs = static_cast<long>(now - m_tmStart);
    // Clamped at 0 in case the clock moved back. Example: 125 seconds prints as "2 минут 05 сек".
    if (secs < 0) secs = 0;
    const std::string text =
        txt::Format(smsOnly ? "Рассылка окончена (%ld минут %02ld сек)" : "Оповещение окончено (%ld минут %02ld сек)",
                    secs / 60, secs % 60);
    Refresh(false);
    if (!smsOnly && m_policy.linesUnit && LineSelectionPort() != 0) LinesCommand("lines off");
    m_samples.clear();
    if (m_policy.endMessageBox) AfxMessageBox(text);
    if (m_policy.jobLog) NotificationJob::AppendEndLines(m_folder, m_tmStart, now, m_rows->RowCount());
    if (!smsOnly && m_policy.exportAtEnd) {
        const std::string name = OnMakeReportFile(m_report, m_folder, now);
        if (!name.empty() && OfferReport(name) && m_hooks.exported) m_hooks.exported(name);
    }
    if (m_hooks.ended) m_hooks.ended(text);
}

// Stop works on any open store. Running is cleared before the lines are reset, so DispatchCalls
// does nothing meanwhile.
void CNotifyRunEngine::Stop() {
    if (!m_rows || !m_rows->IsOpen()) return;
    if (m_policy.linesUnit && LineSelectionPort() != 0) {
        // The answer is trimmed and uppercased, and an empty answer is ignored.
        const std::string answer = txt::MakeUpper(txt::Trim(LinesCommand("lines off")));
        if (answer == "OK" && m_policy.logLinesOffOk) WriteOpvLog("lines off OK\r\n");
        if (!answer.empty() && answer != "OK") {
            const std::string text = "Непонятный ответ \"" + answer + "\"\r\n";
            if (m_policy.stopAnswerToOpvLog)
                WriteOpvLog(text);
            else
                AfxMessageBox(text, MB_OK | MB_ICONSTOP);
        }
    }
    SetRunning(false);
    m_lines->ResetLines();
    // The wait gives the stopped calls' outcomes time to reach the queue, so ApplyCallResults
    // applies them before StopCalls handles what is still marked calling.
    if (m_policy.stopSettleMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_policy.stopSettleMs));
    ApplyCallResults();
    m_rows->StopCalls();
    Refresh(true);
    if (m_policy.jobLog) NotificationJob::AppendStopLines(m_folder, m_tmStart, Clock::Now(), m_rows->RowCount());
}

CNotifyRunEngine::ContinueResult CNotifyRunEngine::Continue() {
    // Continue works only on the job table opened by OpenJob.
    if (!m_report.IsOpen() || m_rows != m_jobRows.get()) return ContinueResult::NotOpen;
    if (m_bRunning) return ContinueResult::AlreadyRunning;
    // Outcomes are applied first, so every row's status is current when restartable rows are
    // chosen.
    ApplyCallResults();
    CFoxTblReport& r = m_report;
    auto restartable = [&] {
        const long st = r.m_Status.GetLng();
        return st == OPOV_STATUS_CALLING || st == OPOV_STATUS_BUSY || st == OPOV_STATUS_NO_ANSWER ||
               st == OPOV_STATUS_STOPPED || st == OPOV_STATUS_WRONG_CODE;
    };
    bool any = false;
    // The first scan stops at the first restartable row.
    for (bool on = r.Rewind(); on && !any; on = r.Next()) any = restartable();
    if (!any) {
        AfxMessageBox("Оповещение окончено!");
        return ContinueResult::NothingToRestart;
    }
    // The unit is asked before any row changes, so a declined continue leaves the job as it was.
    if (m_policy.linesUnit && LineSelectionPort() != 0 && !ConfirmLinesOn(LinesCommand("lines on"))) return ContinueResult::Declined;
    // Each restartable row goes back to the first queue with its status, notified flag and retry
    // counters cleared.
    for (bool on = r.Rewind(); on; on = r.Next()) {
        if (!restartable() || !r.Edit()) continue;
        r.m_Status = 0;
        r.m_Opov_ok = false;
        r.m_Ochered = static_cast<int>(OPOV_QUEUE_FIRST);
        r.m_Cnt_zan = 0;
        r.m_Cnt_na = 0;
        r.m_Cnt_nedo = 0;
        r.m_Cnd_erkod = 0;
        r.Write();
    }
    Recount();
    // The tag is rewound so the next pass starts from the top of the queue order.
    r.m_tagOchered.Rewind();
    m_handOff.SetIdle();
    // The job's own message, not whatever the program played last.
    SetRunning(true);
    LoadMessageSound();
    if (m_policy.jobLog) NotificationJob::AppendContinueLines(m_folder, Clock::Now());
    return ContinueResult::Continued;
}
