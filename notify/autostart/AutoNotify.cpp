// The automatic notification: arming, starts, the run, the re-arm.
#include "notify/autostart/AutoNotify.h"

#include <cstdlib>
#include <filesystem>

#include "engine/lines/PhoneLine.h"
#include "engine/serial/ContactUnit.h"
#include "engine/serial/ThreadBsk739.h"
#include "engine/sound/PukToWav.h"
#include "notify/job/NotificationJob.h"
#include "notify/tables/FoxTblOpovesh.h"
#include "notify/tables/ListFiles.h"
#include "platform/Clock.h"
#include "platform/DataRoot.h"
#include "platform/DayLog.h"
#include "platform/FileSys.h"
#include "platform/PathResolver.h"
#include "platform/Settings.h"
#include "platform/ShellGlobals.h"
#include "platform/Text.h"

namespace {

const char* const kWaiting = "Ожидание автозапуска оповещения";
const char* const kStarting = "Запуск оповещения";
const char* const kStopped = "Автозапуск остановлен";
const char* const kTimeFormat = "%d.%m.%Y  %H:%M";
// A requested list number equal to this value is replaced in Start() by the configured
// "НомерСписка", so a TCP client can ask for the configured list without knowing its number.
constexpr int kListOfConfig = 777;

// A result of 0 makes CreateAutoJob skip the "lines on" command to the line-selection unit.
int LineSelectionPort() { return txt::Atoi(GetProfileString(kSettingsSection, "Перехват_отбор", "0")); }
// Returns 0 when the setting is absent, and Start() answers 0 with the "list not given" message.
int ConfiguredList() { return GetProfileInt(kSettingsSection, "НомерСписка", 0); }
// The number of a list file "SPnnnnnn".
int ListNumber(const std::string& dbfname) { return txt::Atoi(txt::Mid(txt::Trim(dbfname), 2)); }

}  // namespace

// The engine gets the same switch command that CreateAutoJob sends "lines on" through. The waiting
// table is only constructed here; ShowWaitingTable opens it.
CAutoNotify::CAutoNotify(int autoStart, CContactUnit* unit, INotifyLines* lines, SwitchCommandFn switchCommand,
                         CSmsHandOff& handOff)
    : m_nAutoStart(autoStart),
      m_unit(unit),
      m_switch(switchCommand),
      m_engine(RunPolicy::AutoStart(), lines, switchCommand, handOff),
      m_waitingTable("report", UM_DELE | UM_RDONLY | UM_CP866) {
    RunHooks hooks;
    // keepCursor false bumps the showing counter, so the view rebinds and rewinds the table; true
    // only redraws, and the grid stays on its record.
    hooks.refresh = [this](bool keepCursor) {
        if (!keepCursor) ++m_nTableShowing;
        Redraw();
    };
    // The statistics line is rebuilt from the engine's counts, not from `counts`. "Not notified"
    // is total minus notified, so 50 and 42 give 8. Removed rows are not subtracted. `counts`
    // itself goes only to the title.
    hooks.title = [this](const std::string& counts) {
        const JobCounts& c = m_engine.Counts();
        SetStatistics(txt::Format("Статистика. Всего: %ld    Оповещено:%ld   Не оповещено:%ld   Удалено:%ld ", c.total,
                                  c.notified, c.total - c.notified, c.removed));
        if (m_title) m_title(counts);
    };
    // When the engine ends a job, OnJobEnded re-arms the view.
    hooks.ended = [this](const std::string& text) { OnJobEnded(text); };
    m_engine.SetHooks(std::move(hooks));
}

CAutoNotify::~CAutoNotify() = default;

// The period is kept for TimerMs() even when no timer function is set; 0 tells the view to stop
// the timer.
void CAutoNotify::SetTimer(int ms) {
    m_timerMs = ms;
    if (m_timer) m_timer(ms);
}

void CAutoNotify::Redraw() {
    if (m_redraw) m_redraw();
}

// Unlike ShowStatus, which the protocol calls and which never logs, Say writes to the log unless
// told not to.
void CAutoNotify::Say(const std::string& text, bool log) {
    m_status = text;
    m_gridText = text;
    if (log) WriteOpvLog(text);
    Redraw();
}

void CAutoNotify::ShowStatus(const std::string& text) {
    m_status = text;
    m_gridText = text;
    Redraw();
}

// Without a protocol (Автозапуск 1) replies go nowhere.
void CAutoNotify::Reply(const std::string& bytes) {
    if (m_protocol) m_protocol->JobReply(bytes);
}

// A local copy is kept for when there is no protocol; Statistics() prefers the protocol's copy
// when one is set.
void CAutoNotify::SetStatistics(const std::string& text) {
    m_statistics = text;
    if (m_protocol) m_protocol->SetStatistics(text);
}

// Emits one line per non-deleted `opovesh` record: the trimmed name, a tab, and the list number
// right-aligned in six characters, ended by CR. It returns an empty string when the table cannot
// be opened.
std::string CAutoNotify::BuildCatalogue() {
    CFoxTblOpovesh reg;
    std::string out;
    if (!reg.Open()) return out;
    // The loop ends on a failed move as well as on Eof.
    for (bool on = reg.Rewind(); on && !reg.Eof(); on = reg.Next()) {
        if (reg.Deleted()) continue;
        out += txt::Format("%s \t%6d\r", txt::Trim(reg.m_Spisname.GetString()).c_str(),
                           ListNumber(reg.m_Dbfname.GetString()));
    }
    return out;
}

std::string CAutoNotify::Catalogue() { return BuildCatalogue(); }

// Null entries are skipped, and each siren line gets the same a, b and idents.
void CAutoNotify::StartAllSirens(int a, int b, const std::string& idents) {
    for (CPhoneLine* line : m_sirens)
        if (line) line->SirenCommand(a, b, idents);
}

// When both tables are open, the job's table wins. Null means no rows, and the view then shows the
// grid text.
CFoxTblReport* CAutoNotify::ShownTable() {
    if (m_engine.Table().IsOpen()) return &m_engine.Table();
    return m_waitingTable.IsOpen() ? &m_waitingTable : nullptr;
}

// Both tables are closed first, so afterwards ShownTable can return only the waiting table or
// null. The counter bump makes the view rebind even if the same pointer comes back.
void CAutoNotify::ShowWaitingTable() {
    m_engine.Table().Close();
    m_waitingTable.Close();
    ++m_nTableShowing;
    // Opened anew each time, so it shows what the file holds now. Nothing writes it here.
    const std::string file = path::Resolve(g_strDbfsDir + "report.dbf");
    // If the file is missing or fails to open, the table stays closed and the grid shows
    // m_gridText.
    if (fsys::Exists(file) && m_waitingTable.Open(file, UM_DELE | UM_RDONLY | UM_CP866)) m_waitingTable.Rewind();
}

// Clears the start-request flag, so a request raised before arming never starts a job.
void CAutoNotify::Arm() {
    WriteOpvLog("=============== ОЖИДАНИЕ АВТОЗАПУСКА ==========================");
    g_bOpovRunning = 0;
    g_bAutoStartRequest = 0;
    m_nAlarm = 0;
    m_nJobState = 0;
    ShowWaitingTable();
    // Mode 1 needs the contact unit's thread; without it the view is marked idle and the timer
    // stopped, so Tick never polls. Mode 2 starts no timer, because starts arrive through
    // RequestStart. Other values change neither the armed flag nor the texts.
    switch (m_nAutoStart) {
        case 1:
            if (m_unit && m_unit->Thread()) {
                m_status = kWaiting;
                m_gridText = kWaiting;
                g_NotifyIdle = 0;
                m_bArmed = true;
                // The first tick comes after 100 ms; Tick then polls every second in mode 1.
                SetTimer(100);
            } else {
                m_status = "Поток автозапуска НЕ СОЗДАН";
                m_gridText = "Оповещение НЕВОЗМОЖНО. Ошибка конфигурации...";
                g_NotifyIdle = 1;
                m_bArmed = false;
                SetTimer(0);
            }
            break;
        case 2:
            m_status = "Ожидание соединения (TCP)";
            m_gridText = m_status;
            g_NotifyIdle = 0;
            m_bArmed = true;
            break;
        default: break;
    }
    SmsHandOff().SetIdle();
    Redraw();
}

void CAutoNotify::ListenFailed(int port, const std::string& error) {
    // The error text passes through LogSafe before it is shown and logged.
    Say(txt::Format("Порт TCP %d недоступен: %s", port, COpv739Protocol::LogSafe(error).c_str()));
}

// The list number is only stored here; Start(), run by the tick 100 ms later, resolves it.
void CAutoNotify::RequestStart(int listNumber) {
    m_nRequested = listNumber;
    SetStatistics("Запуск оповещения...");
    m_nJobState = 1;
    SetTimer(100);
}

void CAutoNotify::Tick() {
    if (m_bInTick) return;
    // The guard clears the flag on every return path, so the next tick is never blocked.
    struct Guard {
        bool& flag;
        explicit Guard(bool& f) : flag(f) { flag = true; }
        ~Guard() { flag = false; }
    } guard(m_bInTick);
    // Stopped first, so no timeout fires while this tick works; the end of the tick sets the next
    // period.
    SetTimer(0);
    if (m_nJobState == 0 && m_nAutoStart == 1) {
        std::string text;
        if (m_unit && m_unit->Status().TakeChanged(text)) Say(text);
        CThreadBsk739* thread = m_unit ? m_unit->Thread() : nullptr;
        // The alarm text is said at most once every 11 ticks while the thread stays in state 7:
        // said on tick 1, counted down from 10 on ticks 2 to 11, and said again on tick 12.
        if (thread && thread->GetState() == 7) {
            if (m_nAlarm == 0) {
                m_nAlarm = 10;
                Say("АВАРИЯ! контакт на БСК остался замкнут! Оповещение невозможно");
            } else {
                --m_nAlarm;
            }
        }
        // exchange(0) reads and clears the flag in one step, so one request starts one job.
        if (g_bAutoStartRequest.exchange(0)) {
            m_nRequested = 0;
            Say(kStarting);
            m_nJobState = 1;
        }
    }
    // A start taken in this tick runs in the same tick.
    if (m_nJobState == 1) {
        Start();
    } else if (m_nJobState == 2) {
        m_engine.DispatchCalls();
    }
    // In mode 2 with no job the timer stays stopped until RequestStart or StopCurrent sets it
    // again; mode 1 keeps polling every second.
    if (m_nJobState != 0 || m_nAutoStart == 1) SetTimer(1000);
}

void CAutoNotify::Start() {
    // A start counts as the unit's when there is no protocol or no TCP client started it. Then the
    // configured list is used, otherwise the requested one.
    const bool fromUnit = !m_protocol || m_protocol->StartingClient() < 0;
    int list = fromUnit ? ConfiguredList() : m_nRequested;
    if (list == kListOfConfig) list = ConfiguredList();
    // The list is looked for before the job folder is made and "lines on" is sent.
    CFoxTblOpovesh reg;
    bool found = false;
    // List 0 is not looked up. On a match, reg stays on the matching record, and its fields are
    // read further down.
    if (list != 0 && reg.Open()) {
        for (bool on = reg.Rewind(); on && !reg.Eof(); on = reg.Next())
            if (!reg.Deleted() && ListNumber(reg.m_Dbfname.GetString()) == list) {
                found = true;
                break;
            }
    }
    // The state returns to 0; this tick's end sets the timer by mode.
    if (!found) {
        m_nJobState = 0;
        Say(list == 0 ? "Список незадан оповещение невозможно !!!!" : "Список ненайден !!! Оповещение невозможно");
        Reply("ERROR SPISOK NOT FOUND !!!\r");
        return;
    }
    // A result of 2 (the odd or missing answer of the selection unit) still goes on with the job.
    if (CreateAutoJob() < 1) {
        m_nJobState = 0;
        Say("Оповещение запускается не чаще 1 раза в минуту !");
        Reply("ERROR OPOV739_TIMEOUT\r");
        return;
    }
    // CreateAutoJob has just put the new folder in the global.
    const std::string folder = g_strJobFolder;
    m_status = kStarting;
    m_tmNoted = Clock::Now();
    // This 14-digit stamp names the converted recording and appears in the report text.
    const std::string stamp = Clock::Format("%Y%m%d%H%M%S", m_tmNoted);

    // The message: the contact unit's fresh recording, an uploaded one, or the list's own.
    const std::string listMessage = txt::Trim(reg.m_Filename.GetString());
    std::string source;
    // The unit's recording is used only for a mode 1 start by the unit. It needs a fresh message,
    // a path for "<stamp>.wav" and a successful conversion; any failure is logged and falls back
    // to the list's file.
    if (m_nAutoStart == 1 && fromUnit) {
        std::string converted;
        if (CThreadBsk739::HasFreshMessage() &&
            listfiles::MessageFilePath(g_strRootDir, stamp + ".wav", converted) &&
            ExportPukToWav(1, CThreadBsk739::MessageFile(), converted)) {
            source = converted;
        } else {
            WriteOpvLog("Нет нового сообщения с БСК, используется файл списка " + listMessage);
        }
    } else if (m_protocol && m_protocol->TakeUpload()) {
        source = m_protocol->UploadPath();
    }
    // If the list's file cannot be resolved either, source stays empty and no sound is copied.
    if (source.empty() && !listfiles::MessageFilePath(g_strRootDir, listMessage, source)) source.clear();

    JobSettings settings;
    // The SMS text and its second form both get the same trimmed text.
    settings.sendSms = reg.m_Smssend.GetLng() != 0;
    if (settings.sendSms) settings.smsText = settings.smsTextEng = txt::Trim(reg.m_Smstext.GetString());
    const std::string spisname = txt::Trim(reg.m_Spisname.GetString());
    // The report table is named after the list: list 123 gives "SP000123". The name is read above
    // because reg is closed next.
    NotificationJob::CreateReportTable(folder, txt::Format("SP%06d", list), reg.m_Vip_first.GetLng() != 0, settings);
    reg.Close();
    // From here on, each tick dispatches calls.
    m_nJobState = 2;
    WriteOpvLog(m_status);
    // A missing message leaves no samples: each pass that reaches a row says so.
    if (!source.empty()) fsys::CopyFile(source, NotificationJob::SoundPath(folder), false);
    {
        // The old report text is removed, so AppendText starts a new file.
        std::filesystem::remove(NotificationJob::ReportTextPath(folder));
        NotificationJob::AppendText(folder, "Список оповещения: " + spisname + "\r\n" + "Звуковой файл: " + stamp +
                                                ".wav\r\n" + "Время запуска оповещения  : " +
                                                Clock::Format(kTimeFormat, Clock::Now()) + " \r\n");
    }
    // The job's table is opened, then the counter bumped, so the next redraw binds the grid to it
    // from its first record.
    m_engine.OpenJob(folder);
    ++m_nTableShowing;
    m_engine.Begin(false);
    // Leaving the armed state enables "Остановить текущее оповещение" through CanStopCurrent().
    m_bArmed = false;
    Redraw();
    Reply("OK OPOV739_START\r");
}

// Jobs get one folder per minute. An existing empty folder is removed and made again; a non-empty
// one cannot be removed, so a second start within the same minute returns 0.
int CAutoNotify::CreateAutoJob() {
    const std::string folder = NotificationJob::FolderFor(Clock::Now());
    std::error_code ec;
    if (fsys::Exists(folder) && !std::filesystem::remove(folder, ec)) {
        // The folder of this minute holds a job.
        Say("Оповещение уже создано !... Невозможно запустить оповещение...");
        return 0;
    }
    // A failed creation gets the same message and result as an occupied folder.
    if (!fsys::CreateDirectory(folder)) {
        Say("Оповещение уже создано !... Невозможно запустить оповещение...");
        return 0;
    }
    g_strJobFolder = folder;
    // In SMS-only mode or with no selection port the folder is enough, and no command is sent.
    if (g_bSmsOnly || LineSelectionPort() == 0) return 1;
    const std::string raw = m_switch ? m_switch("lines on") : std::string();
    // The answer is trimmed and upper-cased, so " ok\r\n" counts as OK.
    const std::string answer = txt::MakeUpper(txt::Trim(raw));
    if (answer == "OK") return 1;
    // No switch command set gives an empty answer, and the job goes on with result 2.
    if (answer.empty()) {
        Say("нет ответа блока отбора... Продолжаем оповещение...");
    } else {
        Say("Непонятный ответ блока отбора " + COpv739Protocol::LogSafe(raw) + "\"\r\nПродолжаем оповещение...");
    }
    return 2;
}

// Runs from the engine's ended hook. The starting client is cleared at the end, so the next start
// decides anew whether it came from the unit.
void CAutoNotify::OnJobEnded(const std::string& text) {
    m_bArmed = true;
    if (m_title) m_title(text);
    m_status = text;
    WriteOpvLog(text);
    m_nJobState = 0;
    m_gridText = kWaiting;
    m_nAlarm = 0;
    ShowWaitingTable();
    Redraw();
    Reply("OK OPOV739_END\r");
    if (m_protocol) m_protocol->ClearStartingClient();
}

void CAutoNotify::StopCurrent() {
    SetTimer(0);
    // The engine is stopped only while a job runs; a start not yet taken (state 1) is simply
    // dropped.
    if (m_nJobState == 2) {
        m_engine.Stop();
        m_gridText = kWaiting;  // shown when there is no table to show
    }
    g_bOpovRunning = 0;
    m_bArmed = true;
    m_nJobState = 0;
    ShowWaitingTable();
    Redraw();
    Reply("OK OPOV739_STOP\r");
    if (m_protocol) m_protocol->ClearStartingClient();
    // The timer restarts whatever the mode; in mode 2 that tick finds state 0 and leaves the timer
    // stopped.
    SetTimer(100);
}

void CAutoNotify::StopAutoStart() {
    // StopCurrent sends its stop reply and sets a 100 ms timer; both are undone here by cancelling
    // the timer and marking the view idle, as in a failed arm.
    StopCurrent();
    SetTimer(0);
    g_NotifyIdle = 1;
    g_bOpovRunning = 0;
    m_bArmed = false;
    // Nothing waits for a start any more (no contact unit, no TCP server) until the view is shown again.
    Say(kStopped);
}
