/*
 * Opens the unit's port on the first command and drops it when a command gets no answer, so the
 * next command reopens it. One mutex serialises the open, the write and the read.
 */
#include "engine/serial/SwitchUnit.h"

#include "platform/CodePage.h"
#include "platform/DayLog.h"
#include "platform/MessageService.h"
#include "platform/Settings.h"
#include "platform/Text.h"

const char* const CSwitchUnit::kPortKey = "Перехват_отбор";
const char* const CSwitchUnit::kBaud = "19200";

CSwitchUnit::CSwitchUnit(Program program) : m_program(program) {
    if (program == Program::Console)
        m_log = [](const std::string& t) { WriteConsoleLog(t); };
    else
        m_log = [](const std::string& t) { WriteAppLog(t); };
}

CSwitchUnit::~CSwitchUnit() = default;

std::string CSwitchUnit::SendSwitchCommand(const std::string& command) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_pPort) {
        // The port stays local until it opens, so a failed open leaves m_pPort empty and the next
        // call re-reads the setting and tries again.
        auto port = std::make_unique<CMyComPort>(m_program == Program::Console ? ComPortTexts::Console()
                                                                                : ComPortTexts::Recorder());
        int n = txt::Atoi(GetProfileString(kSettingsSection, kPortKey, "0"));
        if (!port->OpenCommPort(txt::Format("COM%d", n), kBaud)) {
            m_log("Ошибка открытия СОМ порта !!!");
            return "";
        }
        m_pPort = std::move(port);
    }
    m_log(">> " + command);
    m_pPort->WriteString(command + "\r");
    // The per-byte wait is about 1 s times the serial time scale; the bytes are taken as CP1251.
    std::string answer = cp::Cp1251ToUtf8(m_pPort->ReadLine(1));
    if (answer.empty()) {
        m_log("::Нет ответа от блока отбора телефонных линий !!!");
        AfxMessageBox("Нет ответа от блока отбора телефонных линий !!!");
        m_pPort->CloseCommPort();
        m_pPort.reset();
        return "";
    }
    m_log("<< " + answer);
    return answer;
}

void CSwitchUnit::CloseSwitchPort() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_pPort) return;
    if (m_pPort->IsOpen()) m_pPort->CloseCommPort();
    m_pPort.reset();
}

bool CSwitchUnit::IsPortOpen() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // True only after a successful open, since a failed one is never stored.
    return m_pPort != nullptr;
}
