// The line-selection unit: a box on a serial port at 19200 baud that switches the
// recorder's telephone lines over to the notification system ("lines on") or
// back ("lines off"), and tells its state ("lines?"). The application object
// owns one CSwitchUnit and sends its commands through it (SendSwitchCommand,
// CloseSwitchPort); the console owns one of its own with its own log and texts.
//
// The port is opened on the first command from the setting "Перехват_отбор" (the
// COM port number) and stays open until a command gets no answer or the settings
// page closes it. Every command and answer is logged with ">> " / "<< ".
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/serial/MyComPort.h"

class CSwitchUnit {
public:
    enum class Program { Recorder, Console };
    explicit CSwitchUnit(Program program = Program::Recorder);
    ~CSwitchUnit();
    CSwitchUnit(const CSwitchUnit&) = delete;
    CSwitchUnit& operator=(const CSwitchUnit&) = delete;

    // Sends the command (a CR is added) and returns the unit's one-line answer
    // (UTF-8), empty when the port cannot be opened or the unit does not answer.
    std::string SendSwitchCommand(const std::string& command);
    // Closes and drops the port when it is open (before the port number changes).
    void CloseSwitchPort();
    bool IsPortOpen() const;

    // The setting that names the unit's port and the unit's baud rate.
    static const char* const kPortKey;  // "Перехват_отбор"
    static const char* const kBaud;     // "19200"

private:
    Program m_program;
    std::function<void(const std::string&)> m_log;
    mutable std::mutex m_mutex;
    std::unique_ptr<CMyComPort> m_pPort;
};
