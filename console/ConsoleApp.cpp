/*
 * Runs the console's start-up and shutdown. InitInstance records the start time and sets the data
 * root from the arguments, then logs the start. It stops with an exit code at the first failing
 * check: no write access to "zvuk", or another running instance. Only after both checks pass does
 * it start the sound threads. ExitInstance logs the running time counted from the same m_tStart,
 * stops the sound threads in the console's quit order and returns whatever code InitInstance left.
 */
#include "console/ConsoleApp.h"

#include "fox/Fox.h"
#include "platform/Clock.h"
#include "platform/DataRoot.h"
#include "platform/DayLog.h"
#include "platform/MessageService.h"
#include "platform/PathResolver.h"
#include "platform/Process.h"
#include "platform/Settings.h"
#include "platform/ShellGlobals.h"
#include "platform/Text.h"

const char* const CConsoleApp::kTitle = "Запуск оповещения";
const char* const CConsoleApp::kNoAccess = "Работа невозможна.\r\nОтказано в доступе.";
const char* const CConsoleApp::kAlreadyRunning = "Приложение Brenvik уже запущено !!!";

CConsoleApp::CConsoleApp() = default;

std::string CConsoleApp::RunningTimeLogText(int64_t s) {
    return "Приложение Brenvik проработало: " + txt::RunningTime(s);
}

bool CConsoleApp::InitInstance(const std::vector<std::string>& args) {
    m_tStart = Clock::Now();
    g_tmStart = m_tStart;  // the about box counts from it
    m_nExitCode = console_exit::kOk;
    SetDataRootFromArgs(args);
    WriteConsoleLog("+++++++++++++++++++++++++++++++++++++");
    WriteConsoleLog("Приложение Brenvik запущено");
    if (!ZvukWritable()) {
        AfxMessageBox(kNoAccess, MB_OK);
        m_nExitCode = console_exit::kNoWriteAccess;
        return false;
    }
    // The table engine's default folder is set before the instance check, so even a refused second
    // copy has it set when ExitInstance runs.
    FoxSetDefault(g_strDbfsDir);
    // A count of two or more is taken as another copy running besides this one; returning here
    // means the sound threads are never started for it.
    if (proc::CountProcesses(m_strInstanceName) >= 2) {
        AfxMessageBox(kAlreadyRunning, MB_OK | MB_ICONSTOP);
        m_nExitCode = console_exit::kAlreadyRunning;
        return false;
    }
    m_soundThreads.Start(CSoundThreads::FilePlayer::MM, m_nSoundSettleMs);
    // The setting is read as a number: any nonzero value sends "lines off", and the unit's answer
    // is discarded.
    if (txt::Atoi(GetProfileString(kSettingsSection, "Перехват_отбор", "0")) != 0) SendSwitchCommand("lines off");
    return true;
}

int CConsoleApp::ExitInstance() {
    WriteConsoleLog(RunningTimeLogText(Clock::Now() - m_tStart));
    WriteConsoleLog("Приложение Brenvik остановлено");
    m_soundThreads.Stop(CSoundThreads::ConsoleQuitOrder());
    return m_nExitCode;
}

std::string CConsoleApp::SendSwitchCommand(const std::string& command) {
    return m_switchUnit.SendSwitchCommand(command);
}

SwitchCommandFn CConsoleApp::SwitchCommand() {
    // The returned function captures this, so it must not be called once this object is gone.
    return [this](const std::string& command) { return SendSwitchCommand(command); };
}
