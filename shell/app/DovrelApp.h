// Dovrel's application object: start-up and exit of the whole program, the
// sound threads, the serial units, the dialling settings and the operations the
// other parts of the program call (logs, viewer start). The engine-side state
// (devices, queues) is in its base, CEngineApp.
//
// The object is created by main() and installed for the process (App()); the
// window side (frame and registration window) is made by a function the
// program gives it, so that tests can run the start-up without windows.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineApp.h"
#include "engine/LineAutoRecord.h"
#include "engine/serial/ContactUnit.h"
#include "engine/serial/GsmModem.h"
#include "engine/serial/SwitchUnit.h"
#include "shell/app/SoundThreads.h"
#include "shell/tables/FoxTblFinger.h"
#include "shell/tables/FoxTblLines.h"
#include "shell/tables/FoxTblSpeak.h"


class CDovrelApp : public CEngineApp {
public:
    CDovrelApp();
    ~CDovrelApp() override;

    // The start-up steps in order; false when the program must end (the caller
    // then runs ExitInstance, as at a normal exit). A refusal sets the exit code.
    bool InitInstance(const std::vector<std::string>& args);
    // Logs the running time and the stop, then ends the sound threads with
    // bounded waits. Returns the program's exit code: 0, or the start-up
    // refusal's (dovrel_exit).
    int ExitInstance();
    int ExitCode() const { return m_nExitCode; }

    // The start-up check of the tables the program writes (`speak`, `lines`,
    // `devs`, `finger` in "dbfs"): the first that fails is told in one message
    // naming the file and ends the start.
    bool CheckTables();
    // The register `speak` of a data root made by an earlier version (line
    // numbers of two digits) is widened to take lines up to 128, the old files
    // kept beside it; while another program has it open it stays as it is (logged).
    FoxWidenOutcome WidenRegister();
    // What the journal of finished recordings holds from the last run (rows not
    // yet in the register, recording files cut off by a kill) goes into `speak`
    // (CSpeakBacklog); rows that cannot be written yet are queued for the
    // registration window. From here on the journal keeps its file (BacklogPath).
    void WriteSavedRows();
    // The journal's file: beside the register, or in "zvuk" when "dbfs" takes no file.
    static std::string BacklogPath();
    static std::string BacklogFallbackPath();
    // The register's file.
    static std::string RegisterPath();

    // Makes the frame and the registration window (discovering and starting the
    // recorders) and shows the frame maximised; false when that fails.
    std::function<bool()> m_createMainWindow;

    // Running processes whose executable name holds this program's name (itself included).
    int CountInstances() const;
    // The name looked for by CountInstances ("Dovrel"; tests change it).
    std::string m_strInstanceName = "Dovrel";

    // Starts the viewer Palomir on the data root (the one there, else the one
    // beside this program); does not wait. When neither is found or it cannot
    // be started, a message says so. Returns whether it was started.
    bool StartViewer() const;
    // "Обновление программы": opens the page of new versions (setting
    // "UpdatePage") in the desktop's browser and tells the operator which page
    // it is, or that no browser could be started (logged too). Returns whether
    // the browser was started.
    bool OnProgramUpdate() const;

    // The day logs.
    static void WriteLog(const std::string& text);
    static void WriteOpvLog(const std::string& text);
    static void WriteSmsLog(const std::string& text);

    // The line-selection unit ("lines on", "lines off", "lines?"); returns its answer.
    std::string SendSwitchCommand(const std::string& command);
    // Opens and initialises GSM modem 1 or 2.
    bool InitGsmModem(int modem);
    CGsmModem& Modem(int modem) { return modem == 2 ? m_modem2 : m_modem1; }
    CContactUnit& ContactUnit() { return m_contactUnit; }
    CSwitchUnit& SwitchUnit() { return m_switchUnit; }
    // (Re)starts the contact-unit thread on its port; it records the spoken
    // message on line 4 (whatever device object runs that line now).
    void RestartBskThread(HWND wnd);

    // The tables of the whole program, each opened on its first use in the
    // table engine's default folder ("dbfs").
    CFoxTblLines m_tblLines;
    CFoxTblSpeak m_tblSpeak;
    CFoxTblFinger m_tblFinger;

    // The sound threads (none once told to quit at exit).
    CSoundThreads m_soundThreads;
    // The settle pause the sound threads get (tests set 0).
    int m_nSoundSettleMs = 500;

    // Settings read at start-up.
    int m_nAutoStart = 0;             // Автозапуск: 0 none, 1 contact unit, 2 TCP client
    std::string m_strTcpPort = "22335";  // TCP_Port

    // Reads Автозапуск again and the dialling settings (start-up, and after the
    // settings page stores them); the settings are kept by CEngineApp::Dialling().
    void ReadDiallingSettings();
    // The notification settings page was stored: the dialling settings are taken at once.
    void ApplyNotifySettings();
    // The access level from the administrator password in `finger`: a stored
    // password makes a plain user, none (or no record) full access, a table
    // that cannot be read a plain user (CAdminAccess).
    void ReadAccessLevel();

    // "Приложение проработало: ..." for a running time of `seconds`.
    static std::string RunningTimeLogText(int64_t seconds);
    // "В работе: ..." as the about box and the registration window show it.
    static std::string UptimeText(int64_t seconds);

    // Whether start-up got as far as the sound threads (tests).
    bool SoundThreadsStarted() const { return m_soundThreads.Started(); }

private:
    bool Refuse(int exitCode);
    bool CheckDrive();
    bool WriteTestZvuk();
    void StartSoundThreads();
    void StopSoundThreads();

    CSwitchUnit m_switchUnit;
    CGsmModem m_modem1{1};
    CGsmModem m_modem2{2};
    CContactUnit m_contactUnit;
    CLineAutoRecord m_autoRecordLine{*this, 4};
    int m_nExitCode = 0;
};

// The program's exit statuses: 0 after a normal run, otherwise why the start was refused.
namespace dovrel_exit {
constexpr int kOk = 0;
constexpr int kDataRoot = 2;        // the data root cannot be recorded on (drive check)
constexpr int kNoZvuk = 3;          // no "zvuk" folder
constexpr int kNoWriteAccess = 4;   // "zvuk" or a table cannot be written
constexpr int kBadTable = 5;        // a table (or "dbfs") is missing or damaged
constexpr int kAlreadyRunning = 6;  // another instance runs
constexpr int kNoWindow = 7;        // the main window could not be made
}  // namespace dovrel_exit

// The installed application object.
CDovrelApp& App();
void SetApp(CDovrelApp* app);

// Messages of the start-up refusals.
namespace dovrel_text {
extern const char* const kDriveUnknown;
extern const char* const kDriveNoRoot;
extern const char* const kDriveRemovable;
extern const char* const kDriveCdRom;
extern const char* const kDriveRamDisk;
extern const char* const kNoZvuk;
extern const char* const kAlreadyRunning;
extern const char* const kNoViewer;
extern const char* const kUpdateOpening;
extern const char* const kUpdateFailed;
}  // namespace dovrel_text
