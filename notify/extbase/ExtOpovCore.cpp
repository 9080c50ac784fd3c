// The external-base view's logic: the control record, the run, the commands.
#include "notify/extbase/ExtOpovCore.h"

#include <fstream>

#include "notify/extbase/ExtBasePaths.h"
#include "notify/job/NotifyProgram.h"
#include "platform/Clock.h"
#include "platform/DayLog.h"
#include "platform/Settings.h"
#include "platform/ShellGlobals.h"
#include "platform/Text.h"

using namespace extbase;

namespace {

// A missing command falls back to the program's line-selection unit, so the function returned here
// is never empty.
SwitchCommandFn OrProgram(SwitchCommandFn fn) {
    if (fn) return fn;
    return [](const std::string& c) { return SendProgramSwitchCommand(c); };
}

// Any non-zero number in "Перехват_отбор" means a line-selection unit is configured, and
// OnContinue then sends it "lines on"; the default "0" means none.
bool LinesUnitConfigured() { return txt::Atoi(GetProfileString(kSettingsSection, "Перехват_отбор", "0")) != 0; }

// Example: 545 minutes gives "09:05".
std::string Hhmm(int minutes) { return txt::Format("%02d:%02d", minutes / 60, minutes % 60); }

}  // namespace

// `m_switch` is declared before `m_engine` in the class, so it is built first and the engine
// receives the ready function. The first hook redraws the grid; the third marks the run's end.
CExtOpovCore::CExtOpovCore(INotifyLines* lines, SwitchCommandFn switchCommand)
    : m_switch(OrProgram(std::move(switchCommand))), m_engine(RunPolicy::ExtBase(), lines, m_switch) {
    m_engine.SetHooks({[this](bool) { Refresh(); }, nullptr,
                       [this](const std::string&) {
                           // The run's end: every row done, both modems idle.
                           m_nState = EXT_VIEW_FINISHED;
                           g_NotifyIdle = 1;
                       },
                       nullptr});
}

CExtOpovCore::~CExtOpovCore() {
    if (m_engine.Running()) m_engine.Stop();
}

// The empty base is shown and handed to the engine before the control table opens, so the view has
// rows even when this returns false.
bool CExtOpovCore::Open() {
    ShowZero();
    m_engine.OpenRows(m_rows);
    m_nState = EXT_VIEW_RELEASED;
    return m_control.Open(ControlPath(), UM_RDWR);
}

void CExtOpovCore::ShowZero() { m_rows.OpenShown(ZeroBasePath()); }

void CExtOpovCore::Refresh() {
    if (onRefresh) onRefresh();
}

void CExtOpovCore::SetCaption(const std::string& text) {
    m_strCaption = text;
    if (onCaption) onCaption(text);
}

std::string CExtOpovCore::Command(const std::string& command) { return m_switch ? m_switch(command) : std::string(); }

bool CExtOpovCore::IsScheduleOpen() {
    const LocalTime now = Clock::NowLocal();
    // The week is mapped to Monday 1 through Sunday 7, and the time to minutes after midnight.
    // Example: Sunday at 14:30 gives weekday 7 and minute 870.
    const int weekday = now.dayOfWeek == 0 ? 7 : now.dayOfWeek;  // 1 Monday .. 7 Sunday
    return extbase::IsScheduleOpen(m_control.Work(weekday).GetString(), now.hour * 60 + now.minute);
}

void CExtOpovCore::Tick() {
    // While halted, not even the poll runs, so the tick counter and state are not written back.
    if (m_bHalted || !m_control.IsOpen()) return;
    if (PollControlRecord()) m_engine.DispatchCalls();
}

// Nothing happens when record 1 cannot be reached, not even the tick count.
bool CExtOpovCore::PollControlRecord() {
    if (!m_control.Goto(1)) return false;
    bool calls = false;
    const bool busy = m_control.m_B_us.GetLng() != 0;
    const bool start = m_control.m_Start.GetLng() != 0;
    if (busy) {
        switch (m_nState) {
            case EXT_VIEW_RELEASED: {
                SetCaption(StateText(EXT_VIEW_RELEASED));
                if (!start) break;
                const std::string name = txt::Trim(m_control.m_Name.GetString());
                std::string path;
                // A name from outside becomes a path only as a plain name inside "DBFS".
                if (name.empty() || !BasePath(name, path) || !m_rows.OpenBase(path)) {
                    if (!name.empty()) ShowZero();
                    m_nState = EXT_VIEW_NO_BASE;
                    break;
                }
                // The engine gets the new rows before OnContinue resumes it, so the resumed run
                // goes over this base, and calls start on this same tick.
                g_NotifyIdle = 0;
                m_engine.OpenRows(m_rows);
                m_nState = EXT_VIEW_RUNNING;
                OnContinue();
                m_nTick = 0;
                calls = true;
                Refresh();
                break;
            }
            case EXT_VIEW_NO_BASE: SetCaption(StateText(EXT_VIEW_NO_BASE)); break;
            // A view stopped by the flag resumes when `start` is set again. Calls are placed from
            // the next tick on, once the running state checks the flag and the schedule.
            case EXT_VIEW_STOPPED_FLAG:
                SetCaption(StateText(EXT_VIEW_STOPPED_FLAG));
                if (start) {
                    OnContinue();
                    m_nState = EXT_VIEW_RUNNING;
                    m_nTick = 0;
                }
                break;
            // This state resumes as soon as the schedule opens, whatever `start` holds; the
            // running state then checks `start` on the next tick.
            case EXT_VIEW_STOPPED_SCHEDULE:
                SetCaption(StateText(EXT_VIEW_STOPPED_SCHEDULE));
                if (IsScheduleOpen()) {
                    OnContinue();
                    m_nState = EXT_VIEW_RUNNING;
                    m_nTick = 0;
                }
                break;
            case EXT_VIEW_FINISHED: SetCaption(StateText(EXT_VIEW_FINISHED)); break;
            case EXT_VIEW_RUNNING:
                // A cleared `start` wins over the schedule.
                if (!start) {
                    OnStop();
                    m_nState = EXT_VIEW_STOPPED_FLAG;
                    m_nTick = 0;
                } else if (IsScheduleOpen()) {
                    calls = true;
                    SetCaption(StateText(EXT_VIEW_RUNNING));
                } else {
                    OnStop();
                    m_nState = EXT_VIEW_STOPPED_SCHEDULE;
                    m_nTick = 0;
                }
                break;
            default: break;
        }
    } else if (m_nState != EXT_VIEW_RELEASED) {
        OnStop();
        ShowZero();
        Refresh();
        m_nState = EXT_VIEW_RELEASED;
    }
    // Every poll that reached record 1 writes the counter and the current state back into
    // `trn_num` and `status`.
    ++m_nTick;
    if (m_control.Goto(1) && m_control.Edit()) {
        m_control.m_Trn_num = m_nTick;
        m_control.m_Status = m_nState;
        m_control.Write();
    }
    return calls;
}

void CExtOpovCore::OnContinue() {
    if (LinesUnitConfigured()) {
        const std::string answer = txt::MakeUpper(txt::Trim(Command("lines on")));
        // An empty or unexpected answer is only logged; the run resumes either way.
        if (answer.empty())
            WriteOpvLog("нет ответа блока отбора... Продолжаем оповещение...");
        else if (answer != "OK")
            WriteOpvLog("Непонятный ответ блока отбора " + answer + "\"\r\nПродолжаем оповещение...");
    }
    m_engine.Resume();
    g_NotifyIdle = 0;
}

void CExtOpovCore::OnStop() {
    // The engine is stopped only when a base is open, but the idle flag and the redraw happen
    // every time.
    if (m_rows.IsOpen()) m_engine.Stop();
    g_NotifyIdle = 1;
    Refresh();
}

void CExtOpovCore::OnStopOpov() {
    OnStop();
    // Tick does nothing from now on until Import or Renotify clears the hold.
    m_bHalted = true;
}

void CExtOpovCore::SetFlag(CFoxField& field, bool on) {
    if (!m_control.Goto(1) || !m_control.Edit()) return;
    field = on;
    m_control.Write();
}

std::string CExtOpovCore::StateReport() {
    if (!m_control.Goto(1)) return std::string();
    const int status = static_cast<int>(m_control.m_Status.GetLng());
    std::string schedule = "\r\n Расписание работы\r\n";
    const char* const days[] = {"пн", "вт", "ср", "чт", "пт", "сб", "вс"};
    for (int d = 1; d <= 7; ++d) schedule += std::string(days[d - 1]) + "   " + m_control.Work(d).GetString() + "\r\n";
    return txt::Format(
        "Текущее состояние базы START\r\n\r\nСостояние  \"%s\"\r\nName  \t%s\r\nB_US    \t\t%d\r\nSTART  \t\t%d\r\nTRN_NUM  "
        "\t%d\r\n%s",
        StateText(status).c_str(), m_control.m_Name.GetString().c_str(), m_control.m_B_us.GetLng() ? 1 : 0,
        m_control.m_Start.GetLng() ? 1 : 0, static_cast<int>(m_control.m_Trn_num.GetLng()), schedule.c_str());
}

ExtImportResult CExtOpovCore::Import(const std::string& textFile, bool dosCode) {
    ExtImportResult result;
    {
        // A file that cannot be read changes nothing: the running base goes on.
        std::ifstream probe(textFile, std::ios::binary);
        if (!probe) return result;
    }
    // The run stops and the base closes before the new base is written. Setting the name, `b_us`
    // and `start` with the state released lets the next poll open the new base through the
    // released case.
    OnStop();
    m_rows.Close();
    result = ImportExtBase(textFile, Clock::Now(), dosCode);
    ShowZero();
    Refresh();
    if (result.outcome == ExtImportResult::Imported && m_control.Goto(1) && m_control.Edit()) {
        m_control.m_Name = result.name;
        m_control.m_B_us = true;
        m_control.m_Start = true;
        m_control.Write();
    }
    m_nState = EXT_VIEW_RELEASED;
    m_bHalted = false;
    return result;
}

std::string CExtOpovCore::MakeReport() {
    if (!m_control.Goto(1)) return std::string();
    return MakeExtReport(txt::Trim(m_control.m_Name.GetString()));
}

// Only rows left calling, busy, unanswered or stopped are reset: counters, status, queue, success
// flag and time go to zero. Notified, hung-up and never-dialled rows keep their results.
bool CExtOpovCore::Renotify() {
    if (!m_control.Goto(1)) return false;
    std::string path;
    if (!BasePath(txt::Trim(m_control.m_Name.GetString()), path)) return false;
    int reset = 0;
    {
        // This separate table's scope ends before OpenBase opens the same file for the run.
        CFoxTblExtopv other;
        if (!other.Open(path, UM_DELE | UM_RDWR)) return false;
        for (bool on = other.Rewind(); on; on = other.Next()) {
            const long st = other.m_Opv_st.GetLng();
            if (other.Deleted() || !(st == EXT_STATUS_CALLING || st == EXT_STATUS_BUSY || st == EXT_STATUS_NO_ANSWER ||
                                     st == EXT_STATUS_STOPPED))
                continue;
            if (!other.Edit()) continue;
            other.m_Opv_zan = 0;
            other.m_Opv_na = 0;
            other.m_Opv_st = 0;
            other.m_Opv_och = 0;
            other.m_Opv_ok = false;
            other.m_Opv_tim = 0L;
            if (other.Write()) ++reset;
        }
    }
    // When no row was reset, the view and the run stay as they were.
    if (reset == 0) return false;
    // The run goes over the base the record names, even when the view showed the empty one.
    if (!m_rows.OpenBase(path)) return false;
    m_engine.OpenRows(m_rows);
    Refresh();
    OnContinue();
    // The control flags are not touched here, so a later poll with `start` or `b_us` cleared stops
    // this run as usual.
    m_nState = EXT_VIEW_RUNNING;
    m_bHalted = false;
    return true;
}

std::array<DayWindow, 7> CExtOpovCore::Schedule() {
    std::array<DayWindow, 7> days{};
    if (!m_control.Goto(1)) return days;
    // Index 0 reads `Work(1)` (Monday); a day that does not parse becomes an empty window.
    for (int d = 0; d < 7; ++d)
        if (!ParseDayWindow(m_control.Work(d + 1).GetString(), days[d])) days[d] = DayWindow();
    return days;
}

bool CExtOpovCore::WriteSchedule(const std::array<DayWindow, 7>& days) {
    if (!m_control.Goto(1) || !m_control.Edit()) return false;
    // Example: from 480 and to 1080 give "08:00-18:00". The result is whether the record was
    // written.
    for (int d = 0; d < 7; ++d) m_control.Work(d + 1) = Hhmm(days[d].from) + "-" + Hhmm(days[d].to);
    return m_control.Write();
}
