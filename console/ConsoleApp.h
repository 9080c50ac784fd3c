// CConsoleApp: Brenvik's application object without its window: start-up
// (data root, log lines, write test of "zvuk", the table engine's folder, one
// instance, "lines off" to the line-selection unit when `Перехват_отбор` is
// set under the console's own settings key "Запуск оповещения"), and the
// exit with its running-time line; the five sound threads (Dovrel's, with
// `CPlayMMSound` as the first file player) run from the single-instance check
// to the exit. The frame is made by main().
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "engine/serial/SwitchUnit.h"
#include "notify/job/NotificationJob.h"
#include "shell/app/SoundThreads.h"

namespace console_exit {
constexpr int kOk = 0;
constexpr int kNoWriteAccess = 3;
constexpr int kAlreadyRunning = 4;
}  // namespace console_exit

class CConsoleApp {
public:
    static const char* const kTitle;           // "Запуск оповещения"
    static const char* const kNoAccess;        // "Работа невозможна.\r\nОтказано в доступе."
    static const char* const kAlreadyRunning;  // "Приложение Brenvik уже запущено !!!"

    CConsoleApp();
    // False when the program must end (ExitInstance runs all the same).
    bool InitInstance(const std::vector<std::string>& args);
    int ExitInstance();
    int ExitCode() const { return m_nExitCode; }

    // "Приложение Brenvik проработало: ..." for a running time of `seconds`.
    static std::string RunningTimeLogText(int64_t seconds);
    // The line-selection unit's answer to a command ("" none).
    std::string SendSwitchCommand(const std::string& command);
    // What job preparation sends "lines on" through: nothing while `Перехват_отбор` is 0.
    SwitchCommandFn SwitchCommand();

    std::string m_strInstanceName = "Brenvik";
    // The settle pause the sound threads get (tests set 0).
    int m_nSoundSettleMs = 500;
    const CSoundThreads& SoundThreads() const { return m_soundThreads; }
    std::time_t StartTime() const { return m_tStart; }

private:
    CSwitchUnit m_switchUnit{CSwitchUnit::Program::Console};
    CSoundThreads m_soundThreads;
    std::time_t m_tStart = 0;
    int m_nExitCode = 0;
};
