/*
 * Carries out the slot's dialogue with the modem on the port it owns. Each method returns "" or
 * false at once when there is no port; commands are logged as sent, and lines read are converted
 * from CP1251 to UTF-8 before they are logged and returned. Exchange is one write and one line
 * read of a second, and an empty answer drops the port, so later callers find none.
 */
#include "engine/serial/GsmPort.h"

#include "platform/CodePage.h"
#include "platform/DayLog.h"
#include "platform/MessageService.h"

// The object is released whether or not it was open, so Port() is null afterwards.
void CGsmPort::Drop() {
    if (!m_pPort) return;
    if (m_pPort->IsOpen()) m_pPort->CloseCommPort();
    m_pPort.reset();
}

std::string CGsmPort::Exchange(const std::string& command, const char* noAnswerLog, const char* noAnswerBox) {
    if (!m_pPort) return "";
    WriteAppLog(">> " + command);
    m_pPort->WriteString(command + "\r");
    std::string answer = cp::Cp1251ToUtf8(m_pPort->ReadLine(1));
    if (answer.empty()) {
        WriteAppLog(noAnswerLog);
        if (noAnswerBox) AfxMessageBox(noAnswerBox);
        Drop();
        return "";
    }
    WriteAppLog("<< " + answer);
    return answer;
}

bool CGsmPort::Write(const std::string& command) {
    if (!m_pPort) return false;
    WriteAppLog(">> " + command);
    return m_pPort->WriteString(command + "\r");
}

bool CGsmPort::WriteRaw(const std::string& bytes, const std::string& logText) {
    if (!m_pPort) return false;
    WriteAppLog(">> " + logText);
    return m_pPort->WriteString(bytes);
}

std::string CGsmPort::ReadLine(int seconds) {
    if (!m_pPort) return "";
    std::string line = cp::Cp1251ToUtf8(m_pPort->ReadLine(seconds));
    if (!line.empty()) WriteAppLog("<< " + line);
    return line;
}

std::string CGsmPort::ReadLineRaw(int seconds) {
    if (!m_pPort) return "";
    std::string line = cp::Cp1251ToUtf8(m_pPort->ReadLineRaw(seconds));
    if (!line.empty()) WriteAppLog("<< " + line);
    return line;
}
