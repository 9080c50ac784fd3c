#include "console/ConsoleApp.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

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
    const int64_t h = s / 3600;
    const int m = static_cast<int>((s / 60) % 60), sec = static_cast<int>(s % 60);
    if (h <= 24) return txt::Format("Приложение Brenvik проработало: %02d:%02d:%02d", static_cast<int>(h), m, sec);
    return txt::Format("Приложение Brenvik проработало: %d дней %02d:%02d:%02d", static_cast<int>(h / 24),
                       static_cast<int>(h % 24), m, sec);
}

bool CConsoleApp::InitInstance(const std::vector<std::string>& args) {
    m_tStart = Clock::Now();
    g_tmStart = m_tStart;  // the about box counts from it
    m_nExitCode = console_exit::kOk;
    std::string root;
    if (!args.empty() && !args[0].empty()) {
        root = args[0];
    } else {
        char buf[PATH_MAX];
        root = getcwd(buf, sizeof buf) ? buf : ".";
    }
    SetDataRoot(root);
    WriteConsoleLog("+++++++++++++++++++++++++++++++++++++");
    WriteConsoleLog("Приложение Brenvik запущено");
    const std::string probe = path::Resolve(g_strZvukDir + "tmp.bum");
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        AfxMessageBox(kNoAccess, MB_OK);
        m_nExitCode = console_exit::kNoWriteAccess;
        return false;
    }
    close(fd);
    FoxSetDefault(g_strDbfsDir);
    if (proc::CountProcesses(m_strInstanceName) >= 2) {
        AfxMessageBox(kAlreadyRunning, MB_OK | MB_ICONSTOP);
        m_nExitCode = console_exit::kAlreadyRunning;
        return false;
    }
    m_soundThreads.Start(CSoundThreads::FilePlayer::MM, m_nSoundSettleMs);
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
    return [this](const std::string& command) { return SendSwitchCommand(command); };
}
