/*
 * Runs the recorder program's start and stop. InitInstance checks in order the data root's drive,
 * the zvuk folder, the number of running copies and the tables. It then writes saved register
 * rows, starts the sound threads, reads settings, creates the window and sets the access level;
 * each refusal stores an exit code through Refuse and returns false. ExitInstance logs the running
 * time, detaches the SMS hand-off, stops the sound threads and returns that exit code. App gives
 * the object set with SetApp, or a default one when none is set.
 */
#include "shell/app/DovrelApp.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>

#include "engine/sound/PlayNormSound.h"
#include "engine/sound/PlayPukSound.h"
#include "engine/sound/PlaySound.h"
#include "engine/sound/RecordSound.h"
#include "engine/sound/WriteSoundFile.h"
#include "fox/Fox.h"
#include "notify/run/SmsFeed.h"
#include "notify/voice/PleerCore.h"
#include "platform/Clock.h"
#include "platform/DataRoot.h"
#include "platform/DayLog.h"
#include "platform/FileSys.h"
#include "platform/MessageService.h"
#include "platform/PathResolver.h"
#include "platform/Process.h"
#include "platform/Settings.h"
#include "platform/ShellGlobals.h"
#include "platform/Text.h"
#include "shell/admin/AdminAccess.h"
#include "shell/tables/FoxErrorCatcher.h"
#include "shell/tables/FoxTblDevs.h"
#include "shell/tables/SpeakBacklog.h"
#include "shell/tables/TableCheck.h"
#include "shell/tables/TableFaults.h"

namespace dovrel_text {
const char* const kDriveUnknown = "The drive type cannot be determined.";
const char* const kDriveNoRoot =
    "The root path is invalid; for example, there is no volume is mounted at the path. ";
const char* const kDriveRemovable =
    "The drive has removable media; for example, a floppy drive or flash card reader. ";
const char* const kDriveCdRom = "The drive is a CD-ROM drive. ";
const char* const kDriveRamDisk = "The drive is a RAM disk. ";
const char* const kNoZvuk = "Отсутствует дирктория ZVUK.\r\nРабота невозможна.";
const char* const kAlreadyRunning = "Приложение уже запущено !!!";
const char* const kNoViewer = "Программа просмотра Palomir не найдена:\r\n%s\r\n%s";
const char* const kUpdateOpening =
    "Страница новых версий программы открывается в браузере:\r\n%s\r\n"
    "Если браузер не откроется, откройте этот адрес сами.";
const char* const kUpdateFailed =
    "Браузер не запускается (%s).\r\nСтраница новых версий программы:\r\n%s\r\nОткройте этот адрес сами.";
}  // namespace dovrel_text

namespace {

std::atomic<CDovrelApp*> g_app{nullptr};

}  // namespace

// Before SetApp, or after it is given null, callers get one function-local default object instead
// of a null reference.
CDovrelApp& App() {
    CDovrelApp* app = g_app.load();
    if (!app) {
        static CDovrelApp fallback;
        return fallback;
    }
    return *app;
}

// The engine is given the same object, so both refer to one application.
void SetApp(CDovrelApp* app) {
    g_app = app;
    SetEngineApp(app);
}

CDovrelApp::CDovrelApp() : m_switchUnit(CSwitchUnit::Program::Recorder) {}

// Stopping here as well covers an object destroyed without ExitInstance having run.
CDovrelApp::~CDovrelApp() { StopSoundThreads(); }

void CDovrelApp::WriteLog(const std::string& text) { WriteAppLog(text); }
void CDovrelApp::WriteOpvLog(const std::string& text) { ::WriteOpvLog(text); }
void CDovrelApp::WriteSmsLog(const std::string& text) { ::WriteSmsLog(text); }

std::string CDovrelApp::RunningTimeLogText(int64_t s) { return "Приложение проработало: " + txt::RunningTime(s); }

std::string CDovrelApp::UptimeText(int64_t s) { return "В работе: " + txt::RunningTime(s); }

int CDovrelApp::CountInstances() const { return proc::CountProcesses(m_strInstanceName); }

bool CDovrelApp::StartViewer() const {
    std::string root = g_strRootDir;
    // The viewer gets the root without its trailing separator: "/data/" is passed as "/data".
    if (!root.empty() && (root.back() == '\\' || root.back() == '/')) root.pop_back();
    // The viewer of the data root when it has one, otherwise the one installed beside this program.
    const std::string inRoot = path::Resolve(g_strRootDir + "Palomir");
    const std::string beside = proc::SelfExeDir() + "Palomir";
    // The root's copy wins when it is a regular file; when the launch fails, the message names
    // both places tried.
    const std::string exe = fsys::IsRegularFile(inRoot) ? inRoot : beside;
    if (!fsys::IsRegularFile(exe) || !proc::Launch(exe, {root})) {
        const std::string text = txt::Format(dovrel_text::kNoViewer, inRoot.c_str(), beside.c_str());
        WriteLog(text);
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

bool CDovrelApp::OnProgramUpdate() const {
    const std::string page = GetProfileString(kSettingsSection, "UpdatePage", "https://example.org/updates");
    std::string error;
    if (!proc::OpenWithDesktop(page, &error)) {
        const std::string text = txt::Format(dovrel_text::kUpdateFailed, error.c_str(), page.c_str());
        WriteLog(text);
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    AfxMessageBox(txt::Format(dovrel_text::kUpdateOpening, page.c_str()), MB_OK | MB_ICONINFORMATION);
    return true;
}

std::string CDovrelApp::SendSwitchCommand(const std::string& command) {
    return m_switchUnit.SendSwitchCommand(command);
}

bool CDovrelApp::InitGsmModem(int modem) { return Modem(modem).InitGsmModem(); }

void CDovrelApp::RestartBskThread(HWND wnd) { m_contactUnit.RestartBskThread(wnd, &m_autoRecordLine); }

// Stores the exit code and returns false, so a refusing step needs one return statement.
bool CDovrelApp::Refuse(int exitCode) {
    m_nExitCode = exitCode;
    return false;
}

bool CDovrelApp::CheckDrive() {
    // The program starts as view-only. Only a fixed drive makes it writable, a network drive runs
    // on in view-only mode, and every other drive type refuses the start with a message naming it.
    g_ViewOnly = 1;
    const char* refusal = nullptr;
    switch (fsys::GetDriveType(g_strRootDir)) {
    case fsys::DRIVE_FIXED: g_ViewOnly = 0; return true;
    case fsys::DRIVE_REMOTE: return true;
    case fsys::DRIVE_NO_ROOT_DIR: refusal = dovrel_text::kDriveNoRoot; break;
    case fsys::DRIVE_REMOVABLE: refusal = dovrel_text::kDriveRemovable; break;
    case fsys::DRIVE_CDROM: refusal = dovrel_text::kDriveCdRom; break;
    case fsys::DRIVE_RAMDISK: refusal = dovrel_text::kDriveRamDisk; break;
    default: refusal = dovrel_text::kDriveUnknown; break;
    }
    AfxMessageBox(refusal, MB_OK);
    return Refuse(dovrel_exit::kDataRoot);
}

bool CDovrelApp::WriteTestZvuk() {
    if (!ZvukWritable()) {
        // errno is taken at once, before the message box can change it. A missing folder or a path
        // part that is not a folder gives kNoZvuk; any other failure gives kNoWriteAccess.
        const int err = errno;
        AfxMessageBox(dovrel_text::kNoZvuk, MB_OK);
        return Refuse(err == ENOENT || err == ENOTDIR ? dovrel_exit::kNoZvuk : dovrel_exit::kNoWriteAccess);
    }
    return true;
}

// The puk file player is chosen, with m_nSoundSettleMs passed on.
void CDovrelApp::StartSoundThreads() { m_soundThreads.Start(CSoundThreads::FilePlayer::Puk, m_nSoundSettleMs); }

void CDovrelApp::StopSoundThreads() { m_soundThreads.Stop(CSoundThreads::DovrelQuitOrder()); }

bool CDovrelApp::InitInstance(const std::vector<std::string>& args) {
    // The code stays kOk unless a later step refuses.
    m_nExitCode = dovrel_exit::kOk;
    // 1. Globals.
    g_NotifyIdle = 1;
    g_bListsChanged = 1;
    g_SpyLine = 0;
    g_MenuLine = 0;
    g_tmStart = Clock::Now();
    g_bSmsOnly = 0;

    // 4. Data root: the argument (given a trailing separator when it lacks one),
    // otherwise the current folder.
    SetDataRootFromArgs(args);

    // 5. Start lines.
    WriteLog("+++++++++++++++++++++++++++++++++++++");
    WriteLog("Приложение запущено ");

    // 6. Drive of the data root.
    if (!CheckDrive()) return false;

    // 7-8. Folders and the write test.
    g_bOpovRunning = 0;
    if (!WriteTestZvuk()) return false;

    // 9. The table engine's default folder is the dbfs folder.
    FoxSetDefault(g_strDbfsDir);
    g_CleaningActive = 0;

    // 10. One instance.
    if (CountInstances() >= 2) {
        AfxMessageBox(dovrel_text::kAlreadyRunning, MB_OK | MB_ICONERROR);
        return Refuse(dovrel_exit::kAlreadyRunning);
    }

    // The tables the program writes are usable, and rows saved at the last exit
    // are written into the register.
    if (!CheckTables()) return false;
    // In view-only mode the register is neither widened nor written, and the tables were checked
    // for reading only.
    if (!g_ViewOnly) {
        // A register of an earlier version takes line numbers of three digits
        // first, then it gets every row the journal holds (a crash's included).
        WidenRegister();
        WriteSavedRows();
    }

    // 11. Sound threads.
    StartSoundThreads();

    // 12-14. Settings, the line-selection unit, the GSM modems.
    std::string lineSelection = GetProfileString(kSettingsSection, "Перехват_отбор", "0");
    // Autostart is read again in ReadDiallingSettings with default 1, and that later read sets its
    // value after start.
    m_nAutoStart = GetProfileInt(kSettingsSection, "Автозапуск", 0);
    m_strTcpPort = GetProfileString(kSettingsSection, "TCP_Port", "22335");
    // A nonzero line-selection setting sends "lines off" to the switch unit.
    if (txt::Atoi(lineSelection) != 0) SendSwitchCommand("lines off");
    if (txt::Atoi(GetProfileString(kSettingsSection, "GSM_SMS_1", "0")) != 0) InitGsmModem(1);
    if (txt::Atoi(GetProfileString(kSettingsSection, "GSM_SMS_2", "0")) != 0) InitGsmModem(2);
    // The run front ends hand their SMS to the modems' threads (null while a modem is not set up).
    SmsHandOff().SetModems([this](int modem) { return Modem(modem).Thread(); });

    // 15-16. The frame and the registration window (recorders discovered and started).
    if (m_createMainWindow && !m_createMainWindow()) return Refuse(dovrel_exit::kNoWindow);

    // 17. Dialling settings.
    ReadDiallingSettings();

    // 18. Access level.
    ReadAccessLevel();
    return true;
}

// A temporary CAdminAccess without an ask function is enough, since the start level asks for no
// password.
void CDovrelApp::ReadAccessLevel() { CAdminAccess(m_tblFinger).ReadStartLevel(); }

void CDovrelApp::ApplyNotifySettings() { SetDialling(DiallingSettings::ReadFromProfile()); }

void CDovrelApp::ReadDiallingSettings() {
    m_nAutoStart = GetProfileInt(kSettingsSection, "Автозапуск", 1);
    SetDialling(DiallingSettings::ReadFromProfile());
}

int CDovrelApp::ExitInstance() {
    // The running time is the current time minus the start time set in InitInstance.
    WriteLog(RunningTimeLogText(Clock::Now() - g_tmStart));
    WriteLog("Приложение остановлено");
    // The modem lookup that holds this is dropped before the threads stop.
    SmsHandOff().SetModems({});
    StopSoundThreads();
    // kOk unless a step of InitInstance refused.
    return m_nExitCode;
}

bool CDovrelApp::CheckTables() {
    const bool writable = g_ViewOnly == 0;
    auto refuse = [this](const CTableCheck::Result& r) {
        WriteLog(r.message);
        AfxMessageBox(r.message, MB_OK | MB_ICONERROR);
        // Only a lack of access gives kNoWriteAccess; a missing folder or any other table problem
        // gives kBadTable.
        return Refuse(r.problem == CTableCheck::Problem::NoAccess ? dovrel_exit::kNoWriteAccess
                                                                  : dovrel_exit::kBadTable);
    };
    const std::string folder = path::Resolve(g_strDbfsDir);
    if (!fsys::IsDirectory(folder)) {
        CTableCheck::Result r;
        r.problem = CTableCheck::Problem::Missing;
        r.file = folder;
        r.message = txt::Format("Отсутствует директория DBFS: %s\r\nРабота невозможна.", folder.c_str());
        return refuse(r);
    }
    CFoxTblSpeak speak;
    CFoxTblLines lines;
    CFoxTblDevs devs;
    CFoxTblFinger finger;
    for (CFoxTable* table : std::initializer_list<CFoxTable*>{&speak, &lines, &devs, &finger}) {
        // The name is appended to g_strDbfsDir directly, so that folder carries its trailing
        // separator. The four tables are checked in this order, and the first problem stops the
        // start.
        const std::string file = path::Resolve(g_strDbfsDir + table->DeclaredName() + ".dbf");
        const CTableCheck::Result r = CTableCheck::Check(*table, file, writable);
        if (r.problem != CTableCheck::Problem::None) return refuse(r);
    }
    return true;
}

// The file in the dbfs folder is tried first, the one in the zvuk folder second.
std::string CDovrelApp::BacklogPath() { return path::Join(path::Resolve(g_strDbfsDir), CSpeakBacklog::kFileName); }

std::string CDovrelApp::BacklogFallbackPath() {
    return path::Join(path::Resolve(g_strZvukDir), CSpeakBacklog::kFileName);
}

std::string CDovrelApp::RegisterPath() { return path::Resolve(g_strDbfsDir + "speak.dbf"); }

FoxWidenOutcome CDovrelApp::WidenRegister() {
    const std::string file = RegisterPath();
    // Only Widened and InUse are logged; every outcome is returned to the caller.
    const FoxWidenOutcome out = CFoxTblSpeak::WidenLineNumbers(file);
    if (out.result == FoxWiden::Widened)
        WriteLog(txt::Format("Реестр %s принимает линии до %d; прежний реестр сохранён в %s", file.c_str(),
                             kMaxLineNumber, out.backup.c_str()));
    else if (out.result == FoxWiden::InUse)
        WriteLog(txt::Format("Реестр %s открыт другой программой: записи линий выше 99 ждут, пока его можно будет "
                             "расширить",
                             file.c_str()));
    return out;
}

void CDovrelApp::WriteSavedRows() {
    const std::string zvuk = path::Resolve(g_strZvukDir);
    const std::vector<std::string> files{BacklogPath(), BacklogFallbackPath()};
    std::vector<CBaseRec> left;
    for (const std::string& file : files) {
        if (!fsys::IsRegularFile(file)) continue;
        // Each file gets its own table object and error catcher, so the engine errors logged below
        // belong to that file alone.
        CFoxTblSpeak speak;
        CFoxErrorCatcher catcher;
        const CSpeakBacklog::Replayed r = CSpeakBacklog::Replay(speak, file, zvuk);
        // On the disk before the journal lets the rows go.
        speak.Flush();
        speak.Close();
        for (const std::string& cut : r.cut)
            WriteLog("Запись " + cut + " прервана при остановке программы: закрыта и внесена в реестр");
        if (r.written > 0)
            WriteLog(txt::Format("Записано в реестр %d сохранённых записей из %s", r.written, file.c_str()));
        for (const std::string& box : catcher.Errors())
            WriteLog(CTableFaults::NoticeText(CFoxErrorCatcher::FileOf(box), CFoxErrorCatcher::ReasonOf(box)));
        if (!r.left.empty())
            WriteLog(txt::Format("Не записано в реестр %d сохранённых записей из %s: они ждут в журнале",
                                 static_cast<int>(r.left.size()), file.c_str()));
        // Rows left over from both files are gathered and handed on together.
        left.insert(left.end(), r.left.begin(), r.left.end());
    }
    // From here the journal keeps what still waits, and the registration window writes it.
    for (CBaseRec& row : left) m_arrBaseRec.Push(std::move(row));
    // The journal is given both file paths, dbfs first, and then settles against m_arrBaseRec
    // holding the gathered rows.
    Journal().SetFiles(files);
    Journal().Settle(m_arrBaseRec);
}
